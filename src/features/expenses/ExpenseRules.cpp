/*
 * Shapes expense data for the form, the server, the device and the list, holding no state of its
 * own. The form starts from initialPropertyId and its values become a request through expenseBody;
 * offlineExpenseRecord extends that same body into a row the list can show. The subtitle reads
 * some of those keys back, so a key renamed in one place must be renamed in the others.
 */
#include "features/expenses/ExpenseRules.h"

#include "core/DateText.h"
#include "core/Json.h"

#include <QLocale>
#include <QStringList>

namespace kivo {

bool isAccommodationBusiness(const QString &businessType)
{
    return businessType == QLatin1String("rental_property") || businessType == QLatin1String("hotel");
}

QJsonObject expenseBody(const QString &category, const QString &description, double amount,
                        const std::optional<QString> &propertyId)
{
    QJsonObject body;
    body.insert(QStringLiteral("category"), category.trimmed());
    body.insert(QStringLiteral("description"), description.trimmed());
    body.insert(QStringLiteral("amount"), amount);
    // The key is written even without a property, so an edit that moves an expense to the general
    // costs says so with an explicit null.
    body.insert(QStringLiteral("property_id"), propertyId ? QJsonValue(*propertyId) : QJsonValue(QJsonValue::Null));
    return body;
}

QJsonObject offlineExpenseRecord(const QString &id, const QJsonObject &body, const QList<QJsonObject> &properties,
                                 const QDateTime &createdAt)
{
    QJsonValue propertyName(QJsonValue::Null);
    const QString propertyId = valueText(body.value(QStringLiteral("property_id")));
    if (!propertyId.isEmpty()) {
        for (const QJsonObject &property : properties) {
            if (valueText(property.value(QStringLiteral("id"))) == propertyId) {
                propertyName = property.value(QStringLiteral("name"));
                break;
            }
        }
    }
    QJsonObject record;
    record.insert(QStringLiteral("id"), id);
    // Copied after the id and before the local fields: on a shared key the later insert wins, so
    // the body cannot replace the three fields below.
    for (auto it = body.constBegin(); it != body.constEnd(); ++it)
        record.insert(it.key(), it.value());
    record.insert(QStringLiteral("property_name"), propertyName);
    record.insert(QStringLiteral("created_at"), toIsoUtc(createdAt));
    record.insert(QStringLiteral("pending_offline"), true);
    return record;
}

std::optional<QString> initialPropertyId(const std::optional<QJsonObject> &editedRow, const QList<QJsonObject> &properties)
{
    if (editedRow) {
        const QString own = valueText(editedRow->value(QStringLiteral("property_id"))).trimmed();
        // A blank property stays none even when exactly one property is loaded, so opening a
        // general cost for editing does not tie it to that property.
        return own.isEmpty() ? std::nullopt : std::optional<QString>(own);
    }
    if (properties.size() == 1) {
        const QString only = valueText(properties.first().value(QStringLiteral("id")));
        if (!only.isEmpty())
            return only;
    }
    return std::nullopt;
}

QStringList expenseSubtitleLines(const QJsonObject &row, const QString &language)
{
    QStringList lines;
    const QString property = jsonText(row, QStringLiteral("property_name")).trimmed();
    if (!property.isEmpty())
        lines << property;
    const QString description = jsonText(row, QStringLiteral("description")).trimmed();
    if (!description.isEmpty())
        lines << description;
    const QDateTime at = parseIsoDateTime(jsonText(row, QStringLiteral("created_at")));
    // Converted to local time before the day is taken: 22:30 UTC on the 1st shows as the 2nd at
    // UTC+3. An unreadable time adds no line.
    if (at.isValid())
        lines << dateText(language, at.toLocalTime().date(), QStringLiteral("d MMM yyyy"));
    return lines;
}

} // namespace kivo
