/*
 * Exercises how a service tab is normalised, how a payment taken on the device is laid over the
 * server's copy, and how the outcome is stored and read back. The first three tests work on plain
 * JSON values; the last two go through a TestApp, because storing needs a session and records are
 * looked up by the session's business. serverTab is the common starting point: 100 in total with
 * 30 paid, so a local payment of 20 gives 50 paid and 50 left. The pending_offline flag ties the
 * steps together: a copy that carries it stays on top until the server's amount_paid has caught
 * up.
 */
#include "OfflineFixtures.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/OfflineApiCache.h"
#include "sync/OfflineServiceTabs.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineValues.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// The status doubles as the line's id, so a repeated status gives lines with equal ids, and
// counting must not fold them together.
QJsonArray linesWith(std::initializer_list<const char *> statuses)
{
    QJsonArray lines;
    for (const char *status : statuses)
        lines.append(QJsonObject{{"id", QString::fromLatin1(status)}, {"line_status", QString::fromLatin1(status)}});
    return lines;
}

// A tab as the server answers it: total "100", 30 paid by one payment.
QJsonObject serverTab(double paid)
{
    // total_amount is text while amount_paid is a number, so both forms have to be read. The
    // payments list holds the same payment of 30 even when paid is 50 or 60, which means
    // amount_paid cannot be checked against the sum of the list.
    return QJsonObject{
        {"id", "tab-1"},
        {"table_name", "Table 4"},
        {"total_amount", "100"},
        {"amount_paid", paid},
        {"payment_status", "partially_paid"},
        {"lines", linesWith({"given", "pending"})},
        {"payments",
         QJsonArray{QJsonObject{{"id", "pay-srv"}, {"tab_id", "tab-1"}, {"amount", 30}, {"payment_method", "cash"}}}},
        {"pending_offline", false},
    };
}

// A payment without the flag, such as pay-srv, reads as false and adds nothing, so the count
// covers just the payments added on the device.
int pendingPayments(const QJsonObject &tab)
{
    int count = 0;
    for (const QJsonValue &p : tab.value("payments").toArray())
        count += p.toObject().value("pending_offline").toBool() ? 1 : 0;
    return count;
}

} // namespace

TEST(ServiceTabs, PaymentStatusAndBalance)
{
    struct Case {
        QJsonValue total, paid;
        QString status;
        double amountPaid, balance;
    };
    // Near the limits a small difference is forgiven: 99.9995 of 100 counts as paid and is raised
    // to 100, while 0.00005 is kept as the amount but still counts as unpaid. More than the total
    // is cut down to it, so 120 becomes 100 and the balance never goes below zero here. A missing
    // amount and an unreadable total both read as 0. With a total of 0, any money paid makes the
    // tab paid, and none leaves it unpaid.
    const std::vector<Case> cases = {
        {100, 99.9995, "paid", 100, 0},
        {100, 0.00005, "unpaid", 0.00005, 99.99995},
        {"100", "50", "partially_paid", 50, 50},
        {100, 120, "paid", 100, 0},
        {100, QJsonValue(), "unpaid", 0, 100},
        {"abc", 0, "unpaid", 0, 0},
        {0, 5, "paid", 0, 0},
    };
    for (const Case &c : cases) {
        const QJsonObject tab{{"id", "t"}, {"total_amount", c.total}, {"amount_paid", c.paid}, {"note", "kept"}};
        const QJsonObject out = normalizeServiceTabLocal(tab);
        // The input's own JSON serves as the failure message, since the cases carry no name.
        const std::string label = compact(tab).toStdString();
        EXPECT_EQ(out.value("payment_status").toString(), c.status) << label;
        EXPECT_NEAR(out.value("amount_paid").toDouble(), c.amountPaid, 1e-9) << label;
        EXPECT_NEAR(out.value("balance").toDouble(), c.balance, 1e-9) << label;
        EXPECT_EQ(out.value("note").toString(), "kept") << label;
    }
}

TEST(ServiceTabs, LineCountsKeepTheTabsOwnValues)
{
    // Two lines are given and three pending; the cancelled one belongs to neither count, so 2 + 3
    // covers five of the six lines that are kept.
    const QJsonArray lines = linesWith({"given", "given", "pending", "cancelled", "pending", "pending"});
    const QJsonObject counted = normalizeServiceTabLocal(QJsonObject{{"lines", lines}});
    EXPECT_EQ(counted.value("given_count").toInt(), 2);
    EXPECT_EQ(counted.value("waiting_count").toInt(), 3);
    EXPECT_EQ(counted.value("lines").toArray().size(), 6);

    // These counts disagree with the lines on purpose of the check: counting would give 2 and 3.
    // The 0 shows that a count that is present is kept even when it is zero, and not taken for a
    // missing one.
    const QJsonObject own = normalizeServiceTabLocal(QJsonObject{{"lines", lines}, {"given_count", 3}, {"waiting_count", 0}});
    EXPECT_EQ(own.value("given_count").toInt(), 3);
    EXPECT_EQ(own.value("waiting_count").toInt(), 0);

    // A writer on the device that changes the lines has them counted again.
    const QJsonObject changed = serviceTabWithLocalLines(own, linesWith({"given", "given", "given", "pending"}));
    // The new given count happens to equal the old one, so it is waiting_count going from 0 to 1
    // that proves the recount.
    EXPECT_EQ(changed.value("given_count").toInt(), 3);
    EXPECT_EQ(changed.value("waiting_count").toInt(), 1);
    EXPECT_EQ(changed.value("lines").toArray().size(), 4);

    // Without a lines key the tab still comes out with an array, so its readers need no check of
    // their own.
    const QJsonObject none = normalizeServiceTabLocal(QJsonObject{{"id", "t"}});
    EXPECT_TRUE(none.value("lines").isArray());
    EXPECT_EQ(none.value("given_count").toInt(), 0);

    // A wrong shape raises an error and is not read as an empty list: text instead of lines, a
    // number among the lines, an object instead of payments.
    EXPECT_THROW(normalizeServiceTabLocal(QJsonObject{{"lines", "two"}}), RowsTypeError);
    EXPECT_THROW(normalizeServiceTabLocal(QJsonObject{{"lines", QJsonArray{1}}}), RowsTypeError);
    EXPECT_THROW(serviceTabWithPayment(QJsonObject{{"payments", QJsonObject{}}}, "cash", "t", 1, "p", QDateTime::currentDateTimeUtc()),
                 RowsTypeError);
}

TEST(ServiceTabs, PaymentTakenOnTheDeviceAndTheServersCopy)
{
    const QDateTime now(QDate(2024, 3, 6), QTime(7, 15), Qt::UTC);
    const QJsonObject paidLocally = serviceTabWithPayment(serverTab(30), "mobile_money:M-Pesa", "tab-1", 20, "pay-local", now);
    EXPECT_DOUBLE_EQ(paidLocally.value("amount_paid").toDouble(), 50);
    EXPECT_DOUBLE_EQ(paidLocally.value("balance").toDouble(), 50);
    EXPECT_DOUBLE_EQ(paidLocally.value("total_amount").toDouble(), 100);
    EXPECT_EQ(paidLocally.value("payment_status").toString(), "partially_paid");
    EXPECT_TRUE(paidLocally.value("pending_offline").toBool());
    EXPECT_EQ(paidLocally.value("updated_at").toString(), "2024-03-06T07:15:00.000Z");
    EXPECT_EQ(pendingPayments(paidLocally), 1);
    const QJsonObject payment = paidLocally.value("payments").toArray().last().toObject();
    // Comparing the whole object as text also catches a key too many or too few. QJsonObject keeps
    // its keys sorted, so the order of insertion does not matter.
    EXPECT_EQ(compact(payment), compact(QJsonObject{{"id", "pay-local"},
                                                    {"tab_id", "tab-1"},
                                                    {"amount", 20},
                                                    {"payment_method", "mobile_money:M-Pesa"},
                                                    {"created_at", "2024-03-06T07:15:00.000Z"},
                                                    {"pending_offline", true}}));

    // The server still shows 30: the local payment stays on top of its copy.
    const QJsonObject stale = mergeServiceTabs(serverTab(30), paidLocally);
    EXPECT_DOUBLE_EQ(stale.value("amount_paid").toDouble(), 50);
    EXPECT_DOUBLE_EQ(stale.value("balance").toDouble(), 50);
    EXPECT_TRUE(stale.value("pending_offline").toBool());
    // pay-srv is in both copies but must appear once, next to pay-local; listing it twice would
    // show 80 in payments against 50 paid.
    EXPECT_EQ(stale.value("payments").toArray().size(), 2);
    EXPECT_EQ(stale.value("table_name").toString(), "Table 4");

    // Once the server shows as much (to within 0.001), its copy wins.
    for (double serverPaid : {50.0, 49.9995, 60.0}) {
        // The answer has to equal the server's tab exactly, with total_amount still text and
        // pay-local gone. 49.9995 is 0.0005 short of 50, which is within the tolerance.
        const QJsonObject caughtUp = mergeServiceTabs(serverTab(serverPaid), paidLocally);
        EXPECT_EQ(caughtUp, serverTab(serverPaid)) << serverPaid;
    }
    // A local copy that is not pending never overrides the server.
    QJsonObject settled = paidLocally;
    // Only the flag changes. The local amount of 50 is still above the server's 30, so it is the
    // flag and not the larger amount that lets a local copy win.
    settled.insert("pending_offline", false);
    EXPECT_EQ(mergeServiceTabs(serverTab(30), settled), serverTab(30));
}

TEST(ServiceTabs, LocalCopyFollowsTheServerOnceItCatchesUp)
{
    TestApp app;
    // Nothing is stored without a session.
    upsertServiceTabLocal(*app.state, serverTab(30));
    signIn(app);
    // Signing in later must not bring the earlier write to light: it was dropped, not held back.
    EXPECT_FALSE(loadLocalServiceTab(*app.state, "tab-1").has_value());

    const QJsonObject paidLocally = serviceTabWithPayment(serverTab(30), "cash", "tab-1", 20, "pay-local", app.clock.nowUtc());
    upsertServiceTabLocal(*app.state, paidLocally);
    // An id with blanks around it is stored under the trimmed id.
    QJsonObject spaced = serverTab(10);
    spaced.insert("id", " tab-2 ");
    upsertServiceTabLocal(*app.state, spaced);
    ASSERT_TRUE(loadLocalServiceTab(*app.state, "tab-2").has_value());
    EXPECT_EQ(loadLocalServiceTab(*app.state, "tab-2")->value("id").toString(), "tab-2");

    // While the server is behind, the merged tab is what gets shown, and the stored copy keeps its
    // pending payment for the next comparison.
    const QJsonObject shown = mergeRemoteServiceTabWithLocal(*app.state, serverTab(30));
    EXPECT_DOUBLE_EQ(shown.value("amount_paid").toDouble(), 50);
    EXPECT_DOUBLE_EQ(loadLocalServiceTab(*app.state, "tab-1")->value("amount_paid").toDouble(), 50);

    const QJsonObject caughtUp = mergeRemoteServiceTabWithLocal(*app.state, serverTab(50));
    EXPECT_DOUBLE_EQ(caughtUp.value("amount_paid").toDouble(), 50);
    const auto stored = loadLocalServiceTab(*app.state, "tab-1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->value("pending_offline").toBool());
    // The stored copy is now the server's, whose list holds just pay-srv, so the local payment is
    // not counted a second time.
    EXPECT_EQ(stored->value("payments").toArray().size(), 1);
    // tab-1 and tab-2 have one record each: writing a tab again replaces its record and adds none.
    EXPECT_EQ(app.state->database().localRecordsFor(kBusiness, "service_tab").size(), 2);

    // Another business sees none of it.
    signIn(app, "biz-2");
    EXPECT_FALSE(loadLocalServiceTab(*app.state, "tab-1").has_value());
}

TEST(ServiceTabs, PaymentTakenOfflineIsCachedStoredAndAnnounced)
{
    TestApp app;
    signIn(app);
    const int revision = app.state->syncRevisionProvider.get();

    // One call adds the payment, caches the tab, stores it and moves the sync revision on by
    // exactly one, so listeners are told once per payment.
    const QJsonObject tab = applyServiceTabPaymentLocally(*app.state, serverTab(30), "cash", "tab-1", 20, "pay-7");
    EXPECT_DOUBLE_EQ(tab.value("amount_paid").toDouble(), 50);
    EXPECT_EQ(tab.value("payments").toArray().last().toObject().value("id").toString(), "pay-7");
    EXPECT_EQ(app.state->syncRevisionProvider.get(), revision + 1);

    // The tab screen reads the same tab back when the server cannot be reached.
    const auto cached = readOfflineApiCache(*app.state, "/api/v1/service-tabs/tab-1");
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->toObject(), tab);
    ASSERT_TRUE(loadLocalServiceTab(*app.state, "tab-1").has_value());
    EXPECT_DOUBLE_EQ(loadLocalServiceTab(*app.state, "tab-1")->value("amount_paid").toDouble(), 50);

    // Without a payment id a new one is made for each payment.
    const QJsonObject again = applyServiceTabPaymentLocally(*app.state, tab, "card", "tab-1", 10);
    const QJsonArray payments = again.value("payments").toArray();
    // The second payment builds on the tab returned by the first, so the list holds pay-srv, pay-7
    // and the new one, with 30 + 20 + 10 = 60 of 100 paid.
    ASSERT_EQ(payments.size(), 3);
    const QString newId = payments.last().toObject().value("id").toString();
    // 36 characters is the length of a UUID written with hyphens and without braces.
    EXPECT_EQ(newId.size(), 36);
    EXPECT_EQ(again.value("payment_status").toString(), "partially_paid");
    EXPECT_EQ(app.state->syncRevisionProvider.get(), revision + 2);

    // An id is one path segment of the tab's address.
    EXPECT_EQ(serviceTabPath("tab/1 a"), "/api/v1/service-tabs/tab%2F1%20a");
}
