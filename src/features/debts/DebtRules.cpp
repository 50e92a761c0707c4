/*
 * Reads a debt's JSON to decide its look, its first amount, whether a payment fits, and what the
 * debt becomes after a payment on the device. The functions keep no state: the caller hands in the
 * day or the instant, and a changed debt comes back as a new object. Amounts pass through one
 * tolerant reader, and payment checks compare whole cents, so stray binary fractions do not decide
 * a result.
 */
#include "features/debts/DebtRules.h"

#include "core/DateText.h"
#include "core/Json.h"
#include "core/Money.h"
#include "sync/OfflineCustomerDebts.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kivo {

namespace {

// Rounds instead of cutting off: 0.29 * 100 is slightly below 29 in binary, and a plain cast would
// give 28.
qint64 cents(double amount)
{
    return std::llround(amount * 100.0);
}

// A stored amount read from its text form; missing or unreadable gives none.
std::optional<double> readAmount(const QJsonValue &value)
{
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double read = valueText(value).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(read))
        return std::nullopt;
    return read;
}

double amountOr0(const QJsonValue &value)
{
    return readAmount(value).value_or(0.0);
}

} // namespace

DebtLook debtLook(const QJsonObject &debt, const QDate &today)
{
    const QString status = valueText(debt.value(QStringLiteral("status")));
    // Tested before overdue, so a settled debt with an old due date still looks paid. A balance of
    // 0.004 rounds to 0, and a missing or unreadable one reads as 0; both give Paid.
    if (status == QLatin1String("paid") || roundHalfAwayFromZero(amountOr0(debt.value(QStringLiteral("balance"))), 2) <= 0)
        return DebtLook::Paid;
    if (customerDebtIsOverdue(debt, today))
        return DebtLook::Overdue;
    return DebtLook::Open;
}

double debtOriginalAmount(const QJsonObject &debt)
{
    return readAmount(debt.value(QStringLiteral("original_amount")))
        .value_or(amountOr0(debt.value(QStringLiteral("balance"))) + amountOr0(debt.value(QStringLiteral("amount_paid"))));
}

QString debtChipKey(DebtLook look)
{
    switch (look) {
    case DebtLook::Overdue:
        return QStringLiteral("debt_chip_overdue");
    case DebtLook::Paid:
        return QStringLiteral("debt_chip_paid");
    case DebtLook::Open:
        break;
    }
    return QStringLiteral("debt_chip_not_paid");
}

bool debtPaymentAccepted(double amount, double balance)
{
    // Must come before cents(), since llround has no defined result for infinity or NaN.
    if (!std::isfinite(amount) || !std::isfinite(balance))
        return false;
    // 0.004 is 0 cents and is refused; 50.004 against a balance of 50 is 5000 cents on both sides
    // and is accepted.
    return cents(amount) > 0 && cents(amount) <= cents(balance);
}

QJsonObject debtAfterOfflinePayment(const QJsonObject &debt, double amount, const QString &note, const QDateTime &nowUtc)
{
    const double earlier = amountOr0(debt.value(QStringLiteral("amount_paid")));
    const double balance = amountOr0(debt.value(QStringLiteral("balance")));
    const double paid = earlier + amount;
    const double owed = readAmount(debt.value(QStringLiteral("original_amount"))).value_or(balance + earlier);
    // Worked from the first amount, not the stored balance: 100 owed, 30 paid earlier and 20.50
    // now give 50.50 paid and 49.50 left.
    const double newBalance = std::max(0.0, double(cents(owed - paid)) / 100.0);

    // A missing history reads as an empty array, so the first payment starts one.
    QJsonArray activities = debt.value(QStringLiteral("activities")).toArray();
    const QString trimmed = note.trimmed();
    activities.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("payment")},
                                  {QStringLiteral("amount"), amount},
                                  {QStringLiteral("note"), trimmed.isEmpty() ? kDefaultDebtPaymentNote : trimmed},
                                  {QStringLiteral("created_at"), nowUtc.toUTC().toString(Qt::ISODateWithMs)}});
    QJsonObject out = debt;
    out.insert(QStringLiteral("amount_paid"), paid);
    out.insert(QStringLiteral("balance"), newBalance);
    out.insert(QStringLiteral("status"), newBalance <= 0 ? QStringLiteral("paid") : QStringLiteral("partial"));
    out.insert(QStringLiteral("activities"), activities);
    out.insert(QStringLiteral("pending_offline"), true);
    return out;
}

QString debtDateText(const QString &isoDate, const QString &language)
{
    const QDate date = QDate::fromString(isoDate.trimmed(), Qt::ISODate);
    return date.isValid() ? dateText(language, date, QStringLiteral("d MMMM yyyy")) : isoDate;
}

QString debtActivityTimeText(const QString &isoInstant, const QString &language)
{
    const QDateTime at = QDateTime::fromString(isoInstant.trimmed(), Qt::ISODateWithMs);
    return at.isValid() ? dateText(language, at.toLocalTime(), QStringLiteral("d MMM yyyy, HH:mm")) : isoInstant;
}

} // namespace kivo
