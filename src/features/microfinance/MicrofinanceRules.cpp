/*
 * Turns loosely typed JSON into dashboard figures, labels and record lists, and turns form input
 * back into a request body. Values pass first through a few tolerant readers, so a number held as
 * text or an unreadable date ends in a default instead of an error. For a record the pieces form a
 * chain: recordsShown picks it, recordInputOf fills a form from it and recordBody makes JSON of
 * the form again. No changing state is kept; the clock or date, language and currency come in as
 * arguments.
 */
#include "features/microfinance/MicrofinanceRules.h"
#include "core/PluralText.h"

#include "core/DateText.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/Periods.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"
#include "core/LoanArithmetic.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// Keeps the object entries of a JSON array in order and drops the others; a value that is not an
// array gives an empty list, so callers need no check of their own.
QList<QJsonObject> microfinanceRowsOf(const QJsonValue &value)
{
    QList<QJsonObject> rows;
    if (!value.isArray())
        return rows;
    for (const QJsonValue &row : value.toArray()) {
        if (row.isObject())
            rows.append(row.toObject());
    }
    return rows;
}

std::optional<double> numberOf(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok && !std::isnan(parsed))
            return parsed;
    }
    return std::nullopt;
}

QDate dateOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Only the first ten characters count here, so "2025-03-31T22:30:00Z" gives 31 March as
    // written, with no shift into the local time zone.
    QDate date = QDate::fromString(trimmed.left(10), Qt::ISODate);
    if (!date.isValid()) {
        const QDateTime time = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
        if (time.isValid())
            date = time.toLocalTime().date();
    }
    return date;
}

} // namespace

QueryParams microfinanceDashboardQuery(const Clock &clock, const QString &periodKey,
                                       const std::optional<DashboardRange> &range,
                                       const std::optional<QString> &branchId)
{
    // Without a range both times stay null. With one, both are set to local midnight at the start
    // of their day.
    QDateTime start;
    QDateTime end;
    if (range) {
        start = QDateTime(range->start, QTime(0, 0));
        end = QDateTime(range->end, QTime(0, 0));
    }
    const PeriodQuery period = periodQuery(clock, periodKey, start, end);
    QueryParams query(period.begin(), period.end());
    if (branchId)
        query.emplace_back(QStringLiteral("location_id"), *branchId);
    return query;
}

bool dashboardAnswerFitsBranch(const QJsonObject &answer, const std::optional<QString> &branchId)
{
    if (!branchId)
        return true;
    return valueText(answer.value(QStringLiteral("location_id"))) == *branchId;
}

double dashboardNumber(const QJsonValue &value)
{
    return numberOf(value).value_or(0.0);
}

double dashboardPeriodProfit(const QJsonObject &summary)
{
    // The test is whether a number was read, not whether it differs from zero: a net_profit of 0
    // is returned as 0. With net_profit missing, interest_income 500 and expenses_period "120",
    // the result is 380.
    if (const auto net = numberOf(summary.value(QStringLiteral("net_profit"))))
        return *net;
    return dashboardNumber(summary.value(QStringLiteral("interest_income")))
           - dashboardNumber(summary.value(QStringLiteral("expenses_period")));
}

double dashboardOverdueCount(const QJsonObject &summary)
{
    return dashboardNumber(summary.value(QStringLiteral("overdue_loans")));
}

QString dashboardCountText(const QJsonValue &value)
{
    const QString text = valueText(value);
    return text.isEmpty() ? QStringLiteral("0") : text;
}

double chartMaximum(const QList<QJsonObject> &rows)
{
    // Starting at 1.0 gives empty, zero or negative rows a positive maximum, so bar heights can be
    // divided by it. Disbursed 250 and collected "400" give 400.
    double maximum = 1.0;
    for (const QJsonObject &row : rows) {
        maximum = std::max(maximum, dashboardNumber(row.value(QStringLiteral("disbursed"))));
        maximum = std::max(maximum, dashboardNumber(row.value(QStringLiteral("collected"))));
    }
    return maximum;
}

QString chartMonthLabel(const QString &month)
{
    // "2025-03" has exactly 7 characters and is cut; a full date such as "2025-03-01" gives
    // "03-01".
    return month.size() < 7 ? month : month.mid(5);
}

QString customRangeLabel(const QDate &start, const QDate &end, const QString &language)
{
    return dateText(language, start, QStringLiteral("d MMM")) + QStringLiteral(" \u2013 ")
           + dateText(language, end, QStringLiteral("d MMM yyyy"));
}

QString dashboardSubtitle(const QString &title, const QJsonObject &summary, const QString &language)
{
    const QString startText = valueText(summary.value(QStringLiteral("period_start")));
    const QString endText = valueText(summary.value(QStringLiteral("period_end")));
    const QDate start = dateOf(startText);
    const QDate end = dateOf(endText);
    if (!start.isValid() || !end.isValid())
        return title;
    return title + QStringLiteral(" \u00b7 ") + dateText(language, start, QStringLiteral("d MMM")) + QStringLiteral(" - ")
           + dateText(language, end, QStringLiteral("d MMM yyyy"));
}

QList<QJsonObject> dashboardDueGroups(const QJsonObject &summary)
{
    // Grouping comes before the cut, so the limit counts borrowers and not repayments: twelve
    // repayments of three borrowers stay three groups, none dropped.
    QList<QJsonObject> groups = groupUpcomingByBorrower(microfinanceRowsOf(summary.value(QStringLiteral("upcoming_repayments"))));
    if (groups.size() > kDashboardDueTileLimit)
        groups = groups.mid(0, kDashboardDueTileLimit);
    return groups;
}

std::vector<QuickMenuEntry> dashboardQuickMenus(const QString &language, const QString &currency,
                                                const QJsonObject &summary)
{
    const auto t = [&language](const char *key) { return tr(language, QString::fromLatin1(key)); };
    const auto money = [&currency](double value) { return formatMoney(currency, QJsonValue(value)); };
    const auto count = [&summary](const char *key) { return dashboardCountText(summary.value(QLatin1String(key))); };
    const auto amount = [&summary](const char *key) { return dashboardNumber(summary.value(QLatin1String(key))); };
    const QString profit = money(dashboardPeriodProfit(summary));
    // The last field of an entry is a fixed English menu label and is not looked up, unlike the
    // title; several tiles share one, so it cannot serve as a unique key. Counts fall back to "0"
    // and money to a formatted 0 when the summary lacks the field.
    return {
        {t("mfi_branches_menu"), QStringLiteral("location_city"), theme::neutral, QString(), QStringLiteral("Branches")},
        {t("menu_section_operations"), QStringLiteral("account_tree"), theme::accentPurple, QString(),
         QStringLiteral("Operations")},
        {t("borrowers"), QStringLiteral("groups"), theme::accentTeal, count("total_members"), QStringLiteral("Borrowers")},
        {t("loans"), QStringLiteral("account_balance"), theme::accentIndigo, count("total_loans_issued"),
         QStringLiteral("Loans")},
        {t("collections"), QStringLiteral("payments"), theme::success, money(amount("repayments_collected")),
         QStringLiteral("Collections")},
        {t("mfi_loans_disbursed"), QStringLiteral("trending_flat"), theme::accentPurple, money(amount("total_disbursed")),
         QStringLiteral("Reports")},
        {t("mfi_profit_period"), QStringLiteral("show_chart"), theme::brandLight, profit, QStringLiteral("Reports")},
        {t("mfi_total_savings"), QStringLiteral("savings"), theme::accentCyan, money(amount("total_member_savings")),
         QStringLiteral("Borrowers")},
        {t("mfi_awaiting_approval"), QStringLiteral("pending_actions"), theme::accentAmber,
         count("loans_awaiting_approval"), QStringLiteral("Loans")},
        {t("finance_setup"), QStringLiteral("tune"), theme::neutral, QString(), QStringLiteral("Setup")},
        {t("reports"), QStringLiteral("analytics"), theme::neutral, QString(), QStringLiteral("Reports")},
        {t("expenses"), QStringLiteral("receipt_long"), theme::warning, QString(), QStringLiteral("Expenses")},
    };
}

QString highRiskSubtitle(const QString &language, const QJsonObject &row)
{
    const QString count = trCount(language, QStringLiteral("overdue_loans_count"), valueText(row.value(QStringLiteral("overdue_loans"))));
    const QString phone = valueText(row.value(QStringLiteral("phone"))).trimmed();
    return phone.isEmpty() ? count : phone + QStringLiteral(" \u00b7 ") + count;
}

// ---- Operations records

const std::vector<RecordKind> &recordKinds()
{
    // Built on the first call and kept until the program ends, so references handed out by
    // recordKind stay valid. The first entry doubles as the fallback there, so moving another kind
    // to the front changes what an unknown key shows as.
    static const std::vector<RecordKind> kinds = {
        {QStringLiteral("borrower_group"), QStringLiteral("mfi_record_borrower_groups"), QStringLiteral("group_work")},
        {QStringLiteral("collateral"), QStringLiteral("mfi_record_collateral"), QStringLiteral("security")},
        {QStringLiteral("collection_sheet"), QStringLiteral("mfi_record_collection_sheets"), QStringLiteral("fact_check")},
        {QStringLiteral("saving"), QStringLiteral("mfi_savings_short"), QStringLiteral("savings")},
        {QStringLiteral("investor"), QStringLiteral("mfi_record_investors"), QStringLiteral("handshake")},
        {QStringLiteral("investor_account"), QStringLiteral("mfi_record_investor_accounts"),
         QStringLiteral("account_balance_wallet")},
        {QStringLiteral("e_signature"), QStringLiteral("mfi_record_e_signatures"), QStringLiteral("draw")},
        {QStringLiteral("payroll"), QStringLiteral("mfi_record_payroll"), QStringLiteral("badge")},
        {QStringLiteral("bill"), QStringLiteral("mfi_record_bills"), QStringLiteral("receipt_long")},
    };
    return kinds;
}

const RecordKind &recordKind(const QString &key)
{
    for (const RecordKind &kind : recordKinds()) {
        if (kind.key == key)
            return kind;
    }
    // An unknown key yields the first kind, borrower_group; a caller that must tell the two cases
    // apart has to compare the key field.
    return recordKinds().front();
}

QList<QJsonObject> recordsShown(const QList<QJsonObject> &records, const QString &kind,
                                const std::optional<QString> &branchId)
{
    QList<QJsonObject> shown;
    for (const QJsonObject &record : records) {
        if (valueText(record.value(QStringLiteral("record_type"))) != kind)
            continue;
        if (branchId && valueText(record.value(QStringLiteral("location_id"))) != *branchId)
            continue;
        shown.append(record);
    }
    return shown;
}

bool recordIsOverdue(const QJsonObject &record, const QDate &today)
{
    const QDate due = dateOf(valueText(record.value(QStringLiteral("due_date"))));
    // The due day itself still counts as on time: a date of 31 March is overdue from 1 April on.
    // No readable date means not overdue, and "completed" is compared exactly.
    return due.isValid() && due < today
           && valueText(record.value(QStringLiteral("status"))) != QLatin1String("completed");
}

QStringList recordSubtitleLines(const QString &language, const QString &currency, const QJsonObject &record,
                                const QDate &today)
{
    QStringList lines;
    const QString reference = valueText(record.value(QStringLiteral("reference")));
    if (!reference.isEmpty())
        lines << tr(language, QStringLiteral("mfi_record_reference"), {{QStringLiteral("reference"), reference}});
    const double amount = parseAmount(record.value(QStringLiteral("amount")));
    if (amount > 0)
        lines << formatMoney(currency, QJsonValue(amount));
    const QDate due = dateOf(valueText(record.value(QStringLiteral("due_date"))));
    if (due.isValid()) {
        const QString date = dateText(language, due, QStringLiteral("d MMM yyyy"));
        lines << tr(language,
                    recordIsOverdue(record, today) ? QStringLiteral("mfi_record_overdue_on")
                                                   : QStringLiteral("mfi_record_due_on"),
                    {{QStringLiteral("date"), date}});
    }
    // The status line is added without a condition, while a missing reference, an amount of zero
    // or less and an unreadable date add none, so the list has one to four lines.
    lines << tr(language, QStringLiteral("mfi_record_status"),
                {{QStringLiteral("status"), shownKnownValue(language, valueText(record.value(QStringLiteral("status"))))}});
    return lines;
}

RecordInput recordInputOf(const std::optional<QJsonObject> &record)
{
    RecordInput input;
    if (!record)
        return input;
    input.name = valueText(record->value(QStringLiteral("name")));
    input.reference = valueText(record->value(QStringLiteral("reference")));
    const QJsonValue amount = record->value(QStringLiteral("amount"));
    // The number is parsed only to detect zero, which leaves the field blank; otherwise the stored
    // text is kept rather than a reformatted one.
    input.amountText = parseAmount(amount) != 0 ? valueText(amount) : QString();
    input.notes = valueText(record->value(QStringLiteral("notes")));
    const QString status = valueText(record->value(QStringLiteral("status")));
    input.status = status.isEmpty() ? QStringLiteral("active") : status;
    input.dueDate = dateOf(valueText(record->value(QStringLiteral("due_date"))));
    return input;
}

bool recordNameAccepted(const QString &name)
{
    // " A " is refused and "Al" passes. recordBody trims in the same way, so the name sent has the
    // length tested here.
    return name.trimmed().size() >= 2;
}

QJsonObject recordBody(const QString &kind, const RecordInput &input, const std::optional<QString> &branchId,
                       const std::optional<QJsonObject> &record)
{
    // Blank text is sent as an explicit null, so clearing a field still puts its key in the body.
    const auto textOrNull = [](const QString &text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
    };
    QJsonValue location(QJsonValue::Null);
    // The chosen branch wins over the one stored in the record. The stored value is copied with
    // its own JSON type; the check for undefined matters because inserting an undefined value into
    // a QJsonObject removes the key, while null keeps it.
    if (branchId)
        location = *branchId;
    else if (record && !record->value(QStringLiteral("location_id")).isUndefined())
        location = record->value(QStringLiteral("location_id"));
    // The form input has no details, so they are carried over from the record; without this an
    // edit would send an empty object in their place.
    QJsonObject details;
    if (record && record->value(QStringLiteral("details")).isObject())
        details = record->value(QStringLiteral("details")).toObject();
    QJsonObject body;
    body.insert(QStringLiteral("record_type"), kind);
    body.insert(QStringLiteral("location_id"), location);
    body.insert(QStringLiteral("name"), input.name.trimmed());
    body.insert(QStringLiteral("reference"), textOrNull(input.reference));
    body.insert(QStringLiteral("amount"), parseAmount(QJsonValue(input.amountText)));
    // An unset date becomes null; a valid one is written as yyyy-MM-dd, for example "2025-03-31",
    // which dateOf reads back.
    body.insert(QStringLiteral("due_date"),
                input.dueDate.isValid() ? QJsonValue(input.dueDate.toString(Qt::ISODate)) : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("status"), input.status);
    body.insert(QStringLiteral("notes"), textOrNull(input.notes));
    body.insert(QStringLiteral("details"), details);
    return body;
}

} // namespace kivo
