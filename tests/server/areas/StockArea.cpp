// Stock corrections, stock counts and each member's own activity report,
// over the shop's products and the stock movements the server keeps.

#include "server/DemoRouter.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>

namespace kivo::test::demo {

namespace {

const QString kMovements = QStringLiteral("rezor_movements");
const QString kCounts = QStringLiteral("rezor_counts");

// Asked before starting or completing a count and before a direct correction. Filling in a count
// through saveCount does not ask it.
bool mayCorrectRezor(const Member &member)
{
    return isOwner(member) || member.role == QLatin1String("manager");
}

// UTC with milliseconds, the format in which myActivity parses created_at.
QString nowText()
{
    return serverNowUtc().toString(Qt::ISODateWithMs);
}

// Keeps one stock change made by the caller.
void recordMovement(DemoCall &call, const QJsonValue &productId, const QString &type, double quantity,
                    const QJsonValue &note)
{
    // Just the log entry; the callers change the product themselves. The quantity keeps its sign,
    // and the user id is what lets myActivity find the caller's own movements.
    call.records(kMovements)
        .push_back(QJsonObject{{"id", newId(QStringLiteral("m_"))},
                               {"product_id", productId},
                               {"type", type},
                               {"quantity", quantity},
                               {"note", note},
                               {"user_id", call.user ? call.user->id : QString()},
                               {"created_at", nowText()}});
}

// All refusals come before the product is touched, so the quantity and its movement are either
// both written or neither.
Reply adjust(DemoCall &call)
{
    if (!mayCorrectRezor(*call.member))
        return detailReply(403, QStringLiteral("Only an owner or manager can correct stock"));
    const QJsonObject body = call.bodyObject();
    const double delta = numberOf(body.value("quantity_delta"));
    // Infinity and NaN are refused too, since either would spoil the stored quantity for good.
    if (delta == 0 || !std::isfinite(delta))
        return detailReply(422, QStringLiteral("The correction changes nothing"));
    // Counted after trimming, so two spaces are no reason; the note itself is kept as it was sent.
    if (textOf(body.value("note")).trimmed().size() < 2)
        return detailReply(422, QStringLiteral("Give a reason for the correction"));
    QJsonObject *product = findRecord(call.records(kProducts), textOf(body.value("product_id")));
    if (!product)
        return detailReply(404, QStringLiteral("No such product"));
    // Stops at zero: with 3 in store, a correction of -5 leaves 0. The movement below keeps the -5
    // that was asked for.
    const double rezor = std::max(0.0, numberOf(product->value("rezor")) + delta);
    product->insert("rezor", rezor);
    recordMovement(call, product->value("id"), QStringLiteral("adjustment"), delta, body.value("note"));
    return jsonReply(200, QJsonObject{{"product_id", product->value("id")}, {"rezor", rezor}});
}

// Finds the first count whose status is anything but "completed" and returns a pointer into the
// stored list, or null. startCount uses it to keep a second count from opening beside the first.
QJsonObject *openCount(DemoCall &call)
{
    for (QJsonObject &count : call.records(kCounts)) {
        if (textOf(count.value("status")) != QLatin1String("completed"))
            return &count;
    }
    return nullptr;
}

// Works both totals out again from the items, so it has to run after each change of them. A line
// counts as done when its quantity is not null, so a counted 0 is included.
void refreshCounted(QJsonObject &count)
{
    const QJsonArray items = count.value("items").toArray();
    int counted = 0;
    for (const QJsonValue &item : items) {
        if (!item.toObject().value("counted_quantity").isNull())
            ++counted;
    }
    count.insert("counted_products", counted);
    count.insert("total_products", int(items.size()));
}

// Starts a count of every product (an open count is answered again).
Reply startCount(DemoCall &call)
{
    if (!mayCorrectRezor(*call.member))
        return jsonReply(403, QJsonObject{{"detail", QJsonValue::Null}});
    // Answers 200 for the count already open and 201 for a new one, so a repeated request does not
    // lose quantities already entered.
    if (QJsonObject *open = openCount(call))
        return jsonReply(200, *open);
    // The system quantity is a snapshot that completeCount compares with later. Products added
    // after this moment are not in the count, and saveCount refuses them.
    QJsonArray items;
    for (const QJsonObject &product : call.records(kProducts)) {
        // The null must be written out: a missing key would read as undefined, which isNull does
        // not report, and the line would pass for counted.
        items.append(QJsonObject{{"product_id", product.value("id")},
                                 {"product_name", product.value("name")},
                                 {"sku", product.value("sku")},
                                 {"system_quantity", product.value("rezor")},
                                 {"counted_quantity", QJsonValue::Null}});
    }
    QJsonObject count{{"id", newId(QStringLiteral("rc_"))},
                      {"status", "open"},
                      {"period_start", nowText()},
                      {"started_by", call.user ? call.user->id : QString()},
                      {"items", items}};
    // Before the push, because the list stores a copy.
    refreshCounted(count);
    call.records(kCounts).push_back(count);
    return jsonReply(201, count);
}

Reply getCount(DemoCall &call)
{
    const QJsonObject *count = findRecord(call.records(kCounts), call.param(0));
    return count ? jsonReply(200, *count) : detailReply(404, QStringLiteral("No such stock count"));
}

// Takes some or all of the lines; the ones not named keep what they had, so a count can be saved
// in several steps.
Reply saveCount(DemoCall &call)
{
    QJsonObject *count = findRecord(call.records(kCounts), call.param(0));
    if (!count)
        return detailReply(404, QStringLiteral("No such stock count"));
    if (textOf(count->value("status")) == QLatin1String("completed"))
        return detailReply(409, QStringLiteral("This stock count is already completed"));
    const QJsonValue entries = call.bodyObject().value("items");
    if (!entries.isArray())
        return detailReply(422, QStringLiteral("items must be a list"));
    // A copy of the stored lines. A refusal in the loop returns before the copy is put back, so
    // one bad entry discards the whole request.
    QJsonArray items = count->value("items").toArray();
    for (const QJsonValue &entry : entries.toArray()) {
        const QJsonObject e = entry.toObject();
        const QJsonValue counted = e.value("counted_quantity");
        // Null is not a number, so a line once counted can be changed but not returned to
        // uncounted. 0 is a valid count.
        if (!counted.isDouble() || counted.toDouble() < 0)
            return detailReply(422, QStringLiteral("Counted quantities must be numbers of 0 or more"));
        bool found = false;
        for (qsizetype i = 0; i < items.size(); ++i) {
            QJsonObject line = items.at(i).toObject();
            if (textOf(line.value("product_id")) == textOf(e.value("product_id"))) {
                line.insert("counted_quantity", counted);
                // The line is a copy of the array's element, so it has to be put back to take
                // effect.
                items.replace(i, line);
                found = true;
            }
        }
        if (!found)
            return detailReply(422, QStringLiteral("A product is not part of this count"));
    }
    count->insert("items", items);
    refreshCounted(*count);
    return jsonReply(200, *count);
}

// Completes a count: each counted product whose count differs from the
// system's quantity at the start is corrected by the difference (what was
// sold or received meanwhile stays counted), with an adjustment kept.
Reply completeCount(DemoCall &call)
{
    if (!mayCorrectRezor(*call.member))
        return detailReply(403, QStringLiteral("Only an owner or manager can complete a stock count"));
    QJsonObject *count = findRecord(call.records(kCounts), call.param(0));
    if (!count)
        return detailReply(404, QStringLiteral("No such stock count"));
    // Completing twice answers the finished count and corrects nothing again; without this the
    // differences would be applied a second time.
    if (textOf(count->value("status")) == QLatin1String("completed"))
        return jsonReply(200, *count);
    for (const QJsonValue &item : count->value("items").toArray()) {
        const QJsonObject line = item.toObject();
        // A count may be completed with lines left open; their products keep their quantity.
        if (line.value("counted_quantity").isNull())
            continue;
        // With 10 at the start and 8 counted, the difference is -2. If 3 were sold meanwhile, the
        // product stands at 7 and ends at 5, where setting it to 8 would bring the sold ones back.
        const double delta = numberOf(line.value("counted_quantity")) - numberOf(line.value("system_quantity"));
        if (delta == 0)
            continue;
        QJsonObject *product = findRecord(call.records(kProducts), textOf(line.value("product_id")));
        // A product removed since the count began is passed over, without a movement.
        if (!product)
            continue;
        product->insert("rezor", std::max(0.0, numberOf(product->value("rezor")) + delta));
        recordMovement(call, product->value("id"), QStringLiteral("count_adjustment"), delta,
                       QStringLiteral("Stock count %1").arg(textOf(count->value("id"))));
    }
    // Set after the corrections. From here on saveCount answers 409 and openCount passes this
    // count over, so a new one can start.
    count->insert("status", "completed");
    count->insert("completed_at", nowText());
    return jsonReply(200, *count);
}

// The caller's local days of the period the query names, both ends included.
std::optional<std::pair<QDate, QDate>> periodDays(const QUrlQuery &query, int offsetMinutes)
{
    // Shifting the UTC time by the offset makes its date the caller's date: at 22:00 UTC, an
    // offset of 180 minutes gives 01:00 of the next day.
    const QDate today = serverNowUtc().addSecs(qint64(offsetMinutes) * 60).date();
    const QString period = query.queryItemValue("period");
    if (period == QLatin1String("custom")) {
        const QDate start = QDate::fromString(query.queryItemValue("start_date"), Qt::ISODate);
        const QDate end = QDate::fromString(query.queryItemValue("end_date"), Qt::ISODate);
        if (!start.isValid() || !end.isValid() || end < start)
            return std::nullopt;
        return std::make_pair(start, end);
    }
    // Monday is day 1, so a Sunday goes back 6 days and a Monday none. The period ends today.
    if (period == QLatin1String("week"))
        return std::make_pair(today.addDays(1 - today.dayOfWeek()), today);
    if (period == QLatin1String("month"))
        return std::make_pair(QDate(today.year(), today.month(), 1), today);
    if (period == QLatin1String("year"))
        return std::make_pair(QDate(today.year(), 1, 1), today);
    // Today has to be asked for by name; a missing or unknown period ends in nullopt and a 422.
    if (period == QLatin1String("day"))
        return std::make_pair(today, today);
    return std::nullopt;
}

// The caller's own records of one kind within the period: stock changes
// (units moved), purchases, expenses or collected debt payments (money).
Reply myActivity(DemoCall &call)
{
    // Says where one kind's records lie and which field holds its amount. A new kind is a new row
    // here, as long as its records name their owner in one of the fields read below.
    struct Source {
        const char *kind;
        QString collection;
        const char *amountField;
    };
    // Debt collections are the payments a debt payment records as money the
    // member took (the ones that name a debt).
    static const Source sources[] = {{"rezor", kMovements, "quantity"},
                                     {"purchases", QStringLiteral("purchases"), "total_amount"},
                                     {"expenses", QStringLiteral("expenses"), "amount"},
                                     {"debts", kSalePayments, "amount"}};
    const QString kind = call.query.queryItemValue("kind");
    const Source *source = nullptr;
    for (const Source &s : sources) {
        if (kind == QLatin1String(s.kind))
            source = &s;
    }
    if (!source)
        return detailReply(422, QStringLiteral("Unknown activity kind"));
    bool offsetOk = false;
    // Text that is no whole number, or none at all, leaves offsetOk false. The limits are 840
    // minutes to either side, and both ends are accepted.
    const int offset = call.query.queryItemValue("utc_offset_minutes").toInt(&offsetOk);
    if (!offsetOk || offset < -14 * 60 || offset > 14 * 60)
        return detailReply(422, QStringLiteral("utc_offset_minutes must be a whole number of minutes"));
    const auto days = periodDays(call.query, offset);
    if (!days)
        return detailReply(422, QStringLiteral("Unknown period or dates"));
    double total = 0;
    double units = 0;
    int count = 0;
    for (const QJsonObject &record : call.records(source->collection)) {
        // The owner is the first non-empty of user_id, created_by and recorded_by_user_id, as the
        // collections do not share one field name.
        QString owner = textOf(record.value("user_id"));
        for (const char *field : {"created_by", "recorded_by_user_id"}) {
            if (owner.isEmpty())
                owner = textOf(record.value(QLatin1String(field)));
        }
        if (!call.user || owner != call.user->id)
            continue;
        if (source->kind == QLatin1String("debts") && textOf(record.value("debt_id")).isEmpty())
            continue;
        const QDateTime at = QDateTime::fromString(textOf(record.value("created_at")), Qt::ISODateWithMs);
        // The same shift as in periodDays, so the record's day and the period's ends are in the
        // same local time. A record without a readable time is skipped.
        const QDate day = at.toUTC().addSecs(qint64(offset) * 60).date();
        if (!at.isValid() || day < days->first || day > days->second)
            continue;
        ++count;
        // Units moved, not the net change: +5 and -3 give 8, not 2. For this kind the money total
        // stays 0.
        if (source->kind == QLatin1String("rezor"))
            units += std::abs(numberOf(record.value(QLatin1String(source->amountField))));
        else
            total += numberOf(record.value(QLatin1String(source->amountField)));
    }
    // Every kind answers count and total; units is added for "rezor" alone.
    QJsonObject summary{{"count", count}, {"total", total}};
    if (source->kind == QLatin1String("rezor"))
        summary.insert("units", units);
    return jsonReply(200, QJsonObject{{"kind", kind},
                                      {"user_name", call.user ? call.user->fullName : QString()},
                                      {"start_date", days->first.toString(Qt::ISODate)},
                                      {"end_date", days->second.toString(Qt::ISODate)},
                                      {"summary", summary}});
}

} // namespace

// The router calls these handlers without an access argument, and most of them read call.member at
// once. The two routes with the same path differ by method: GET reads a count, PUT saves its
// lines.
void addStockArea(DemoRouter &router)
{
    router.post(QStringLiteral("/api/v1/inventory/adjust"), adjust);
    router.post(QStringLiteral("/api/v1/rezor-counts"), startCount);
    router.get(QStringLiteral("/api/v1/rezor-counts/{id}"), getCount);
    router.put(QStringLiteral("/api/v1/rezor-counts/{id}"), saveCount);
    router.post(QStringLiteral("/api/v1/rezor-counts/{id}/complete"), completeCount);
    router.get(QStringLiteral("/api/v1/reports/my-activity"), myActivity);
}

} // namespace kivo::test::demo
