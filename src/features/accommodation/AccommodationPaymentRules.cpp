/*
 * Turns payment and contract objects into what the rental payments page shows and sends. For the
 * list, the kind key feeds the line and the line feeds the tile; for recording, the tenancies are
 * filtered, the picked one limits the payment type, and the entry becomes the body. The functions
 * keep no state, so the page can call them again at any time.
 */
#include "features/accommodation/AccommodationPaymentRules.h"

#include "core/Accommodation.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/PaymentMethods.h"
#include "core/ServerText.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationRules.h"

namespace kivo {

QString paymentKindTextKey(const QJsonObject &payment)
{
    return valueText(payment.value(QStringLiteral("payment_type"))) == QLatin1String("deposit")
               ? QStringLiteral("security_deposit")
               : QStringLiteral("rent_payment");
}

QString paymentListLine(const QJsonObject &payment, const QString &language)
{
    const QString separator = QStringLiteral(" • ");
    return tr(language, paymentKindTextKey(payment)) + separator + valueText(payment.value(QStringLiteral("payment_date")))
         + separator + paymentMethodText(language, valueText(payment.value(QStringLiteral("method"))));
}

RecordTile paymentListTile(const QJsonObject &payment, const QString &currency, const QString &language)
{
    RecordTile tile;
    tile.iconName = QStringLiteral("payments");
    tile.title = shortServerText(valueText(payment.value(QStringLiteral("occupant_name"))));
    tile.subtitle = shortServerText(paymentListLine(payment, language));
    const QString note = valueText(payment.value(QStringLiteral("note")));
    // An empty note adds no line, which matters because the payments page derives a row's height
    // from the number of lines.
    if (!note.isEmpty())
        tile.addLine(shortServerText(note));
    tile.trailing = formatMoney(currency, payment.value(QStringLiteral("amount")));
    tile.button.label = tr(language, QStringLiteral("reverse"));
    tile.button.look = TileButton::Look::Outlined;
    tile.pending = payment.value(QStringLiteral("pending_offline")).toBool();
    return tile;
}

QList<QJsonObject> rentalTenancies(const QList<QJsonObject> &contracts)
{
    QList<QJsonObject> rentals;
    for (const QJsonObject &contract : contracts) {
        if (valueText(contract.value(QStringLiteral("mode"))) == QLatin1String("rental"))
            rentals.append(contract);
    }
    return rentals;
}

bool tenancyTakesDeposit(const QJsonObject &tenancy)
{
    // A deposit that gives no amount counts as 0, so such a tenancy takes none.
    return accommodationAmount(tenancy.value(QStringLiteral("deposit"))).value_or(0) > 0;
}

QString paymentTypeAfterPick(const QString &current, const QJsonObject &tenancy)
{
    // With "deposit" chosen, picking a tenancy whose deposit is 0 gives "rent"; picking one with
    // 500 afterwards keeps "rent" and does not bring "deposit" back.
    return tenancyTakesDeposit(tenancy) ? current : QStringLiteral("rent");
}

QJsonObject tenancyPaymentBody(const QJsonValue &contractId, const PaymentEntry &entry, const QString &note)
{
    QJsonObject body = contractPaymentBody(contractId, entry, false);
    // The key is taken out altogether, not sent as false.
    body.remove(QStringLiteral("extend_contract"));
    // Inserting replaces any note already in the body, so the text passed in wins.
    body.insert(QStringLiteral("note"), note);
    return body;
}

} // namespace kivo
