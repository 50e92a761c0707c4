/*
 * Lays out one billing document, given as JSON, in PDF blocks and can turn the result into file
 * bytes. documentPdfContext gathers the currency, language, verify link and business name;
 * documentPdf hands them with the JSON to a short-lived Builder, whose build method sets up the
 * page, header and footer and then adds the body from top to bottom. The section methods only read
 * that shared input and return blocks, so the order on paper is decided in build alone. Which
 * optional parts appear, such as the due date or the balance, follows the same rule functions the
 * on-screen preview calls.
 */
#include "features/documents/DocumentPdf.h"
#include "core/StoredText.h"

#include "core/AppState.h"
#include "core/BidiText.h"
#include "core/BillingDocument.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "export/ReportPdf.h"
#include "features/documents/DocumentPreviewRules.h"
#include "net/ApiPaths.h"
#include "ui/ThemeDocument.h"

#include <QJsonArray>

namespace kivo {

namespace colours = theme::document;

namespace {

// In points, on all four sides: A4 is about 595 points wide, so 595 - 2 × 38 leaves about 519 for
// the header, the table and the totals. The fixed column widths below have to fit in that.
constexpr qreal kMargin = 38;
// The same number as the preview's kStampRotation; change both together or the paper and the
// screen show differently turned stamps.
constexpr qreal kPdfStampRotation = -0.035;

PdfTextStyle style(qreal size, PdfWeight weight = PdfWeight::Regular, const QColor &color = colours::dark)
{
    PdfTextStyle s;
    s.size = size;
    s.weight = weight;
    s.color = color;
    return s;
}

// Reads the texts of one build: every keyed text in the build's language.
class Texts {
public:
    explicit Texts(QString language) : m_language(std::move(language)) {}
    // For keys written in this file; of() below is for keys that arrive as data, such as the
    // document's type or status, which are themselves looked up as text keys.
    QString operator()(const char *key) const { return kivo::tr(m_language, QString::fromLatin1(key)); }
    QString of(const QString &key) const { return kivo::tr(m_language, key); }

private:
    QString m_language;
};

// Holds the document and the context by reference, so both must outlive the builder. The finished
// PdfDocument must not depend on the builder, which is gone once documentPdf returns.
class Builder {
public:
    Builder(const QJsonObject &document, const DocumentPdfContext &context)
        : m_doc(document), m_context(context), m_texts(context.language)
    {
    }

    // Page setup comes first, then the body blocks in reading order; moving an add call moves that
    // section on the paper.
    PdfDocument build() const
    {
        const QString kind = kindText();
        PdfDocument pdf = kivoPdfDocument(kind + QLatin1Char(' ') + text("document_number"), m_context.businessName);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
        // The this-> is needed: inside its own initialiser the plain name would mean the new local
        // variable, not the method.
        const PdfBlock header = this->header(kind);
        // The block is built once and captured by value, so each page repeats the same header and
        // the function stays valid after the builder is destroyed.
        pdf.setHeader([header](int, int) { return std::vector<PdfBlock>{header}; }, 22);
        const QString pageWord = m_texts("page");
        // The application's name at the right of every footer, in the document's language.
        const QString brand = m_texts("generated_by_kivo_rezor");
        // A function rather than a fixed block, because the page number and the page count are
        // only known during layout: page 2 of 3 reads "2 / 3" after the page word. The two texts
        // are captured by value for the same reason as the header.
        pdf.setFooter(
            [pageWord, brand](int page, int pages) {
                const PdfTextStyle footer = style(8, PdfWeight::Regular, colours::muted);
                std::vector<PdfRowCell> cells;
                cells.push_back(PdfRowCell::flex(
                    pdfText(QStringLiteral("%1 %2 / %3").arg(pageWord).arg(page).arg(pages), footer)));
                cells.push_back(PdfRowCell::fit(pdfText(brand, footer, Qt::AlignRight)));
                return std::vector<PdfBlock>{pdfRow(std::move(cells))};
            },
            14);
        pdf.add(customerRow());
        pdf.add(pdfSpace(24));
        pdf.add(linesTable());
        pdf.add(pdfSpace(28));
        pdf.add(notesAndTotals());
        pdf.add(pdfSpace(18));
        pdf.add(stamp());
        return pdf;
    }

private:
    QString text(const char *key) const { return jsonText(m_doc, QString::fromLatin1(key)); }
    // Text of spaces only counts as absent, so it does not leave a label with nothing behind it.
    bool present(const char *key) const { return !text(key).trimmed().isEmpty(); }
    // Passes the raw JSON value on, leaving its interpretation to formatMoney; a key the document
    // lacks arrives there as an undefined value.
    QString money(const char *key) const
    {
        return formatMoney(m_context.currencyCode, m_doc.value(QString::fromLatin1(key)));
    }
    // A phone number keeps its "+" in front in a right-to-left line, and a date written with
    // digits its year first, as on the stamp.
    QString phone(const char *key) const { return leftToRightIn(m_context.language, text(key)); }
    QString digitsDate(const char *key) const { return leftToRightIn(m_context.language, text(key)); }
    // The stored document type doubles as the text key, so a new type needs a text under that same
    // key.
    QString kindText() const { return m_texts.of(text("document_type")); }

    // One row of mark, business name, kind with number, and QR code, closed by a coloured rule.
    // build calls it once and reuses the block for all pages.
    PdfBlock header(const QString &kind) const
    {
        // The business's own letter: a receipt and an invoice of one business
        // carry the same mark.
        const QString letter = documentMarkLetter(m_context.businessName);
        PdfBoxStyle badge;
        badge.width = 32;
        badge.height = 32;
        badge.cornerRadius = 7;
        badge.fill = colours::brand;
        badge.centreContent = true;
        const PdfBlock badgeBlock =
            pdfBox(badge, {pdfText(letter, style(14, PdfWeight::Bold, colours::onBrand), Qt::AlignHCenter)});

        const PdfBlock kindColumn =
            pdfColumn({pdfText(kind.toUpper(), style(22, PdfWeight::Bold, colours::brand), Qt::AlignRight),
                       pdfText(text("document_number"), style(10), Qt::AlignRight)});
        const PdfBlock qrColumn = pdfColumn(
            {pdfQrCode(m_context.verifyLink, 54, Qt::AlignHCenter, colours::qrInk),
             pdfText(m_texts("verify"), style(6, PdfWeight::Regular, colours::muted), Qt::AlignHCenter)});

        // The fixed parts take 32 + 10 + 10 + 12 + 54 = 118 of the roughly 519 points, which
        // leaves about 401 for the business name and the kind column together. A wider badge or
        // code takes its room from those two.
        std::vector<PdfRowCell> cells;
        cells.push_back(PdfRowCell::fixed(badgeBlock, 32));
        cells.push_back(PdfRowCell::gap(10));
        cells.push_back(PdfRowCell::flex(pdfText(m_context.businessName, style(19, PdfWeight::Bold))));
        cells.push_back(PdfRowCell::gap(10));
        cells.push_back(PdfRowCell::fit(kindColumn));
        cells.push_back(PdfRowCell::gap(12));
        cells.push_back(PdfRowCell::fixed(qrColumn, 54));
        return pdfColumn({pdfRow(std::move(cells)), pdfSpace(18), pdfRule(colours::brand, 2)});
    }

    // Customer on the left, dates and status in a tinted box on the right. Name and party heading
    // are added unconditionally; each contact line only when it holds text.
    PdfBlock customerRow() const
    {
        const PdfTextStyle line = style(9);
        std::vector<PdfBlock> customer;
        // Decides the party heading and whether this kind of document has a due date and a status
        // at all.
        const DocumentKindParts parts = documentKindParts(m_doc);
        customer.push_back(pdfText(m_texts.of(parts.partyKey).toUpper(), style(9, PdfWeight::Bold, colours::brand)));
        customer.push_back(pdfSpace(5));
        customer.push_back(pdfText(shownStoredText(m_context.language, text("customer_name")), style(13, PdfWeight::Bold)));
        if (present("customer_phone"))
            customer.push_back(pdfText(m_texts("phone") + QStringLiteral(": ") + phone("customer_phone"), line));
        if (present("customer_whatsapp_phone"))
            customer.push_back(pdfText(QStringLiteral("WhatsApp: ") + phone("customer_whatsapp_phone"), line));
        if (present("customer_address"))
            customer.push_back(pdfText(text("customer_address"), line));
        if (present("customer_tax_number"))
            customer.push_back(
                pdfText(m_texts("tin_tax_number") + QStringLiteral(": ") + text("customer_tax_number"), line));

        std::vector<PdfBlock> dates;
        dates.push_back(pdfText(m_texts("issue_date") + QStringLiteral(": ") + digitsDate("issue_date"), line));
        // Both tests matter: the kind must have a due date, and the document must actually carry
        // one.
        if (parts.dueDate && present("due_date"))
            dates.push_back(pdfText(m_texts("due_date") + QStringLiteral(": ") + digitsDate("due_date"), line));
        // Empty for a document without a rent period; then neither the extra space nor the line is
        // added.
        if (const std::optional<QString> period = rentalInvoicePeriod(m_doc, m_context.language)) {
            dates.push_back(pdfSpace(4));
            // Two runs in one text keep the bold label and the plain period on the same line and
            // let them wrap together.
            dates.push_back(pdfRichText({PdfRun{m_texts("rent_period") + QStringLiteral(": "), line.bold()},
                                         PdfRun{*period, line}}));
        }
        if (parts.status)
            dates.push_back(pdfText(m_texts("status") + QStringLiteral(": ") + m_texts.of(text("status")).toUpper(), line));
        PdfBoxStyle box;
        box.padding = QMarginsF(10, 10, 10, 10);
        box.fill = colours::infoBox;
        box.cornerRadius = 7;

        std::vector<PdfRowCell> cells;
        cells.push_back(PdfRowCell::flex(pdfColumn(std::move(customer))));
        cells.push_back(PdfRowCell::gap(12));
        cells.push_back(PdfRowCell::fit(pdfBox(box, std::move(dates))));
        return pdfRow(std::move(cells));
    }

    PdfBlock linesTable() const
    {
        PdfTable table;
        // The cells of each row below are matched to these columns by position, so a column added
        // or moved here needs the same change in the row.
        table.columns = {
            PdfTableColumn{m_texts("description").toUpper(), 3, 0, Qt::AlignLeft},
            PdfTableColumn{m_texts("quantity").toUpper(), 1, 0, Qt::AlignRight},
            PdfTableColumn{m_texts("unit_price").toUpper(), 1.6, 0, Qt::AlignRight},
            PdfTableColumn{m_texts("amount").toUpper(), 1.6, 0, Qt::AlignRight},
        };
        table.headerStyle = style(9, PdfWeight::Bold, colours::onBrand);
        table.headerFill = colours::dark;
        table.cellStyle = style(9);
        table.cellPadding = QMarginsF(8, 8, 8, 8);
        table.rowRuleColor = colours::light;
        table.rowRuleWidth = 1;
        const QJsonArray items = jsonList(m_doc, QStringLiteral("items"));
        table.rows.reserve(static_cast<size_t>(items.size()));
        // An entry that is not an object is read as an empty one by toObject, whereas the preview
        // leaves such entries out of its list.
        for (const QJsonValue &value : items) {
            const QJsonObject item = value.toObject();
            // The quantity uses the same formatter as the prices but without a currency code. The
            // line total is printed as stored, not multiplied out here, so the paper cannot
            // disagree with the document through rounding.
            table.rows.push_back({shownStoredText(m_context.language, jsonText(item, QStringLiteral("description"))),
                                  formatMoney(QString(), item.value(QStringLiteral("quantity"))),
                                  formatMoney(m_context.currencyCode, item.value(QStringLiteral("unit_price"))),
                                  formatMoney(m_context.currencyCode, item.value(QStringLiteral("line_total")))});
        }
        return pdfTable(std::move(table));
    }

    // One label and amount pair of the totals. The strong form, bold and one point larger, marks
    // the total and the balance still to pay.
    static PdfBlock totalRow(const QString &label, const QString &value, bool strong)
    {
        const PdfTextStyle s = strong ? style(10, PdfWeight::Bold) : style(9);
        std::vector<PdfRowCell> cells;
        cells.push_back(PdfRowCell::flex(pdfText(label, s)));
        cells.push_back(PdfRowCell::fit(pdfText(value, s, Qt::AlignRight)));
        PdfBoxStyle pad;
        pad.padding = QMarginsF(0, 3, 0, 3);
        return pdfBox(pad, {pdfRow(std::move(cells), PdfRowOptions{8, Qt::AlignTop})});
    }

    // The notes and the totals share one row. With no notes the left column is still added, empty,
    // which keeps the totals at the right edge.
    PdfBlock notesAndTotals() const
    {
        std::vector<PdfBlock> notes;
        if (showDocumentNotes(m_doc)) {
            notes.push_back(pdfText(m_texts("notes_terms").toUpper(), style(9, PdfWeight::Bold, colours::brand)));
            notes.push_back(pdfSpace(4));
            notes.push_back(pdfText(shownStoredText(m_context.language, text("notes")), style(9)));
        }
        // These rows are printed for all kinds of documents, with the stored amounts; nothing is
        // added up here.
        std::vector<PdfBlock> totals{
            totalRow(m_texts("subtotal"), money("subtotal"), false),
            totalRow(m_texts("discount"), money("discount"), false),
            totalRow(m_texts("tax"), money("tax"), false),
            pdfRule(colours::brand, 1),
            totalRow(m_texts("total").toUpper(), money("total"), true),
        };
        // The paid amount and the balance depend on the kind of document and not on the amounts,
        // so a zero balance is still printed when the kind shows one.
        const DocumentKindParts parts = documentKindParts(m_doc);
        if (parts.paid)
            totals.push_back(totalRow(m_texts("paid"), money("amount_paid"), false));
        if (parts.balance)
            totals.push_back(totalRow(m_texts("amount_still_to_pay").toUpper(), money("balance_due"), true));
        std::vector<PdfRowCell> cells;
        cells.push_back(PdfRowCell::flex(pdfColumn(std::move(notes))));
        cells.push_back(PdfRowCell::gap(25));
        // Totals of 210 and a gap of 25 leave the notes about 519 - 235 = 284 points.
        cells.push_back(PdfRowCell::fixed(pdfColumn(std::move(totals)), 210));
        return pdfRow(std::move(cells));
    }

    // Stacks the five stamp elements in a turned, dashed box. The rule pair counts as one of them
    // and measures 0.7 + 0.6 + 0.7 = 2 points.
    PdfBlock stamp() const
    {
        const DocumentStampLines lines = documentStampLines(m_doc, m_context.language);
        const PdfTextStyle business = style(7, PdfWeight::Bold, colours::onStamp).withLetterSpacing(1);
        const PdfTextStyle kind = style(5, PdfWeight::Light, colours::light).withLetterSpacing(1);
        const PdfTextStyle number = style(6, PdfWeight::Bold, colours::onStamp).withLetterSpacing(0.4);
        const PdfTextStyle date = style(5, PdfWeight::Light, colours::light).withLetterSpacing(0.5);
        // The double rule: two thin white lines, 2 points apart edge to edge.
        const PdfBlock doubleRule =
            pdfColumn({pdfRule(colours::onStamp, 0.7), pdfSpace(0.6), pdfRule(colours::onStamp, 0.7)});
        PdfBoxStyle box;
        box.padding = QMarginsF(8, 6, 8, 6);
        box.fill = colours::stamp;
        box.borderColor = colours::onStamp;
        box.borderWidth = 2;
        box.borderDash = 3;
        box.width = 150;
        // The box has a fixed size, so its content must fit: the business name and the document
        // number can be long and therefore use pdfFittedText, while the other lines use plain
        // text.
        box.height = 74;
        box.alignment = Qt::AlignLeft;
        box.centreContent = true;
        box.rotation = kPdfStampRotation;
        return pdfBox(box, {pdfColumn({pdfFittedText(lines.business, business, Qt::AlignHCenter),
                                       pdfText(lines.kind, kind, Qt::AlignHCenter), doubleRule,
                                       pdfFittedText(lines.number, number, Qt::AlignHCenter),
                                       pdfText(lines.issueDate, date, Qt::AlignHCenter)},
                                      5)});
    }

    const QJsonObject &m_doc;
    const DocumentPdfContext &m_context;
    Texts m_texts;
};

} // namespace

// Takes the values out of the application state up front, so that building the PDF later needs no
// access to the state and is not affected by a change of language or currency in between.
DocumentPdfContext documentPdfContext(AppState &state, const QJsonObject &document, const QString &businessName)
{
    DocumentPdfContext context;
    context.currencyCode = state.currencyProvider.code();
    context.language = state.languageProvider().state();
    context.verifyLink = documentVerifyLink(state, document);
    context.businessName = businessName;
    return context;
}

PdfDocument documentPdf(const QJsonObject &document, const DocumentPdfContext &context)
{
    // The temporary builder lives until the end of this statement, long enough for build, which
    // returns the document by value.
    return Builder(document, context).build();
}

QByteArray buildPdf(const QJsonObject &document, const DocumentPdfContext &context)
{
    // Building only describes the pages; the bytes are produced by toPdf, so a write error
    // surfaces here and not in documentPdf.
    return documentPdf(document, context).toPdf();
}

} // namespace kivo
