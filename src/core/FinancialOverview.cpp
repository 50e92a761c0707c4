/*
 * Turns a finance summary or a retail performance answer, both JSON, into one
 * FinancialOverviewData, then turns that data into texts, colours and chart scales. Both builders
 * share the same readers: financialRows walks the lists, slicesFromBreakdown picks between sent
 * slices and a fallback, shortTrendLabel names the trend points and comparedChange decides whether
 * a change can be told. The second half works on the finished data and takes a money formatter
 * from the caller, so headlines and donuts do not choose a currency. Nothing is kept between calls
 * except constant tables and patterns.
 */
#include "core/FinancialOverview.h"

#include "core/StoredText.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/Money.h"

#include <QDate>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace kivo {

namespace {

// Keys for money outside the named categories. kOtherExpenses also names a slice that has neither
// label nor key, and fills the list when there are no slices.
const QString kOtherExpenses = QStringLiteral("other_expenses");
const QString kOtherIncome = QStringLiteral("other_income");

// A key missing from an object reads as undefined, so a missing field and an explicit null count
// alike. A zero or an empty text is a sent value and does not count as absent.
bool isAbsent(const QJsonValue &value) { return value.isUndefined() || value.isNull(); }

double amountOf(const QJsonObject &o, const QString &key) { return parseAmount(o.value(key)); }

// The date an ISO-8601 text names: extended ("2025-03-14", with or without a
// time) or basic ("20250314"). A time with a zone names the UTC date.
QDate isoDateOf(const QString &text)
{
    const QDateTime extended = parseIsoDateTime(text);
    // A result in local time keeps the date as written. Otherwise the moment is moved to UTC
    // first, so 23:30 on 14 March at five hours behind UTC gives 15 March.
    if (extended.isValid())
        return extended.timeSpec() == Qt::LocalTime ? extended.date() : extended.toUTC().date();
    static const QRegularExpression basic(QStringLiteral(
        R"(^(\d{4})(\d{2})(\d{2})(?:[T ]\d{2}(?::?\d{2}(?::?\d{2}(?:[.,]\d+)?)?)?(?:Z|z|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const auto m = basic.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    // The pattern checks digits only: "20250230" matches but yields an invalid QDate. Callers
    // therefore test isValid, which covers this case and a failed match alike.
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace

// ---- Readers ----

std::vector<QJsonObject> financialRows(const QJsonValue &value)
{
    std::vector<QJsonObject> rows;
    if (!value.isArray())
        return rows;
    const QJsonArray list = value.toArray();
    rows.reserve(list.size());
    // An element that is no object is wrapped as {"value": element}, so the rows keep the length
    // and order of the list and callers can read fields without checking types.
    for (const QJsonValue &element : list) {
        if (element.isObject())
            rows.push_back(element.toObject());
        else
            rows.push_back(QJsonObject{{QStringLiteral("value"), element}});
    }
    return rows;
}

// No value means the change is unknown, which must stay apart from a change of 0: the badge words
// the two differently.
std::optional<double> optionalPercent(const QJsonValue &value)
{
    if (isAbsent(value))
        return std::nullopt;
    return valueNumberStrict(value);
}

bool looksLikeI18nKey(const QString &text)
{
    // "other_income" counts as a key; "Office rent" and "sales" do not, and are then kept as
    // labels.
    return text.contains(QLatin1Char('_')) && !text.contains(QLatin1Char(' '));
}

std::vector<FinancialSlice> slicesFromBreakdown(const QJsonValue &breakdown,
                                                const std::vector<FinancialSlice> &fallback)
{
    // The fallback is used when the breakdown is absent, is no array or is empty. A breakdown
    // whose amounts are all zero still wins over it.
    const auto rows = financialRows(breakdown);
    if (rows.empty())
        return fallback;
    std::vector<FinancialSlice> slices;
    slices.reserve(rows.size());
    for (const QJsonObject &row : rows) {
        const QString name = jsonText(row, QStringLiteral("name"));
        FinancialSlice slice{name, amountOf(row, QStringLiteral("amount")), std::nullopt};
        // The name always stays in the key, and becomes the label too unless it looks like a key.
        // financialSliceName prefers the label, so key-like names are translated through the key.
        if (!looksLikeI18nKey(name))
            slice.label = name;
        slices.push_back(std::move(slice));
    }
    return slices;
}

std::vector<FinancialSlice> topCategorySlices(const std::vector<QJsonObject> &rows, FinancialSide side,
                                              double total)
{
    // With no categories the whole total becomes a single slice under the side's general name, so
    // the donut still sums to the total.
    if (rows.empty()) {
        const QString key = side == FinancialSide::Income ? QStringLiteral("money_in") : QStringLiteral("money_out");
        return {FinancialSlice{key, total, std::nullopt}};
    }
    std::vector<FinancialSlice> slices;
    double shown = 0;
    // Takes the first three rows in the order they came; nothing is sorted here, so the list must
    // already start with the largest for these to be the top ones.
    for (std::size_t i = 0; i < rows.size() && i < 3; ++i) {
        const double amount = amountOf(rows[i], QStringLiteral("amount"));
        shown += amount;
        slices.push_back(FinancialSlice{QString(), amount, jsonText(rows[i], QStringLiteral("name"))});
    }
    // With a total of 100 and rows of 40, 25 and 20, the rest is 15 and gets its own slice. The
    // 0.01 threshold keeps rounding residue from showing as a category, and a negative rest, when
    // the rows exceed the total, adds nothing.
    const double rest = total - shown;
    // What lies outside the top categories keeps the side's own name.
    if (rest > 0.01)
        slices.push_back(FinancialSlice{side == FinancialSide::Income ? kOtherIncome : kOtherExpenses, rest, std::nullopt});
    return slices;
}

// Drops zero and negative amounts but never returns an empty list: if nothing is above zero the
// first slice stays, so the order of the input decides which name an empty donut shows.
std::vector<FinancialSlice> nonZeroSlices(const std::vector<FinancialSlice> &slices)
{
    if (slices.empty())
        return {FinancialSlice{kOtherExpenses, 0, std::nullopt}};
    std::vector<FinancialSlice> kept;
    std::copy_if(slices.begin(), slices.end(), std::back_inserter(kept),
                 [](const FinancialSlice &s) { return s.amount > 0; });
    if (kept.empty())
        kept.push_back(slices.front());
    return kept;
}

QString shortTrendLabel(const QString &label, const QString &language)
{
    // Texts of up to five characters, such as "Mar" or "03-14", are taken as short enough and are
    // not parsed.
    if (label.size() <= 5)
        return label;
    // The year and month form is tried before full dates: "2025-03" becomes "Mar 25" in English. A
    // month such as 13 gives an invalid date and falls through to the steps below.
    static const QRegularExpression yearMonth(QStringLiteral(R"(^(\d{4})-(\d{2})$)"));
    const auto m = yearMonth.match(label);
    if (m.hasMatch()) {
        const QDate month(m.captured(1).toInt(), m.captured(2).toInt(), 1);
        if (month.isValid())
            return dateText(language, month, QStringLiteral("MMM yy"));
    }
    const QDate date = isoDateOf(label);
    // The length decides the form: "2025-03-14" has ten characters and becomes "14 Mar", while the
    // eight of "20250314" give "Mar 25".
    if (date.isValid())
        return dateText(language, date, label.size() < 10 ? QStringLiteral("MMM yy") : QStringLiteral("d MMM"));
    // A text that is no date is cut to its first six characters, so "January" shows as "Januar".
    return label.size() > 6 ? label.left(6) : label;
}

// ---- Builders ----

FinancialOverviewData FinancialOverviewData::fromFinanceSummary(const QJsonObject &summary, const QString &language)
{
    FinancialOverviewData d;
    const QJsonObject comparison = jsonMap(summary, QStringLiteral("comparison"));

    d.revenue = amountOf(summary, QStringLiteral("money_in"));
    d.expenses = amountOf(summary, QStringLiteral("money_out"));
    d.profit = amountOf(summary, QStringLiteral("balance"));

    // Only a margin above zero is taken as sent. Otherwise it is worked out from the profit: a
    // loss of 20 on a revenue of 200 gives -10. Without revenue there is nothing to divide by, and
    // the field keeps its initial value.
    const double margin = amountOf(summary, QStringLiteral("profit_margin_percent"));
    if (margin > 0)
        d.profitMargin = margin;
    else if (d.revenue > 0)
        d.profitMargin = d.profit / d.revenue * 100;

    const auto categories = financialRows(summary.value(QStringLiteral("categories")));
    // nonZeroSlices runs last so that it filters whichever list was chosen, the sent breakdown or
    // the one built from the categories.
    d.incomeSlices = nonZeroSlices(slicesFromBreakdown(summary.value(QStringLiteral("income_breakdown")),
                                                       topCategorySlices(categories, FinancialSide::Income, d.revenue)));
    d.expenseSlices = nonZeroSlices(slicesFromBreakdown(summary.value(QStringLiteral("expense_breakdown")),
                                                        topCategorySlices(categories, FinancialSide::Expense, d.expenses)));

    for (const QJsonObject &row : financialRows(summary.value(QStringLiteral("monthly")))) {
        FinancialTrendPoint p;
        const QJsonValue month = row.value(QStringLiteral("month"));
        p.label = shortTrendLabel(valueText(isAbsent(month) ? row.value(QStringLiteral("label")) : month), language);
        // The fallback field is read only when the first is absent. A sent zero stands, which is
        // why the test is isAbsent and not a comparison with 0.
        const QJsonValue revenue = row.value(QStringLiteral("revenue"));
        p.revenue = isAbsent(revenue) ? amountOf(row, QStringLiteral("money_in")) : parseAmount(revenue);
        const QJsonValue expenses = row.value(QStringLiteral("expenses"));
        p.expenses = isAbsent(expenses) ? amountOf(row, QStringLiteral("money_out")) : parseAmount(expenses);
        const QJsonValue profit = row.value(QStringLiteral("profit"));
        p.profit = isAbsent(profit)
                       ? amountOf(row, QStringLiteral("money_in")) - amountOf(row, QStringLiteral("money_out"))
                       : parseAmount(profit);
        d.trend.push_back(std::move(p));
    }

    // Each percentage travels with the previous figure it was measured against, because
    // comparedChange withholds it when that figure was zero.
    d.revenueChange = comparedChange(comparison, QStringLiteral("revenue_change_percent"), QStringLiteral("previous_money_in"));
    d.expensesChange = comparedChange(comparison, QStringLiteral("expenses_change_percent"), QStringLiteral("previous_money_out"));
    d.profitChange = comparedChange(comparison, QStringLiteral("net_profit_change_percent"), QStringLiteral("previous_balance"));
    d.profitMarginChange = comparedChange(comparison, QStringLiteral("profit_margin_change_percent"),
                                          QStringLiteral("previous_profit_margin_percent"));
    return d;
}

FinancialOverviewData FinancialOverviewData::fromRetailPerformance(const QJsonObject &body, const QString &language)
{
    FinancialOverviewData d;
    const QJsonObject summary = jsonMap(body, QStringLiteral("summary"));
    const QJsonObject comparison = jsonMap(body, QStringLiteral("comparison"));

    const double sales = amountOf(summary, QStringLiteral("sales"));
    const double costOfGoods = amountOf(summary, QStringLiteral("cost_of_goods"));
    const double runningExpenses = amountOf(summary, QStringLiteral("expenses"));
    const double totalExpenses = amountOf(summary, QStringLiteral("total_expenses"));
    const double netProfit = amountOf(summary, QStringLiteral("net_profit"));
    const double margin = amountOf(summary, QStringLiteral("profit_margin_percent"));
    const double debtCollections = amountOf(summary, QStringLiteral("debt_collections"));

    d.revenue = sales;
    // A sent total above zero wins; otherwise the parts are added, so goods of 60 and running
    // expenses of 25 give 85.
    d.expenses = totalExpenses > 0 ? totalExpenses : costOfGoods + runningExpenses;
    d.profit = netProfit;
    if (margin > 0)
        d.profitMargin = margin;
    else if (sales > 0)
        d.profitMargin = netProfit / sales * 100;

    // Sales must stay first: when no amount is above zero, nonZeroSlices keeps the first entry.
    // The interest slice is fixed at 0 and so is always filtered out.
    const std::vector<FinancialSlice> incomeFallback{
        {QStringLiteral("sales"), sales, std::nullopt},
        {QStringLiteral("other_income"), debtCollections, std::nullopt},
        {QStringLiteral("interest_income"), 0, std::nullopt},
    };
    // Stock purchases are not a third slice: the goods bought reach the
    // expenses through the cost of the goods sold, so adding the purchases
    // would count the same money twice and the donut would no longer sum to
    // the total expenses shown beside it.
    const std::vector<FinancialSlice> expenseFallback{
        {QStringLiteral("cogs"), costOfGoods, std::nullopt},
        {QStringLiteral("operating_expenses"), runningExpenses, std::nullopt},
    };
    d.incomeSlices = nonZeroSlices(slicesFromBreakdown(body.value(QStringLiteral("income_breakdown")), incomeFallback));
    d.expenseSlices = nonZeroSlices(slicesFromBreakdown(body.value(QStringLiteral("expense_breakdown")), expenseFallback));

    for (const QJsonObject &row : financialRows(body.value(QStringLiteral("trend")))) {
        FinancialTrendPoint p;
        p.label = shortTrendLabel(jsonText(row, QStringLiteral("label")), language);
        const QJsonValue revenue = row.value(QStringLiteral("revenue"));
        p.revenue = isAbsent(revenue) ? amountOf(row, QStringLiteral("sales")) : parseAmount(revenue);
        const QJsonValue expenses = row.value(QStringLiteral("total_expenses"));
        // Without a total the row adds its own parts, as is done for the whole period above, but
        // under the row's key "cogs".
        p.expenses = isAbsent(expenses)
                         ? amountOf(row, QStringLiteral("cogs")) + amountOf(row, QStringLiteral("expenses"))
                         : parseAmount(expenses);
        p.profit = amountOf(row, QStringLiteral("profit"));
        d.trend.push_back(std::move(p));
    }

    d.revenueChange = comparedChange(comparison, QStringLiteral("sales_change_percent"), QStringLiteral("previous_sales"));
    d.expensesChange = comparedChange(comparison, QStringLiteral("expenses_change_percent"), QStringLiteral("previous_expenses"));
    d.profitChange = comparedChange(comparison, QStringLiteral("net_profit_change_percent"), QStringLiteral("previous_net_profit"));
    d.profitMarginChange = comparedChange(comparison, QStringLiteral("profit_margin_change_percent"),
                                          QStringLiteral("previous_profit_margin_percent"));
    return d;
}

// ---- What the panel shows ----

QString financialText(const QString &language, const QString &key, const TrParams &params)
{
    return kivo::tr(language, key, params);
}

FinancialMoneyText financialMoneyText(const QString &currencyCode)
{
    // The code is captured by value, so the returned function stays valid after the caller's
    // string is gone.
    return [currencyCode](double amount) { return formatMoney(currencyCode, amount); };
}

QString financialOneDecimal(double value)
{
    // NaN and the infinities read as "0.0". Rounding comes before the zero test, so that -0.04
    // also loses its sign.
    double rounded = std::isfinite(value) ? roundHalfAwayFromZero(value, 1) : 0.0;
    if (rounded == 0)
        rounded = 0; // no "-0.0"
    return QString::number(rounded, 'f', 1);
}

FigureTone changeTone(double change, FigureSense sense)
{
    // A change shown as 0.0% is no news, whichever way it went.
    if (!std::isfinite(change) || roundHalfAwayFromZero(std::fabs(change), 1) == 0)
        return FigureTone::Neutral;
    // The tone is good when direction and sense agree. A rise is good for revenue and bad for
    // expenses; a fall in expenses compares false with false and is good.
    const bool rise = change > 0;
    return rise == (sense == FigureSense::MoreIsBetter) ? FigureTone::Good : FigureTone::Bad;
}

// Never answers Good: a gain is Neutral, so that toneColor leaves the figure in the colour its
// caller passes. Only a finite negative value turns Bad.
FigureTone figureTone(double value)
{
    return std::isfinite(value) && value < 0 ? FigureTone::Bad : FigureTone::Neutral;
}

QColor toneColor(FigureTone tone, const QColor &neutral)
{
    switch (tone) {
    case FigureTone::Good:
        return kFinancialRiseColor;
    case FigureTone::Bad:
        return kFinancialFallColor;
    case FigureTone::Neutral:
        // Leaves the switch to return the caller's colour.
        break;
    }
    return neutral;
}

FinancialChangeBadge financialChangeBadge(const std::optional<double> &change, const QString &language,
                                          FigureSense sense)
{
    FinancialChangeBadge badge;
    // The direction is left untouched here. financialHeadlines recognises an uncompared figure by
    // the direction None, so setting one on this path would change which notes it clears.
    if (!change) {
        badge.text = financialText(language, QStringLiteral("no_previous_period_data"));
        return badge;
    }
    // Zero counts as a rise for the direction, yet changeTone finds it neutral, so it points up in
    // the steady colour.
    const bool rise = *change >= 0;
    badge.direction = rise ? FinancialChangeBadge::Direction::Up : FinancialChangeBadge::Direction::Down;
    badge.color = toneColor(changeTone(*change, sense), kFinancialSteadyColor);
    // The sign is dropped because the direction already carries it: -12.34 reads as "12.3" and
    // points down.
    const TrParams params{{QStringLiteral("percent"), financialOneDecimal(std::fabs(*change))}};
    badge.text = financialText(language, QStringLiteral("change_vs_previous_period"), params);
    return badge;
}

// A previous figure of zero gives no change whatever percentage was sent, since growth from
// nothing has no percentage. An absent previous figure does not block: the sent percentage is then
// used as it is.
std::optional<double> comparedChange(const QJsonObject &comparison, const QString &percentKey, const QString &previousKey)
{
    const QJsonValue previous = comparison.value(previousKey);
    if (!previous.isUndefined() && !previous.isNull() && parseAmount(previous) == 0)
        return std::nullopt;
    return optionalPercent(comparison.value(percentKey));
}

std::vector<FinancialHeadline> financialHeadlines(const FinancialOverviewData &data, const QString &language,
                                                  const FinancialMoneyText &money)
{
    // Expenses are the one figure that passes its own sense; the others rely on the default that
    // more is better.
    auto headline = [&](const QString &key, QString value, const QColor &color, const std::optional<double> &change,
                        FigureSense sense = FigureSense::MoreIsBetter) {
        return FinancialHeadline{key, financialText(language, key), std::move(value), color,
                                 financialChangeBadge(change, language, sense)};
    };
    // The order matters beyond display: when nothing is compared, the first entry is the one that
    // keeps the "no previous period" text.
    std::vector<FinancialHeadline> headlines{
        headline(QStringLiteral("total_revenue"), money(data.revenue), kFinancialRevenueColor, data.revenueChange),
        headline(QStringLiteral("total_expenses"), money(data.expenses), kFinancialExpensesColor, data.expensesChange,
                 FigureSense::LessIsBetter),
        // A loss is drawn red, never in the profit's green.
        headline(QStringLiteral("net_profit"), money(data.profit), toneColor(figureTone(data.profit), kFinancialProfitColor),
                 data.profitChange),
        headline(QStringLiteral("profit_margin"), financialOneDecimal(data.profitMargin) + QLatin1Char('%'),
                 toneColor(figureTone(data.profitMargin), kFinancialMarginColor), data.profitMarginChange),
    };
    // "No previous period data" is said once: on the first figure when none
    // is compared, nowhere beside figures that are.
    bool saidOnce = std::any_of(headlines.begin(), headlines.end(), [](const FinancialHeadline &h) {
        return h.badge.direction != FinancialChangeBadge::Direction::None;
    });
    // The flag turns true after the first uncompared figure, so with four of them the first keeps
    // its text and the other three are cleared.
    for (FinancialHeadline &h : headlines) {
        if (h.badge.direction != FinancialChangeBadge::Direction::None)
            continue;
        if (saidOnce)
            h.badge.text.clear();
        saidOnce = true;
    }
    return headlines;
}

QColor financialSliceColor(int index)
{
    static const QColor palette[] = {
        QColor(0x25, 0x63, 0xEB), QColor(0x60, 0xA5, 0xFA), QColor(0x16, 0xA3, 0x4A),
        QColor(0xF9, 0x73, 0x16), QColor(0xFB, 0xBF, 0x24), QColor(0xA8, 0x55, 0xF7),
    };
    const int n = static_cast<int>(std::size(palette));
    // Wraps in both directions. In C++ the remainder keeps the sign of the dividend, so -1 gives
    // -1, then 5, the last colour; 6 gives the first again.
    return palette[((index % n) + n) % n];
}

QString financialSliceName(const FinancialSlice &slice, const QString &language)
{
    // A default category reads in the language; the user's own as written.
    if (slice.label && !slice.label->isEmpty())
        return shownDefaultCategory(language, *slice.label);
    // Reached also when a label is set but empty, as for a category row without a name. Such a
    // slice has no key either and ends at the last resort below.
    if (!slice.key.isEmpty())
        return financialText(language, slice.key);
    return financialText(language, kOtherExpenses);
}

FinancialDonutModel financialDonut(const QString &titleKey, const std::vector<FinancialSlice> &slices,
                                   const QString &language, const FinancialMoneyText &money)
{
    FinancialDonutModel model;
    model.title = financialText(language, titleKey);
    // The total needs a loop of its own, because every share in the second loop divides by it.
    for (const FinancialSlice &s : slices)
        model.total += s.amount;
    model.hasSections = model.total > 0;
    int index = 0;
    for (const FinancialSlice &s : slices) {
        FinancialLegendLine line;
        line.name = financialSliceName(s, language);
        // Colours follow the position in the list, so whatever draws the sections must walk the
        // slices in the same order to match the legend.
        line.color = financialSliceColor(index++);
        line.amount = s.amount;
        // Amounts of 30 and 90 give a total of 120 and shares of 25 and 75. With a total of zero
        // or less the share is 0 rather than a division, and the legend is still filled although
        // hasSections is false.
        line.share = model.total > 0 ? s.amount / model.total * 100 : 0;
        line.amountText = money(s.amount) + QStringLiteral(" (") + financialOneDecimal(line.share) + QStringLiteral("%)");
        model.legend.push_back(std::move(line));
    }
    return model;
}

QString compactAxisLabel(double value)
{
    // The size is scaled and rounded without its sign, which is put back at the end: -1500 becomes
    // 1.5, then "2K", then "-2K".
    const double size = std::fabs(value);
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    auto whole = [](double v) { return QString::number(static_cast<qint64>(roundHalfAwayFromZero(v, 0))); };
    QString text;
    if (size >= 1000000)
        text = whole(size / 1000000) + QLatin1Char('M');
    else if (size >= 1000)
        text = whole(size / 1000) + QLatin1Char('K');
    else
        text = whole(size);
    // A small negative such as -0.3 rounds to "0" and must not show as "-0".
    return text == QLatin1String("0") ? text : sign + text;
}

int trendLabelStep(int pointCount)
{
    if (pointCount <= 10)
        return 1;
    if (pointCount <= 20)
        return 2;
    // Division by eight rounded up, so the step yields at most eight labels: 24 points give 31 / 8
    // = 3. The result is at least 1 on every path, which the remainder in trendLabelIndexes
    // depends on.
    return (pointCount + 7) / 8;
}

std::vector<int> trendLabelIndexes(int pointCount)
{
    std::vector<int> indexes;
    const int step = trendLabelStep(pointCount);
    for (int i = 0; i < pointCount; ++i) {
        // The last point is labelled even when it is off the step: 24 points give 0, 3 and so on
        // to 21, then 23. No points give an empty list.
        if (i % step == 0 || i == pointCount - 1)
            indexes.push_back(i);
    }
    return indexes;
}

FinancialTrendScale financialTrendScale(const std::vector<FinancialTrendPoint> &trend)
{
    FinancialTrendScale scale;
    // Both limits start at zero, so the zero line is in the range even when all values lie on one
    // side of it.
    double largest = 0;
    double lowest = 0;
    for (const FinancialTrendPoint &p : trend) {
        // A loss counts by its size towards the top as well, so a trend with only losses still
        // gets a positive top.
        largest = std::max({largest, p.revenue, p.expenses, std::fabs(p.profit)});
        lowest = std::min({lowest, p.revenue, p.expenses, p.profit});
    }
    // Leaves 15% of room above the largest value: 400 gives 460. An empty or all-zero trend gets
    // 1, because a top of 0 would make the step zero and the division below meaningless.
    scale.top = largest > 0 ? largest * 1.15 : 1;
    scale.bottom = lowest;

    // Lines and labels sit on multiples of top / 4 and top / 3, from the bottom
    // of the range up to the top.
    auto multiples = [&](int parts) {
        std::vector<double> values;
        const double step = scale.top / parts;
        // The first multiple at or above the bottom. With a top of 460 in four parts the step is
        // 115; a bottom of -200 is -1.74 steps and starts at -1, that is -115. The small offset
        // keeps a bottom that lies on a multiple from being rounded past it.
        const int first = static_cast<int>(std::ceil(scale.bottom / step - 1e-9));
        // The last value is the top itself and not k * step, so that the highest line meets the
        // top without a rounding difference.
        for (int k = first; k <= parts; ++k)
            values.push_back(k == parts ? scale.top : k * step);
        return values;
    };
    scale.gridLines = multiples(4);
    // Labels use thirds while the lines use quarters, so the two need not coincide: a top of 460
    // with a bottom of 0 is labelled 0, 153, 307 and 460.
    for (double v : multiples(3))
        scale.leftLabels.emplace_back(v, compactAxisLabel(v));
    const int n = static_cast<int>(trend.size());
    // Each label keeps the index of its point, since skipped points would otherwise shift the
    // labels along the axis.
    for (int i : trendLabelIndexes(n))
        scale.bottomLabels.emplace_back(i, trend[static_cast<std::size_t>(i)].label);
    return scale;
}

} // namespace kivo
