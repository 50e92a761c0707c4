// The PDF of a billing document, read back with Qt PDF: pages, header and
// footer on every page, the notes and due-date rules, missing totals, the
// rent period and the keyed texts of another language.

#include "features/documents/DocumentPdf.h"
#include "export/ExportTestSupport.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::OpenedPdf;

namespace {

// This string goes into the context as the verify link and is compared with the QR code decoded
// from every page, so both sides must keep using this one constant.
const QString kLink = QStringLiteral("https://api.example/api/v1/verify/INV-0042");

// Items are numbered from 1, and each is worth 2 × 1500 = 3000. invoice() counts on that 3000 a
// line for its subtotal, so a new price here needs a new factor there.
QJsonArray lines(int count)
{
    QJsonArray items;
    for (int i = 0; i < count; ++i)
        items.append(QJsonObject{{"description", QStringLiteral("Item %1").arg(i + 1)},
                                 {"quantity", 2},
                                 {"unit_price", 1500},
                                 {"line_total", 3000}});
    return items;
}

// The totals follow from the number of lines: the default 2 lines give a subtotal of 6000 and,
// less the 500 discount, a total of 5500. The tests vary this object with insert(), which replaces
// a key already there, so whatever they don't replace, such as the due date, stays in their
// documents.
QJsonObject invoice(int lineCount = 2)
{
    return QJsonObject{{"document_number", "INV-0042"},   {"document_type", "invoice"},
                       {"status", "unpaid"},              {"customer_name", "Mama Neema Kiosk"},
                       {"customer_phone", "0712345678"},  {"issue_date", "2025-01-05"},
                       {"due_date", "2025-01-19"},        {"notes", "Pay within 14 days"},
                       {"items", lines(lineCount)},       {"subtotal", 3000.0 * lineCount},
                       {"discount", 500},                 {"tax", 0},
                       {"total", 3000.0 * lineCount - 500}, {"amount_paid", 0},
                       {"balance_due", 3000.0 * lineCount - 500}, {"business_name", "Duka la Mama"}};
}

// Only the language varies between tests. The business name is given here as well as in invoice(),
// so a document without a business_name of its own can still be built.
DocumentPdfContext context(const QString &language = QStringLiteral("en"))
{
    DocumentPdfContext c;
    c.currencyCode = QStringLiteral("TZS");
    c.language = language;
    c.verifyLink = kLink;
    c.businessName = QStringLiteral("Duka la Mama");
    return c;
}

// All the text of the file, pages joined, blanks of any kind made one space.
QString allText(const OpenedPdf &pdf) { return pdf.pageTexts().join(' ').simplified(); }

} // namespace

TEST(DocumentPdf, ManyLinesFlowOverA4PagesEachWithHeaderQrAndFooter)
{
    // Sixty items are enough to force a page break, without which the checks on each page would
    // say nothing about the pages after the first.
    const QByteArray bytes = buildPdf(invoice(60), context());
    OpenedPdf pdf(bytes);
    ASSERT_TRUE(pdf.ready());
    ASSERT_GE(pdf.pageCount(), 2);
    const QStringList pages = pdf.pageTexts();
    for (int i = 0; i < pdf.pageCount(); ++i) {
        // The trace adds the page index to a failure, since the same expectations run for each
        // page.
        SCOPED_TRACE(i);
        const QString text = pages[i].simplified();
        // A4 is 210 × 297 mm, which at 72 points to the inch is 595.28 × 841.89 points. Half a
        // point is allowed for rounding.
        EXPECT_NEAR(pdf.document.pagePointSize(i).width(), 595.28, 0.5);
        EXPECT_NEAR(pdf.document.pagePointSize(i).height(), 841.89, 0.5);
        EXPECT_TRUE(text.contains("INV-0042")) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 / %2").arg(i + 1).arg(pdf.pageCount())));
        EXPECT_TRUE(text.contains("Kivo Revaz and Inventory APP"));
        // A QR code is drawn rather than written, so it can't be found in the page's text. The
        // page is rendered to an image and the code read back from it.
        EXPECT_EQ(kivo::test::decodeQr(pdf.renderPage(i, 150)), kLink);
    }
    const QString text = allText(pdf);
    // The blank after the number matters: without it "Item 10" to "Item 19" would match too, and a
    // lost first line would go unnoticed. Together with "Item 60" it shows that both ends of the
    // list were printed.
    EXPECT_TRUE(text.contains("Item 1 "));
    EXPECT_TRUE(text.contains("Item 60"));
    // 60 lines × 3000 = 180,000, less the discount of 500, is 179,500.
    EXPECT_TRUE(text.contains("TZS 179,500"));
    EXPECT_EQ(pdf.document.metaData(QPdfDocument::MetaDataField::Title).toString(), "Invoice INV-0042");
    // The author is asked of the object documentPdf() returns, while the title above is read back
    // from the finished bytes.
    EXPECT_EQ(documentPdf(invoice(60), context()).author(), "Duka la Mama");
}

TEST(DocumentPdf, WhatTheDocumentCarriesDecidesDueDateNotesAndRentPeriod)
{
    // This document has no subtotal, discount, tax, due date or notes. The missing amounts must
    // print as zero, while the due date and the notes must vanish along with their labels.
    QJsonObject local{{"document_number", "OFF-1"}, {"document_type", "receipt"}, {"status", "paid"},
                      {"customer_name", "Walk-in customer"}, {"issue_date", "2025-01-05"},
                      {"items", lines(1)}, {"total", 3000}, {"amount_paid", 3000}, {"balance_due", 0}};
    QJsonObject saleReceipt = invoice();
    // The note differs from the stock sentence in its capitals and outer blanks, and must still be
    // recognised and left out.
    saleReceipt.insert("notes", "  AUTOMATICALLY created from a completed transaction. ");
    QJsonObject rent = invoice();
    rent.insert("notes", "Rent start date: 5 Jan 2025\nRent end date: 4 Feb 2025");
    QJsonObject rentReceipt = invoice();
    // The receipt keeps the due date 2025-01-19 it got from invoice(). It must not be printed,
    // because the kind of document decides, not merely whether a date is stored.
    rentReceipt.insert("document_type", "receipt");
    rentReceipt.insert("status", "paid");
    // The strings are looked for in the joined text with its blanks simplified, so a label and its
    // amount match as "Tax TZS 0" however far apart they are drawn. The search is case-sensitive:
    // "TOTAL" and "Subtotal" are different words to it.
    struct Case {
        const char *what;
        QJsonObject document;
        QStringList present;
        QStringList absent;
    };
    const Case cases[] = {
        {"local document", local, {"Subtotal TZS 0", "Discount TZS 0", "Tax TZS 0", "TOTAL TZS 3,000", "Status: PAID"},
         {"Due Date", "NOTES / TERMS", "Rent period"}},
        {"server invoice", invoice(), {"Due Date: 2025-01-19", "NOTES / TERMS", "Pay within 14 days", "Discount TZS 500", "Status: UNPAID"},
         {"Rent period"}},
        {"sale receipt note", saleReceipt, {"Due Date"}, {"NOTES / TERMS", "completed transaction"}},
        {"rent invoice", rent, {"Rent period: 5 Jan 2025 - 4 Feb 2025", "NOTES / TERMS"}, {}},
        {"paid receipt the server dated", rentReceipt, {"Issue Date: 2025-01-05", "Status: PAID"}, {"Due Date", "2025-01-19"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OpenedPdf pdf(buildPdf(c.document, context()));
        // A failed ASSERT leaves the whole test, so the cases after a PDF that can't be opened are
        // not run.
        ASSERT_TRUE(pdf.ready());
        const QString text = allText(pdf);
        for (const QString &p : c.present)
            EXPECT_TRUE(text.contains(p)) << p.toStdString() << " in: " << text.toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(text.contains(a)) << a.toStdString() << " in: " << text.toStdString();
    }
}

TEST(DocumentPdf, AnotherLanguageTranslatesLabelsKindStatusAndTheStamp)
{
    OpenedPdf pdf(buildPdf(invoice(), context(QStringLiteral("fr"))));
    ASSERT_TRUE(pdf.ready());
    const QString text = allText(pdf);
    // The accented words are UTF-8 bytes in the source, so they are converted with fromUtf8 before
    // the search; fromLatin1 would turn each accented letter into two wrong ones.
    for (const char *french : {"FACTURE", "FACTURER À", "Sous-total", "Remise", "Statut: IMPAYÉ", "Page 1 / 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(french))) << french << " in: " << text.toStdString();
    EXPECT_FALSE(text.contains("Subtotal"));
    // The stamp names the kind in the document's language, as the preview does.
    EXPECT_FALSE(text.contains("INVOICE")) << text.toStdString();
    // The title writes the kind as "Facture", unlike the capitals on the page, and leaves the
    // document's number as stored.
    EXPECT_EQ(pdf.document.metaData(QPdfDocument::MetaDataField::Title).toString(), "Facture INV-0042");
}

TEST(DocumentPdf, EveryLanguageNamesTheApplicationInTheFooterInItsOwnWords)
{
    // English is left out because "Inventory APP" is its own wording, which the first check below
    // forbids.
    for (const char *language : {"sw", "fr", "es", "ar", "pt"}) {
        SCOPED_TRACE(language);
        OpenedPdf pdf(buildPdf(invoice(), context(QString::fromLatin1(language))));
        ASSERT_TRUE(pdf.ready());
        const QString text = allText(pdf);
        EXPECT_FALSE(text.contains(QStringLiteral("Inventory APP"))) << text.toStdString();
        // The words after the product's name, as the language's table writes them.
        const QString brand = tr(QString::fromLatin1(language), QStringLiteral("generated_by_kivo_rezor"));
        // The expected word comes from the translation table, so rewording a translation doesn't
        // break the test. A single word is also found when the footer's words come back in another
        // order, as they may from right-to-left text. The table's text must hold at least one
        // word, since last() needs a list that isn't empty.
        const QString ownWord = brand.split(QLatin1Char(' '), Qt::SkipEmptyParts).last();
        EXPECT_TRUE(text.contains(ownWord)) << ownWord.toStdString() << " in: " << text.toStdString();
    }
}

TEST(DocumentPdf, ARightToLeftDocumentKeepsAPhonesPlusInFrontAndItsDatesYearFirst)
{
    QJsonObject document = invoice();
    // The phone in invoice() has no plus sign, so one that has it is put in its place.
    document.insert("customer_phone", "+255712000111");
    OpenedPdf pdf(buildPdf(document, context(QStringLiteral("ar"))));
    ASSERT_TRUE(pdf.ready());
    const QString page = pdf.pageTexts().value(0);
    // The digits are searched without their plus, so that they are found wherever the plus was
    // drawn. In right-to-left text a leading plus takes the direction of the paragraph and would
    // by itself land at the right of the number.
    const QRectF digits = pdf.boundsOf(0, QStringLiteral("255712000111"));
    ASSERT_FALSE(digits.isEmpty()) << page.toStdString();
    // The plus sign drawn on the line of the digits, at their left.
    const qsizetype plusAt = page.indexOf(QLatin1Char('+'));
    // indexOf gives -1 when there is no plus, and that must not reach the selection below as an
    // index.
    ASSERT_GE(plusAt, 0) << page.toStdString();
    const QRectF plus = pdf.document.getSelectionAtIndex(0, static_cast<int>(plusAt), 1).boundingRectangle();
    EXPECT_NEAR(plus.center().y(), digits.center().y(), 2.0);
    // The boxes of neighbouring characters may touch or overlap slightly, so one point is allowed.
    EXPECT_LT(plus.right(), digits.left() + 1) << "plus at " << plus.left() << ", digits from " << digits.left();

    // Dates written with digits keep their year first, as the stamp writes them.
    const QRectF year = pdf.boundsOf(0, QStringLiteral("2025-01-19"));
    ASSERT_FALSE(year.isEmpty()) << page.toStdString();
    // After Arabic letters the groups of a date can be laid out one by one from right to left,
    // which would turn 2025-01-19 into 19-01-2025.
    EXPECT_FALSE(page.contains(QStringLiteral("19-01-2025"))) << page.toStdString();
}

TEST(DocumentPdf, TheRentPeriodIsWrittenFromTheInvoicesDatesInTheDocumentsLanguage)
{
    QJsonObject rent = invoice();
    // The two years differ so that each end of the period can be found by its year alone. Neither
    // the years nor "17" occur in the other dates, the phone or the amounts of invoice(), so the
    // searches below can't land elsewhere. October and August are also spelled differently in
    // Swahili, as "Okt" and "Ago".
    rent.insert("notes", "Rent start date: 17 Oct 2026\nRent end date: 16 Aug 2027");
    {
        OpenedPdf pdf(buildPdf(rent, context(QStringLiteral("sw"))));
        ASSERT_TRUE(pdf.ready());
        const QString text = allText(pdf);
        EXPECT_TRUE(text.contains(QStringLiteral("17 Okt 2026 - 16 Ago 2027"))) << text.toStdString();
    }
    OpenedPdf pdf(buildPdf(rent, context(QStringLiteral("ar"))));
    ASSERT_TRUE(pdf.ready());
    const QString page = pdf.pageTexts().value(0);
    // Arabic months, no English ones; the start at the right of the end, on
    // one line, and the label first, at the right of the whole period.
    EXPECT_TRUE(page.contains(QString::fromUtf8("أكتوبر"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QString::fromUtf8("أغسطس"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("Oct"))) << page.toStdString();
    const QRectF start = pdf.boundsOf(0, QStringLiteral("2026"));
    const QRectF end = pdf.boundsOf(0, QStringLiteral("2027"));
    ASSERT_FALSE(start.isEmpty()) << page.toStdString();
    ASSERT_FALSE(end.isEmpty()) << page.toStdString();
    EXPECT_NEAR(start.center().y(), end.center().y(), 2.0);
    // Read from right to left, the start comes first, so even its left edge lies beyond the right
    // edge of the end.
    EXPECT_GT(start.left(), end.right());
    const QRectF startDay = pdf.boundsOf(0, QStringLiteral("17"));
    EXPECT_NEAR(startDay.center().y(), start.center().y(), 2.0);
    EXPECT_GT(startDay.left(), start.right()) << "the day beside its own month and year";
    // The last three letters of an Arabic label are drawn at its left end. If they are already at
    // the right of the day, the whole label is.
    const QRectF label = pdf.boundsOf(0, tr(QStringLiteral("ar"), QStringLiteral("rent_period")).right(3));
    EXPECT_GT(label.left(), startDay.right()) << page.toStdString();
}

// The square mark carries the business's letter, whatever kind of document
// it heads.
TEST(DocumentPdf, TheMarkShowsTheBusinessInitialOnEveryKind)
{
    for (const char *kind : {"invoice", "receipt", "quotation"}) {
        SCOPED_TRACE(kind);
        QJsonObject document = invoice();
        document.insert("document_type", QString::fromLatin1(kind));
        OpenedPdf pdf(buildPdf(document, context()));
        ASSERT_TRUE(pdf.ready());
        // The "D" is the mark's letter and the name follows it, so this also requires the two to
        // come first in the text read from the page.
        EXPECT_TRUE(pdf.pageTexts().value(0).simplified().startsWith("D Duka la Mama")) << pdf.pageTexts().value(0).toStdString();
    }
}
