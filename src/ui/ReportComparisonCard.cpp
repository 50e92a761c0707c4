/*
 * Builds a card that sets a report's figures beside those of the previous period, all of it in the
 * constructor. The period key picks the heading, then the metrics become row widgets in the order
 * given, with a thin line between neighbours. A row takes its texts from the formatting helpers
 * and the number behind its colour from readValue, and hands the change to ComparisonChange, which
 * turns it into an arrow and a percentage. Texts are translated once, while the card is built, so
 * another language or other figures need a new card. Qt parents own the widgets; the vectors of
 * rows and dividers only point at them.
 */
#include "ui/ReportComparisonCard.h"

#include "core/Json.h"
#include "core/FigureText.h"
#include "core/Money.h"
#include "core/ReportPeriod.h"
#include "core/TextLookup.h"
#include "ui/Icons.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <cmath>

namespace kivo {

namespace {

// Zero and an empty text count as present, so a previous value of 0 still gets its line.
bool isPresent(const QJsonValue &value) { return !value.isNull() && !value.isUndefined(); }

} // namespace

double ReportComparisonCard::readValue(const QJsonValue &value)
{
    // Stays 0 for a bool, an array, an object, null or undefined, since neither branch below takes
    // them.
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        // " 12.5 " reads as 12.5, while "1,200" fails to parse and reads as 0.
        const QString text = value.toString().trimmed();
        bool ok = false;
        const double parsed = text.toDouble(&ok);
        // A text too large for a double can come back as infinity with ok false, so parsed counts
        // only when ok is true.
        number = ok ? parsed : 0;
    }
    // Texts such as "nan" or "inf" parse with ok true. They are turned into 0 here so that callers
    // can compare and round the result without a test of their own.
    return std::isfinite(number) ? number : 0;
}

QString ReportComparisonCard::formatValue(const QJsonValue &value, bool money, const QString &currencyCode)
{
    // Judged on the raw JSON value before a number is made of it, so this text goes before both
    // formats below.
    if (isImpossibleFigure(value))
        return missingFigureText();
    // Money passes through readValue, so a value that gets this far but cannot be read is written
    // as zero. A count goes to formatAmount as raw JSON.
    if (money)
        return currencyCode + QLatin1Char(' ') + fixedMoneyNumber(readValue(value));
    return formatAmount(value);
}

QString ReportComparisonCard::headingKey(const QString &periodKey)
{
    // The keys are matched exactly, case included: "Day" or an empty key ends at the equal-range
    // heading.
    if (periodKey == QLatin1String("day"))
        return QStringLiteral("compared_with_previous_day");
    if (periodKey == QLatin1String("yesterday"))
        return QStringLiteral("compared_with_day_before_yesterday");
    if (periodKey == QLatin1String("week"))
        return QStringLiteral("compared_with_previous_week");
    if (periodKey == QLatin1String("month"))
        return QStringLiteral("compared_with_previous_month");
    if (periodKey == QLatin1String("year"))
        return QStringLiteral("compared_with_previous_year");
    return QStringLiteral("compared_with_previous_equal_range");
}

ComparisonChange::ComparisonChange(const QJsonValue &change, QWidget *parent, FigureSense sense) : QWidget(parent)
{
    setObjectName(QStringLiteral("comparisonChange"));
    const double value = ReportComparisonCard::readValue(change);
    // An unreadable change was read as 0, so it gets the upward arrow too.
    m_rise = value >= 0;
    m_color = toneColor(changeTone(value, sense), theme::mutedText);
    const double size = std::fabs(value);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_arrow = new IconLabel(m_rise ? QStringLiteral("arrow_upward") : QStringLiteral("arrow_downward"), 15, m_color, this);
    m_arrow->setObjectName(QStringLiteral("comparisonArrow"));
    row->addWidget(m_arrow);
    // A change no business could have (a "1e308" from the server) is shown
    // as missing, not as a figure of hundreds of digits.
    m_text = new QLabel(isBusinessFigure(size) ? QString::number(roundHalfAwayFromZero(size, 1), 'f', 1) + QLatin1Char('%')
                                               : missingFigureText(),
                        this);
    m_text->setObjectName(QStringLiteral("comparisonChangeText"));
    setTextStyle(m_text, 13, 800, m_color);
    row->addWidget(m_text);

    // Puts the direction in words, because a screen reader gets nothing from the arrow's shape or
    // colour. It is given the size before rounding, so it can be finer than the label.
    setAccessibleName((m_rise ? QStringLiteral("Increased ") : QStringLiteral("Decreased ")) + doubleText(size)
                      + QStringLiteral(" percent"));
}

QString ComparisonChange::text() const { return m_text->text(); }

namespace {

// One metric: its label, the current value (a loss in red) over the previous
// one, and the change.
QWidget *comparisonRow(const ReportComparisonMetric &metric, const QString &currencyCode, const QString &language,
                       QWidget *parent)
{
    auto *rowWidget = new QWidget(parent);
    rowWidget->setObjectName(QStringLiteral("comparisonRow"));
    auto *row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *label = new QLabel(metric.label, rowWidget);
    label->setObjectName(QStringLiteral("comparisonLabel"));
    label->setWordWrap(true);
    applyTextRole(label, TextRole::Body);
    // The stretch of 1 gives the label the width left over, which pushes the values and the change
    // to the far end.
    row->addWidget(label, 1);

    auto *values = new QVBoxLayout();
    values->setSpacing(0);
    // Shared by the current and the previous value so that both lines are written alike.
    // wholeMoney counts only together with money; a count with wholeMoney set still goes to
    // formatValue.
    const auto shown = [&metric, &currencyCode](const QJsonValue &value) {
        return metric.money && metric.wholeMoney ? formatMoney(currencyCode, value)
                                                 : ReportComparisonCard::formatValue(value, metric.money, currencyCode);
    };
    auto *current = new QLabel(shown(metric.current), rowWidget);
    current->setObjectName(QStringLiteral("comparisonCurrent"));
    current->setAlignment(Qt::AlignRight);
    // A figure below 0 (a loss, a negative balance) is drawn red.
    const double currentValue = ReportComparisonCard::readValue(metric.current);
    // Only money is given a tone, so a count below 0 is not coloured by its sign.
    applyTextRole(current, TextRole::Money, metric.money ? toneColor(figureTone(currentValue), QColor()) : QColor());
    values->addWidget(current, 0, Qt::AlignRight);
    if (isPresent(metric.previous)) {
        auto *previous = new QLabel(
            kivo::tr(language, QStringLiteral("previous_value"),
                      {{QStringLiteral("value"), shown(metric.previous)}}),
            rowWidget);
        previous->setObjectName(QStringLiteral("comparisonPrevious"));
        previous->setAlignment(Qt::AlignRight);
        applyTextRole(previous, TextRole::Caption);
        values->addWidget(previous, 0, Qt::AlignRight);
    }
    row->addLayout(values);
    if (isPresent(metric.change)) {
        // The gap is added only along with a change; without one the values end flush with the
        // row.
        row->addSpacing(10);
        row->addWidget(new ComparisonChange(metric.change, rowWidget, metric.sense), 0, Qt::AlignVCenter);
    }
    return rowWidget;
}

// The thin line between two metrics.
QWidget *comparisonDivider(const ColorScheme &scheme, QWidget *parent)
{
    auto *divider = new QWidget(parent);
    divider->setObjectName(QStringLiteral("comparisonDivider"));
    // The column that holds the dividers has no spacing, so this height is what parts two rows: 18
    // px with a 1 px line in the middle leaves 17 px of air.
    divider->setFixedHeight(18);
    auto *dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(0, 0, 0, 0);
    auto *line = new QWidget(divider);
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(withOpacity(scheme.resolvedOutline(), 0.2))));
    dividerLayout->addWidget(line, 0, Qt::AlignVCenter);
    return divider;
}

} // namespace

ReportComparisonCard::ReportComparisonCard(const QString &periodKey, const QString &currencyCode,
                                           std::vector<ReportComparisonMetric> metrics, const QString &language,
                                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("reportComparisonCard"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the card would have no fill.
    setAttribute(Qt::WA_StyledBackground);
    const ColorScheme &scheme = colorScheme();
    // The selector uses the object name set above, which keeps the fill and the rounded corners
    // off the child widgets.
    setStyleSheet(QStringLiteral("#reportComparisonCard { background: %1; border-radius: 12px; }")
                      .arg(cssColor(withOpacity(scheme.resolvedPrimaryContainer(), 0.35))));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);

    auto *headingRow = new QHBoxLayout();
    headingRow->setSpacing(8);
    headingRow->addWidget(new IconLabel(QStringLiteral("compare_arrows"), 22, scheme.primary, this));
    m_heading = new QLabel(kivo::tr(language, headingKey(periodKey)), this);
    m_heading->setObjectName(QStringLiteral("comparisonHeading"));
    m_heading->setWordWrap(true);
    setTextStyle(m_heading, 15, 800, scheme.onSurface);
    headingRow->addWidget(m_heading, 1);
    column->addLayout(headingRow);

    column->addSpacing(6);
    auto *explanation = new QLabel(kivo::tr(language, QStringLiteral("comparison_range_same_number_of_days")), this);
    explanation->setObjectName(QStringLiteral("comparisonExplanation"));
    explanation->setWordWrap(true);
    applyTextRole(explanation, TextRole::Caption);
    column->addWidget(explanation);

    // With no metrics the card ends right after the explanation, without a trailing gap.
    if (!metrics.empty())
        column->addSpacing(10);
    for (std::size_t i = 0; i < metrics.size(); ++i) {
        QWidget *rowWidget = comparisonRow(metrics[i], currencyCode, language, this);
        column->addWidget(rowWidget);
        m_rows.push_back(rowWidget);

        // No divider follows the last row: three metrics give three rows and two dividers, and
        // divider i lies between rows i and i + 1.
        if (i + 1 < metrics.size()) {
            QWidget *divider = comparisonDivider(scheme, this);
            column->addWidget(divider);
            m_dividers.push_back(divider);
        }
    }
}

QString ReportComparisonCard::headingText() const { return m_heading->text(); }

} // namespace kivo
