/*
 * Turns contract and cash-history JSON into the texts, list tiles, request bodies and PDFs used
 * for tenancies and hotel stays. Printed documents take two steps: an elements function lists the
 * content in reading order, then contractDocument maps that list to PDF blocks and splits off the
 * footer. The editing, ending and extending rules work on dates and amounts read from the contract
 * and return values or bodies for the caller to use. Nothing here keeps state between calls:
 * today, the generation time and the language are passed in, so a result follows from its
 * arguments.
 */
#include "features/accommodation/ContractActionRules.h"
#include "core/PluralText.h"

#include "core/DateText.h"
#include "core/Accommodation.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/TextLookup.h"
#include "core/StoredText.h"
#include "features/accommodation/AccommodationRules.h"
#include "ui/ThemeAccents.h"
#include "ui/ThemeDocument.h"

#include <QJsonArray>
#include <QLocale>
#include <QMarginsF>

namespace kivo {

namespace {

// 2 cm in points.
constexpr qreal kMargin = 72.0 * 2.0 / 2.54;

QString dayText(const QString &language, const QDate &date, const char *pattern)
{
    return dateText(language, date, QLatin1String(pattern));
}

// The value goes through parseAmount before formatting, so an amount held as text and one held as
// a number are shown the same way.
QString moneyOf(const QString &currency, const QJsonValue &value)
{
    return formatMoney(currency, QJsonValue(parseAmount(value)));
}

// An empty text takes the fallback just as a missing key does, so a document line never ends in a
// bare label.
QString textOr(const QJsonObject &row, const char *key, const QString &fallback)
{
    const QString text = valueText(row.value(QLatin1String(key)));
    return text.isEmpty() ? fallback : text;
}

// A key that is present with an empty string or a zero does not count as missing here; only an
// absent key or a JSON null does.
bool missingOrNull(const QJsonObject &row, const char *key)
{
    const QJsonValue value = row.value(QLatin1String(key));
    return value.isUndefined() || value.isNull();
}

// A contract date of a document: "d MMMM yyyy", or "-" when it does not parse.
QString documentDate(const QJsonValue &value, const QString &language)
{
    const std::optional<QDateTime> date = accommodationDate(value);
    return date ? dayText(language, date->date(), "d MMMM yyyy") : QStringLiteral("-");
}

// The heading's title field is left empty here. A caller that wants the line to name the PDF sets
// it afterwards on the pushed element.
ContractDocElement text(const QString &value, qreal size = 11, bool bold = false, bool accent = false)
{
    ContractDocElement e;
    e.text = value;
    e.size = size;
    e.bold = bold;
    e.accent = accent;
    return e;
}

ContractDocElement gap(qreal points)
{
    ContractDocElement e;
    e.kind = ContractDocElement::Kind::Gap;
    e.gap = points;
    return e;
}

// The flag picks between two colours in blockOf: the document accent, or the neutral contract rule
// colour.
ContractDocElement rule(bool accent)
{
    ContractDocElement e;
    e.kind = ContractDocElement::Kind::Rule;
    e.accent = accent;
    return e;
}

// Items that are not objects are wrapped under "value" instead of dropped, so the number of rows
// equals the array's length. A missing key or a value that is not an array gives an empty list.
QList<QJsonObject> rowsOf(const QJsonObject &object, const char *key)
{
    QList<QJsonObject> rows;
    for (const QJsonValue &item : object.value(QLatin1String(key)).toArray())
        rows.append(item.isObject() ? item.toObject() : QJsonObject{{QStringLiteral("value"), item}});
    return rows;
}

// Maps one element to one PDF block. The switch has no default: Text leaves it by break and is
// built by the return at the end, so a new kind without its own case would be drawn as plain text.
PdfBlock blockOf(const ContractDocElement &e, const QColor &accent)
{
    switch (e.kind) {
    case ContractDocElement::Kind::Gap:
    case ContractDocElement::Kind::Foot:
        return pdfSpace(e.gap);
    case ContractDocElement::Kind::Rule:
        return pdfRule(e.accent ? accent : theme::document::contractRule);
    // The first row holds the column headers and the others are body rows: four rows give one
    // header and three lines. The guard for an empty table is needed because begin() + 1 would
    // step past the end.
    case ContractDocElement::Kind::Table: {
        PdfTable table;
        if (!e.rows.empty()) {
            for (const QString &header : e.rows.front())
                table.columns.push_back(PdfTableColumn{header});
            table.rows.assign(e.rows.begin() + 1, e.rows.end());
        }
        table.headerFill = accent;
        table.headerStyle = PdfTextStyle{10, PdfWeight::Bold, theme::document::onBrand};
        table.cellStyle = PdfTextStyle{10};
        table.cellPadding = QMarginsF(8, 8, 8, 8);
        table.rowRuleColor = theme::document::light;
        table.rowRuleWidth = 0.5;
        return pdfTable(std::move(table));
    }
    case ContractDocElement::Kind::Message: {
        PdfBoxStyle box;
        box.fill = theme::document::infoBox;
        box.cornerRadius = 8;
        box.padding = QMarginsF(14, 14, 14, 14);
        return pdfBox(box, {pdfText(e.title, PdfTextStyle{11, PdfWeight::Bold, accent}), pdfSpace(7),
                            pdfText(e.text, PdfTextStyle{11})});
    }
    case ContractDocElement::Kind::Text:
        break;
    }
    return pdfText(e.text, PdfTextStyle{e.size, e.bold ? PdfWeight::Bold : PdfWeight::Regular,
                                        e.accent ? accent : theme::document::contractText});
}

} // namespace

// ---- Documents

QColor contractDocAccent() { return theme::document::contractAccent; }

// Walks the elements twice: first for the title, which has to be known when the document is
// created, then to sort the blocks into body and foot. Order matters in the list, since the
// position of the Foot element decides where a block goes.
PdfDocument contractDocument(const std::vector<ContractDocElement> &elements)
{
    // The file's title is the one its heading text names.
    QString title;
    for (const ContractDocElement &e : elements) {
        // The first text element with a title wins and later ones are ignored. When none has one,
        // the document is created with an empty title.
        if (e.kind == ContractDocElement::Kind::Text && !e.title.isEmpty()) {
            title = e.title;
            break;
        }
    }
    PdfDocument document = kivoPdfDocument(title);
    document.setPageSize(QPageSize(QPageSize::A4));
    // The margin works out at 72 * 2 / 2.54, about 56.7 points on each side.
    document.setMargins(QMarginsF(kMargin, kMargin, kMargin, kMargin));
    const QColor accent = contractDocAccent();
    std::vector<PdfBlock> body;
    std::vector<PdfBlock> foot;
    bool atFoot = false;
    for (const ContractDocElement &e : elements) {
        // Foot is a marker, not content: it draws nothing itself, and everything after it goes to
        // the footer. There is no way back to the body, so body elements have to come before it.
        if (e.kind == ContractDocElement::Kind::Foot) {
            atFoot = true;
            continue;
        }
        (atFoot ? foot : body).push_back(blockOf(e, accent));
    }
    // The callback captures the blocks by value because the local vector is gone once the document
    // has been returned. It ignores both numbers it is given, so the footer is the same on each
    // page.
    if (!foot.empty()) {
        // The foot band stands on the bottom margin of the page.
        document.setFooter([foot](int, int) { return foot; }, 12);
    }
    document.add(std::move(body));
    return document;
}

// ---- Cash history

QJsonObject mergeLedgerWhatsApp(QJsonObject ledger, const QJsonObject &contract)
{
    const QString own = valueText(contract.value(QStringLiteral("occupant_whatsapp_phone"))).trimmed();
    const QString kept = valueText(ledger.value(QStringLiteral("occupant_whatsapp_phone"))).trimmed();
    // The ledger's own number is kept when it has one. The contract's number, trimmed, only fills
    // a blank, and two blanks leave the ledger untouched.
    if (!own.isEmpty() && kept.isEmpty())
        ledger.insert(QStringLiteral("occupant_whatsapp_phone"), own);
    return ledger;
}

QJsonObject ledgerForContract(QJsonObject ledger, const QJsonObject &contract)
{
    // The ledger's dates win over the contract's. When the contract lacks the key too, inserting
    // the undefined value leaves the key out of the ledger, and the printed history then shows "-"
    // for that date.
    for (const char *key : {"start_date", "end_date"}) {
        if (missingOrNull(ledger, key))
            ledger.insert(QLatin1String(key), contract.value(QLatin1String(key)));
    }
    return mergeLedgerWhatsApp(std::move(ledger), contract);
}

QString ledgerTotalText(const QJsonObject &ledger, const QString &currency, const QString &language)
{
    // The total is the ledger's own total_received and is not added up from the payments. The
    // payments only supply the count, and with none of them a wording without a count is used.
    const QString money = moneyOf(currency, ledger.value(QStringLiteral("total_received")));
    const int count = rowsOf(ledger, "payments").size();
    if (count == 0)
        return tr(language, QStringLiteral("total_cash_received_money"), {{QStringLiteral("money"), money}});
    return trCount(language, QStringLiteral("total_cash_received_money_count"), count, {{QStringLiteral("money"), money}});
}

QString ledgerAppliedTo(const QJsonObject &payment, const QString &currency, const QString &language)
{
    // Builds one "month (amount)" entry per row and joins them with commas. Rows without a month
    // are skipped, and when none remain the result is empty so that the caller can leave the line
    // out.
    QStringList items;
    for (const QJsonObject &row : rowsOf(payment, "rent_months")) {
        const QString month = valueText(row.value(QStringLiteral("month"))).trimmed();
        if (month.isEmpty())
            continue;
        // A month that does not parse as a date is shown as it was stored, so the entry is not
        // lost.
        const std::optional<QDateTime> date = accommodationDate(QJsonValue(month));
        const QString label = date ? dayText(language, date->date(), "MMM yyyy") : month;
        const QJsonValue amount = row.value(QStringLiteral("amount"));
        // Only an absent or null amount falls back to the whole payment's amount. A stored zero
        // counts as the row's own amount and is shown as zero.
        const bool own = !(amount.isUndefined() || amount.isNull());
        items << label + QStringLiteral(" (") + moneyOf(currency, own ? amount : payment.value(QStringLiteral("amount")))
                     + QLatin1Char(')');
    }
    if (items.isEmpty())
        return {};
    return tr(language, QStringLiteral("applied_to_months"), {{QStringLiteral("months"), items.join(QStringLiteral(", "))}});
}

// Collects the lines in display order, then gives the first one to the subtitle and adds the rest
// below it. Optional lines are left out when empty, so no blank lines appear on the tile.
RecordTile ledgerPaymentTile(const QJsonObject &payment, const QString &currency, const QString &language)
{
    RecordTile tile;
    tile.wrap = true;
    const QString method = valueText(payment.value(QStringLiteral("method")));
    // Only the part before the first colon chooses the icon, in lower case: "Bank: Main" looks up
    // "bank". The text line further down is given the full method value.
    tile.iconName = paymentMethodIcon(method.section(QLatin1Char(':'), 0, 0).trimmed().toLower());
    tile.accent = theme::accentTeal;
    tile.title = moneyOf(currency, payment.value(QStringLiteral("amount")));
    QStringList lines;
    const QString paid = valueText(payment.value(QStringLiteral("payment_date"))).trimmed();
    if (!paid.isEmpty()) {
        const std::optional<QDateTime> date = accommodationDate(QJsonValue(paid));
        // A payment date that does not parse is shown as stored.
        lines << (date ? dayText(language, date->date(), "d MMM yyyy") : paid);
    }
    lines << paymentMethodText(language, method);
    // Only the exact value "deposit" is labelled as a security deposit. Any other type, including
    // a missing one, reads as rent.
    lines << tr(language, valueText(payment.value(QStringLiteral("payment_type"))) == QLatin1String("deposit")
                              ? QStringLiteral("security_deposit")
                              : QStringLiteral("rent"));
    const QString applied = ledgerAppliedTo(payment, currency, language);
    if (!applied.isEmpty())
        lines << applied;
    const QString note = valueText(payment.value(QStringLiteral("note"))).trimmed();
    if (!note.isEmpty())
        lines << note;
    // The list cannot be empty here, because the method and type lines are added unconditionally.
    // Without a payment date the method becomes the subtitle.
    tile.subtitle = lines.takeFirst();
    for (const QString &line : lines)
        tile.addLine(line);
    // The delete button appears only when the payment has an id.
    if (!accommodationIdText(payment.value(QStringLiteral("id"))).trimmed().isEmpty()) {
        tile.button.iconName = QStringLiteral("delete");
        tile.button.look = TileButton::Look::Outlined;
    }
    return tile;
}

// The comparison is exact and in lower case. Any other status, an empty one included, gets the
// neutral clock look instead of a warning colour.
LedgerMonthLook ledgerMonthLook(const QString &status)
{
    if (status == QLatin1String("paid"))
        return {QStringLiteral("check_circle"), theme::success};
    if (status == QLatin1String("partial"))
        return {QStringLiteral("timelapse"), theme::warning};
    if (status == QLatin1String("unpaid"))
        return {QStringLiteral("error"), theme::danger};
    return {QStringLiteral("schedule"), theme::mutedText};
}

// The icon, accent and trailing status share the colour from ledgerMonthLook, so they cannot
// disagree. The contract's start is passed on because the period label is worked out from it
// together with the month.
RecordTile ledgerMonthTile(const QJsonObject &month, const QJsonValue &contractStart, const QString &currency,
                           const QString &language)
{
    const QString status = valueText(month.value(QStringLiteral("status")));
    const LedgerMonthLook look = ledgerMonthLook(status);
    RecordTile tile;
    tile.wrap = true;
    tile.iconName = look.icon;
    tile.accent = look.color;
    tile.title = rentCoveragePeriodLabel(month, contractStart, language);
    tile.subtitle = tr(language, QStringLiteral("covered_paid_of_due"),
                       {{QStringLiteral("paid"), moneyOf(currency, month.value(QStringLiteral("paid")))},
                        {QStringLiteral("due"), moneyOf(currency, month.value(QStringLiteral("due")))}});
    tile.trailing = shownKnownValue(language, status).toUpper();
    tile.trailingColor = look.color;
    return tile;
}

ContractExportTexts rentHistoryExport(const QJsonObject &ledger, const QString &language)
{
    const QJsonValue occupant = ledger.value(QStringLiteral("occupant_name"));
    // Only an absent or null name becomes "tenant". That word is a fixed literal, so it is the
    // same in every language, and it is used in the file name as well as in the message and
    // subject.
    const QString name = occupant.isUndefined() || occupant.isNull() ? QStringLiteral("tenant") : valueText(occupant);
    ContractExportTexts texts;
    texts.baseName = QStringLiteral("rent-history-") + name;
    texts.text = tr(language, QStringLiteral("rent_history_for_name"), {{QStringLiteral("name"), name}});
    texts.subject = tr(language, QStringLiteral("rent_history_subject_name"), {{QStringLiteral("name"), name}});
    texts.whatsAppPhone = valueText(ledger.value(QStringLiteral("occupant_whatsapp_phone"))).trimmed();
    return texts;
}

// Lists the printed history from heading to closing lines. The coverage table is replaced by a
// single sentence when the ledger has no months, so a header row never stands without data.
std::vector<ContractDocElement> rentHistoryElements(const QJsonObject &ledger, const QString &currency,
                                                    const QString &language, const QDateTime &generatedAt)
{
    const auto key = [&language](const char *k) { return tr(language, QLatin1String(k)); };
    std::vector<ContractDocElement> e;
    e.push_back(text(textOr(ledger, "business_name", key("kivo_business")), 13, true, true));
    e.push_back(gap(8));
    // The document's own title, not the label of the button that opens it.
    e.push_back(text(key("rent_history_title").toUpper(), 22, true));
    // This has to follow the heading's push_back directly, since back() is the last element added.
    // contractDocument reads the title from here to name the PDF.
    e.back().title = key("rent_history_title");
    e.push_back(gap(12));
    e.push_back(text(key("tenant") + QStringLiteral(": ") + textOr(ledger, "occupant_name", QStringLiteral("-"))));
    e.push_back(text(key("property_unit") + QStringLiteral(": ") + textOr(ledger, "property_name", QStringLiteral("-"))
                     + QStringLiteral(" / ") + textOr(ledger, "unit_name", QStringLiteral("-"))));
    e.push_back(text(key("start_date") + QStringLiteral(": ") + documentDate(ledger.value(QStringLiteral("start_date")), language)));
    e.push_back(text(key("end_date") + QStringLiteral(": ") + documentDate(ledger.value(QStringLiteral("end_date")), language)));
    e.push_back(gap(18));
    e.push_back(text(key("month_coverage_totals_heading"), 13, true));
    e.push_back(gap(4));
    e.push_back(text(key("how_much_of_each_month_is_covered_after_combining_payments"), 9));
    e.push_back(gap(8));
    const QList<QJsonObject> months = rowsOf(ledger, "months");
    if (months.isEmpty()) {
        e.push_back(text(key("no_rent_months_recorded_yet")));
    } else {
        ContractDocElement table;
        table.kind = ContractDocElement::Kind::Table;
        // One extra place is for the header row: 12 months make 13 rows.
        table.rows.reserve(size_t(months.size()) + 1);
        table.rows.push_back({key("month"), key("paid"), key("due"), key("status")});
        const QJsonValue start = ledger.value(QStringLiteral("start_date"));
        for (const QJsonObject &month : months)
            table.rows.push_back({rentCoveragePeriodLabel(month, start, language), moneyOf(currency, month.value(QStringLiteral("paid"))),
                                  moneyOf(currency, month.value(QStringLiteral("due"))),
                                  shownKnownValue(language, valueText(month.value(QStringLiteral("status")))).toUpper()});
        e.push_back(std::move(table));
    }
    e.push_back(gap(24));
    // The closing lines stand at the foot of every page: a history that
    // fills its first page never leaves them alone on a second one.
    ContractDocElement foot;
    foot.kind = ContractDocElement::Kind::Foot;
    // Elements pushed from here on belong to the page footer, so anything meant for the body has
    // to be added above this line.
    e.push_back(foot);
    e.push_back(rule(true));
    e.push_back(text(tr(language, QStringLiteral("generated_time"),
                        {{QStringLiteral("time"), dateText(language, generatedAt, QStringLiteral("d MMM yyyy, HH:mm"))}})));
    e.push_back(text(key("generated_by_kivo_rezor"), 9));
    return e;
}

// The currency and language only affect the wording and formatting; the ledger should already have
// been completed with ledgerForContract if its dates or number may be missing.
QByteArray buildRentHistoryPdf(const QJsonObject &ledger, const QString &currency, const QString &language,
                               const QDateTime &generatedAt)
{
    return contractDocument(rentHistoryElements(ledger, currency, language, generatedAt)).toPdf();
}

// ---- Editing and ending

QString agreementUpdateFailureText(std::exception_ptr failure, const QString &language)
{
    // A detail found in the failure is shown as it is; the general sentence is used only when
    // there is none.
    const QString detail = accommodationRefusalDetail(failure);
    return detail.isEmpty() ? tr(language, QStringLiteral("could_not_update_this_agreement")) : detail;
}

// Gives nothing when either date is missing or unreadable, because the edit values hold two plain
// dates. Callers have to handle the empty result.
std::optional<ContractEditValues> contractEditValues(const QJsonObject &contract)
{
    const std::optional<QDateTime> start = accommodationDate(contract.value(QStringLiteral("start_date")));
    const std::optional<QDateTime> end = accommodationDate(contract.value(QStringLiteral("end_date")));
    if (!start || !end)
        return std::nullopt;
    ContractEditValues values;
    values.name = valueText(contract.value(QStringLiteral("occupant_name")));
    values.phone = valueText(contract.value(QStringLiteral("occupant_phone")));
    values.whatsApp = valueText(contract.value(QStringLiteral("occupant_whatsapp_phone")));
    // The switch starts on only when there is a number and it equals the phone apart from outer
    // spaces. Two empty numbers do not count as the same.
    values.sameWhatsApp = !values.whatsApp.isEmpty() && values.whatsApp.trimmed() == values.phone.trimmed();
    values.depositText = valueText(contract.value(QStringLiteral("deposit")));
    // The deposit text is kept as stored, while the switch depends on its amount: zero, negative
    // or unreadable starts it off.
    values.useDeposit = accommodationAmount(contract.value(QStringLiteral("deposit"))).value_or(0) > 0;
    values.start = start->date();
    values.end = end->date();
    return values;
}

// Keeps the end strictly after the start. With the start moved to 10 May and the end on 10 May or
// earlier, the end becomes 11 May; an end on 12 May is left alone. An invalid start changes
// nothing.
QDate editEndAfterStartMoved(const QDate &start, const QDate &end)
{
    return start.isValid() && (!end.isValid() || start >= end) ? start.addDays(1) : end;
}

// The rate is copied from the contract, since the edit values do not carry one. A hotel stay, or a
// deposit that is switched off, sends 0 whatever the deposit text holds, and a shared WhatsApp
// number sends the phone in its place.
QJsonObject contractEditBody(const QJsonObject &contract, const ContractEditValues &values, bool hotelMode)
{
    return QJsonObject{
        {QStringLiteral("occupant_name"), values.name},
        {QStringLiteral("occupant_phone"), values.phone},
        {QStringLiteral("occupant_whatsapp_phone"), values.sameWhatsApp ? values.phone : values.whatsApp},
        {QStringLiteral("start_date"), values.start.toString(Qt::ISODate)},
        {QStringLiteral("end_date"), values.end.toString(Qt::ISODate)},
        {QStringLiteral("rate"), contract.value(QStringLiteral("rate"))},
        {QStringLiteral("deposit"), !hotelMode && values.useDeposit ? parseAmount(QJsonValue(values.depositText)) : 0.0},
    };
}

QJsonObject contractWithBody(QJsonObject contract, const QJsonObject &body)
{
    // Keys in the body replace the contract's values and all other keys stay, so the result is the
    // full contract with the edit laid over it.
    for (auto it = body.begin(); it != body.end(); ++it)
        contract.insert(it.key(), it.value());
    return contract;
}

// Picks the later of the two days, so a contract that has not begun opens on its start. With a
// start on 10 May and today 3 May, the picker opens on 10 May.
QDate contractEndPickerStart(const QDate &start, const QDate &today)
{
    return today < start ? start : today;
}

// A hotel stay lasts at least one night, so a start on 10 May allows check-out from 11 May. A
// tenancy may end on the day it began.
QDate contractEndFirstDay(const QDate &start, bool hotelMode)
{
    return hotelMode ? start.addDays(1) : start;
}

double checkOutMoneyOwed(const QJsonObject &contract, const QDate &day)
{
    // The stay as it will be billed: its nights up to the check-out day (at
    // least one) at its rate, less what was paid. Without dates or a rate,
    // the balance the server gave.
    const std::optional<QDateTime> start = accommodationDate(contract.value(QStringLiteral("start_date")));
    const std::optional<double> rate = accommodationAmount(contract.value(QStringLiteral("rate")));
    // This comes before the calculation so that a charity stay owes nothing even when it has a
    // rate or a balance.
    if (contract.value(QStringLiteral("is_charity")).toBool())
        return 0;
    if (start && rate && day.isValid()) {
        // The lower limit of one night covers a check-out on or before the arrival day. From 1 May
        // to 4 May is 3 nights; at a rate of 100 with 250 paid, 50 is owed.
        const qint64 nights = std::max<qint64>(1, start->toLocalTime().date().daysTo(day));
        const double paid = accommodationAmount(contract.value(QStringLiteral("paid"))).value_or(0);
        // A guest who paid more than the stay costs owes 0, not a negative amount.
        return std::max(0.0, *rate * static_cast<double>(nights) - paid);
    }
    return std::max(0.0, accommodationAmount(contract.value(QStringLiteral("balance"))).value_or(0));
}

// Shared by both modes. The two texts use different placeholders for the person, "guest" and
// "tenant", so the keys and their arguments have to change together.
QString contractEndNamedText(const QJsonObject &contract, const QDate &day, bool hotelMode, const QString &language)
{
    const QString name = jsonText(contract, QStringLiteral("occupant_name"));
    const QString room = jsonText(contract, QStringLiteral("unit_name"));
    const QString date = dayText(language, day, "d MMM yyyy");
    if (hotelMode)
        return tr(language, QStringLiteral("check_out_guest_named"),
                  {{QStringLiteral("guest"), name}, {QStringLiteral("room"), room}, {QStringLiteral("date"), date}});
    return tr(language, QStringLiteral("tenant_moved_out_named"),
              {{QStringLiteral("tenant"), name}, {QStringLiteral("room"), room}, {QStringLiteral("date"), date}});
}

// Puts up to three paragraphs together, separated by blank lines: who leaves and when, the money,
// and the room becoming available. The wording is fixed to hotel mode.
QString checkOutConfirmationText(const QJsonObject &contract, const QDate &day, const QString &currency,
                                 const QString &language)
{
    const QString named = contractEndNamedText(contract, day, true, language) + QStringLiteral("\n\n");
    const QString available = tr(language, QStringLiteral("the_room_becomes_available_after_checkout"));
    const double owed = checkOutMoneyOwed(contract, day);
    // A charity stay has no money paragraph at all, not even the one saying that nothing is owed.
    if (contract.value(QStringLiteral("is_charity")).toBool())
        return named + available;
    // The money is told either way: a card's balance counts the booked
    // nights, the stay up to this day may be paid.
    if (owed <= 0)
        return named + tr(language, QStringLiteral("check_out_nothing_owed")) + QStringLiteral("\n\n") + available;
    return named
        + tr(language, QStringLiteral("this_guest_still_owes_money_at_checkout"),
             {{QStringLiteral("money"), formatMoney(currency, QJsonValue(owed))}})
        + QStringLiteral("\n\n") + available;
}

QJsonObject contractEndBody(const QDate &day, bool hotelMode)
{
    // The note is a fixed stored text chosen by mode and not passed through tr, so it does not
    // depend on the user's language.
    return QJsonObject{{QStringLiteral("end_date"), day.toString(Qt::ISODate)},
                       {QStringLiteral("note"), QString::fromLatin1(hotelMode ? stored::guestCheckedOut : stored::tenancyEnded)}};
}

// ---- Extending

std::optional<int> extensionCount(const QString &text)
{
    // Zero is the fallback for text that is not a whole number, so unreadable input and counts
    // below 1 are turned away by the same check.
    const int count = accommodationWholeNumber(text, 0);
    if (count < 1)
        return std::nullopt;
    return count;
}

QJsonObject extensionBody(int count, bool hotelMode)
{
    // Both keys are sent and the one that does not apply is 0: a count of 3 gives 3 days for a
    // hotel stay and 3 months for a tenancy.
    return QJsonObject{{QStringLiteral("months"), hotelMode ? 0 : count}, {QStringLiteral("days"), hotelMode ? count : 0}};
}

// Without a readable end date the extension counts from now, so there is a date to add to in
// either case.
QDateTime extensionPreviousEnd(const QJsonObject &contract, const QDateTime &now)
{
    return accommodationDate(contract.value(QStringLiteral("end_date"))).value_or(now);
}

QDateTime extensionNewEnd(const QDateTime &previousEnd, int count, bool hotelMode)
{
    if (!hotelMode)
        return addMonths(previousEnd, count);
    // Calendar days: a change of summer time in between keeps the time of day.
    QDateTime end = previousEnd;
    // Only the date part is replaced: 30 March 12:00 plus 3 days is 2 April 12:00, even if the
    // clocks change in between.
    end.setDate(previousEnd.date().addDays(count));
    return end;
}

// The end date in the saved row takes precedence; the computed one is shown only when the row has
// none that can be read.
QDateTime extensionShownEnd(const QJsonObject &savedRow, const QDateTime &computedEnd)
{
    return accommodationDate(savedRow.value(QStringLiteral("end_date"))).value_or(computedEnd);
}

// The document texts follow the contract's own mode. Anything but the exact value "hotel", a
// missing mode included, is treated as a tenancy.
bool contractIsHotelStay(const QJsonObject &contract)
{
    return valueText(contract.value(QStringLiteral("mode"))) == QLatin1String("hotel");
}

// A message of only spaces counts as empty and gets the standard sentence, so the notice's message
// box is not left blank.
QString extensionMessageText(const QString &message, const QString &language, bool hotelMode)
{
    const QString trimmed = message.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    return tr(language, hotelMode ? QStringLiteral("your_stay_has_been_extended")
                                  : QStringLiteral("your_tenancy_agreement_has_been_extended"));
}

// The mode is taken from the contract, not passed in, so the file name, text and subject agree
// with the notice's own wording.
ContractExportTexts extensionExport(const QJsonObject &contract, const QString &language)
{
    const bool hotel = contractIsHotelStay(contract);
    const QString name = valueText(contract.value(QStringLiteral("occupant_name")));
    ContractExportTexts texts;
    texts.baseName = (hotel ? QStringLiteral("stay-extension-") : QStringLiteral("contract-extension-")) + name;
    texts.text = tr(language, hotel ? QStringLiteral("stay_extension_for_name_place") : QStringLiteral("agreement_extension_for_name_place"),
                    {{QStringLiteral("name"), name},
                     {QStringLiteral("property"), valueText(contract.value(QStringLiteral("property_name")))},
                     {QStringLiteral("unit"), valueText(contract.value(QStringLiteral("unit_name")))}});
    texts.subject = tr(language, hotel ? QStringLiteral("stay_extension_subject_name") : QStringLiteral("contract_extension_subject_name"),
                       {{QStringLiteral("name"), name}});
    texts.whatsAppPhone = valueText(contract.value(QStringLiteral("occupant_whatsapp_phone"))).trimmed();
    return texts;
}

QString extensionWhatsAppMessage(const QJsonObject &contract, const QString &language)
{
    return tr(language,
              contractIsHotelStay(contract) ? QStringLiteral("your_stay_extension_for_place_is_ready")
                                            : QStringLiteral("your_agreement_extension_for_place_is_ready"),
              {{QStringLiteral("property"), valueText(contract.value(QStringLiteral("property_name")))},
               {QStringLiteral("unit"), valueText(contract.value(QStringLiteral("unit_name")))}});
}

// Builds the notice in reading order. The previous end, the new end and the message are given by
// the caller, and nothing is recalculated, so the printed dates are exactly those passed in.
std::vector<ContractDocElement> extensionNoticeElements(const QJsonObject &contract, const QDateTime &newEnd,
                                                        const QDateTime &previousEnd, const QString &message,
                                                        const QString &language, const QDateTime &generatedAt,
                                                        const QString &businessName)
{
    const auto key = [&language](const char *k) { return tr(language, QLatin1String(k)); };
    const auto named = [&language, &contract](const char *k, const char *field) {
        return tr(language, QLatin1String(k), {{QStringLiteral("name"), valueText(contract.value(QLatin1String(field)))}});
    };
    // A guest's stay has a check-out and the hotel speaks; a tenancy has an
    // agreement and its owner speaks.
    const bool hotel = contractIsHotelStay(contract);
    // Picks a wording by mode. Both keys are written side by side at each use, so a new line that
    // differs by mode needs both.
    const auto modeKey = [&key, hotel](const char *hotelKey, const char *rentalKey) { return key(hotel ? hotelKey : rentalKey); };
    const QString previous = dayText(language, previousEnd.date(), "d MMMM yyyy");
    std::vector<ContractDocElement> e;
    const QString business = businessName.trimmed();
    // The business name is printed in capitals. An empty or blank one is replaced by the product
    // name, which has its own text key for capitals.
    e.push_back(text(business.isEmpty() ? key("product_name_capitals") : business.toUpper(), 12, true, true));
    e.push_back(gap(10));
    e.push_back(text(modeKey("stay_extension_notice", "tenancy_extension_notice"), 23, true));
    e.back().title = modeKey("stay_extension_notice", "tenancy_extension_notice");
    e.push_back(gap(16));
    e.push_back(text(named("to_name", "occupant_name"), 14, true));
    e.push_back(text(named("property_name_line", "property_name")));
    e.push_back(text(named("unit_room_name_line", "unit_name")));
    e.push_back(rule(true));
    e.push_back(gap(12));
    e.push_back(text(modeKey("previous_check_out_date", "previous_agreement_end_date"), 11, true));
    e.push_back(text(previous));
    e.push_back(gap(12));
    e.push_back(text(key("extension_start_date"), 11, true));
    // The extension starts on the day the earlier period ends, so the same date is printed twice
    // and no gap shows between the two periods.
    e.push_back(text(previous));
    e.push_back(gap(12));
    e.push_back(text(modeKey("new_check_out_date", "new_agreement_end_date"), 11, true));
    e.push_back(text(dayText(language, newEnd.date(), "d MMMM yyyy")));
    e.push_back(gap(20));
    ContractDocElement box;
    box.kind = ContractDocElement::Kind::Message;
    box.title = modeKey("message_from_the_hotel", "message_from_the_owner").toUpper();
    box.text = extensionMessageText(message, language, hotel);
    e.push_back(box);
    ContractDocElement foot;
    foot.kind = ContractDocElement::Kind::Foot;
    e.push_back(foot);
    // Unlike the rent history's footer, this line uses the neutral rule colour; the accent rule is
    // already used under the unit line.
    e.push_back(rule(false));
    e.push_back(text(tr(language, QStringLiteral("generated_time"),
                        {{QStringLiteral("time"), dateText(language, generatedAt, QStringLiteral("d MMM yyyy, HH:mm"))}})));
    e.push_back(text(key("generated_by_kivo_rezor"), 9));
    return e;
}

QByteArray buildExtensionPdf(const QJsonObject &contract, const QDateTime &newEnd, const QDateTime &previousEnd,
                             const QString &message, const QString &language, const QDateTime &generatedAt,
                             const QString &businessName)
{
    return contractDocument(
               extensionNoticeElements(contract, newEnd, previousEnd, message, language, generatedAt, businessName))
        .toPdf();
}

} // namespace kivo
