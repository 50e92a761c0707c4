// The rules of a contract's payments: the payment's body and device copy,
// the first rent month, the months an amount covers and the coverage hint,
// the result text, the payments kept on this device laid over the contracts,
// and whether a receipt was made.

#include "features/accommodation/ContractRules.h"

#include "core/Json.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/Periods.h"
#include "core/PluralText.h"
#include "ui/UserAction.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace kivo {

// ---- Recording a payment

QJsonObject contractPaymentBody(const QJsonValue &contractId, const PaymentEntry &entry, bool hotelMode)
{
    const bool deposit = !hotelMode && entry.paymentType == QLatin1String("deposit");
    QJsonObject body{{QStringLiteral("contract_id"), contractId},
                     {QStringLiteral("amount"), parseAmount(entry.amountText)},
                     {QStringLiteral("payment_date"), periodDateText(entry.paymentDate)},
                     {QStringLiteral("method"), storedPaymentMethod(entry.category, entry.provider.value_or(QString()))},
                     {QStringLiteral("payment_type"), hotelMode ? QStringLiteral("rent") : entry.paymentType},
                     {QStringLiteral("extend_contract"), !hotelMode && !deposit && entry.extend}};
    if (!hotelMode) {
        const QDate first(entry.firstRentMonth.year(), entry.firstRentMonth.month(), 1);
        body.insert(QStringLiteral("rent_start_month"), periodDateText(first));
    }
    return body;
}

QJsonObject contractPaymentLocalRow(const QJsonObject &body, const QString &id, const QString &occupantName)
{
    QJsonObject row = body;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("occupant_name"), occupantName);
    return row;
}

QDate paymentFirstRentMonth(const QJsonObject &contract, const QDate &today)
{
    const std::optional<QDateTime> next = accommodationDate(contract.value(QStringLiteral("next_rent_month")));
    const QDate day = next ? next->toLocalTime().date() : today;
    return QDate(day.year(), day.month(), 1);
}

namespace {

// The most months a count shows: far beyond any real rent, and well inside
// what a 64-bit whole number holds, so the conversion is always defined.
constexpr double kMostMonths = 1e15;

// Whole months of an amount at a rate, held between 0 and kMostMonths (a
// huge amount over a tiny rate, or a value that is not a number, is never
// converted outside the range of a 64-bit whole number).
double wholeMonthsOf(double amount, double rate)
{
    if (!(rate > 0) || !std::isfinite(amount) || !std::isfinite(rate))
        return 0;
    const double months = std::floor(amount / rate);
    if (!std::isfinite(months))
        return months > 0 ? kMostMonths : 0;
    return std::clamp(months, 0.0, kMostMonths);
}

QString monthsCountText(double months)
{
    return QString::number(static_cast<qint64>(months));
}

} // namespace

std::optional<QString> monthsForAmount(const QString &amountText, double rate)
{
    if (rate <= 0)
        return std::nullopt;
    return monthsCountText(wholeMonthsOf(parseAmount(amountText), rate));
}

QString amountForMonths(const QString &monthsText, double rate)
{
    bool whole = false;
    const qint64 months = monthsText.trimmed().toLongLong(&whole);
    return formatAmount(QJsonValue((whole ? static_cast<double>(months) : 0.0) * rate));
}

QString paymentCoverageHint(const QString &amountText, double rate, const QString &currency, const QString &language)
{
    const double amount = parseAmount(amountText);
    const double months = wholeMonthsOf(amount, rate);
    const bool held = rate > 0 && months >= kMostMonths;
    const double rest = !std::isfinite(amount) || (months <= 0 && amount <= 0) ? 0
                        : held                                              ? std::fmod(amount, rate)
                                                                            : amount - months * rate;
    const QString count = monthsCountText(months);
    if (rest > 0)
        return trCount(language, QStringLiteral("full_months_and_money_toward_the_next_month"), count,
                       {{QStringLiteral("months"), count}, {QStringLiteral("money"), formatMoney(currency, QJsonValue(rest))}});
    return trCount(language, QStringLiteral("full_months_covered"), count, {{QStringLiteral("months"), count}});
}

QString paymentResultText(const QJsonObject &saved, const QString &currency, const QString &language)
{
    const bool pending = saved.value(QStringLiteral("pending_offline")).toBool();
    return formatMoney(currency, saved.value(QStringLiteral("amount"))) + QStringLiteral("\n\n")
        + (pending ? keptOnDeviceTextIn(language) : tr(language, QStringLiteral("the_payment_is_saved")));
}

QList<QJsonObject> contractsWithKeptPayments(QList<QJsonObject> contracts, const QList<QJsonObject> &keptPayments)
{
    // The waiting payments by their contract, so that a long list of
    // contracts is walked once (and not at all when nothing waits).
    QHash<QString, QList<QJsonObject>> waiting;
    for (const QJsonObject &payment : keptPayments) {
        if (payment.value(QStringLiteral("pending_offline")).toBool())
            waiting[accommodationIdText(payment.value(QStringLiteral("contract_id")))].append(payment);
    }
    if (waiting.isEmpty())
        return contracts;
    for (QJsonObject &contract : contracts) {
        const QString id = accommodationIdText(contract.value(QStringLiteral("id")));
        const auto found = waiting.constFind(id);
        if (id.isEmpty() || found == waiting.constEnd())
            continue;
        double rent = 0;
        double deposit = 0;
        QJsonArray history = contract.value(QStringLiteral("payment_history")).toArray();
        for (const QJsonObject &payment : *found) {
            const double amount = accommodationAmount(payment.value(QStringLiteral("amount"))).value_or(0);
            if (amount <= 0)
                continue;
            if (valueText(payment.value(QStringLiteral("payment_type"))) == QLatin1String("deposit"))
                deposit += amount;
            else
                rent += amount;
            history.append(QJsonObject{{QStringLiteral("payment_date"), payment.value(QStringLiteral("payment_date"))},
                                       {QStringLiteral("method"), payment.value(QStringLiteral("method"))},
                                       {QStringLiteral("amount"), amount}});
        }
        if (rent <= 0 && deposit <= 0)
            continue;
        const double paidBefore = accommodationAmount(contract.value(QStringLiteral("paid"))).value_or(0);
        contract.insert(QStringLiteral("paid"), paidBefore + rent + deposit);
        contract.insert(QStringLiteral("payment_history"), history);
        if (deposit > 0) {
            contract.insert(QStringLiteral("deposit_paid"),
                            accommodationAmount(contract.value(QStringLiteral("deposit_paid"))).value_or(0) + deposit);
            if (const std::optional<double> left = accommodationAmount(contract.value(QStringLiteral("deposit_remaining"))))
                contract.insert(QStringLiteral("deposit_remaining"), std::max(0.0, *left - deposit));
        }
        if (const std::optional<double> due = accommodationAmount(contract.value(QStringLiteral("rent_due_now"))))
            contract.insert(QStringLiteral("rent_due_now"), std::max(0.0, *due - rent));
        if (const std::optional<double> balance = accommodationAmount(contract.value(QStringLiteral("balance")))) {
            contract.insert(QStringLiteral("balance"), *balance - rent - deposit);
        } else if (valueText(contract.value(QStringLiteral("mode"))) == QLatin1String("hotel")) {
            const std::optional<QDateTime> start = accommodationDate(contract.value(QStringLiteral("start_date")));
            const std::optional<QDateTime> end = accommodationDate(contract.value(QStringLiteral("end_date")));
            const double rate = accommodationAmount(contract.value(QStringLiteral("rate"))).value_or(0);
            if (start && end)
                contract.insert(QStringLiteral("balance"), rate * bookedNights(*start, *end) - paidBefore - rent);
        }
    }
    return contracts;
}

bool paymentHasReceipt(const QJsonObject &saved)
{
    if (saved.value(QStringLiteral("pending_offline")).toBool())
        return false;
    for (const char *key : {"document_id", "receipt_id"}) {
        if (!accommodationIdText(saved.value(QLatin1String(key))).trimmed().isEmpty())
            return true;
    }
    return false;
}

} // namespace kivo
