#include "core/PluralText.h"
#include "core/StoredText.h"

#include <gtest/gtest.h>

using namespace kivo;

TEST(PluralText, EachLanguageChoosesItsForm)
{
    struct Case {
        const char *language;
        qint64 count;
        const char *form;
    };
    const Case cases[] = {
        {"en", 1, "one"},   {"en", 0, "other"},  {"en", 2, "other"},  {"en", -1, "one"},  {"en", 21, "other"},
        {"sw", 1, "one"},   {"sw", 0, "other"},  {"es", 1, "one"},    {"es", 11, "other"},
        {"fr", 0, "one"},   {"fr", 1, "one"},    {"fr", 2, "other"},  {"pt", 0, "other"},   {"pt", 1, "one"},
        {"pt", 2, "other"},
        {"ar", 0, "zero"},  {"ar", 1, "one"},    {"ar", 2, "two"},    {"ar", 3, "few"},   {"ar", 10, "few"},
        {"ar", 11, "many"}, {"ar", 99, "many"},  {"ar", 100, "other"}, {"ar", 102, "other"}, {"ar", 103, "few"},
        {"ar", 111, "many"},
        {"xx", 1, "one"},   {"xx", 5, "other"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pluralForm(QString::fromLatin1(c.language), c.count), QString::fromLatin1(c.form))
            << c.language << " " << c.count;
}

TEST(PluralText, CountsReadInTheRightForm)
{
    struct Case {
        const char *language;
        qint64 count;
        const char *shown;
    };
    const Case cases[] = {
        {"en", 1, "1 record"},
        {"en", 0, "0 records"},
        {"en", 2, "2 records"},
        {"fr", 0, "0 enregistrement"},
        {"fr", 3, "3 enregistrements"},
        {"pt", 1, "1 registro"},
        {"sw", 1, "Rekodi 1"},
        // Arabic writes "label: {count}", one text for every form; the count
        // is set apart so that it keeps its own left-to-right order.
        {"ar", 2, "السجلات: \u20682\u2069"},
        {"ar", 11, "السجلات: \u206811\u2069"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trCount(QString::fromLatin1(c.language), QStringLiteral("period_records_count"), c.count),
                  QString::fromUtf8(c.shown))
            << c.language << " " << c.count;
    // A count shown as text takes its form only when it is a whole number.
    EXPECT_EQ(trCount(QStringLiteral("en"), QStringLiteral("sale_items_count"), QStringLiteral("1")), "1 item");
    EXPECT_EQ(trCount(QStringLiteral("en"), QStringLiteral("sale_items_count"), QStringLiteral("1.5")), "1.5 items");
    EXPECT_EQ(trCount(QStringLiteral("en"), QStringLiteral("sale_items_count"), QStringLiteral("-")), "- items");
    // A key with no form of its own is the key itself.
    EXPECT_EQ(trCount(QStringLiteral("en"), QStringLiteral("hidden_menus"), 1), "1 hidden");
}

TEST(StoredText, KnownEnglishValuesReadInTheLanguageOthersStay)
{
    struct Case {
        const char *language;
        const char *stored;
        const char *shown;
    };
    const Case cases[] = {
        {"sw", "Walk-in customer", "Mteja wa papo hapo"},
        {"sw", " You ", "Wewe"},
        {"fr", "Manual stock-in", "Entrée de stock manuelle"},
        {"es", "Customer payment received", "Pago del cliente recibido"},
        {"pt", "Ready to pay", nullptr},
        {"sw", "Property: Plaza", "Jengo: Plaza"},
        // The values inside an Arabic line are set apart in their own direction.
        // Its months read in the language too.
        {"ar", "Already saved toward Jan 2026: TZS 5,000", "المسجل مسبقًا لشهر \u2068يناير 2026\u2069: \u2068TZS 5,000\u2069"},
        {"sw", "Rent for Plaza / A1 (Oct 2026 - Jun 2027)", "Kodi ya Plaza / A1 (Okt 2026 - Jun 2027)"},
        // Lines and labels the application or the server writes in English.
        {"sw", "Not paid", "Hajalipa"},
        {"sw", "This device", "Kifaa hiki"},
        {"pt", "Monthly rent - Plaza / A1", "Aluguel mensal - Plaza / A1"},
        {"fr", "Hotel accommodation - Plaza / 12", "H\u00e9bergement \u00e0 l'h\u00f4tel - Plaza / 12"},
        {"es", "Loan payment from Juma", "Pago de pr\u00e9stamo de Juma"},
        {"sw", "Rental invoice\nProperty: Plaza\nPaid by Juma", "Ankara ya kodi\nJengo: Plaza\nPaid by Juma"},
        // What a user typed, and English, stay exactly as stored.
        {"sw", "Juma", "Juma"},
        {"sw", "you", "you"},
        {"en", "Walk-in customer", "Walk-in customer"},
        {"sw", "", ""},
    };
    for (const Case &c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        const QString shown = shownStoredText(QString::fromLatin1(c.language), stored);
        if (c.shown)
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.stored;
        else
            EXPECT_EQ(shown, tr(QString::fromLatin1(c.language), QStringLiteral("tab_intent_ready_to_pay"))) << c.stored;
    }
}

TEST(StoredText, KnownValuesReadInTheLanguageUnknownOnesAsSent)
{
    struct Case {
        const char *language;
        const char *value;
        const char *key; // nullptr: shown as given in "shown"
        const char *shown;
    };
    const Case cases[] = {
        {"sw", "owner", "team_role_owner", nullptr},
        {"ar", "staff", "team_role_staff", nullptr},
        {"sw", "overdue", "overdue", nullptr},
        {"fr", "active", "active", nullptr},
        {"pt", "upcoming", "status_upcoming", nullptr},
        {"sw", "PAID", "paid", nullptr},
        {"ar", "partial", "status_partial", nullptr},
        {"sw", "mobile_money", "mobile_money", nullptr},
        {"sw", "Mobile Money", "mobile_money", nullptr},
        {"en", "mobile_money", "mobile_money", nullptr},
        {"es", "Cash", "cash", nullptr},
        {"pt", "bank", "bank", nullptr},
        // A value the tables do not know: as sent, readable.
        {"sw", "lipa_number", nullptr, "Lipa number"},
        {"sw", "Juma", nullptr, "Juma"},
        {"sw", "", nullptr, ""},
    };
    for (const Case &c : cases) {
        const QString language = QString::fromLatin1(c.language);
        const QString shown = shownKnownValue(language, QString::fromUtf8(c.value));
        if (c.key)
            EXPECT_EQ(shown, tr(language, QString::fromLatin1(c.key))) << c.language << " " << c.value;
        else
            EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.language << " " << c.value;
    }
    // In every language other than English a known value is not left in English.
    EXPECT_NE(shownKnownValue(QStringLiteral("sw"), QStringLiteral("active")), QStringLiteral("Active"));
}

TEST(TextLookup, EachLanguageIsNamedInItsOwnLanguage)
{
    const char *names[] = {"English", "Kiswahili", "Fran\u00e7ais", "Espa\u00f1ol", "\u0627\u0644\u0639\u0631\u0628\u064a\u0629",
                           "Portugu\u00eas"};
    ASSERT_EQ(supportedLanguages().size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(supportedLanguages()[i].name, QString::fromUtf8(names[i])) << supportedLanguages()[i].code.toStdString();
}
