// The rules of a contract's payments: the payment's body and device copy,
// the first rent month, the months an amount covers and the coverage hint,
// the result text, the payments kept on this device laid over the contracts,
// and whether a receipt was made.

#include "features/accommodation/ContractRules.h"

#include "core/Json.h"
#include "core/JsonRows.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/Periods.h"
#include "core/PluralText.h"
#include "ui/UserAction.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <vector>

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

// Whole months and the rest of a typed amount at a rate, worked out in cents
// with whole numbers, so that every amount the money field accepts (a whole
// part up to the largest 64-bit whole number, two decimals) gives its exact
// rest. The months may pass what 64 bits hold at a rate below one unit, so
// they are kept as hundreds and units.
struct ExactCoverage {
    quint64 hundreds = 0; // months / 100
    quint64 units = 0;    // months % 100
    qint64 restCents = 0;

    QString monthsText() const
    {
        return hundreds > 0 ? QString::number(hundreds) + QStringLiteral("%1").arg(units, 2, 10, QLatin1Char('0'))
                            : QString::number(units);
    }
    double months() const { return static_cast<double>(hundreds) * 100.0 + static_cast<double>(units); }
};

std::optional<ExactCoverage> exactCoverage(const QString &amountText, double rate)
{
    // A rate is a price a person typed: cents fit well inside 64 bits.
    if (!(rate > 0) || !(rate < 1e13))
        return std::nullopt;
    const qint64 rateCents = std::llround(rate * 100.0);
    if (rateCents <= 0)
        return std::nullopt;
    QString bare = amountText.trimmed();
    bare.remove(QLatin1Char(','));
    const qsizetype point = bare.indexOf(QLatin1Char('.'));
    const QString wholeText = point < 0 ? bare : bare.left(point);
    const QString fractionText = point < 0 ? QString() : bare.mid(point + 1);
    if (fractionText.size() > 2 || (wholeText.isEmpty() && fractionText.isEmpty()))
        return std::nullopt;
    for (const QString &part : {wholeText, fractionText}) {
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
    }
    bool ok = true;
    const qint64 whole = wholeText.isEmpty() ? 0 : wholeText.toLongLong(&ok);
    if (!ok || whole < 0)
        return std::nullopt;
    const qint64 cents = fractionText.isEmpty() ? 0 : (fractionText + QStringLiteral("0")).left(2).toLongLong();
    // amount in cents = whole * 100 + cents = (a * R + b) * 100 + cents,
    // so months = 100a + (100b + cents) / R and the rest is what is left.
    const quint64 r = static_cast<quint64>(rateCents);
    const quint64 a = static_cast<quint64>(whole) / r;
    const quint64 b = static_cast<quint64>(whole) % r;
    const quint64 tail = 100 * b + static_cast<quint64>(cents);
    const quint64 more = tail / r;
    ExactCoverage coverage;
    coverage.hundreds = a + more / 100;
    coverage.units = more % 100;
    coverage.restCents = static_cast<qint64>(tail % r);
    return coverage;
}

} // namespace

std::optional<QString> monthsForAmount(const QString &amountText, double rate)
{
    if (rate <= 0)
        return std::nullopt;
    if (const std::optional<ExactCoverage> exact = exactCoverage(amountText, rate))
        return exact->monthsText();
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
    QString count;
    double rest = 0;
    if (const std::optional<ExactCoverage> exact = exactCoverage(amountText, rate)) {
        count = exact->monthsText();
        rest = static_cast<double>(exact->restCents) / 100.0;
    } else {
        const double amount = parseAmount(amountText);
        const double months = wholeMonthsOf(amount, rate);
        const bool held = rate > 0 && months >= kMostMonths;
        rest = !std::isfinite(amount) || (months <= 0 && amount <= 0) ? 0
               : held                                              ? std::fmod(amount, rate)
                                                                   : amount - months * rate;
        count = monthsCountText(months);
    }
    QString hint;
    if (rest > 0)
        hint = trCount(language, QStringLiteral("full_months_and_money_toward_the_next_month"), count,
                       {{QStringLiteral("months"), count}, {QStringLiteral("money"), formatMoney(currency, QJsonValue(rest))}});
    else
        hint = trCount(language, QStringLiteral("full_months_covered"), count, {{QStringLiteral("months"), count}});
    if (const std::optional<QString> warning = paymentCoverageWarning(amountText, rate, language))
        hint += QLatin1Char('\n') + *warning;
    return hint;
}

std::optional<QString> paymentCoverageWarning(const QString &amountText, double rate, const QString &language)
{
    if (!(rate > 0))
        return std::nullopt;
    const std::optional<ExactCoverage> exact = exactCoverage(amountText, rate);
    const double months = exact ? exact->months() : wholeMonthsOf(parseAmount(amountText), rate);
    if (months <= kMostPaidMonthsWithoutWarning)
        return std::nullopt;
    const int years = kMostPaidMonthsWithoutWarning / 12;
    return trCount(language, QStringLiteral("this_amount_pays_more_than_years_of_rent_check_it"), years,
                   {{QStringLiteral("years"), QString::number(years)}});
}

QString rentAmountRefusal(const QString &amountText, double rate, const QString &language)
{
    if (!(rate > 0))
        return {};
    const std::optional<ExactCoverage> exact = exactCoverage(amountText, rate);
    const double months = exact ? exact->months() : wholeMonthsOf(parseAmount(amountText), rate);
    if (months <= kMostRentMonthsOnePaymentPays)
        return {};
    return tr(language, QStringLiteral("no_rent_is_paid_more_than_years_ahead"),
              {{QStringLiteral("years"), QString::number(kMostRentMonthsOnePaymentPays / 12)}});
}

bool paymentMovesAgreementEnd(const QJsonObject &contract, const QJsonObject &paymentBody)
{
    if (valueText(paymentBody.value(QStringLiteral("payment_type"))) != QLatin1String("rent")
        || !paymentBody.value(QStringLiteral("extend_contract")).toBool())
        return false;
    const double rate = accommodationAmount(contract.value(QStringLiteral("rate"))).value_or(0);
    const std::optional<QDateTime> start = accommodationDate(contract.value(QStringLiteral("start_date")));
    if (!(rate > 0) || !start)
        return false;
    // The end follows the fully paid months, and only ever moves on.
    const double rentPaid = contractRentPaid(contract) + parseAmount(paymentBody.value(QStringLiteral("amount")));
    const double months = wholeMonthsOf(rentPaid, rate);
    if (months < 1)
        return false;
    const QDateTime paidTo = addMonths(*start, static_cast<int>(std::min(months, 12000.0)));
    const std::optional<QDateTime> end = accommodationDate(contract.value(QStringLiteral("end_date")));
    return !end || paidTo.date() > end->date();
}

QString paymentResultTitleKey(const QJsonObject &contract, const QJsonObject &paymentBody, bool hotelMode)
{
    if (!hotelMode && paymentMovesAgreementEnd(contract, paymentBody))
        return QStringLiteral("payment_and_extension_saved");
    return QStringLiteral("payment_recorded");
}

QString paymentResultText(const QJsonObject &saved, const QString &currency, const QString &language)
{
    const bool pending = saved.value(QStringLiteral("pending_offline")).toBool();
    return formatMoney(currency, saved.value(QStringLiteral("amount"))) + QStringLiteral("\n\n")
        + (pending ? keptOnDeviceTextIn(language) : tr(language, QStringLiteral("the_payment_is_saved")));
}

namespace {

// A tenancy's month coverage after rent kept on this device: the money saved
// toward the next month and the rent fill whole months at the rate.
QJsonObject withKeptRentCoverage(QJsonObject contract, double rent)
{
    const double rate = accommodationAmount(contract.value(QStringLiteral("rate"))).value_or(0);
    if (!(rate > 0) || contract.value(QStringLiteral("is_charity")).toBool())
        return contract;
    const double saved = std::max(0.0, accommodationAmount(contract.value(QStringLiteral("partial_next_month"))).value_or(0));
    const double held = saved + rent;
    const double gained = std::min(wholeMonthsOf(held, rate), static_cast<double>(kMostRentMonthsOnePaymentPays));
    const double paidBefore = std::max(0.0, accommodationAmount(contract.value(QStringLiteral("full_months_paid"))).value_or(0));
    contract.insert(QStringLiteral("partial_next_month"), std::max(0.0, held - gained * rate));
    if (gained < 1)
        return contract;
    const int months = static_cast<int>(std::min(paidBefore, 12000.0) + gained);
    // The next month unpaid: the agreement's day in the month after the
    // months now paid, else the server's next month moved on.
    std::optional<QDateTime> next;
    if (const std::optional<QDateTime> start = accommodationDate(contract.value(QStringLiteral("start_date"))))
        next = anchoredRentDate(*start, months);
    else if (const std::optional<QDateTime> was = accommodationDate(contract.value(QStringLiteral("next_rent_month"))))
        next = addMonths(*was, static_cast<int>(gained));
    contract.insert(QStringLiteral("full_months_paid"), months);
    if (next) {
        contract.insert(QStringLiteral("next_rent_month"), accommodationDateText(*next));
        contract.insert(QStringLiteral("paid_through_date"), accommodationDateText(next->addDays(-1)));
    }
    return contract;
}

} // namespace

namespace {

// A unit's names as texts and as their UTF-8 bytes: a contract read in
// place is compared where its fields lie, no text made of them (a list of
// 50,000 contracts would make three texts of each).
struct PlaceName {
    QString text;
    QByteArray utf8;
};
struct UnitNames {
    QByteArray id;
    PlaceName unit;
    PlaceName house;
};

// The units' names by the UTF-8 bytes of their ids (the last unit of an id
// wins), in a table of places (a power of two, four or more for each unit),
// each holding where its unit's names are kept, found from the hash of the
// id's bytes: a contract's unit is found from the bytes of its unit's id,
// no text made.
class UnitsById {
public:
    explicit UnitsById(const QList<QJsonObject> &units) : m_seed(QHashSeed::globalSeed())
    {
        size_t places = 16;
        while (places < size_t(4 * units.size()))
            places *= 2;
        m_places.assign(places, -1);
        const auto nameOf = [](const QJsonValue &value) {
            const QString text = valueText(value);
            return PlaceName{text, text.toUtf8()};
        };
        for (const QJsonObject &unit : units) {
            const QByteArray id = accommodationIdText(unit.value(QStringLiteral("id"))).toUtf8();
            if (id.isEmpty())
                continue;
            UnitNames names{id, nameOf(unit.value(QStringLiteral("name"))), nameOf(unit.value(QStringLiteral("property_name")))};
            qint32 &place = m_places[placeOf(id)];
            if (place >= 0) {
                m_units[size_t(place)] = std::move(names);
                continue;
            }
            place = qint32(m_units.size());
            m_units.push_back(std::move(names));
        }
    }

    bool isEmpty() const { return m_units.empty(); }

    // The names of the unit of this id; null when no unit has it.
    const UnitNames *find(QByteArrayView id) const
    {
        const qint32 place = m_places[placeOf(id)];
        return place >= 0 ? &m_units[size_t(place)] : nullptr;
    }

private:
    // The place of the table where the id is, or the free place where it would be.
    size_t placeOf(QByteArrayView id) const
    {
        const size_t last = m_places.size() - 1;
        size_t at = textBytesHash(id, m_seed) & last;
        while (m_places[at] >= 0 && QByteArrayView(m_units[size_t(m_places[at])].id) != id)
            at = (at + 1) & last;
        return at;
    }

    size_t m_seed;
    std::vector<qint32> m_places;
    std::vector<UnitNames> m_units;
};

} // namespace

JsonRows contractsWithCurrentPlaceNames(JsonRows contracts, const QList<QJsonObject> &units)
{
    const UnitsById byUnit(units);
    if (byUnit.isEmpty())
        return contracts;
    const auto differs = [&contracts](qsizetype at, const JsonRows::Key &key, const PlaceName &name) {
        if (name.text.isEmpty())
            return false;
        if (const std::optional<bool> same = contracts.isPlainText(at, key, name.utf8))
            return !*same;
        return contracts.text(at, key) != name.text;
    };
    const JsonRows::Key unitKey = contracts.key(QLatin1StringView("unit_id"));
    const JsonRows::Key houseNameKey = contracts.key(QLatin1StringView("property_name"));
    const JsonRows::Key unitNameKey = contracts.key(QLatin1StringView("unit_name"));
    for (qsizetype at = 0; at < contracts.size(); ++at) {
        const std::optional<QByteArrayView> plainId = contracts.plainText(at, unitKey);
        const UnitNames *found = plainId ? byUnit.find(*plainId) : byUnit.find(contracts.text(at, unitKey).toUtf8());
        if (!found)
            continue;
        const bool houseChanged = differs(at, houseNameKey, found->house);
        const bool unitChanged = differs(at, unitNameKey, found->unit);
        if (!houseChanged && !unitChanged)
            continue;
        QJsonObject contract = contracts.at(at);
        if (houseChanged)
            contract.insert(QStringLiteral("property_name"), found->house.text);
        if (unitChanged)
            contract.insert(QStringLiteral("unit_name"), found->unit.text);
        contracts.replace(at, contract);
    }
    return contracts;
}

namespace {
// Whether the server's history of a contract holds a payment like this one
// (its date, amount, method and kind) not matched before; it is matched now.
bool serverHolds(const QJsonArray &history, std::vector<bool> &matched, const QJsonObject &payment, double amount)
{
    const auto same = [&payment](const QJsonObject &entry, const char *key) {
        return valueText(entry.value(QLatin1String(key))) == valueText(payment.value(QLatin1String(key)));
    };
    for (qsizetype i = 0; i < history.size(); ++i) {
        const QJsonObject entry = history.at(i).toObject();
        if (!matched[size_t(i)] && accommodationAmount(entry.value(QStringLiteral("amount"))) == amount
            && same(entry, "payment_date") && same(entry, "method") && same(entry, "payment_type")) {
            matched[size_t(i)] = true;
            return true;
        }
    }
    return false;
}
} // namespace

JsonRows contractsWithKeptPayments(JsonRows contracts, const QList<QJsonObject> &keptPayments)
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
    // Only the contracts a payment waits for are decoded and changed.
    for (qsizetype at = 0; at < contracts.size(); ++at) {
        const QString id = accommodationIdText(contracts.field(at, QLatin1StringView("id")));
        const auto found = waiting.constFind(id);
        if (id.isEmpty() || found == waiting.constEnd())
            continue;
        QJsonObject contract = contracts.at(at);
        double rent = 0;
        double deposit = 0;
        QJsonArray history = contract.value(QStringLiteral("payment_history")).toArray();
        std::vector<bool> matched(size_t(history.size()), false);
        for (const QJsonObject &payment : *found) {
            const double amount = accommodationAmount(payment.value(QStringLiteral("amount"))).value_or(0);
            if (amount <= 0 || (payment.value(kPaymentMayHaveLeft).toBool() && serverHolds(history, matched, payment, amount)))
                continue;
            if (valueText(payment.value(QStringLiteral("payment_type"))) == QLatin1String("deposit"))
                deposit += amount;
            else
                rent += amount;
            history.append(QJsonObject{{QStringLiteral("payment_date"), payment.value(QStringLiteral("payment_date"))},
                                       {QStringLiteral("method"), payment.value(QStringLiteral("method"))},
                                       {QStringLiteral("payment_type"), payment.value(QStringLiteral("payment_type"))},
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
        if (rent > 0 && valueText(contract.value(QStringLiteral("mode"))) != QLatin1String("hotel"))
            contract = withKeptRentCoverage(std::move(contract), rent);
        if (const std::optional<double> balance = accommodationAmount(contract.value(QStringLiteral("balance")))) {
            contract.insert(QStringLiteral("balance"), *balance - rent - deposit);
        } else if (valueText(contract.value(QStringLiteral("mode"))) == QLatin1String("hotel")) {
            const std::optional<QDateTime> start = accommodationDate(contract.value(QStringLiteral("start_date")));
            const std::optional<QDateTime> end = accommodationDate(contract.value(QStringLiteral("end_date")));
            const double rate = accommodationAmount(contract.value(QStringLiteral("rate"))).value_or(0);
            if (start && end)
                contract.insert(QStringLiteral("balance"), rate * bookedNights(*start, *end) - paidBefore - rent);
        }
        contracts.replace(at, contract);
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
