#include "export/ExportService.h"
#include "export/PdfDocument.h"
#include "export/PdfTextMap.h"
#include "core/TextLookup.h"
#include "ExportTestSupport.h"

#include <QPdfSelection>
#include <QPdfWriter>
#include <QRegularExpression>

#include <algorithm>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::OpenedPdf;

namespace {

const QColor kBrand(0x08, 0x7F, 0x6D);

// A document like the billing and report documents: a header with the
// business name over a brand rule, a footer with the page numbers and a table
// of the given number of lines.
PdfDocument tableDocument(int lines)
{
    PdfDocument doc = kivoPdfDocument(QStringLiteral("Invoice INV-7"), QStringLiteral("Duka la Mama"));
    doc.setHeader(
        [](int, int) {
            return std::vector<PdfBlock>{
                pdfRow({PdfRowCell::flex(pdfText(QStringLiteral("Duka la Mama"), PdfTextStyle{19, PdfWeight::Bold})),
                        PdfRowCell::fit(pdfText(QStringLiteral("INVOICE"), PdfTextStyle{22, PdfWeight::Bold, kBrand}, Qt::AlignRight))}),
                pdfSpace(18), pdfRule(kBrand, 2)};
        },
        22);
    doc.setFooter([](int page, int pages) {
        return std::vector<PdfBlock>{pdfRow({PdfRowCell::flex(pdfText(QStringLiteral("Page %1 / %2").arg(page).arg(pages), PdfTextStyle{8})),
                                             PdfRowCell::fit(pdfText(QStringLiteral("Kivo Revaz and Inventory APP"), PdfTextStyle{8}))})};
    });
    PdfTable table;
    table.columns = {{QStringLiteral("DESCRIPTION"), 3}, {QStringLiteral("QUANTITY"), 1, 0, Qt::AlignRight},
                     {QStringLiteral("AMOUNT"), 1.5, 0, Qt::AlignRight}};
    for (int i = 1; i <= lines; ++i)
        table.rows.push_back({QStringLiteral("Item line %1").arg(i), QString::number(i), QStringLiteral("TZS %1,000").arg(i)});
    table.rowRuleColor = QColor(0xE0, 0xE0, 0xE0);
    table.rowRuleWidth = 1;
    doc.add(pdfTable(table));
    return doc;
}

} // namespace

TEST(PdfDocument, LongTableFlowsWithHeaderAndNumberedFooterOnEveryPage)
{
    const PdfDocument doc = tableDocument(60);
    const OpenedPdf pdf(doc.toPdf());
    ASSERT_TRUE(pdf.ready());
    const int pages = pdf.pageCount();
    ASSERT_GE(pages, 2);
    EXPECT_EQ(doc.pageCount(), pages);

    const QStringList texts = pdf.pageTexts();
    QStringList linesInOrder;
    for (int p = 0; p < pages; ++p) {
        const QString &text = texts[p];
        SCOPED_TRACE(p + 1);
        EXPECT_TRUE(text.contains(QStringLiteral("Duka la Mama"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 / %2").arg(p + 1).arg(pages))) << text.toStdString();
        // The table's header row is drawn again on every page it runs onto.
        EXPECT_EQ(text.count(QStringLiteral("DESCRIPTION")), 1);
        for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")))) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Item line (\\d+)")).match(line);
            if (m.hasMatch())
                linesInOrder << m.captured(1);
        }
    }
    // Every line is printed once, in order: none lost or doubled at a break.
    QStringList expected;
    for (int i = 1; i <= 60; ++i)
        expected << QString::number(i);
    EXPECT_EQ(linesInOrder, expected);
}

TEST(PdfDocument, ImageIsPageOneAtTheFirstResolution)
{
    const PdfDocument doc = tableDocument(60);
    const QImage png = QImage::fromData(documentFirstPageToPng(doc), "PNG");
    ASSERT_FALSE(png.isNull());
    // A4 at 150 dots per inch.
    EXPECT_EQ(png.size(), QSize(1240, 1754));

    // The PNG shows what page 1 of the PDF shows, not page 2 (compared at a
    // quarter of the size, where the two renderers' anti-aliasing agrees).
    const OpenedPdf pdf(doc.toPdf());
    const QSize quarter = png.size() / 4;
    auto reduced = [&](const QImage &image) { return image.scaled(quarter, Qt::IgnoreAspectRatio, Qt::SmoothTransformation); };
    const double toPage1 = kivo::test::differingShare(reduced(png), reduced(pdf.renderPage(0, 150)));
    const double toPage2 = kivo::test::differingShare(reduced(png), reduced(pdf.renderPage(1, 150)));
    EXPECT_LT(toPage1, 0.0005);
    EXPECT_GT(toPage2, 0.002);
}

TEST(PdfDocument, BreaksAndFlowingParagraphs)
{
    QString longParagraph;
    for (int i = 1; i <= 400; ++i)
        longParagraph += QStringLiteral("w%1 ").arg(i);
    PdfTable threeRows;
    threeRows.columns = {PdfTableColumn{QStringLiteral("head")}};
    threeRows.rows = {{QStringLiteral("r1")}, {QStringLiteral("r2")}, {QStringLiteral("r3")}};
    const PdfBlock heading = pdfText(QStringLiteral("heading"));
    // Under "alpha", room for the heading and less than a table row.
    const PdfBlock filler = pdfSpace(kivoPdfDocument().pageSizePoints().height() - 2 * 38 - 40);

    struct Case {
        const char *name;
        std::vector<PdfBlock> blocks;
        // Words expected on each page, in order.
        std::vector<QStringList> pages;
    };
    const std::vector<Case> cases = {
        {"page break starts a new page", {pdfText("alpha"), pdfPageBreak(), pdfText("beta")}, {{"alpha"}, {"beta"}}},
        {"no empty page for a leading or doubled break",
         {pdfPageBreak(), pdfText("alpha"), pdfPageBreak(), pdfPageBreak(), pdfText("beta")},
         {{"alpha"}, {"beta"}}},
        {"a space that does not fit ends the page", {pdfText("alpha"), pdfSpace(5000), pdfText("beta")}, {{"alpha"}, {"beta"}}},
        {"a heading kept with the next block goes onto the page of the table's header and first rows",
         {pdfText("alpha"), filler, pdfKeepWithNext(heading), pdfTable(threeRows)},
         {{"alpha"}, {"heading", "head", "r1", "r2", "r3"}}},
        {"a heading on its own stays behind", {pdfText("alpha"), filler, heading, pdfTable(threeRows)},
         {{"alpha", "heading"}, {"head", "r1", "r2", "r3"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument doc = kivoPdfDocument();
        doc.add(c.blocks);
        const OpenedPdf pdf(doc.toPdf());
        ASSERT_EQ(pdf.pageCount(), static_cast<int>(c.pages.size()));
        const QStringList texts = pdf.pageTexts();
        for (size_t p = 0; p < c.pages.size(); ++p)
            EXPECT_EQ(texts[static_cast<int>(p)].split(QRegularExpression("\\s+"), Qt::SkipEmptyParts), c.pages[p]);
    }

    // A paragraph longer than a page goes on over the next pages, line by line.
    PdfDocument doc = kivoPdfDocument();
    doc.add(pdfText(longParagraph, PdfTextStyle{24}));
    const OpenedPdf pdf(doc.toPdf());
    ASSERT_GE(pdf.pageCount(), 2);
    EXPECT_EQ(pdf.pageTexts().join(QLatin1Char(' ')).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts),
              longParagraph.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// A heading whose table cannot start on any page with it flows as it would
// alone.
TEST(PdfDocument, AHeadingWhoseTableFitsNoPageStaysWhereItIs)
{
    const qreal room = kivoPdfDocument().pageSizePoints().height() - 2 * 38;
    PdfDocument tall = kivoPdfDocument();
    PdfTable big;
    big.columns = {PdfTableColumn{QStringLiteral("head")}};
    big.rows = {{QStringLiteral("r1")}, {QStringLiteral("r2")}};
    big.cellPadding = QMarginsF(6, room / 2, 6, room / 2);
    tall.add({pdfText(QStringLiteral("alpha")), pdfKeepWithNext(pdfText(QStringLiteral("heading"))), pdfTable(big)});
    const OpenedPdf pdf(tall.toPdf());
    ASSERT_TRUE(pdf.ready());
    EXPECT_EQ(pdf.pageTexts().value(0).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts).mid(0, 2),
              (QStringList{"alpha", "heading"}));
}

// Letters drawn with the Arabic face take the height their shapes need, not
// the face's much taller line metrics: a page holds nearly as many Arabic
// lines as English ones.
TEST(PdfDocument, ArabicLinesAreAboutAsTallAsEnglishOnes)
{
    const auto linesOnPageOne = [](const QString &line) {
        int fits = 0;
        for (int count = 10; count < 120; ++count) {
            PdfDocument doc = kivoPdfDocument();
            for (int i = 0; i < count; ++i)
                doc.add(pdfText(line, PdfTextStyle{10}));
            if (doc.pageCount() > 1)
                break;
            fits = count;
        }
        return fits;
    };
    const int english = linesOnPageOne(QStringLiteral("Staff performance 12,500"));
    const int arabic = linesOnPageOne(QString::fromUtf8("أداء الموظفين ١٢ التي يُنفق"));
    ASSERT_GT(english, 40);
    EXPECT_GE(arabic * 100, english * 80) << arabic << " Arabic lines, " << english << " English";
}

TEST(PdfDocument, ArabicNamesPrint)
{
    const QString name = QString::fromUtf8("محمد");
    PdfDocument doc = kivoPdfDocument();
    doc.add(pdfRichText({{QStringLiteral("Bill to: "), PdfTextStyle{13, PdfWeight::Bold}}, {name, PdfTextStyle{13}}}));
    const QByteArray bytes = doc.toPdf();
    const OpenedPdf pdf(bytes);
    ASSERT_TRUE(pdf.ready());
    EXPECT_TRUE(pdf.pageTexts().value(0).contains(name)) << pdf.pageTexts().value(0).toStdString();
    // Drawn with the bundled Arabic face, not left as empty boxes.
    EXPECT_TRUE(bytes.contains("NotoSansArabic"));
}

TEST(PdfDocument, CarriesTitleAndAuthor)
{
    PdfDocument doc = kivoPdfDocument(QStringLiteral("Invoice INV-7"), QStringLiteral("Duka & Sons"));
    doc.add(pdfText(QStringLiteral("x")));
    const QByteArray bytes = doc.toPdf();
    const OpenedPdf pdf(bytes);
    EXPECT_EQ(pdf.document.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Invoice INV-7"));
    EXPECT_TRUE(bytes.contains("<dc:creator><rdf:Seq><rdf:li>Duka &amp; Sons</rdf:li>"));
}

TEST(PdfDocument, PrintsEveryPageOnAnyPaper)
{
    const PdfDocument doc = tableDocument(60);
    QByteArray printed;
    QBuffer buffer(&printed);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter letter(&buffer);
        letter.setPageSize(QPageSize(QPageSize::Letter));
        letter.setPageMargins(QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
        doc.paintPages(&letter);
    }
    const OpenedPdf pdf(printed);
    ASSERT_EQ(pdf.pageCount(), doc.pageCount());
    const QStringList texts = pdf.pageTexts();
    for (int p = 0; p < pdf.pageCount(); ++p)
        EXPECT_TRUE(texts[p].contains(QStringLiteral("Page %1 / %2").arg(p + 1).arg(pdf.pageCount())));
    EXPECT_TRUE(texts.last().contains(QStringLiteral("Item line 60")));
}

using kivo::test::hasShapedForms;
using kivo::test::textMapLetters;

TEST(PdfDocument, ShapedArabicFormsMapBackToTheLettersTyped)
{
    const struct {
        QString shaped;
        QString typed;
    } cases[] = {
        {QString(QChar(0xFE91)), QString(QChar(0x0628))},                        // beh, initial form
        {QString(QChar(0xFEFB)), QString(QChar(0x0644)) + QChar(0x0627)},        // lam-alef, one glyph
        {QString::fromUtf8("فاتورة"), QString::fromUtf8("فاتورة")},              // letters already
        {QStringLiteral("INV-7 12"), QStringLiteral("INV-7 12")},
        {QString::fromUtf8("Pro\uFB01t \uFB00 \uFB02"), QStringLiteral("Profit ff fl")}, // Latin ligatures
    };
    for (const auto &c : cases)
        EXPECT_EQ(typedLetters(c.shaped), c.typed) << c.typed.toStdString();
}

TEST(PdfDocument, LatinWordsDrawnWithLigaturesReadBackAsTheirLetters)
{
    // The theme's face draws "fi" and "fl" as one glyph each.
    PdfDocument doc = kivoPdfDocument(QStringLiteral("Report"), QStringLiteral("Duka"));
    doc.add(pdfText(QStringLiteral("Gross Profit · Faida ghafi · Cash flow · office"), PdfTextStyle{12}));
    doc.add(pdfText(QStringLiteral("Profit"), PdfTextStyle{12, PdfWeight::Bold}));
    const QString mapped = textMapLetters(doc.toPdf());
    ASSERT_FALSE(mapped.isEmpty());
    for (const QChar c : mapped)
        EXPECT_FALSE(c.unicode() >= 0xFB00 && c.unicode() <= 0xFB06) << "ligature U+" << std::hex << int(c.unicode());
}

TEST(PdfDocument, AnArabicLineReadsRightToLeftAndItsTextIsTheLettersTyped)
{
    const QString title = QString::fromUtf8("فاتورة لا");
    // An Arabic label with a value in Latin letters and digits.
    const QString line = kivo::tr(QStringLiteral("ar"), QStringLiteral("stored_rent_start_line"),
                                  {{QStringLiteral("a"), QStringLiteral("1 Oct 2026")}});
    PdfDocument doc = kivoPdfDocument(title, QStringLiteral("Duka"));
    doc.add(pdfText(title, PdfTextStyle{20, PdfWeight::Bold}));
    doc.add(pdfText(line, PdfTextStyle{12}));
    const QByteArray bytes = doc.toPdf();

    // What a viewer's search reads: letters, not the shapes drawn.
    const QString mapped = textMapLetters(bytes);
    ASSERT_FALSE(mapped.isEmpty());
    EXPECT_FALSE(hasShapedForms(mapped)) << mapped.toStdString();
    const OpenedPdf pdf(bytes);
    ASSERT_TRUE(pdf.ready());
    const QString text = pdf.pageTexts().value(0);
    EXPECT_TRUE(text.contains(QString::fromUtf8("فاتورة"))) << text.toStdString();

    // Right to left: the label on the right, then the date, whose day, month
    // and year read left to right ("1 Oct 2026", not "Oct 2026 1").
    const auto xOf = [&](QChar c) {
        const int at = text.indexOf(c);
        EXPECT_GE(at, 0) << QString(c).toStdString() << " in " << text.toStdString();
        return pdf.document.getSelectionAtIndex(0, at, 1).boundingRectangle().center().x();
    };
    EXPECT_LT(xOf(QLatin1Char('1')), xOf(QLatin1Char('O')));
    EXPECT_LT(xOf(QLatin1Char('O')), xOf(QLatin1Char('6')));
    EXPECT_LT(xOf(QLatin1Char('6')), xOf(QChar(0x062C))); // a letter of the label
}
