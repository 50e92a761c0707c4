/*
 * Turns what a refused sync operation carries into words and text keys for the user. The functions
 * are independent and keep no changing state: they give the reason, read the mark from a row, and
 * describe the record by its kind and by its name. Missing or blank input leads to a fallback or
 * an empty string, not to an error.
 */
#include "core/SyncRefusal.h"

#include "core/Json.h"

#include <QHash>
#include <QJsonDocument>

namespace kivo {

QString refusalReason(const QString &status, const std::optional<QString> &conflict)
{
    const QString text = conflict.value_or(QString()).trimmed();
    // A missing conflict and a blank one are treated alike, and the status then has to serve as
    // the reason.
    if (text.isEmpty())
        return status.trimmed();
    // Plain words do not parse as JSON and leave a document that is no object, so they skip the
    // loop and are returned as they are.
    const QJsonDocument parsed = QJsonDocument::fromJson(text.toUtf8());
    if (parsed.isObject()) {
        // The order is the precedence: detail, then message, then error, with blank ones passed
        // over. An object that has none of them is returned whole, as its JSON text.
        for (const QString &key : {QStringLiteral("detail"), QStringLiteral("message"), QStringLiteral("error")}) {
            const QString words = valueText(parsed.object().value(key)).trimmed();
            if (!words.isEmpty())
                return words;
        }
    }
    return text;
}

QString syncRefusalOf(const QJsonObject &row)
{
    // A field that is absent or not a string gives an empty string, which callers read as no mark.
    return row.value(kSyncRefusedField).toString();
}

QString refusedKindKey(const QString &entityType)
{
    // Several kinds of one record share its word (a tab, its lines, its payments).
    static const QHash<QString, QString> kinds{
        {QStringLiteral("sale"), QStringLiteral("refused_kind_sale")},
        {QStringLiteral("product"), QStringLiteral("refused_kind_product")},
        {QStringLiteral("rezor"), QStringLiteral("refused_kind_stock")},
        {QStringLiteral("purchase"), QStringLiteral("refused_kind_purchase")},
        {QStringLiteral("expense"), QStringLiteral("refused_kind_expense")},
        {QStringLiteral("contact"), QStringLiteral("refused_kind_contact")},
        {QStringLiteral("customer_debt"), QStringLiteral("refused_kind_debt")},
        {QStringLiteral("debt_payment"), QStringLiteral("refused_kind_payment")},
        {QStringLiteral("loan_payment"), QStringLiteral("refused_kind_payment")},
        {QStringLiteral("accommodation_payment"), QStringLiteral("refused_kind_payment")},
        {QStringLiteral("service_tab_payment"), QStringLiteral("refused_kind_payment")},
        {QStringLiteral("loan"), QStringLiteral("refused_kind_loan")},
        {QStringLiteral("borrower"), QStringLiteral("refused_kind_borrower")},
        {QStringLiteral("finance_entry"), QStringLiteral("refused_kind_entry")},
        {QStringLiteral("service_booking"), QStringLiteral("refused_kind_booking")},
        {QStringLiteral("transport_booking"), QStringLiteral("refused_kind_booking")},
        {QStringLiteral("service_offering"), QStringLiteral("refused_kind_service")},
        {QStringLiteral("service_tab"), QStringLiteral("refused_kind_tab")},
        {QStringLiteral("service_tab_line"), QStringLiteral("refused_kind_tab")},
        {QStringLiteral("transport_trip"), QStringLiteral("refused_kind_trip")},
        {QStringLiteral("transport_vehicle"), QStringLiteral("refused_kind_vehicle")},
        {QStringLiteral("accommodation_contract"), QStringLiteral("refused_kind_agreement")},
        {QStringLiteral("accommodation_property"), QStringLiteral("refused_kind_property")},
        {QStringLiteral("accommodation_unit"), QStringLiteral("refused_kind_unit")},
        {QStringLiteral("business"), QStringLiteral("refused_kind_business")},
    };
    // The table's keys are lower case, so the type is trimmed and lowered to match: " Sale" finds
    // "sale".
    return kinds.value(entityType.trimmed().toLower(), QStringLiteral("refused_kind_other"));
}

QString refusedRecordName(const QJsonObject &payload)
{
    // The first field with text wins, so a payload with both customer_name and receipt_number is
    // named by the customer.
    for (const char *key : {"name", "title", "guest_name", "tenant_name", "customer_name", "borrower_name", "full_name",
                            "product_name", "description", "category", "receipt_number"}) {
        const QString text = valueText(payload.value(QLatin1String(key))).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

} // namespace kivo
