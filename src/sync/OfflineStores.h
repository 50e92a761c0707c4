#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

namespace kivo {

class AppState;

// Lists that offline work depends on and that must outlive the short
// freshness of the offline API cache and survive a restart. Both stores live
// in the preferences store (AppState::prefs()) and hold nothing in memory.
//
// Reads never fail: anything missing or unreadable reads as empty. Writes
// swallow storage failures (the previous value stays).

// The last known list of each finance resource of a business (entries,
// loans, borrowers, locations, …), one value per list path, together with
// the ids deleted offline, which stay hidden even when an older server answer
// still lists them.
//
// A row counts as deleted when its "id" as text (absent as empty), trimmed,
// is among the deleted ids of its path. An empty business id makes every
// operation a no-op with an empty result.
class OfflineFinanceStore {
public:
    // The preference key of a list: "offline_finance_" + business id + "_" +
    // the path with every "/" turned into "_".
    static QString key(const QString &businessId, const QString &path);
    // The key of the list's deleted ids: key() + "_deleted_ids".
    static QString deletedKey(const QString &businessId, const QString &path);

    // The stored rows, in stored order, without the deleted ones. Empty when
    // nothing readable is stored (the value must be an object whose "rows"
    // is an array of objects).
    static QList<QJsonObject> loadList(AppState &state, const QString &businessId, const QString &path);
    // Stores the rows without the deleted ones, stamped with the time of saving:
    // {"saved_at": ISO-8601 UTC, "rows": [...]}.
    static void saveList(AppState &state, const QString &businessId, const QString &path, const QList<QJsonObject> &rows);
    // The trimmed ids deleted offline from the path's list.
    static QSet<QString> deletedIds(AppState &state, const QString &businessId, const QString &path);
    // Takes the trimmed id out of the path's deleted ids (nothing happens when
    // it is not there).
    static void restoreId(AppState &state, const QString &businessId, const QString &path, const QString &id);
    // Adds the trimmed id to the deleted ids of the finance entries list
    // ("/api/v1/finance/entries"), the only finance list deleted from offline.
    static void markDeleted(AppState &state, const QString &businessId, const QString &id);

    // The rows without those whose id is among the path's deleted ids.
    static QList<QJsonObject> withoutDeleted(AppState &state, const QString &businessId, const QString &path,
                                             const QList<QJsonObject> &rows);

    // Whether the stored list was found to hold the rows of another kept
    // copy of the list (copyText: that copy's JSON text), with neither text
    // nor the deleted ids changed since: a cheap check instead of decoding
    // and comparing both lists. The mark (under key() + "_mirrors") names
    // both texts and the deleted ids by a fingerprint, so a change of any of
    // them leaves it stale; nothing stored gives false.
    static bool mirrors(AppState &state, const QString &businessId, const QString &path, const QString &copyText);
    // Marks the stored list as holding the rows of that copy.
    static void markMirrors(AppState &state, const QString &businessId, const QString &path, const QString &copyText);
    // Drops the stored list (and its mark) when there is one: the list's
    // kept answer holds its rows, and reads take them from there (without
    // the deleted ones) instead of from a second copy of the same rows.
    // False when a list could not be dropped (it stays as it was).
    static bool followKeptCopy(AppState &state, const QString &businessId, const QString &path);
    // Whether the store holds a list of its own (readable or not).
    static bool holdsList(AppState &state, const QString &businessId, const QString &path);
};

// The product catalogue of a business that the offline product list is built
// on: product objects, each with a non-empty "id", kept as a JSON array under
// "offline_product_catalog_" + business id.
class OfflineProductCatalog {
public:
    static QString key(const QString &businessId);

    // The stored products in order; empty for an empty business id or when
    // nothing readable is stored (a value that is not an array of objects).
    static QList<QJsonObject> load(AppState &state, const QString &businessId);

    // Merges products into the catalogue by id ("id" as text, trimmed; a
    // product without one is dropped): a known id is replaced in its place,
    // a new one is appended. Nothing happens for an empty business id or an
    // empty list. Products missing from the given list stay.
    static void save(AppState &state, const QString &businessId, const QList<QJsonObject> &products);

    // Stores the rows of an unfiltered product list that the server sent for
    // a request with the given limit. Fewer rows than the limit mean the list
    // is complete: the catalogue becomes exactly that list (in the server's
    // order; an empty list empties it), so products deleted on the server are
    // no longer offered offline. A full page may have been cut short and is
    // merged as save() does. Give it live answers only: an answer the HTTP
    // client made up from the offline API cache may be older than the
    // catalogue, so merge such rows with save() (or skip them).
    static void saveServerList(AppState &state, const QString &businessId, const QList<QJsonObject> &products,
                               int requestedLimit);
};

} // namespace kivo
