// Checks of the text tables themselves, as shipped in the program.

#include "core/BusinessTypes.h"
#include "core/TextLookup.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

// Arabic's own count forms ("key_two", "key_few", …) may stand in the Arabic
// table alone: no other language has those forms. Its one and two forms may
// leave the number out, which the noun's own form says ("يومان").
const QRegularExpression kArabicForm(QStringLiteral("^(.+)_(zero|one|two|few|many)$"));

QSet<QString> placeholdersOf(const QString &text)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{[A-Za-z0-9_]+\\}"));
    QSet<QString> found;
    for (auto it = placeholder.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured(0));
    return found;
}

} // namespace

TEST(TextTables, EveryLanguageHasEveryKeyWithItsPlaceholders)
{
    // The six tables hold one key set (keys are added to all six at once) and
    // every translation fills exactly the placeholders of its English text.
    const auto &english = textTable("en");
    EXPECT_FALSE(english.isEmpty());
    for (const Language &language : supportedLanguages()) {
        const auto &table = textTable(language.code);
        QStringList missing;
        QStringList lost;
        const bool arabic = language.code == QLatin1String("ar");
        for (auto it = english.begin(); it != english.end(); ++it) {
            const QString text = table.value(it.key());
            const QRegularExpressionMatch form = kArabicForm.match(it.key());
            const bool namesItsNumber = arabic && form.hasMatch()
                && (form.captured(2) == QLatin1String("one") || form.captured(2) == QLatin1String("two"));
            if (text.trimmed().isEmpty()) {
                missing << it.key();
                continue;
            }
            const QSet<QString> expected = placeholdersOf(it.value());
            const QSet<QString> given = placeholdersOf(text);
            const QSet<QString> left = expected - given;
            if (!(namesItsNumber && left.size() == 1)) {
                for (const QString &name : left)
                    lost << it.key() + " " + name;
            }
            // A placeholder the English text lacks would never be filled.
            for (const QString &name : given - expected)
                lost << it.key() + " unknown " + name;
        }
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (english.contains(it.key()))
                continue;
            const QRegularExpressionMatch form = kArabicForm.match(it.key());
            if (!arabic || !form.hasMatch() || !english.contains(form.captured(1))) {
                missing << "not in English: " + it.key();
                continue;
            }
            // An Arabic form fills the placeholders of its key, the number aside in one and two.
            const QSet<QString> expected = placeholdersOf(english.value(form.captured(1)));
            const QSet<QString> given = placeholdersOf(it.value());
            const bool namesItsNumber = form.captured(2) == QLatin1String("one") || form.captured(2) == QLatin1String("two");
            const qsizetype left = (expected - given).size();
            if (!(given - expected).isEmpty() || left > (namesItsNumber ? 1 : 0))
                lost << it.key();
        }
        EXPECT_TRUE(missing.isEmpty()) << language.code.toStdString() << ": " << missing.join(", ").toStdString();
        EXPECT_TRUE(lost.isEmpty()) << language.code.toStdString() << ": " << lost.join(", ").toStdString();
    }
}

TEST(TextTables, KeysAreReachableByLookup)
{
    // A key with capitals or blanks could never be found: lookups lower-case
    // and trim what they are given.
    QStringList unreachable;
    for (auto it = textTable("en").begin(); it != textTable("en").end(); ++it) {
        if (it.key() != it.key().trimmed().toLower() || it.key().contains(' '))
            unreachable << it.key();
    }
    EXPECT_TRUE(unreachable.isEmpty()) << unreachable.join(", ").toStdString();
}

TEST(TextTables, SupplementaryEntriesHaveEveryLanguage)
{
    const auto &supplementary = supplementaryTextTable();
    EXPECT_EQ(supplementary.size(), 36);
    // The main tables are read first: a supplementary copy of one of their
    // keys would never be shown, and an edit to it would silently do nothing.
    const auto &english = textTable("en");
    for (auto it = supplementary.begin(); it != supplementary.end(); ++it)
        EXPECT_FALSE(english.contains(it.key())) << "also in the main table: " << it.key().toStdString();
    for (auto it = supplementary.begin(); it != supplementary.end(); ++it) {
        const QString englishText = it.value().value("en");
        for (const Language &language : supportedLanguages()) {
            const QString text = it.value().value(language.code);
            EXPECT_FALSE(text.trimmed().isEmpty()) << it.key().toStdString() << " " << language.code.toStdString();
            for (const QString &name : placeholdersOf(englishText))
                EXPECT_TRUE(text.contains(name)) << it.key().toStdString() << " " << language.code.toStdString();
        }
    }
    EXPECT_EQ(supplementary.value("payment_credit").value("en"), "Credit / Pay later");
    EXPECT_EQ(supplementary.value("low_rezor").value("en"), "Low stock");
    EXPECT_EQ(supplementary.value("photo_file_help").value("en"), QString::fromUtf8("JPG, PNG or WebP · maximum 2 MB"));
}

TEST(TextTables, BusinessTypesAndGroupsHaveTheirEnglishNames)
{
    const auto &english = textTable("en");
    for (const BusinessType &type : businessTypes()) {
        const QString key = "business_type_" + type.key;
        const QString expected = type.key == "services" ? QString("Services and prices") : type.label;
        EXPECT_EQ(english.value(key), expected) << key.toStdString();
    }
    for (const BusinessGroup &group : businessGroups())
        EXPECT_EQ(english.value("business_group_" + group.slug), group.name) << group.slug.toStdString();
}

// A label reads as words: the English texts whose key joins alternatives
// ("name_fleet_number") keep them apart, as the other languages do.
TEST(TextTables, LabelsAreWordsNotJoinedKeys)
{
    const std::pair<const char *, const char *> cases[] = {
        {"name_fleet_number", "Name / Fleet Number"},
        {"passenger_cargo_capacity", "Passenger / Cargo Capacity"},
        {"driver_pilot_crew", "Driver / Pilot / Crew"},
        {"from_origin", "From (Origin)"},
        {"to_destination", "To (Destination)"},
        {"new_appointment_walk_in", "New Appointment / Walk-In"},
        {"vehicle_aircraft_vessel", "Vehicle / Aircraft / Vessel"},
    };
    for (const auto &[key, text] : cases)
        EXPECT_EQ(kivo::tr("en", QString::fromLatin1(key)), QString::fromUtf8(text)) << key;
}
