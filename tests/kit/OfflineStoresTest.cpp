/*
 * Checks the two offline stores kept in the preferences: finance lists, filed by business and
 * path, and the product catalogue, filed by business. Some tests put raw text under a store's key
 * and load it, which fixes the accepted shapes; others save, delete, restore or rename and read
 * the result back. Deleted ids are kept apart from the rows, so a row can be hidden without being
 * rewritten. The table tests give each case a fresh TestApp, except the one on large lists, whose
 * cases run in order on a single app.
 */
#include "kit/KitTestSupport.h"

#include "core/Json.h"
#include "sync/OfflineStores.h"
#include "sync/WriteSettle.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kivo;
using namespace kivo::test;

namespace {
const QString kStoreEntries = QStringLiteral("/api/v1/finance/entries");
const QString kLoans = QStringLiteral("/api/v1/finance/loans");
} // namespace

TEST(OfflineFinanceStore, KeysFollowBusinessAndPath)
{
    // Slashes in the path become underscores, and the path's own leading slash comes after the
    // separator, hence the double underscore after "b1". Changing this form would leave lists
    // stored under the former keys unread.
    EXPECT_EQ(OfflineFinanceStore::key("b1", kLoans), "offline_finance_b1__api_v1_finance_loans");
    EXPECT_EQ(OfflineFinanceStore::deletedKey("b1", kLoans), "offline_finance_b1__api_v1_finance_loans_deleted_ids");
    EXPECT_EQ(OfflineProductCatalog::key("b1"), "offline_product_catalog_b1");
}

TEST(OfflineFinanceStore, StoredValueIsReadOnlyInItsOwnShape)
{
    struct Case {
        const char *name;
        std::optional<QString> stored;
        QStringList ids;
    };
    // One bad element discards the whole list: {"rows":[{"id":"a"},5]} loads as nothing, not as
    // "a". The numeric id 2 is a good row, and idsOf shows it as "2".
    const Case cases[] = {
        {"nothing stored", std::nullopt, {}},
        {"empty text", QStringLiteral(""), {}},
        {"rows object", R"({"saved_at":"2024-03-06T07:00:00.000Z","rows":[{"id":"a"},{"id":2}]})", {"a", "2"}},
        {"bare array", R"([{"id":"a"}])", {}},
        {"rows holding a non-object", R"({"rows":[{"id":"a"},5]})", {}},
        {"rows not an array", R"({"rows":{"id":"a"}})", {}},
        {"not JSON", "{rows", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        // With no value the key stays unset, which is a different start from storing an empty
        // text; both must load as an empty list.
        if (c.stored)
            app.prefs->setString(OfflineFinanceStore::key(kBusiness, kLoans), *c.stored);
        EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, kBusiness, kLoans)), c.ids);
    }
}

TEST(OfflineFinanceStore, DeletedIdsHideRowsUntilRestored)
{
    TestApp app;
    const QList<QJsonObject> rows{row("e1"), QJsonObject{{"id", " e2 "}}, row("e3")};

    // No path is given here: the id goes to the deleted set of the entries list. It is trimmed on
    // the way in, so " e2 " is kept as "e2" and still matches the row whose id carries blanks.
    OfflineFinanceStore::markDeleted(*app.state, kBusiness, " e2 ");
    OfflineFinanceStore::saveList(*app.state, kBusiness, kStoreEntries, rows);
    EXPECT_EQ(OfflineFinanceStore::deletedIds(*app.state, kBusiness, kStoreEntries), QSet<QString>({"e2"}));
    // Dropped when saved, and again when read after a later deletion.
    OfflineFinanceStore::markDeleted(*app.state, kBusiness, "e3");
    EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, kBusiness, kStoreEntries)), QStringList({"e1"}));
    // Reads the raw text to get past the filter in loadList. The save dropped e2, but e3 was
    // marked afterwards, so it is still stored and only hidden on reading.
    const QJsonObject stored = jsonObjectFromText(*app.prefs->getString(OfflineFinanceStore::key(kBusiness, kStoreEntries)));
    EXPECT_EQ(idsOf(stored.value("rows")), QStringList({"e1", "e3"}));
    EXPECT_EQ(stored.value("saved_at").toString(), toIsoUtc(app.clock.nowUtc()));

    // Restoring an id that was never deleted changes nothing.
    OfflineFinanceStore::restoreId(*app.state, kBusiness, kStoreEntries, "e9");
    EXPECT_EQ(OfflineFinanceStore::deletedIds(*app.state, kBusiness, kStoreEntries), QSet<QString>({"e2", "e3"}));
    // The id is trimmed here too. e3 comes back without a new save because its row never left the
    // stored text, while e2 stays away: it is still marked, and its row was dropped by the save.
    OfflineFinanceStore::restoreId(*app.state, kBusiness, kStoreEntries, " e3");
    EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, kBusiness, kStoreEntries)), QStringList({"e1", "e3"}));

    // Other lists and other businesses are untouched.
    OfflineFinanceStore::saveList(*app.state, kBusiness, kLoans, rows);
    // The same three rows all survive under the loans path, since a deletion marked for the
    // entries list does not filter other lists.
    EXPECT_EQ(OfflineFinanceStore::loadList(*app.state, kBusiness, kLoans).size(), 3);
    EXPECT_TRUE(OfflineFinanceStore::deletedIds(*app.state, "b2", kStoreEntries).isEmpty());
}

// A long list read right after it was saved, or after any other write of
// its key, is the list as last written.
TEST(OfflineFinanceStore, ALargeStoredListIsReadAsLastWritten)
{
    TestApp app;
    const QString key = OfflineFinanceStore::key(kBusiness, kLoans);
    const auto loans = [](const QString &name) {
        QList<QJsonObject> list;
        for (int i = 0; i < 3000; ++i)
            list.append(QJsonObject{{"id", QString("%1%2").arg(name).arg(i)}, {"borrower_name", name}});
        return list;
    };
    // Joins the first id and the row count, as in "a0/3000", so an outdated list shows up by its
    // name or by its length. An empty list gives an empty string.
    const auto firstId = [&] {
        const QList<QJsonObject> read = OfflineFinanceStore::loadList(*app.state, kBusiness, kLoans);
        return read.isEmpty() ? QString() : idsOf(read).first() + "/" + QString::number(read.size());
    };
    struct Case {
        const char *name;
        std::function<void()> write;
        QString first;
    };
    // The order matters: each write changes the value the case before it left behind. Two of them
    // bypass the store and go straight to the preferences, so a store that noted only its own
    // saves would still answer "b0/3000" after the text for "c" was written, or "d0/10" after the
    // removal.
    const Case cases[] = {
        {"saved", [&] { OfflineFinanceStore::saveList(*app.state, kBusiness, kLoans, loans("a")); }, "a0/3000"},
        {"saved with other rows", [&] { OfflineFinanceStore::saveList(*app.state, kBusiness, kLoans, loans("b")); }, "b0/3000"},
        {"written as text", [&] { app.prefs->setString(key, jsonToText(QJsonObject{{"rows", jsonArrayOf(loans("c"))}})); },
         "c0/3000"},
        {"saved shorter", [&] { OfflineFinanceStore::saveList(*app.state, kBusiness, kLoans, loans("d").mid(0, 10)); }, "d0/10"},
        {"removed", [&] { app.prefs->remove(key); }, QString()},
    };
    // The second read must agree with the first, so whatever a load may remember has to match the
    // stored text as well.
    for (const Case &c : cases) {
        c.write();
        EXPECT_EQ(firstId(), c.first) << c.name;
        EXPECT_EQ(firstId(), c.first) << c.name << " (read again)";
    }
}

TEST(OfflineFinanceStore, EmptyBusinessIdDoesNothing)
{
    TestApp app;
    // Comparing the whole list of keys also catches a write under an unexpected key, such as one
    // built from the empty business id.
    const QStringList before = app.prefs->keys();
    OfflineFinanceStore::saveList(*app.state, "", kLoans, {row("a")});
    OfflineFinanceStore::markDeleted(*app.state, "", "a");
    OfflineProductCatalog::save(*app.state, "", {row("p1")});
    OfflineProductCatalog::saveServerList(*app.state, "", {row("p1")}, 500);
    EXPECT_EQ(app.prefs->keys(), before);
    EXPECT_TRUE(OfflineFinanceStore::loadList(*app.state, "", kLoans).isEmpty());
    EXPECT_TRUE(OfflineProductCatalog::load(*app.state, "").isEmpty());
}

TEST(OfflineProductCatalog, SaveMergesByTrimmedId)
{
    struct Case {
        const char *name;
        QList<QJsonObject> given;
        QStringList names;
    };
    // Ids are compared trimmed: " p1 " finds "p1", and the new product takes its first position,
    // giving Soap 2, Rice, Salt. Unknown ids go to the end.
    const Case cases[] = {
        {"a known id with blanks replaces the product in its place", {QJsonObject{{"id", " p1 "}, {"name", "Soap 2"}}},
         {"Soap 2", "Rice", "Salt"}},
        {"a new id is appended", {row("p4", "Oil")}, {"Soap", "Rice", "Salt", "Oil"}},
        {"an empty list leaves the catalogue", {}, {"Soap", "Rice", "Salt"}},
        {"products without an id are not kept", {QJsonObject{{"name", "Nameless"}}, QJsonObject{{"id", " "}, {"name", "Blank"}}},
         {"Soap", "Rice", "Salt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        OfflineProductCatalog::save(*app.state, kBusiness, {row("p1", "Soap"), row("p2", "Rice"), row("p3", "Salt")});

        // save only merges, so an empty list cannot be used to clear the catalogue; a complete
        // list given to saveServerList can.
        OfflineProductCatalog::save(*app.state, kBusiness, c.given);

        QStringList names;
        for (const QJsonObject &p : OfflineProductCatalog::load(*app.state, kBusiness))
            names << jsonText(p, "name");
        EXPECT_EQ(names, c.names);
    }
}

TEST(OfflineProductCatalog, CompleteServerListReplacesTheCatalogue)
{
    struct Case {
        const char *name;
        QList<QJsonObject> fetched;
        int limit;
        QStringList ids;
    };
    // Fewer rows than the limit prove that the server had no more to give: 2 of 500 replace the
    // catalogue, order included, and p2 is gone. With 2 rows for a limit of 2 there may be further
    // ones, so nothing may be removed: p3 is updated in place, p4 is appended, and p1 and p2 stay.
    const Case cases[] = {
        // p2 was deleted on the server: it must stop being offered offline.
        {"fewer rows than asked for: the whole list", {row("p3"), row("p1")}, 500, {"p3", "p1"}},
        {"an empty complete list empties the catalogue", {}, 500, {}},
        {"a full page may be cut short: merged", {row("p3"), row("p4")}, 2, {"p1", "p2", "p3", "p4"}},
        {"blank ids are dropped from a complete list", {row("p1"), QJsonObject{{"name", "x"}}}, 100, {"p1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        OfflineProductCatalog::save(*app.state, kBusiness, {row("p1"), row("p2"), row("p3")});

        OfflineProductCatalog::saveServerList(*app.state, kBusiness, c.fetched, c.limit);

        EXPECT_EQ(idsOf(OfflineProductCatalog::load(*app.state, kBusiness)), c.ids);
    }
}

TEST(OfflineProductCatalog, StoredValueMustBeAnArrayOfObjects)
{
    struct Case {
        const char *name;
        QString stored;
        QStringList ids;
    };
    // The catalogue is stored as a bare array, the very shape the finance lists refuse. Here too
    // one element that is not an object discards the whole value, so "p1" is not rescued from the
    // mixed array.
    const Case cases[] = {
        {"array of products", R"([{"id":"p1"},{"id":"p2"}])", {"p1", "p2"}},
        {"object", R"({"id":"p1"})", {}},
        {"array holding a text", R"([{"id":"p1"},"p2"])", {}},
        {"empty text", QStringLiteral(""), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TestApp app;
        app.prefs->setString(OfflineProductCatalog::key(kBusiness), c.stored);
        EXPECT_EQ(idsOf(OfflineProductCatalog::load(*app.state, kBusiness)), c.ids);
    }
}

// A record the server takes under its own id is named so in the business's
// kept finance lists too, once, and another business's lists are left alone.
TEST(OfflineFinanceStore, ARecordTakenUnderTheServersIdIsRenamedInTheKeptLists)
{
    TestApp app;
    OfflineFinanceStore::saveList(*app.state, "b1", kLoans,
                                  {QJsonObject{{"id", "offline_loan_1"}, {"amount", 100}}, QJsonObject{{"id", "s2"}}});
    OfflineFinanceStore::saveList(*app.state, "b1", kStoreEntries,
                                  {QJsonObject{{"id", "offline_entry_1"}}, QJsonObject{{"id", "s9"}}});
    OfflineFinanceStore::saveList(*app.state, "b2", kLoans, {QJsonObject{{"id", "offline_loan_1"}}});
    // One map serves all the kept lists of b1. In the loans, offline_loan_1 becomes s1 in its
    // place and keeps its amount of 100. In the entries, the new name s9 is already taken, so the
    // two rows become one; the check on ids does not settle which of them remains.
    renameInKeptLists(*app.state, "b1", {{"offline_loan_1", "s1"}, {"offline_entry_1", "s9"}});
    const QList<QJsonObject> loans = OfflineFinanceStore::loadList(*app.state, "b1", kLoans);
    EXPECT_EQ(idsOf(loans), QStringList({"s1", "s2"}));
    EXPECT_EQ(loans.first().value("amount").toInt(), 100);
    // The server's row was listed already: the renamed one is not listed twice.
    EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, "b1", kStoreEntries)), QStringList({"s9"}));
    EXPECT_EQ(idsOf(OfflineFinanceStore::loadList(*app.state, "b2", kLoans)), QStringList({"offline_loan_1"}));
}

