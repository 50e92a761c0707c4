#pragma once

// Changes made on this device that the server refused when they were pushed.
//
// A queued operation the server answers with any status other than "applied"
// (or "pending_approval", kHeldStatus) is never sent again, and its local
// copies stay on the device. The device
// tells the user: the sync badge counts the refusals not yet seen, a tap
// lists them (which record, the server's words), and the record keeps a
// refused mark on its page. The mark is the row field "sync_refused" holding
// the server's words; it is added when local records are read and never
// stored.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kivo {

// The row field of the refused mark.
inline constexpr QLatin1StringView kSyncRefusedField{"sync_refused"};

// The status the device gives a queued change it can never send: the record
// it was made on was refused, or waits for the owner's approval. Its error
// holds the text key of the reason (one of the two below), told in the
// user's language.
inline constexpr QLatin1StringView kNotRecordedStatus{"not_recorded"};
inline const QString kNotRecordedRefusedKey = QStringLiteral("sync_not_recorded_record_refused");
inline const QString kNotRecordedHeldKey = QStringLiteral("sync_not_recorded_record_held");

// The status of a queued operation the server holds for the owner's approval
// (a push's answer, or a direct write answered 202 that a payment waits
// behind): neither waiting nor refused. It is never sent again; what waits
// behind it goes once the server has its record (the owner approved).
inline constexpr QLatin1StringView kHeldStatus{"pending_approval"};

// The server's words for a refused operation: the "detail" or "message" of a
// conflict object, the text of any other conflict, else the status itself.
QString refusalReason(const QString &status, const std::optional<QString> &conflict);

// The refused mark of a row (the server's words), empty when it has none.
QString syncRefusalOf(const QJsonObject &row);

// The key of the word for a record of this kind ("a sale", "an expense" …),
// "refused_kind_other" for kinds without a word of their own.
QString refusedKindKey(const QString &entityType);

// What names the record in a refused operation's payload: its name, title,
// guest, customer or description; empty when it has none.
QString refusedRecordName(const QJsonObject &payload);

} // namespace kivo
