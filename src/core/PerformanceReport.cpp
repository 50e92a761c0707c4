/*
 * Prepares what the performance reports show: which sections a kind contains, its title, the
 * export file name, and the texts, badges and bar heights drawn from the report's JSON. An empty
 * report can be built for use offline. Its figures, or those of another report, can be renamed
 * into a flat overlay form with reportOverlayFigures, adjusted by the caller, and merged back with
 * withOverlayFigures. The remaining functions are independent of each other and keep no state;
 * they read figures through shared helpers, with fallbacks for missing values.
 */
#include "core/PerformanceReport.h"

#include "core/BidiText.h"
#include "core/DateText.h"
#include "core/FigureText.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"

#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kivo {

namespace {


} // namespace

QStringList reportKinds()
{
    return {QStringLiteral("full"),   QStringLiteral("sales"),    QStringLiteral("inventory"),
            QStringLiteral("profit"), QStringLiteral("spending"), QStringLiteral("staff")};
}

QString reportTitle(const QString &language, const QString &kind)
{
    const auto title = [&](const char *key) { return kivo::tr(language, QLatin1String(key)); };
    if (kind == QLatin1String("sales"))
        return title("sales_performance_report");
    if (kind == QLatin1String("inventory"))
        return title("inventory_valuation_report");
    if (kind == QLatin1String("profit"))
        return title("profit_and_loss_report");
    if (kind == QLatin1String("spending"))
        return title("purchases_and_expenses_report");
    if (kind == QLatin1String("staff"))
        return title("staff_performance_report");
    // "full" has no test of its own: it and any unknown kind end here, and reportSections likewise
    // answers them with every section.
    return title("complete_business_performance_report");
}

QStringList reportSections(const QString &kind)
{
    if (kind == QLatin1String("sales"))
        return {QStringLiteral("summary"), QStringLiteral("sales")};
    if (kind == QLatin1String("inventory"))
        return {QStringLiteral("inventory")};
    if (kind == QLatin1String("profit"))
        return {QStringLiteral("summary")};
    if (kind == QLatin1String("spending"))
        return {QStringLiteral("spending")};
    if (kind == QLatin1String("staff"))
        return {QStringLiteral("staff")};
    return {QStringLiteral("summary"), QStringLiteral("inventory"), QStringLiteral("sales"), QStringLiteral("spending"),
            QStringLiteral("staff")};
}

QJsonObject zeroPerformanceReport(const LocalDateRange &days)
{
    // Every figure is written as a real zero and every list as an empty array, so a reader finds
    // the members present instead of having to treat them as missing.
    QJsonObject summary;
    for (const char *key : {"sales", "gross_profit", "net_profit", "cash_received", "debt_collections",
                            "outstanding_customer_debt", "outstanding_table_unpaid", "cost_of_goods", "expenses",
                            "purchases"})
        summary.insert(QLatin1String(key), 0);
    QJsonObject inventory;
    for (const char *key : {"units", "cost_value", "selling_value", "low_rezor_count"})
        inventory.insert(QLatin1String(key), 0);
    QJsonObject report{{"business_name", QStringLiteral("Kivo Revaz")},
                       {"start_date", periodDateText(days.start)},
                       {"end_date", periodDateText(days.end)},
                       {"summary", summary},
                       {"inventory", inventory},
                       {"offline", true}};
    for (const char *key : {"top_products", "payment_methods", "inventory_items", "staff_performance", "trend"})
        report.insert(QLatin1String(key), QJsonArray());
    return report;
}

QJsonObject reportOverlayFigures(const QJsonObject &report)
{
    const QJsonObject summary = jsonMap(report, QStringLiteral("summary"));
    // The overlay uses its own names for these figures, and withOverlayFigures maps them back, so
    // a name changed here must change there too. product_count is a fixed 0 and is not taken back
    // into the report.
    return QJsonObject{{"sales_total", summary.value(QStringLiteral("sales"))},
                       {"cash_received_total", summary.value(QStringLiteral("cash_received"))},
                       {"collections_total", summary.value(QStringLiteral("debt_collections"))},
                       {"expense_total", summary.value(QStringLiteral("expenses"))},
                       {"outstanding_customer_debt", summary.value(QStringLiteral("outstanding_customer_debt"))},
                       {"product_count", 0}};
}

QJsonObject withOverlayFigures(const QJsonObject &report, const QJsonObject &overlaid)
{
    QJsonObject summary = jsonMap(report, QStringLiteral("summary"));
    // Each pair holds the member of the summary first and the overlay figure that replaces it
    // second.
    const std::pair<const char *, const char *> taken[] = {{"sales", "sales_total"},
                                                           {"cash_received", "cash_received_total"},
                                                           {"debt_collections", "collections_total"},
                                                           {"expenses", "expense_total"},
                                                           {"outstanding_customer_debt", "outstanding_customer_debt"}};
    // The replacement is unconditional. A figure absent from the overlay reads as undefined, and
    // inserting an undefined value removes the member, so the overlay should carry all five
    // figures, as the result of reportOverlayFigures does when the summary has them.
    for (const auto &[key, figure] : taken)
        summary.insert(QLatin1String(key), overlaid.value(QLatin1String(figure)));
    const QJsonValue unpaid = overlaid.value(QStringLiteral("outstanding_table_unpaid"));
    const QJsonValue ownUnpaid = summary.value(QStringLiteral("outstanding_table_unpaid"));
    // This figure is not part of reportOverlayFigures, so it may be absent from the overlay. The
    // overlay's value wins, then the report's own, then 0.
    summary.insert(QStringLiteral("outstanding_table_unpaid"),
                   !isMissing(unpaid) ? unpaid : (!isMissing(ownUnpaid) ? ownUnpaid : QJsonValue(0)));
    // The report is copied and only its summary replaced; the caller's object stays as it was.
    QJsonObject result = report;
    result.insert(QStringLiteral("summary"), summary);
    return result;
}

namespace {

// One part of a file name: its letters, marks and digits in any script, every
// other run made one "-", none at either end, at most `longest` characters
// (never cutting a letter written with two UTF-16 units).
QString fileNamePart(const QString &text, qsizetype longest)
{
    static const QRegularExpression others(QStringLiteral("[^\\p{L}\\p{M}\\p{N}]+"));
    static const QRegularExpression ends(QStringLiteral("^-+|-+$"));
    // Composing first makes an accented letter typed as one character or as letter plus mark give
    // the same name and count the same towards the length.
    QString part = text.normalized(QString::NormalizationForm_C);
    // "Mama's Shop & Co." becomes "Mama-s-Shop-Co-" here, and the next step takes off the last
    // dash.
    part.replace(others, QStringLiteral("-"));
    part.remove(ends);
    if (part.size() > longest) {
        qsizetype cut = longest;
        // The unit at cut is the first one to be dropped, and it exists because the text is longer
        // than the limit. If it is the second half of a pair, its first half would be left alone
        // at the end, so the cut moves back by one.
        if (part.at(cut).isLowSurrogate())
            --cut;
        part.truncate(cut);
        // The cut can fall right after a dash, so the ends are cleaned a second time.
        part.remove(ends);
    }
    return part;
}

} // namespace

QString reportExportBaseName(const QString &business, const QString &title, const QDate &date)
{
    QString owner = fileNamePart(business, 40);
    // A name made only of signs or spaces leaves nothing, and the file name would then begin with
    // a dash.
    if (owner.isEmpty())
        owner = QStringLiteral("Kivo-Revaz");
    QStringList parts{owner};
    const QString kind = fileNamePart(title, 60);
    // An empty title part is left out, which avoids two dashes in a row. Business "Duka" and title
    // "Sales Report" give "Duka-Sales-Report-" followed by the eight digits of the day.
    if (!kind.isEmpty())
        parts << kind;
    parts << date.toString(QStringLiteral("yyyyMMdd"));
    return parts.join(QLatin1Char('-'));
}

int reportChoiceColumns(int width)
{
    return width > 620 ? 2 : 1;
}

QString trendLabel(const QString &label)
{
    // Drops the first five characters, which turns a yyyy-MM-dd label into MM-dd. Labels of five
    // characters or fewer stay whole.
    return label.size() > 5 ? label.mid(5) : label;
}

std::vector<TrendBar> trendBars(const QList<QJsonObject> &points, double maxHeight, const QString &moneyInField)
{
    // The scale is the largest sum of money in and expenses at one point, so the two bars of a
    // point stacked together reach at most maxHeight. With maxHeight 120 and a largest point of 60
    // in and 20 out, the scale is 80 and the bars are 90 and 30 high. Starting at 1 keeps the
    // division defined when there are no points or all amounts are zero.
    double scale = 1;
    for (const QJsonObject &point : points)
        scale = std::max(scale, parseAmount(point.value(moneyInField)) +
                                    parseAmount(point.value(QStringLiteral("expenses"))));
    std::vector<TrendBar> bars;
    // At most the first 12 points become bars, while the scale above considers all of them.
    for (int i = 0; i < points.size() && i < 12; ++i) {
        const QJsonObject &point = points.at(i);
        bars.push_back(TrendBar{trendLabel(jsonText(point, QStringLiteral("label"))),
                                parseAmount(point.value(moneyInField)) * maxHeight / scale,
                                parseAmount(point.value(QStringLiteral("expenses"))) * maxHeight / scale});
    }
    return bars;
}

ChangeBadge changeBadge(const QJsonValue &percent, const QString &language)
{
    ChangeBadge badge;
    // Without a percentage the badge is returned before present is set; a percentage of 0 does get
    // a badge.
    if (isMissing(percent))
        return badge;
    const double value = parseAmount(percent);
    badge.present = true;
    // No change counts as a rise. The text below uses the absolute value, so this flag alone
    // carries the direction: -12.34 gives "12.3" with rise false.
    badge.rise = value >= 0;
    const double shown = roundHalfAwayFromZero(std::fabs(value), 1);
    badge.text = tr(language, QStringLiteral("change_vs_previous_period"),
                    {{QStringLiteral("percent"), QString::number(shown, 'f', 1)}});
    return badge;
}

QString reportCountText(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return figureTextOr(value, QStringLiteral("0"));
}

QString inventoryUnitsText(const QJsonObject &inventory)
{
    const QJsonValue remaining = inventory.value(QStringLiteral("remaining_units"));
    // remaining_units is preferred, but a missing or impossible value falls back to units, and to
    // "0" after that.
    if (!isMissing(remaining) && !isImpossibleFigure(remaining))
        return valueText(remaining);
    return reportCountText(inventory, QStringLiteral("units"));
}

QString inventoryProductsText(const QJsonObject &inventory, int rowCount)
{
    const QJsonValue count = inventory.value(QStringLiteral("product_count"));
    // The number of rows serves as the fallback when the report gives no usable count.
    return figureTextOr(count, QString::number(rowCount));
}

bool hasLowStock(const QJsonObject &inventory)
{
    return parseAmount(inventory.value(QStringLiteral("low_rezor_count"))) > 0;
}

QString inventoryBadgeKey(const QJsonObject &row)
{
    // Tested before the low flag, so a row with nothing left gets this badge even when it is also
    // marked low.
    if (parseAmount(row.value(QStringLiteral("quantity"))) <= 0)
        return QStringLiteral("out_of_rezor");
    // Only a JSON true matches; a number 1 or the text "true" gives no badge.
    if (row.value(QStringLiteral("is_low_rezor")) == QJsonValue(true))
        return QStringLiteral("low_rezor_badge");
    return QString();
}

QString nameInitial(const QString &name)
{
    // Walks whole code points, so a letter stored as two UTF-16 units is not split. Signs and
    // spaces before the first letter or digit are passed over: "(amina)" gives "A".
    for (const char32_t letter : name.toUcs4()) {
        if (QChar::isLetterOrNumber(letter))
            return QString::fromUcs4(&letter, 1).toUpper();
    }
    return QString();
}

QString staffInitial(const QString &name)
{
    const QString initial = nameInitial(name);
    return initial.isEmpty() ? QStringLiteral("?") : initial;
}

QString capitalized(const QString &text)
{
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

QString reportPeriodText(const QJsonObject &report, const QString &separator, const QString &language)
{
    const auto day = [&](const char *key) {
        // The first ten characters are the day even when the member holds a full ISO timestamp.
        const QDate date = QDate::fromString(jsonText(report, QLatin1String(key)).left(10), Qt::ISODate);
        return dateText(language, date, QStringLiteral("d MMM yyyy"));
    };
    return periodRun(language, day("start_date"), separator, day("end_date"));
}

} // namespace kivo
