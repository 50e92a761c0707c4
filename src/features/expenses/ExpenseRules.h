#pragma once

#include "net/ApiPaths.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kivo {

// The local kind and queued entity type of an expense recorded on the device.
inline const QString kExpenseLocalKind = QStringLiteral("expense");

// Hotels and rental properties tie an expense to one of their properties.
bool isAccommodationBusiness(const QString &businessType);

// The body of a new or edited expense, with exactly the keys "category",
// "description" (both trimmed), "amount" and "property_id" (null for a
// general cost).
QJsonObject expenseBody(const QString &category, const QString &description, double amount,
                        const std::optional<QString> &propertyId);

// The local record of an expense recorded offline: "id", the body's keys,
// "property_name" (the name of the loaded property of that id, null when
// none), "created_at" (UTC) and "pending_offline" true.
QJsonObject offlineExpenseRecord(const QString &id, const QJsonObject &body, const QList<QJsonObject> &properties,
                                 const QDateTime &createdAt);

// The property a new expense starts on (the only one, when exactly one is
// loaded) or an edited one keeps (its own, when not blank).
std::optional<QString> initialPropertyId(const std::optional<QJsonObject> &editedRow, const QList<QJsonObject> &properties);

// The lines under an expense's category: its property's name, its
// description and its local date ("d MMM yyyy"), each only when not blank.
QStringList expenseSubtitleLines(const QJsonObject &row, const QString &language = QStringLiteral("en"));

} // namespace kivo
