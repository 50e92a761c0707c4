/*
 * Keeps finance lists and the product catalogue as JSON text in the preferences, under keys built
 * from the business id. Finance rows pass through withoutDeleted on both saving and loading, so an
 * id marked as deleted stays hidden whatever list comes in. A separate mirror mark records that a
 * stored list matches another copy, and followKeptCopy drops the stored list when that copy is to
 * serve instead. The catalogue merges products by id, or is replaced when the server's list is
 * complete.
 */
#include "sync/OfflineStores.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Preferences.h"
#include "core/ProcessCaches.h"
#include "net/ApiPaths.h"
#include "net/OfflineApiCache.h"

#include <QHash>
#include <QMutex>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace kivo {

namespace {

QString trimmedIdOf(const QJsonObject &row) { return valueText(row.value(QStringLiteral("id"))).trimmed(); }

QStringList storedDeletedIds(AppState &state, const QString &businessId, const QString &path)
{
    return state.prefs().getStringList(OfflineFinanceStore::deletedKey(businessId, path)).value_or(QStringList());
}

void writeDeletedIds(AppState &state, const QString &businessId, const QString &path, const QStringList &ids)
{
    try {
        state.prefs().setStringList(OfflineFinanceStore::deletedKey(businessId, path), ids);
    } catch (const StorageError &) {
        // The previous set stays.
    }
}

// The elements of a JSON array when every one is an object.
std::optional<QList<QJsonObject>> objectsOf(const QJsonArray &array)
{
    // One element that is not an object makes the whole array unreadable, so an array of an object
    // and a number gives nothing rather than a shorter list.
    QList<QJsonObject> out;
    out.reserve(array.size());
    for (const QJsonValue &v : array) {
        if (!v.isObject())
            return std::nullopt;
        out.append(v.toObject());
    }
    return out;
}

// The stored JSON value of a key (decoded once while it stays the same).
std::optional<QJsonValue> storedValue(AppState &state, const QString &key)
{
    const auto text = state.prefs().getString(key);
    if (!text || text->isEmpty())
        return std::nullopt;
    return decodeKeptText(*text);
}

void writeText(AppState &state, const QString &key, const QString &text)
{
    try {
        state.prefs().setString(key, text);
    } catch (const StorageError &) {
        // The previous value stays.
    }
}

// The products by trimmed id, each id in the place of its first appearance
// holding its last product; products without an id are dropped.
QJsonArray mergedById(const QList<QJsonObject> &products)
{
    // The hash has no order of its own, so this list remembers it. Rows A1, B1, A2, where A1 and
    // A2 share an id, come out as A2, B1.
    QStringList order;
    QHash<QString, QJsonObject> byId;
    for (const QJsonObject &product : products) {
        const QString id = trimmedIdOf(product);
        if (id.isEmpty())
            continue;
        if (!byId.contains(id))
            order.append(id);
        byId.insert(id, product);
    }
    QJsonArray array;
    for (const QString &id : order)
        array.append(byId.value(id));
    return array;
}

} // namespace

// ---- Finance lists

QString OfflineFinanceStore::key(const QString &businessId, const QString &path)
{
    QString flat = path;
    flat.replace(QLatin1Char('/'), QLatin1Char('_'));
    // Business b1 and path /a/b give offline_finance_b1__a_b, with two underscores because the
    // path starts with a slash.
    return QStringLiteral("offline_finance_") + businessId + QLatin1Char('_') + flat;
}

QString OfflineFinanceStore::deletedKey(const QString &businessId, const QString &path)
{
    return key(businessId, path) + QStringLiteral("_deleted_ids");
}

QList<QJsonObject> OfflineFinanceStore::loadList(AppState &state, const QString &businessId, const QString &path)
{
    if (businessId.isEmpty())
        return {};
    const auto stored = storedValue(state, key(businessId, path));
    if (!stored || !stored->isObject())
        return {};
    const QJsonValue rows = stored->toObject().value(QStringLiteral("rows"));
    if (!rows.isArray())
        return {};
    const auto objects = objectsOf(rows.toArray());
    if (!objects)
        return {};
    // Filtered again on reading, because ids may have been marked deleted after this list was
    // saved.
    return withoutDeleted(state, businessId, path, *objects);
}

void OfflineFinanceStore::saveList(AppState &state, const QString &businessId, const QString &path, const QList<QJsonObject> &rows)
{
    if (businessId.isEmpty())
        return;
    QJsonObject value;
    value.insert(QStringLiteral("saved_at"), toIsoUtc(state.clock().nowUtc()));
    // Rows hidden at this moment are left out of the stored text, so restoreId alone does not
    // bring them back; a later save that contains them does.
    value.insert(QStringLiteral("rows"), jsonArrayOf(withoutDeleted(state, businessId, path, rows)));
    const QString text = jsonToText(value);
    writeText(state, key(businessId, path), text);
    // The next read of the list takes this value instead of decoding the text.
    rememberDecodedText(text, value);
}

QSet<QString> OfflineFinanceStore::deletedIds(AppState &state, const QString &businessId, const QString &path)
{
    if (businessId.isEmpty())
        return {};
    const QStringList ids = storedDeletedIds(state, businessId, path);
    return QSet<QString>(ids.begin(), ids.end());
}

void OfflineFinanceStore::restoreId(AppState &state, const QString &businessId, const QString &path, const QString &id)
{
    const QString trimmed = id.trimmed();
    if (businessId.isEmpty() || trimmed.isEmpty())
        return;
    QStringList ids = storedDeletedIds(state, businessId, path);
    if (ids.removeAll(trimmed) == 0)
        return;
    writeDeletedIds(state, businessId, path, ids);
}

void OfflineFinanceStore::markDeleted(AppState &state, const QString &businessId, const QString &id)
{
    const QString trimmed = id.trimmed();
    if (businessId.isEmpty() || trimmed.isEmpty())
        return;
    QStringList ids = storedDeletedIds(state, businessId, kFinanceEntriesPath);
    if (ids.contains(trimmed))
        return;
    ids.append(trimmed);
    writeDeletedIds(state, businessId, kFinanceEntriesPath, ids);
}

QList<QJsonObject> OfflineFinanceStore::withoutDeleted(AppState &state, const QString &businessId, const QString &path,
                                                       const QList<QJsonObject> &rows)
{
    const QSet<QString> deleted = deletedIds(state, businessId, path);
    if (deleted.isEmpty())
        return rows;
    QList<QJsonObject> kept;
    kept.reserve(rows.size());
    // Rows without an id stay, since markDeleted refuses an empty id.
    for (const QJsonObject &row : rows)
        if (!deleted.contains(trimmedIdOf(row)))
            kept.append(row);
    return kept;
}

namespace {

// A text's length and hash (the same text gives the same print in every
// run). The prints of the last few long texts are kept beside them: a text
// read again (the same shared text, not written since) is not hashed again.
QString textPrint(const QString &text)
{
    struct Printed {
        QString text;
        QString print;
    };
    // Shared by the whole process, so each use of the list below is under the lock.
    static QMutex lock;
    static QList<Printed> printed;
    constexpr qsizetype kLong = 64 * 1024;
    const QMutexLocker locker(&lock);
    // Comparing address and size is enough: the entry holds its own reference to the text, so Qt's
    // shared buffer cannot be freed or changed in place while the entry lives.
    for (const Printed &kept : std::as_const(printed))
        if (kept.text.constData() == text.constData() && kept.text.size() == text.size())
            return kept.print;
    const QString print = QString::number(text.size()) + QLatin1Char('.') + QString::number(qHash(text, 0), 16);
    if (text.size() >= kLong) {
        // The static makes the clearing function register once, at the first long text. That
        // function takes the same lock, which is held here and is not recursive, so it must not be
        // run during registration.
        static const bool forgettable = (registerProcessCache([] {
                                             const QMutexLocker locker(&lock);
                                             printed.clear();
                                         }),
                                         true);
        Q_UNUSED(forgettable);
        // A detached text is held by this entry alone, so no caller can come back with that same
        // buffer; dropping it frees the memory.
        printed.removeIf([](const Printed &kept) { return kept.text.isDetached(); });
        printed.prepend(Printed{text, print});
        // The newest stand first, so a fifth entry pushes out the oldest.
        if (printed.size() > 4)
            printed.removeLast();
    }
    return print;
}

// The fingerprint of the stored list beside a copy's text and the deleted
// ids; empty without a stored list.
QString mirrorPrint(AppState &state, const QString &businessId, const QString &path, const QString &copyText)
{
    const std::optional<QString> stored = state.prefs().getString(OfflineFinanceStore::key(businessId, path));
    // An empty print means there is no list to vouch for; mirrors answers false to it and
    // markMirrors writes nothing.
    if (businessId.isEmpty() || !stored || stored->isEmpty())
        return {};
    QStringList deleted = storedDeletedIds(state, businessId, path);
    // Sorted so that the order of deletion does not matter: b then a gives the same print as a
    // then b.
    deleted.sort();
    return textPrint(*stored) + QLatin1Char(' ') + textPrint(copyText) + QLatin1Char(' ')
        + textPrint(deleted.join(QLatin1Char('\n')));
}

QString mirrorKey(const QString &businessId, const QString &path)
{
    return OfflineFinanceStore::key(businessId, path) + QStringLiteral("_mirrors");
}

} // namespace

bool OfflineFinanceStore::mirrors(AppState &state, const QString &businessId, const QString &path, const QString &copyText)
{
    const QString print = mirrorPrint(state, businessId, path, copyText);
    return !print.isEmpty() && state.prefs().getString(mirrorKey(businessId, path)) == print;
}

void OfflineFinanceStore::markMirrors(AppState &state, const QString &businessId, const QString &path, const QString &copyText)
{
    // No rows are compared here. The caller must have found both lists equal, and must call this
    // after the list is saved, as the print is taken from what is stored now.
    const QString print = mirrorPrint(state, businessId, path, copyText);
    if (!print.isEmpty())
        writeText(state, mirrorKey(businessId, path), print);
}

bool OfflineFinanceStore::holdsList(AppState &state, const QString &businessId, const QString &path)
{
    return !businessId.isEmpty() && state.prefs().contains(key(businessId, path));
}

bool OfflineFinanceStore::followKeptCopy(AppState &state, const QString &businessId, const QString &path)
{
    if (businessId.isEmpty())
        return false;
    try {
        // The list goes before its mark. If removing the mark then fails, the list is already gone
        // and the result is still true; a leftover mark has no effect without a stored list.
        for (const QString &stored : {key(businessId, path), mirrorKey(businessId, path)}) {
            if (state.prefs().contains(stored))
                state.prefs().remove(stored);
        }
    } catch (const StorageError &) {
        return !holdsList(state, businessId, path);
    }
    return true;
}

// ---- Product catalogue

QString OfflineProductCatalog::key(const QString &businessId) { return QStringLiteral("offline_product_catalog_") + businessId; }

QList<QJsonObject> OfflineProductCatalog::load(AppState &state, const QString &businessId)
{
    if (businessId.isEmpty())
        return {};
    const auto stored = storedValue(state, key(businessId));
    if (!stored || !stored->isArray())
        return {};
    return objectsOf(stored->toArray()).value_or(QList<QJsonObject>());
}

void OfflineProductCatalog::save(AppState &state, const QString &businessId, const QList<QJsonObject> &products)
{
    if (businessId.isEmpty() || products.isEmpty())
        return;
    // Stored products come first and the new ones after, which gives old places and new values:
    // stored A, B merged with B2, C gives A, B2, C.
    QList<QJsonObject> all = load(state, businessId);
    all.append(products);
    writeText(state, key(businessId), jsonToText(mergedById(all)));
}

void OfflineProductCatalog::saveServerList(AppState &state, const QString &businessId, const QList<QJsonObject> &products,
                                           int requestedLimit)
{
    if (businessId.isEmpty())
        return;
    // With a limit of 50, 50 rows are merged and 49 replace the catalogue. A limit of 0 or less
    // says nothing about completeness, so the rows are merged.
    if (requestedLimit <= 0 || products.size() >= requestedLimit) {
        save(state, businessId, products);
        return;
    }
    // Still passed through mergedById, which drops rows without an id and folds repeated ids into
    // one.
    writeText(state, key(businessId), jsonToText(mergedById(products)));
}

} // namespace kivo
