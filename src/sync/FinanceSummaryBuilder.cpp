/*
 * Builds a finance summary on the device from a list of entry records: totals, a trend, sums by
 * category and a comparison with the period before. The period key is first resolved to a range of
 * local days, whose length picks the trend's bucket size and the earlier range to compare with.
 * One pass over the entries then fills the totals and the buckets together, and the answer is put
 * together from both once the pass is done. The cache variant feeds the same builder with the
 * locally kept entries and the app's clock.
 */
#include "sync/LoanOfflineBuilders.h"
#include "sync/LoanBuilderParts.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "sync/OfflineKit.h"

#include <QHash>
#include <QJsonArray>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivo {

namespace lb = loanbuild;

// ---- Finance summary

namespace {

enum class BucketSize { Day, Week, Month };

// Maps a day to the first day of its bucket, which serves as the bucket's identity in the index.
// Qt counts Monday as 1 and Sunday as 7, so a Sunday moves back 1 - 7 = -6 days to its Monday.
QDate bucketStart(const QDate &day, BucketSize size)
{
    switch (size) {
    case BucketSize::Day:
        return day;
    case BucketSize::Week:
        return day.addDays(1 - day.dayOfWeek());
    case BucketSize::Month:
        return QDate(day.year(), day.month(), 1);
    }
    return day;
}

// Expects a day that bucketStart returned. Stepping from the 1st of a month lands on the next 1st;
// from a 31st, addMonths would be cut to the shorter month's last day and the index would no
// longer match bucketStart.
QDate nextBucket(const QDate &start, BucketSize size)
{
    switch (size) {
    case BucketSize::Day:
        return start.addDays(1);
    case BucketSize::Week:
        return start.addDays(7);
    case BucketSize::Month:
        return start.addMonths(1);
    }
    return start.addDays(1);
}

// The trend's buckets of a range: their keys in order and where each day's
// bucket sits.
struct SummaryBuckets {
    struct Bucket {
        QString key;
        double in = 0;
        double out = 0;
    };
    // Creates the buckets up front, all at zero, so days without entries still get a row in the
    // trend. The first week bucket can begin before the range: a range from Wednesday 2024-05-01
    // opens with the key 2024-04-29. A reversed range leaves the list empty.
    SummaryBuckets(const LocalDateRange &range, BucketSize bucketSize) : size(bucketSize)
    {
        const QString keyFormat = size == BucketSize::Month ? QStringLiteral("yyyy-MM") : lb::kDateFormat;
        if (range.start > range.end)
            return;
        const QDate last = bucketStart(range.end, size);
        for (QDate b = bucketStart(range.start, size); b <= last; b = nextBucket(b, size)) {
            // The index holds positions, not pointers, because the vector may move its elements as
            // it grows. The size is read before the push, so it is the new bucket's position.
            index.insert(b, buckets.size());
            buckets.push_back({b.toString(keyFormat)});
        }
    }
    void add(const QDate &day, bool in, double amount)
    {
        const auto it = index.constFind(bucketStart(day, size));
        if (it == index.constEnd())
            return;
        if (in)
            buckets[*it].in += amount;
        else
            buckets[*it].out += amount;
    }
    // The "month" and "label" fields carry the bucket's key at each size, so for daily buckets
    // "month" holds a full date. Revenue and expenses repeat money in and money out under a second
    // name.
    QJsonArray rows() const
    {
        QJsonArray monthly;
        for (const Bucket &b : buckets)
            monthly.append(QJsonObject{{QStringLiteral("month"), b.key},
                                       {QStringLiteral("label"), b.key},
                                       {QStringLiteral("money_in"), b.in},
                                       {QStringLiteral("money_out"), b.out},
                                       {QStringLiteral("revenue"), b.in},
                                       {QStringLiteral("expenses"), b.out},
                                       {QStringLiteral("profit"), b.in - b.out}});
        return monthly;
    }

    BucketSize size;
    std::vector<Bucket> buckets;
    QHash<QDate, std::size_t> index;
};

// The entries' money of the period and of the period before it.
struct SummaryTotals {
    double moneyIn = 0, moneyOut = 0, previousIn = 0, previousOut = 0;
    qint64 entryCount = 0;
    lb::NamedSums categories, incomeBreakdown, expenseBreakdown;

    // Takes one entry into the sums. The two ranges don't overlap, so an entry counts for one of
    // them at most, and an unreadable date, which inRange rejects, counts for neither.
    void add(const QJsonObject &entry, const LocalDateRange &range, const LocalDateRange &previous,
             SummaryBuckets &buckets)
    {
        const double amount = lb::moneyOf(entry, QStringLiteral("amount"));
        const QString type = lb::textOf(entry, QStringLiteral("entry_type"));
        const QDate day = lb::looseDay(entry.value(QStringLiteral("entry_date")));
        const bool in = isMoneyInEntryType(type);
        const bool out = isMoneyOutEntryType(type);
        // The earlier period feeds nothing but the comparison, so its entries add to these two
        // sums and then leave at the range check below.
        if (lb::inRange(day, previous)) {
            if (in)
                previousIn += amount;
            else if (out)
                previousOut += amount;
        }
        if (!lb::inRange(day, range))
            return;
        // The count takes in each entry dated within the range, even one whose type is neither
        // money in nor money out.
        ++entryCount;
        if (in)
            moneyIn += amount;
        else if (out)
            moneyOut += amount;
        buckets.add(day, in, amount);
        const QJsonValue categoryValue = entry.value(QStringLiteral("category"));
        // An entry without a category is summed under its type, so its amount still shows up in
        // the breakdown, for example under "loan_repayment".
        const QString category = isMissing(categoryValue) ? type : valueText(categoryValue);
        categories.add(category, amount);
        if (in)
            incomeBreakdown.add(category, amount);
        else if (out)
            expenseBreakdown.add(category, amount);
    }

    // Meaningful only after all entries were added. A change from 0 to a non-zero figure reads as
    // 100 percent, and 0 to 0 as null. The balance can be negative, and the division by its
    // absolute value keeps the sign right: from -100 to 50 is 150 / 100 * 100 = 150 percent.
    QJsonObject comparison() const
    {
        const double balance = moneyIn - moneyOut;
        const double previousBalance = previousIn - previousOut;
        QJsonObject comparison;
        comparison.insert(QStringLiteral("revenue_change_percent"), lb::changePercent(moneyIn, previousIn));
        comparison.insert(QStringLiteral("expenses_change_percent"), lb::changePercent(moneyOut, previousOut));
        comparison.insert(QStringLiteral("net_profit_change_percent"), lb::changePercent(balance, previousBalance));
        comparison.insert(QStringLiteral("previous_money_in"), previousIn);
        comparison.insert(QStringLiteral("previous_money_out"), previousOut);
        comparison.insert(QStringLiteral("previous_balance"), previousBalance);
        return comparison;
    }
};

} // namespace

std::optional<QJsonObject> financeSummaryFromEntries(const QList<QJsonObject> &entries, const QString &periodKey,
                                                     const QDateTime &customStart, const QDateTime &customEnd,
                                                     const QDateTime &now)
{
    // No entries at all gives no summary, which differs from entries that all lie outside the
    // range: those give a summary of zeros.
    if (entries.isEmpty())
        return std::nullopt;
    const bool custom = periodKey == QLatin1String("custom");
    // The custom dates are passed on for the "custom" key alone. If either is invalid there, the
    // range falls back to the 1st of the month up to today.
    const LocalDateRange range =
        resolvePeriodRange(periodKey, now, custom ? customStart : QDateTime(), custom ? customEnd : QDateTime());
    // Calendar days from start to end, both counted (0 or less for a reversed custom range).
    const qint64 span = range.start.daysTo(range.end) + 1;
    // A full calendar month has 31 days at most and so stays daily; 32 to 120 days go by week, and
    // longer ranges by month. A year to date of 120 days is still weekly and turns monthly the day
    // after.
    const BucketSize size = span <= 31 ? BucketSize::Day : (span <= 120 ? BucketSize::Week : BucketSize::Month);
    // The same number of days, ending the day before the range starts: for the 10th to the 16th
    // the span is 7 and the previous range is the 3rd to the 9th. With a reversed range its start
    // falls after its end, so no day matches.
    const LocalDateRange previous{range.start.addDays(-span), range.start.addDays(-1)};
    SummaryBuckets buckets(range, size);
    SummaryTotals totals;
    for (const QJsonObject &entry : entries)
        totals.add(entry, range, previous, buckets);

    const double balance = totals.moneyIn - totals.moneyOut;
    QJsonObject out;
    out.insert(QStringLiteral("period"), periodKey);
    out.insert(QStringLiteral("start_date"), range.start.toString(lb::kDateFormat));
    out.insert(QStringLiteral("end_date"), range.end.toString(lb::kDateFormat));
    out.insert(QStringLiteral("money_in"), totals.moneyIn);
    out.insert(QStringLiteral("money_out"), totals.moneyOut);
    out.insert(QStringLiteral("balance"), balance);
    // Without income there is nothing to divide by, so the margin is 0, even when there were
    // expenses.
    out.insert(QStringLiteral("profit_margin_percent"), totals.moneyIn > 0 ? balance / totals.moneyIn * 100 : 0.0);
    out.insert(QStringLiteral("entry_count"), totals.entryCount);
    out.insert(QStringLiteral("comparison"), totals.comparison());
    out.insert(QStringLiteral("trend_bucket"), size == BucketSize::Day    ? QStringLiteral("day")
                                               : size == BucketSize::Week ? QStringLiteral("week")
                                                                          : QStringLiteral("month"));
    out.insert(QStringLiteral("monthly"), buckets.rows());
    out.insert(QStringLiteral("categories"), totals.categories.rows());
    out.insert(QStringLiteral("income_breakdown"), totals.incomeBreakdown.rows());
    out.insert(QStringLiteral("expense_breakdown"), totals.expenseBreakdown.rows());
    // Marks the answer as computed on the device, so a reader of the object can tell how it was
    // made.
    out.insert(QStringLiteral("offline_built"), true);
    return out;
}

// The current time comes from the app's clock, not the system's directly, so the period follows
// whatever that clock says. Returns nothing when the local list is empty.
std::optional<QJsonObject> buildFinanceSummaryFromCache(AppState &state, const QString &periodKey,
                                                        const QDateTime &customStart, const QDateTime &customEnd)
{
    const QList<QJsonObject> entries = loadLocalFinanceList(state, kFinanceEntriesPath);
    return financeSummaryFromEntries(entries, periodKey, customStart, customEnd, state.clock().now());
}

} // namespace kivo
