// Texts the application keeps or raises in English (a rent invoice's lines,
// a server's display labels, a failure to write a file) read in the user's
// language on screen, while what is stored or logged stays English.

#include "core/DateText.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"
#include "export/ExportService.h"
#include "export/PdfDocument.h"
#include "features/accommodation/RentInvoiceRules.h"
#include "features/team/TeamRules.h"
#include "core/BidiText.h"
#include "net/ConnectionFailure.h"
#include "support/RecordingPlatformServices.h"
#include "support/TestApp.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

// Rows with an exact text pin the full wording. Rows with a null one only check that no English
// month word is left, so their wording in the tables may change without touching this test.
TEST(StoredText, RentInvoiceDatesReadWithTheLanguagesMonthNames)
{
    struct Case {
        const char *language;
        const char *stored;
        const char *shown;
    };
    const Case cases[] = {
        {"sw", "Months covered: October 2026, November 2026", "Miezi inayohusika: Oktoba 2026, Novemba 2026"},
        {"pt", "Rent start date: 1 Oct 2026", "In\u00edcio do aluguel: 1 out. 2026"},
        {"fr", "Agreement currently ends: 30 Jun 2027", nullptr},
        // A name the user typed keeps its words; only the dates are the language's.
        {"sw", "Rent for May Plaza / A1 (Oct 2026 - Jul 2027)", "Kodi ya May Plaza / A1 (Okt 2026 - Jul 2027)"},
        {"es", "Already saved toward Dec 2026: TZS 5,000", nullptr},
        // English, and a line that is no invoice line, stay as stored.
        {"en", "Months covered: October 2026", "Months covered: October 2026"},
        {"sw", "Paid in May", "Paid in May"},
    };
    // The word boundaries and the exact case keep "Oktoba" or a lower-case "dic" from matching.
    // May is absent because it is also a word in names such as "May Plaza". Swahili shares "Jun"
    // and "Jul" with English, so rows that show those need an exact text instead of this check.
    const QRegularExpression englishMonth(QStringLiteral(
        "\\b(January|February|March|April|June|July|August|September|October|November|December|Jan|Feb|Mar|Apr|"
        "Jun|Jul|Aug|Sep|Oct|Nov|Dec)\\b"));
    for (const Case &c : cases) {
        const QString shown = shownStoredText(QString::fromLatin1(c.language), QString::fromUtf8(c.stored));
        if (c.shown)
            EXPECT_EQ(shown.toStdString(), c.shown) << c.stored;
        else
            EXPECT_FALSE(englishMonth.match(shown).hasMatch()) << c.stored << " -> " << shown.toStdString();
    }
}

// Follows one contract the whole way: its dates give the basis, the basis gives the figures, and
// the body built from both holds the notes and the item line that are then shown in each language.
TEST(StoredText, ARentInvoiceKeepsEnglishAndShowsNoEnglishMonthInAnotherLanguage)
{
    // The end date is the first day after the rent ends: 2026-10-01 to 2027-07-01 is nine months,
    // and the item line must close with Jun 2027, not Jul 2027.
    const QJsonObject contract{{"start_date", "2026-10-01"}, {"end_date", "2027-07-01"}, {"rate", 100000},
                               {"property_name", "Plaza"}, {"unit_name", "A1"}, {"occupant_name", "Juma"}};
    // A fixed day keeps the months in the expected lines the same whenever the test runs.
    const QDate today(2026, 10, 5);
    const RentInvoiceBasis basis = rentInvoiceBasis(contract, today);
    const QJsonObject body = rentInvoiceBody(contract, basis, rentInvoiceFigures(basis, 9), today, QStringLiteral("TZS"));
    const QString notes = body.value("notes").toString();
    const QString item = body.value("items").toArray().first().toObject().value("description").toString();
    // What goes to the server is the English the other devices read.
    EXPECT_TRUE(notes.contains(QStringLiteral("Months covered: October 2026, November 2026"))) << notes.toStdString();
    EXPECT_TRUE(item.contains(QStringLiteral("Oct 2026 - Jun 2027"))) << item.toStdString();

    // Shorter than a full month list because the item line ends in "Jun 2027", which Swahili
    // writes the same way. With Jun in the pattern, a correct Swahili line would fail.
    const QRegularExpression englishMonth(QStringLiteral("\\b(October|November|December|January|Oct|Dec)\\b"));
    for (const QString language : {"sw", "fr", "es", "ar", "pt"}) {
        for (const QString &stored : {notes, item}) {
            const QString shown = shownStoredText(language, stored);
            EXPECT_FALSE(englishMonth.match(shown).hasMatch()) << language.toStdString() << ": " << shown.toStdString();
            // An empty text would pass the month check above, so the year must still be there, in
            // the same digits for Arabic too.
            EXPECT_TRUE(shown.contains(QStringLiteral("2026"))) << language.toStdString();
        }
    }
}

TEST(StoredText, AServersDisplayLabelReadsInTheLanguageWhereTheTablesKnowIt)
{
    struct Case {
        const char *language;
        const char *label;
        const char *key; // nullptr: shown as sent
    };
    const Case cases[] = {
        {"sw", "Name", "name"},
        {"ar", "Phone", "phone"},
        {"fr", "amount", "amount"},
        {"en", "Name", "name"},
        {"sw", "Seat no", nullptr},
        {"sw", "", nullptr},
    };
    for (const Case &c : cases) {
        const QString language = QString::fromLatin1(c.language);
        const QString shown = shownDisplayLabel(language, QString::fromUtf8(c.label));
        // The expected text comes from the lookup, so a reworded translation does not break the
        // rows. A label without a key must come back exactly as sent, the empty one included.
        EXPECT_EQ(shown, c.key ? tr(language, QString::fromLatin1(c.key)) : QString::fromUtf8(c.label)) << c.label;
    }
    // The rows would also pass if the lookup itself answered in English; this line rules that out
    // for Swahili.
    EXPECT_NE(shownDisplayLabel(QStringLiteral("sw"), QStringLiteral("Name")), QStringLiteral("Name"));
}

TEST(StoredText, AFileThatCannotBeWrittenIsToldInTheUsersLanguage)
{
    TestApp app;
    // apiFailureDetail is given only the error, so the language has to reach it through this
    // context.
    setAppStateContext(QCoreApplication::instance(), app.state.get());
    // A file stands where the documents folder should be made.
    const QString root = app.dir.filePath(QStringLiteral("docs"));
    // The root must exist first, or the blocking file inside it could not be opened for writing.
    QDir().mkpath(root);
    QFile blocker(QDir(root).filePath(QLatin1String(kExportFolderName)));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingPlatformServices platform;
    // One service serves every pass of the loop, so a change of language must take effect without
    // building it again.
    const ExportService service(platform, root);

    for (const Language &language : supportedLanguages()) {
        app.state->languageProvider().set(language.code);
        try {
            service.saveDownloadedFile(QByteArray("x"), QStringLiteral("a.pdf"));
            ADD_FAILURE() << "saved over a file";
        } catch (const ExportError &error) {
            // The log keeps English; the screen reads the language.
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("Could not create the folder")));
            const QString shown = apiFailureDetail(error);
            // The message names the path in the platform's own form, so the expected path is
            // converted as well; on Windows the separators differ from Qt's.
            EXPECT_TRUE(shown.contains(QDir::toNativeSeparators(blocker.fileName()))) << shown.toStdString();
            if (language.code != QLatin1String("en")) {
                EXPECT_FALSE(shown.startsWith(QStringLiteral("Could not"))) << language.code.toStdString();
            }
        }
        const QString pdf = apiFailureDetail(PdfError(QStringLiteral("could_not_write_the_pdf")));
        EXPECT_EQ(pdf, tr(language.code, QStringLiteral("could_not_write_the_pdf")));
        // Compares two yes-or-no answers: English must give exactly this text and every other
        // language must give a different one. For "sw" both sides are false, which passes.
        EXPECT_EQ(language.code == QLatin1String("en"), pdf == QStringLiteral("Could not write the PDF"));
    }
    // The application object outlives this test but the state does not, so the context is cleared
    // before app is destroyed.
    setAppStateContext(QCoreApplication::instance(), nullptr);
}

TEST(StoredText, EveryCodeAndDefaultNameReadsInEachLanguageThroughTheLookup)
{
    struct Named {
        QString code;
        QString key; // empty: the text is made of several looked-up words
        // A plain function pointer lets the two lookup functions and the lambda below, which
        // captures nothing, share one list.
        QString (*show)(const QString &, const QString &);
    };
    std::vector<Named> all;
    for (const DefaultName &name : knownCodeNames())
        all.push_back({QString::fromLatin1(name.stored), QString::fromLatin1(name.key), &shownKnownValue});
    for (const DefaultName &name : defaultCategoryNames())
        all.push_back({QString::fromLatin1(name.stored), QString::fromLatin1(name.key), &shownDefaultCategory});
    // Action types of approval requests: the module and the action.
    for (const char *action : {"sales.create", "sales.void", "customers.create", "transactions.create", "expenses.delete",
                               "debts.payment", "products.update"})
        all.push_back({QString::fromLatin1(action), {}, [](const QString &language, const QString &code) {
                           // approvalRequestTitle takes the code before the language, so the
                           // lambda swaps them. The marks are removed so that the comparison with
                           // English rests on the words, not on invisible characters.
                           return withoutDirectionMarks(approvalRequestTitle(code, language));
                       }});
    for (const Language &language : supportedLanguages()) {
        // English would be compared with itself below and fail.
        if (language.code == QLatin1String("en"))
            continue;
        SCOPED_TRACE(language.code.toStdString());
        const QHash<QString, QString> &table = textTable(language.code);
        for (const Named &n : all) {
            const QString shown = n.show(language.code, n.code);
            const QString english = n.show(QStringLiteral("en"), n.code);
            // Equality with tr alone would also hold if both sides fell back to the same text, so
            // the key must stand in the language's own table too.
            if (!n.key.isEmpty()) {
                // Through the lookup, from a text of the language's own table.
                EXPECT_TRUE(table.contains(n.key)) << n.key.toStdString();
                EXPECT_EQ(shown, tr(language.code, n.key)) << n.code.toStdString();
            } else {
                EXPECT_NE(shown, english) << n.code.toStdString() << " left in English: " << shown.toStdString();
            }
        }
        // The user's own names stay as written.
        EXPECT_EQ(shownDefaultCategory(language.code, QStringLiteral("Mama's float")), QStringLiteral("Mama's float"));
        // "Cash" alone is a known value, but a name that merely begins with it must not be
        // translated in part.
        EXPECT_EQ(shownCodeValue(language.code, QStringLiteral("Cash Corner")), QStringLiteral("Cash Corner"));
    }
}
