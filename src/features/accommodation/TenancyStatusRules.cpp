/*
 * Turns one contract object into the texts of a status dialog and of a printable sheet.
 * tenancyStatusWork comes first: it copies the contract and puts the count taken from the ledger
 * into the copy. Both row builders read such a copy through the same small readers, so a missing
 * value falls back in the same way in the dialog and on the sheet. The sheet exists as plain
 * strings before tenancyStatusPdf lays it out, which lets one sheet be laid out several times with
 * tighter tables. Language, currency and the current time come in as arguments, and no call
 * changes anything a later call reads.
 */
#include "features/accommodation/TenancyStatusRules.h"

#include "core/BidiText.h"
#include "core/DateText.h"
#include "core/Accommodation.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/accommodation/ContractRules.h"
#include "features/accommodation/RentInvoiceRules.h"
#include "ui/ThemeDocument.h"

#include <algorithm>

namespace kivo {

namespace {

// Written by tenancyStatusWork and read by monthsNeedingText. Whether the key is present carries
// meaning of its own: without it the count is unknown, which is not the same as 0.
const QString kMonthsNeeding = QStringLiteral("months_needing_payment");

// Gives the text untrimmed, so a caller that treats blank as missing has to trim for its own test.
QString field(const QJsonObject &work, const char *key)
{
    return valueText(work.value(QLatin1String(key)));
}

// A text of the contract, or the given text when it is missing or blank.
QString orText(const QJsonObject &work, const char *key, const QString &missing)
{
    // Only the test is trimmed: three spaces give the fallback, while " Unit 4 " comes back with
    // its spaces.
    const QString text = field(work, key);
    return text.trimmed().isEmpty() ? missing : text;
}

// A phone number of the contract, kept whole with its "+" in front in a
// right-to-left line, or the given text when it is missing.
QString phoneOr(const QJsonObject &work, const char *key, const QString &missing, const QString &language)
{
    const QString text = field(work, key);
    return text.trimmed().isEmpty() ? missing : leftToRightIn(language, text);
}

// A date of the contract in the pattern, or "Not recorded".
QString dateOr(const QJsonObject &work, const char *key, const QString &pattern, const QString &language)
{
    const std::optional<QDateTime> when = accommodationDate(work.value(QLatin1String(key)));
    if (!when)
        return tr(language, QStringLiteral("not_recorded"));
    // The move to local time comes before the date is taken, because the day can differ: 22:30 UTC
    // on 31 March is already 1 April at UTC+3.
    return dateText(language, when->toLocalTime().date(), pattern);
}

QString monthsNeedingText(const QJsonObject &work, const QString &language)
{
    // The key is tested before the value is read, since toInt() gives 0 for a missing key and an
    // unread ledger would then look like a tenancy with nothing left to pay.
    if (!work.contains(kMonthsNeeding))
        return tr(language, QStringLiteral("not_available"));
    return QString::number(work.value(kMonthsNeeding).toInt());
}

// An amount that cannot be read counts as 0, so the sums and comparisons built on it still work
// and the money lines print a zero amount.
double amountOf(const QJsonObject &work, const char *key)
{
    return accommodationAmount(work.value(QLatin1String(key))).value_or(0);
}

// One titled table of the document: the title on an accent band, then the
// rows with the value on a pale fill at the end.
// How tightly the sheet's tables are set: the text size, the space above and
// below each row's text, and the space under each section.
struct SheetDensity {
    // These defaults equal the first, loosest step in tenancyStatusPdf. A change to one of the two
    // should be made in both.
    qreal textSize = 10;
    qreal rowPadding = 6;
    qreal sectionGap = 14;
};

// The density reaches only the row text, the row padding and the gap below. The title band keeps
// its 10 pt text and 7 pt padding at each step, so tightening changes the rows and not the
// headings.
PdfBlock detailsSection(const TenancyStatusSection &section, const SheetDensity &density)
{
    PdfBoxStyle band;
    band.fill = theme::document::contractAccent;
    band.padding = QMarginsF(10, 7, 10, 7);
    const PdfTextStyle titleStyle = PdfTextStyle{10, PdfWeight::Bold, theme::document::onBrand}.withLetterSpacing(1);
    std::vector<PdfBlock> rows;
    for (int i = 0; i < section.rows.size(); ++i) {
        // The rule goes before each row except the first, so none is drawn against the title band
        // or the table's bottom border.
        if (i > 0)
            rows.push_back(pdfRule(theme::document::contractTableLine, 1));
        const TenancyStatusLine &line = section.rows.at(i);
        // 6 pt above and below rather than 8: with the two saving rows the
        // sixteen rows would otherwise push the last section onto a second
        // page, and the image of the document (its first page) would lose it.
        PdfBoxStyle labelCell;
        labelCell.padding = QMarginsF(8, density.rowPadding, 8, density.rowPadding);
        // Copied before the fill is set: both cells share the same padding, so label and value
        // start at the same height, and only the value gets the pale fill.
        PdfBoxStyle valueCell = labelCell;
        valueCell.fill = theme::document::contractValueFill;
        const PdfTextStyle text{density.textSize};
        // The shares 1 and 1.35 give the label 1 / 2.35, about 43 % of the width, and the value
        // the other 57 %.
        rows.push_back(pdfRow({PdfRowCell::flex(pdfBox(labelCell, {pdfText(line.label, text)}), 1),
                               PdfRowCell::flex(pdfBox(valueCell, {pdfText(line.value, text.bold(), Qt::AlignRight)}),
                                                1.35)}));
    }
    PdfBoxStyle table;
    table.borderColor = theme::document::contractTableLine;
    table.borderWidth = 1;
    return pdfColumn({pdfBox(band, {pdfText(section.title, titleStyle)}), pdfBox(table, std::move(rows)),
                      pdfSpace(density.sectionGap)});
}

} // namespace

// leftJustified pads a short text but does not cut a long one, so left(8) is needed as well. The
// id text "3f2a-9" loses its dash, becomes "3F2A9000" and gives "TS-3F2A9000"; an empty one gives
// "TS-00000000".
QString tenancyStatusReference(const QJsonValue &id)
{
    QString text = accommodationIdText(id);
    text.remove(QLatin1Char('-'));
    return QStringLiteral("TS-") + text.toUpper().leftJustified(8, QLatin1Char('0')).left(8);
}

// A month with another status, or with none, is not counted. A result of 0 is a real answer, so a
// caller that could not read the ledger must pass no count to tenancyStatusWork instead of 0.
int monthsNeedingPayment(const QJsonObject &ledger)
{
    int count = 0;
    for (const QJsonObject &month : asRows(ledger.value(QStringLiteral("months")))) {
        const QString status = valueText(month.value(QStringLiteral("status"))).toLower();
        if (status == QLatin1String("unpaid") || status == QLatin1String("partial"))
            ++count;
    }
    return count;
}

QJsonObject tenancyStatusWork(const QJsonObject &contract, std::optional<int> monthsNeeding)
{
    QJsonObject work = contract;
    // Removed even when no count follows, so a field the contract already carried cannot pass for
    // a count read from the ledger.
    work.remove(kMonthsNeeding);
    if (monthsNeeding)
        work.insert(kMonthsNeeding, *monthsNeeding);
    return work;
}

QList<TenancyStatusLine> tenancyStatusDialogLines(const QJsonObject &work, const QString &currency,
                                                  const QString &language, const QDate &today)
{
    // One date serves two lines: the start of the agreement and the first contract date both come
    // from "start_date".
    const QString start = dateOr(work, "start_date", QStringLiteral("d MMM yyyy"), language);
    QList<TenancyStatusLine> lines{
        {tr(language, QStringLiteral("property_unit")), field(work, "property_name") + QStringLiteral(" / ") + field(work, "unit_name")},
        {tr(language, QStringLiteral("agreement_starts")), start},
        {tr(language, QStringLiteral("first_contract_date")), start},
        {tr(language, QStringLiteral("months_needing_payment")), monthsNeedingText(work, language)},
        {tr(language, QStringLiteral("agreement_ends")), dateOr(work, "end_date", QStringLiteral("d MMM yyyy"), language)},
        {tr(language, QStringLiteral("status")), contractStatusText(work, today, language), true},
        {tr(language, QStringLiteral("monthly_rent")), formatMoney(currency, QJsonValue(amountOf(work, "rate")))},
        {tr(language, QStringLiteral("rent_due_now")), formatMoney(currency, QJsonValue(amountOf(work, "rent_due_now"))), true},
        {tr(language, QStringLiteral("paid_through")),
         orText(work, "paid_through_date", tr(language, QStringLiteral("no_full_month_paid_yet")))},
        {tr(language, QStringLiteral("next_unpaid_month")),
         orText(work, "next_rent_month", tr(language, QStringLiteral("not_available")))},
    };
    const QString whatsApp = field(work, "occupant_whatsapp_phone").trimmed();
    // The number stands inside the translated sentence, so this line has a label and an empty
    // value. A number of spaces only adds no line.
    if (!whatsApp.isEmpty())
        lines.append({tr(language, QStringLiteral("whatsapp_number_line"), {{QStringLiteral("number"), leftToRightIn(language, whatsApp)}}),
                      QString()});
    return lines;
}

// With a rent of 500 and 120 saved, nothing due gives 380, while 900 due gives 900. With 600 saved
// toward 500 the rest would be -100, and the 0.0 keeps the answer at 0.
double tenancyAmountStillToPay(const QJsonObject &contract)
{
    const double dueNow = amountOf(contract, "rent_due_now");
    const double restOfMonth = amountOf(contract, "rate") - amountOf(contract, "partial_next_month");
    return std::max({dueNow, restOfMonth, 0.0});
}

// The status is judged on the date of the same moment that is printed as the time of generation,
// so the two cannot disagree on a sheet made around midnight.
TenancyStatusSheet tenancyStatusSheet(const QJsonObject &work, const QString &currency, const QString &language,
                                      const QDateTime &now, const QString &businessName)
{
    const QString notRecorded = tr(language, QStringLiteral("not_recorded"));
    const QString start = dateOr(work, "start_date", QStringLiteral("d MMMM yyyy"), language);
    const auto money = [&currency](double amount) { return formatMoney(currency, QJsonValue(amount)); };
    QList<TenancyStatusLine> rows{
        {tr(language, QStringLiteral("tenant")), field(work, "occupant_name")},
        {tr(language, QStringLiteral("phone")), phoneOr(work, "occupant_phone", notRecorded, language)},
        {QStringLiteral("WhatsApp"), phoneOr(work, "occupant_whatsapp_phone", notRecorded, language)},
        {tr(language, QStringLiteral("property")), field(work, "property_name")},
        {tr(language, QStringLiteral("property_unit")), field(work, "unit_name")},
        {tr(language, QStringLiteral("agreement_starts")), start},
        {tr(language, QStringLiteral("agreement_ends")), dateOr(work, "end_date", QStringLiteral("d MMMM yyyy"), language)},
        {tr(language, QStringLiteral("status")), contractStatusText(work, now.date(), language)},
        {tr(language, QStringLiteral("first_contract_date")), start},
        {tr(language, QStringLiteral("months_needing_payment")), monthsNeedingText(work, language)},
        {tr(language, QStringLiteral("monthly_rent")), money(amountOf(work, "rate"))},
        {tr(language, QStringLiteral("rent_due_now")), money(amountOf(work, "rent_due_now"))},
        {tr(language, QStringLiteral("paid_through")),
         orText(work, "paid_through_date", tr(language, QStringLiteral("no_full_month_paid_yet")))},
        {tr(language, QStringLiteral("next_unpaid_month")),
         orText(work, "next_rent_month", tr(language, QStringLiteral("not_available")))},
    };
    const double saved = amountOf(work, "partial_next_month");
    // Appended after the fourteen fixed rows, so both land in the last section, which then has six
    // rows instead of four.
    if (saved > 0) {
        rows.append({tr(language, QStringLiteral("saved_toward_next_rent_month")), money(saved)});
        rows.append({tr(language, QStringLiteral("amount_still_to_pay")), money(tenancyAmountStillToPay(work))});
    }

    TenancyStatusSheet sheet;
    // The first name that is not blank wins: the business, then the property of the contract, then
    // the plain word for a property.
    sheet.propertyName = businessName.trimmed().isEmpty() ? orText(work, "property_name", tr(language, QStringLiteral("property")))
                                                          : businessName.trimmed();
    sheet.unitLine = tr(language, QStringLiteral("unit_room_line"), {{QStringLiteral("unit"), orText(work, "unit_name", QStringLiteral("-"))}});
    sheet.heading = tr(language, QStringLiteral("tenancy_status_heading"));
    sheet.title = tr(language, QStringLiteral("tenancy_status"));
    sheet.generatedLine = tr(language, QStringLiteral("generated_time"),
                             {{QStringLiteral("time"), dateText(language, now, QStringLiteral("d MMM yyyy, HH:mm"))}});
    // The flat list is cut by position: rows 0 to 4, 5 to 9, and 10 to the end. A row added or
    // moved above must keep these bounds in step, or it appears under the wrong title.
    sheet.sections = {
        {tr(language, QStringLiteral("tenancy_status_tenant_and_property")), rows.mid(0, 5)},
        {tr(language, QStringLiteral("tenancy_status_agreement_dates_and_status")), rows.mid(5, 5)},
        {tr(language, QStringLiteral("tenancy_status_rent_and_payment_position")), rows.mid(10)},
    };
    sheet.footer = tr(language, QStringLiteral("generated_by_kivo_rezor"));
    return sheet;
}

namespace {

// Builds a whole new document for one density. Header, bar and footer have fixed sizes; the
// section tables alone follow the density.
PdfDocument tenancyStatusPdfAt(const TenancyStatusSheet &sheet, const SheetDensity &density)
{
    PdfDocument document = kivoPdfDocument(sheet.title);
    document.setPageSize(QPageSize(QPageSize::A4));
    // 2 cm in points: 2 / 2.54 × 72 = 56.69.
    document.setMargins(QMarginsF(56.69, 56.69, 56.69, 56.69));
    // Copied so that the footer function owns its text and does not depend on the sheet for as
    // long as the document keeps the function.
    const QString footer = sheet.footer;
    // The footer band stands at the page's foot, whatever the sections take.
    document.setFooter(
        [footer](int, int) {
            return std::vector<PdfBlock>{pdfRule(theme::document::contractAccent, 1), pdfSpace(6), pdfText(footer, PdfTextStyle{8})};
        },
        0);
    const PdfTextStyle accentBold = PdfTextStyle{10, PdfWeight::Bold, theme::document::contractAccent};
    // The heading takes the width it needs and the name column gets the rest, so a long business
    // name has to fit beside the heading.
    document.add(pdfRow({PdfRowCell::flex(pdfColumn({pdfText(sheet.propertyName, accentBold.withSize(22)), pdfSpace(3),
                                                     pdfText(sheet.unitLine, PdfTextStyle{10})})),
                         PdfRowCell::fit(pdfText(sheet.heading, accentBold.withSize(17), Qt::AlignRight))}));
    document.add(pdfSpace(10));
    PdfBoxStyle bar;
    bar.fill = theme::document::contractAccent;
    bar.height = 3;
    // A box without content shows as a solid bar because its height is set explicitly.
    document.add(pdfBox(bar, {}));
    document.add(pdfSpace(7));
    document.add(pdfText(sheet.generatedLine, PdfTextStyle{9}));
    document.add(pdfSpace(16));
    for (const TenancyStatusSection &section : sheet.sections)
        document.add(detailsSection(section, density));
    return document;
}

} // namespace

PdfDocument tenancyStatusPdf(const TenancyStatusSheet &sheet)
{
    // The first page is the one shared as an image: where a language's
    // longer words or taller letters (Arabic) would push the last section
    // onto a second page, the tables are set tighter until it fits.
    static const SheetDensity densities[] = {{10, 6, 14}, {9.5, 4, 10}, {9, 3, 8}, {8.5, 2, 6}};
    PdfDocument document = tenancyStatusPdfAt(sheet, densities[0]);
    // The page count is tested before each new attempt, so a sheet that fits at once is laid out a
    // single time and the loosest density that fits is the one kept. After the fourth attempt the
    // document is returned whatever its page count.
    for (size_t i = 1; i < std::size(densities) && document.pageCount() > 1; ++i)
        document = tenancyStatusPdfAt(sheet, densities[i]);
    return document;
}

} // namespace kivo
