#pragma once

#include "core/TextLookup.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kivo {

// One part of an income or expense donut.
struct FinancialSlice {
    // A text key, or empty.
    QString key;
    double amount = 0;
    // When given and not empty, shown unchanged instead of the key's text.
    std::optional<QString> label;

    bool operator==(const FinancialSlice &) const = default;
};

// One period of the revenue / expenses / profit trend.
struct FinancialTrendPoint {
    QString label;
    double revenue = 0;
    double expenses = 0;
    double profit = 0;

    bool operator==(const FinancialTrendPoint &) const = default;
};

// The neutral figures of the financial overview, built from either a finance
// summary or a retail performance report. Building never fails: missing or
// mistyped amounts read as 0.
struct FinancialOverviewData {
    double revenue = 0;
    double expenses = 0;
    double profit = 0;
    // In percent.
    double profitMargin = 0;
    // Percent against the previous period; absent when no comparison is possible.
    std::optional<double> revenueChange;
    std::optional<double> expensesChange;
    std::optional<double> profitChange;
    std::optional<double> profitMarginChange;
    // In the order of the answer.
    std::vector<FinancialTrendPoint> trend;
    // Never empty once built.
    std::vector<FinancialSlice> incomeSlices;
    std::vector<FinancialSlice> expenseSlices;

    static FinancialOverviewData fromFinanceSummary(const QJsonObject &summary, const QString &language = QStringLiteral("en"));
    static FinancialOverviewData fromRetailPerformance(const QJsonObject &body, const QString &language = QStringLiteral("en"));
};

// ---- Readers shared by both builders ----

// A list value as maps: a map element is copied, any other element is held
// under "value". Anything but a list gives no rows.
std::vector<QJsonObject> financialRows(const QJsonValue &value);

// An absent (or null) value gives none; anything else is read as a number from
// its text, and an unreadable text gives none.
std::optional<double> optionalPercent(const QJsonValue &value);

// A figure's change against the previous period: the comparison's percent
// (optionalPercent), none also when the comparison gives the previous figure
// (previousKey) and it is 0 — a change from nothing compares nothing,
// whatever percent comes with it.
std::optional<double> comparedChange(const QJsonObject &comparison, const QString &percentKey, const QString &previousKey);

// A text counts as a text key when it holds "_" and no blank.
bool looksLikeI18nKey(const QString &text);

// One slice per breakdown row ("name", "amount"), or the fallback when the
// breakdown has no rows. Names that look like text keys are shown translated.
std::vector<FinancialSlice> slicesFromBreakdown(const QJsonValue &breakdown,
                                                const std::vector<FinancialSlice> &fallback);

enum class FinancialSide { Income, Expense };

// The three first category rows and, when more than 0.01 is left of the total,
// an "other_expenses" slice holding the rest. No rows: one slice "money_in" or
// "money_out" holding the total.
std::vector<FinancialSlice> topCategorySlices(const std::vector<QJsonObject> &rows, FinancialSide side,
                                              double total);

// The slices above 0, in order; the first slice alone when none is; the single
// slice ("other_expenses", 0) for an empty list.
std::vector<FinancialSlice> nonZeroSlices(const std::vector<FinancialSlice> &slices);

// The horizontal-axis text of a trend period: short texts stay, "2025-03" is
// "Mar 25", a full date is "14 Mar", other long texts keep their first six
// characters.
QString shortTrendLabel(const QString &label, const QString &language = QStringLiteral("en"));

// ---- What the panel shows ----

// Money as text for the panel's currency (the currency code is bound by the caller).
using FinancialMoneyText = std::function<QString(double amount)>;

// Money text in the given currency ("TZS 1,234.57").
FinancialMoneyText financialMoneyText(const QString &currencyCode);

// The text of one of the panel's keys (or a slice key) in the given language.
QString financialText(const QString &language, const QString &key, const TrParams &params = {});

// A figure with one decimal, rounded half away from zero ("12.345" -> "12.3").
QString financialOneDecimal(double value);

inline const QColor kFinancialRevenueColor{0x25, 0x63, 0xEB};
inline const QColor kFinancialExpensesColor{0xEF, 0x44, 0x44};
inline const QColor kFinancialProfitColor{0x16, 0xA3, 0x4A};
inline const QColor kFinancialMarginColor{0, 0, 0, 222};
inline const QColor kFinancialRiseColor{0x38, 0x8E, 0x3C};
inline const QColor kFinancialFallColor{0xD3, 0x2F, 0x2F};
inline const QColor kFinancialSteadyColor{0x75, 0x75, 0x75};

// How a figure is read: more money in or profit is better, more money out or
// expenses is worse.
enum class FigureSense { MoreIsBetter, LessIsBetter };

// The colour role of a figure or of its change.
enum class FigureTone { Good, Bad, Neutral };

// The tone of a change against the previous period: a rise of a figure where
// more is better is good, a rise of one where less is better (money out) is
// bad, a fall the other way round; no change (0, or not a number) is neutral.
FigureTone changeTone(double change, FigureSense sense);

// The tone of a figure that can be below 0 (a profit, a balance): a loss is
// bad, anything else neutral.
FigureTone figureTone(double value);

// The colour of a tone: green, red, or the given neutral colour.
QColor toneColor(FigureTone tone, const QColor &neutral);

struct FinancialChangeBadge {
    enum class Direction { None, Up, Down };
    Direction direction = Direction::None;
    QString text;
    // Invalid for the "no previous period" text.
    QColor color;
};

// A rise (0 or more) points upward, a fall downward; the colour follows the
// figure's sense (a rise of expenses is red). Without a change the badge says
// there is no previous period. (The headlines say that once: see below.)
FinancialChangeBadge financialChangeBadge(const std::optional<double> &change, const QString &language,
                                          FigureSense sense = FigureSense::MoreIsBetter);

struct FinancialHeadline {
    QString key;
    QString title;
    QString value;
    QColor color;
    FinancialChangeBadge badge;
};

// The four headline figures: revenue, expenses, profit, profit margin.
std::vector<FinancialHeadline> financialHeadlines(const FinancialOverviewData &data, const QString &language,
                                                  const FinancialMoneyText &money);

// Colour of the slice at a position (the palette repeats after six).
QColor financialSliceColor(int index);

// The name of a slice: its label when not empty, else its key's text, else
// the text of "other_expenses".
QString financialSliceName(const FinancialSlice &slice, const QString &language);

struct FinancialLegendLine {
    QString name;
    // "<money> (<share>%)".
    QString amountText;
    QColor color;
    double amount = 0;
    double share = 0;
};

struct FinancialDonutModel {
    QString title;
    double total = 0;
    // Sections are drawn only when the total is above 0.
    bool hasSections = false;
    std::vector<FinancialLegendLine> legend;
};

FinancialDonutModel financialDonut(const QString &titleKey, const std::vector<FinancialSlice> &slices,
                                   const QString &language, const FinancialMoneyText &money);

// Axis figure written compactly: "1M", "250K", "999"; 999,999 stays "1000K".
QString compactAxisLabel(double value);

// Every how many points the bottom axis writes a label.
int trendLabelStep(int pointCount);
// The indexes whose label is written: multiples of the step and the last one.
std::vector<int> trendLabelIndexes(int pointCount);

struct FinancialTrendScale {
    // The vertical range. The bottom is 0, or the lowest value drawn when a
    // line goes below 0 (a period with a loss stays visible).
    double bottom = 0;
    double top = 1;
    std::vector<double> gridLines;
    std::vector<std::pair<double, QString>> leftLabels;
    std::vector<std::pair<int, QString>> bottomLabels;
};

FinancialTrendScale financialTrendScale(const std::vector<FinancialTrendPoint> &trend);

} // namespace kivo
