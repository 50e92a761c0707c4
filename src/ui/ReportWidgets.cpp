/*
 * Builds the cards, rows, tiles and badges of the reports as trees of child widgets, and paints
 * the trend bars. A described section runs through addReportSection, which asks reportSection for
 * an empty card and then fills the body layout handed back with lines, a table or a note. Parts
 * that are named after their card or badge take its object name plus a suffix such as "Value" or
 * "Text", so renaming a widget renames those too. The choice grid lays its children out again when
 * its width calls for another column count, and the chart draws the bars it was constructed with
 * at each paint.
 */
#include "ui/ReportWidgets.h"
#include "core/TextLookup.h"
#include "core/AppState.h"

#include "core/PerformanceReport.h"
#include "export/ReportPdf.h"
#include "ui/Icons.h"
#include "ui/ReportTable.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Fill and border are the same colour at 9% and 20% opacity. The alpha is set on copies, so
// callers can go on using the opaque colour for icons and text.
Surface *tintedCard(const QColor &color, int radius, QWidget *parent)
{
    auto *card = new Surface(parent);
    card->setRadius(radius);
    QColor fill = color;
    fill.setAlphaF(0.09);
    card->setFill(fill);
    QColor border = color;
    border.setAlphaF(0.2);
    card->setBorder(border);
    return card;
}

} // namespace

// body is an out parameter that must not be null: it is written on each call, and the caller fills
// the layout it receives. The card owns that layout, so the pointer is good only as long as the
// card lives.
QWidget *reportSection(const QString &name, const QString &title, QWidget *parent, QVBoxLayout **body,
                       QWidget *trailing)
{
    auto *card = new Surface(parent);
    card->setObjectName(name);
    card->setRadius(theme::cardRadius);
    card->setFill(colorScheme().surface);
    card->setBorder(theme::cardBorder);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *top = new QHBoxLayout();
    QLabel *heading = roleLabel(title, TextRole::Subtitle, card);
    heading->setObjectName(name + QStringLiteral("Title"));
    top->addWidget(heading, 1);
    if (trailing) {
        // The trailing widget may arrive with another parent or none; from here the card owns it
        // and deletes it.
        trailing->setParent(card);
        top->addWidget(trailing);
    }
    column->addLayout(top);
    *body = new QVBoxLayout();
    (*body)->setSpacing(0);
    // The body has no parent until this call. Once it belongs to the card's layout, widgets added
    // to it become children of the card, whatever parent they were created with.
    column->addLayout(*body);
    return card;
}

QWidget *reportPairRow(QWidget *left, QWidget *right, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    // Equal stretch factors split the width evenly as far as the minimum sizes allow. Adding the
    // widgets also moves them under row, which then owns them.
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

QWidget *reportLine(const QString &label, const QString &value, bool bold, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(QStringLiteral("reportLine"));
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 7, 0, 7);
    // Bold raises both sides by one role rather than changing a font: the label goes from Body to
    // Subtitle and the value from Subtitle to Money.
    QLabel *left = roleLabel(label, bold ? TextRole::Subtitle : TextRole::Body, line);
    left->setObjectName(QStringLiteral("reportLineLabel"));
    QLabel *right = roleLabel(value, bold ? TextRole::Money : TextRole::Subtitle, line);
    right->setObjectName(QStringLiteral("reportLineValue"));
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label takes all the spare width, which pushes the value to the right edge at its own
    // width.
    row->addWidget(left, 1);
    row->addWidget(right);
    return line;
}

QWidget *reportNote(const QString &name, const QString &text, QWidget *parent)
{
    QLabel *label = roleLabel(text, TextRole::Caption, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QWidget *reportDivider(QWidget *parent)
{
    auto *rule = new QFrame(parent);
    rule->setFrameShape(QFrame::HLine);
    return rule;
}

QVBoxLayout *addReportSection(QVBoxLayout *layout, const ReportLinesSection &section, QWidget *parent)
{
    // Set by reportSection, which therefore has to run before the loop. With no lines the card
    // still appears, with its title alone.
    QVBoxLayout *body = nullptr;
    layout->addWidget(reportSection(section.name, section.title, parent, &body));
    // A divider entry ignores its label, value and bold flag.
    for (const ReportLineData &line : section.lines)
        body->addWidget(line.divider ? reportDivider(parent) : reportLine(line.label, line.value, line.bold, parent));
    if (!section.note.isEmpty())
        body->addWidget(reportNote(section.noteName, section.note, parent));
    return body;
}

QVBoxLayout *addReportSection(QVBoxLayout *layout, const ReportRowsSection &section, QWidget *parent)
{
    QVBoxLayout *body = nullptr;
    layout->addWidget(reportSection(section.name, section.title, parent, &body));
    // The body gets exactly one widget here. For a section named "stock" that is "stockTable" when
    // there are rows and "stockEmpty" when there are none.
    if (section.rows.isEmpty())
        body->addWidget(reportNote(section.name + QStringLiteral("Empty"), section.emptyNote, parent));
    else
        body->addWidget(reportLineTable(section.name + QStringLiteral("Table"), section.rows, false, parent));
    return body;
}

// The colour goes to the tint, the icon and the figure; the label and the subtitle are given none.
// An empty subtitle still gets its label.
QWidget *reportMetric(const QString &name, const QString &label, const QString &value, const QString &icon,
                      const QColor &color, const QString &subtitle, QWidget *parent)
{
    Surface *card = tintedCard(color, 14, parent);
    card->setObjectName(name);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(new IconLabel(icon, 20, color, card));
    column->addWidget(roleLabel(label, TextRole::Caption, card));
    QLabel *figure = roleLabel(value, TextRole::Money, card, color);
    figure->setObjectName(name + QStringLiteral("Value"));
    column->addWidget(figure);
    QLabel *under = roleLabel(subtitle, TextRole::Caption, card);
    under->setObjectName(name + QStringLiteral("Subtitle"));
    under->setWordWrap(true);
    column->addWidget(under);
    return card;
}

// Unlike in reportMetric, the label takes the colour as well, and there is no icon or subtitle.
QWidget *reportKpiTile(const QString &name, const QString &label, const QString &value, const QColor &color,
                       QWidget *parent)
{
    Surface *tile = tintedCard(color, 12, parent);
    tile->setObjectName(name);
    auto *column = new QVBoxLayout(tile);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(5);
    QLabel *top = roleLabel(label, TextRole::Caption, tile, color);
    top->setWordWrap(true);
    column->addWidget(top);
    QLabel *figure = roleLabel(value, TextRole::Money, tile, color);
    figure->setObjectName(name + QStringLiteral("Value"));
    column->addWidget(figure);
    return tile;
}

QWidget *reportChangeBadge(const QString &name, const QJsonValue &percent, const QString &noDataText, QWidget *parent)
{
    // The language for the badge text is found through parent; without an app state there, "en" is
    // used.
    const AppState *state = appStateOf(parent);
    const ChangeBadge badge =
        changeBadge(percent, state ? const_cast<AppState *>(state)->languageProvider().state() : QStringLiteral("en"));
    auto *pill = new Surface(parent);
    pill->setObjectName(name);
    pill->setRadius(12);
    auto *row = new QHBoxLayout(pill);
    row->setContentsMargins(10, 4, 10, 4);
    row->setSpacing(4);
    // Without a percent to show, the pill is neutral and has no arrow, so no child named with
    // "Icon" exists in this case.
    if (!badge.present) {
        pill->setFill(theme::neutralSurface);
        QLabel *text = roleLabel(noDataText, TextRole::Caption, pill);
        text->setObjectName(name + QStringLiteral("Text"));
        row->addWidget(text);
        return pill;
    }
    // The rise flag picks colour and arrow together, so they cannot disagree. A present badge that
    // is not a rise is drawn as a fall.
    const QColor color = badge.rise ? theme::success : theme::danger;
    QColor fill = color;
    fill.setAlphaF(0.12);
    pill->setFill(fill);
    auto *arrow = new IconLabel(badge.rise ? QStringLiteral("trending_up") : QStringLiteral("trending_down"), 16, color, pill);
    arrow->setObjectName(name + QStringLiteral("Icon"));
    row->addWidget(arrow);
    QLabel *text = roleLabel(badge.text, TextRole::Caption, pill, color);
    text->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(text);
    return pill;
}

ReportChoiceGrid::ReportChoiceGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportChoices"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(9);
}

// The grid takes over the choice as its child. Before any layout has been done m_columns is 0,
// which cannot serve as a divisor, so one column is used until a resize gives the real count.
void ReportChoiceGrid::addChoice(QWidget *choice)
{
    choice->setParent(this);
    m_choices.push_back(choice);
    place(m_columns == 0 ? 1 : m_columns);
}

void ReportChoiceGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int columns = reportChoiceColumns(event->size().width());
    // Most resizes keep the column count, and the grid then only stretches; the children are
    // placed again just when the count changes.
    if (columns != m_columns)
        place(columns);
}

// columns must be at least 1. Choices fill row by row: with three choices in two columns, index 2
// lands in row 2 / 2 = 1, column 2 % 2 = 0. removeWidget only takes a choice out of the layout, it
// remains a child of the grid.
void ReportChoiceGrid::place(int columns)
{
    m_columns = columns;
    for (QWidget *choice : m_choices)
        m_grid->removeWidget(choice);
    for (int i = 0; i < int(m_choices.size()); ++i)
        m_grid->addWidget(m_choices[i], i / columns, i % columns);
    // QGridLayout keeps a column's stretch even when the column is empty, so going from two
    // columns to one must reset the second to 0, or it would go on taking width. The loop covers
    // two columns, the most this grid expects.
    for (int c = 0; c < 2; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

ReportTrendChart::ReportTrendChart(std::vector<TrendBar> bars, QWidget *parent)
    : QWidget(parent), m_bars(std::move(bars))
{
    setObjectName(QStringLiteral("reportTrendChart"));
    // 140 + 6 + 20 puts the labels' lower edge at 166, and 9 px below it make a minimum height of
    // 175.
    setMinimumHeight(kLabelBottom + 9);
}

void ReportTrendChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int count = int(m_bars.size());
    // Also keeps the division below from dividing by zero.
    if (count == 0)
        return;
    const double columnWidth = double(width()) / count;
    const double base = kBase;
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    painter.setFont(small);
    for (int i = 0; i < count; ++i) {
        const TrendBar &bar = m_bars[i];
        // At a width of 480 with 12 bars a column is 40 wide: each bar gets (40 - 8) / 2 - 1 = 15,
        // the pair takes 2 * 15 + 2 = 32, and it starts 4 px into the column. Columns narrower
        // than 14 px hit the floor of 2 px per bar.
        const double barWidth = std::max(2.0, (columnWidth - 8) / 2 - 1);
        const double left = i * columnWidth + (columnWidth - (2 * barWidth + 2)) / 2;
        // Rounds only the top corners: the shape reaches 3 px below the base line and the clip
        // cuts that part off. A height of 50 spans y 90 to 143 and shows down to 140. Save and
        // restore keep the clip from the next bar and the label.
        const auto drawBar = [&](double x, double height, const QColor &color) {
            if (height <= 0)
                return;
            QPainterPath path;
            path.addRoundedRect(QRectF(x, base - height, barWidth, height + 3), 3, 3);
            painter.save();
            painter.setClipRect(QRectF(x, 0, barWidth, base));
            painter.fillPath(path, color);
            painter.restore();
        };
        drawBar(left, bar.salesHeight, reportcolor::teal);
        drawBar(left + barWidth + 2, bar.expensesHeight, reportcolor::orange);
        painter.setPen(theme::mutedText);
        painter.drawText(QRectF(i * columnWidth, base + 6, columnWidth, kLabelBottom - kBase - 6), Qt::AlignHCenter | Qt::AlignTop,
                         painter.fontMetrics().elidedText(bar.label, Qt::ElideNone, int(columnWidth)));
    }
}

} // namespace kivo
