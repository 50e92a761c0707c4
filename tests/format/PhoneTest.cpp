/*
 * Checks how typed phone text is recognised, brought to international form, expanded into login
 * candidates, validated for a field and reduced to link digits. The functions are called directly
 * on literal text and keep nothing between calls. They treat stray characters differently:
 * validation refuses them, while the link digits simply leave them out.
 */
#include "core/Phone.h"

#include <gtest/gtest.h>

using namespace kivo;

TEST(Phone, PhoneLikeAndLocalTrunk)
{
    struct Case {
        const char *text;
        bool phoneLike;
        bool localTrunk;
    };
    // Spaces do not count, so the first two rows mark the lower limit: six digits are too few and
    // seven are enough. An "@" rules the text out however many digits it holds.
    const Case cases[] = {
        {"1 2 3 4 5 6", false, false},
        {"1 2 3 4 5 6 7", true, false},
        {"0712345678@x.com", false, false},
        {"071234567", true, true},  // nine digits beginning with 0
        {"07123456", true, false},  // eight digits
        {"712345678", true, false}, // nine digits without the 0
        {"   ", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(looksLikePhoneIdentifier(QString::fromUtf8(c.text)), c.phoneLike) << c.text;
        EXPECT_EQ(isLocalTrunkPhone(QString::fromUtf8(c.text)), c.localTrunk) << c.text;
    }
    // Separators go first and then every leading zero, not just one: "00 712-345" becomes
    // "00712345" and then "712345". Zeros alone leave an empty text.
    EXPECT_EQ(nationalPhoneDigits("00 712-345"), "712345");
    EXPECT_EQ(nationalPhoneDigits("000"), "");
}

TEST(Phone, InternationalForm)
{
    struct Case {
        const char *code;
        const char *number;
        const char *expected;
    };
    // The code may be given with or without "+", and a number that already begins with it does not
    // get it twice. When no national digits remain the result is empty, not a bare "+255".
    const Case cases[] = {
        {"255", "0712 345 678", "+255712345678"},
        {"255", "255 712 345 678", "+255712345678"},
        {"+255", "0712345678", "+255712345678"},
        {"255", "0000", ""},
        {"255", "no digits", ""},
        {"", "0712345678", "+712345678"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(internationalPhone(c.code, c.number), QString::fromUtf8(c.expected)) << c.code << " " << c.number;
}

TEST(Phone, LoginCandidates)
{
    struct Case {
        const char *typed;
        QStringList remembered;
        QStringList expected;
    };
    // The order is part of the result: the trimmed text, its digits, matching remembered numbers,
    // then the 255 form, each listed once. A remembered number matches by its ending, so "+1 712
    // 345 678" is offered for "0712345678" and keeps its spaces. Six digits or an e-mail address
    // are only trimmed.
    const Case cases[] = {
        {"0712 345 678", {}, {"0712 345 678", "0712345678", "+255712345678"}},
        // Digits equal the identifier and the 255 form equals the remembered one: neither repeats.
        {"0712345678", {"+255712345678"}, {"0712345678", "+255712345678"}},
        // A remembered number without "+" is offered with one; numbers of other endings are not.
        {"0712345678", {"0788000000", "255 712 345 678"}, {"0712345678", "+255712345678"}},
        {" 0712345678 ", {"+1 712 345 678"}, {"0712345678", "+1 712 345 678", "+255712345678"}},
        {"712345678", {}, {"712345678", "+255712345678"}},
        {"+255 712 345 678", {"+255712345678"}, {"+255 712 345 678", "255712345678", "+255712345678"}},
        {"123456", {}, {"123456"}},
        {"  owner@shop.tz ", {}, {"owner@shop.tz"}},
        {"0000 0000", {}, {"0000 0000", "00000000"}}, // too few national digits to expand
    };
    for (const Case &c : cases)
        EXPECT_EQ(phoneLoginCandidates(QString::fromUtf8(c.typed), c.remembered), c.expected) << c.typed;
}

TEST(PhoneField, ANumberIsCheckedByItsCountrysRules)
{
    struct Case {
        const char *text;
        const char *region;
        bool valid;
    };
    // Letters and other stray characters make the text invalid instead of being skipped, and a "+"
    // is accepted only at the front. Spaces, brackets and hyphens are allowed as separators.
    const Case cases[] = {
        {"", "TZ", true},                     // the field is optional
        {"   ", "TZ", true},
        {"abc", "TZ", false},
        {"0712abc345", "TZ", false},
        {"0712", "TZ", false},                // too short for Tanzania
        {"0712 345 678", "TZ", true},
        {"+255 712 345 678", "TZ", true},
        {"+255712345678", "KE", true},        // "+" numbers follow their own country
        {"0712 345 678", "KE", true},         // also a Kenyan mobile
        {"+255 12", "TZ", false},
        {"255712345678", "TZ", true},
        {"+1 (202) 555-0143", "TZ", true},
        {"0712&text=x", "TZ", false},
        {"07+12345678", "TZ", false},
        {"0712 345 678", "", true},           // no country known: Tanzania's rules
        {"12345678901234567890", "TZ", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(phoneFieldValid(QString::fromUtf8(c.text), QString::fromLatin1(c.region)), c.valid)
            << c.text << " in " << c.region;
}

TEST(PhoneField, LinkDigitsKeepOnlyDigitsAndALeadingPlus)
{
    // A "+" survives only ahead of the digits, even after a space; the one in "1+2" is dropped.
    // Text without digits gives an empty result.
    const std::pair<QString, QString> cases[] = {
        {"0712&text=x", "0712"}, {" +255 712-000 ", "+255712000"}, {"abc", ""}, {"", ""}, {"1+2", "12"}};
    for (const auto &[stored, digits] : cases)
        EXPECT_EQ(phoneLinkDigits(stored), digits) << stored.toStdString();
}
