/*
 * Builds the small widgets the finance report views are put together from: a banner, figure tiles,
 * a pair row, a trend chart, quick-report tiles, a row list and a note. The functions are free
 * functions without shared state: the caller passes finished texts, or the app state where a text
 * has to be looked up, and gets back a widget it still has to place in a layout. Qt's parent chain
 * owns what they create. Object names are derived from the name passed in, so parts of a tile can
 * be found by name later. Tints come from one accent colour drawn at several strengths.
 */
#include "features/finance/FinanceReportBlocks.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceReportRules.h"
#include "ui/Icons.h"
#include "ui/ReportWidgets.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Takes the colour by value, so the theme's shared colour stays opaque while the copy gets its
// alpha (0 clear, 1 solid).
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// A label that lets clicks through to the tile under it.
QLabel *passiveLabel(QLabel *label)
{
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

QWidget *financeOfflineBanner(const AppState &state, QWidget *parent)
{
    auto *card = new Surface(parent);
    card->setObjectName(QStringLiteral("financeOfflineBanner"));
    card->setRadius(theme::cardRadius);
    card->setFill(withAlpha(theme::accentOrange, 0.08));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // Aligned to the top so that the cloud stays level with the title when the line under it
    // wraps.
    row->addWidget(new IconLabel(QStringLiteral("cloud_off"), 22, theme::accentOrange, card), 0, Qt::AlignTop);
    auto *words = new QVBoxLayout();
    words->setSpacing(2);
    QLabel *title = roleLabel(kivo::tr(state, QStringLiteral("using_saved_data_title")), TextRole::Subtitle, card);
    title->setObjectName(QStringLiteral("financeOfflineBannerTitle"));
    words->addWidget(title);
    QLabel *line = roleLabel(kivo::tr(state, QStringLiteral("using_saved_data_line")), TextRole::Caption, card);
    line->setWordWrap(true);
    words->addWidget(line);
    // The words take the whole stretch, which gives the wrapping line the width left over by the
    // icon.
    row->addLayout(words, 1);
    return card;
}

QWidget *financeMetricTile(const QString &name, const QString &label, const QString &value, const QString &icon,
                           const QColor &color, QWidget *parent)
{
    auto *card = new Surface(parent);
    card->setObjectName(name);
    card->setRadius(14);
    card->setFill(withAlpha(color, 0.08));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(4);
    column->addWidget(new IconLabel(icon, 20, color, card));
    QLabel *top = roleLabel(label, TextRole::Caption, card);
    top->setObjectName(name + QStringLiteral("Label"));
    column->addWidget(top);
    QLabel *figure = roleLabel(value, TextRole::Money, card, color);
    figure->setObjectName(name + QStringLiteral("Value"));
    // The tooltip repeats the whole figure, for a tile too narrow to show a long amount.
    figure->setToolTip(value);
    column->addWidget(figure);
    return card;
}

QWidget *financePairRow(QWidget *first, QWidget *second, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Both widgets may have been created under another parent; from here the box owns them and
    // they go when it goes.
    first->setParent(box);
    second->setParent(box);
    // The same stretch on both sides gives equal widths as long as their minimum widths allow: 410
    // across, less the spacing of 10, is 200 each.
    row->addWidget(first, 1);
    row->addWidget(second, 1);
    return box;
}

QWidget *financeTrendChart(const AppState &state, const QList<QJsonObject> &rows, const QString &firstKey,
                           const QString &secondKey, QWidget *parent)
{
    if (rows.isEmpty()) {
        auto *box = new QWidget(parent);
        box->setObjectName(QStringLiteral("financeTrendEmpty"));
        box->setFixedHeight(100);
        auto *layout = new QVBoxLayout(box);
        QLabel *text = roleLabel(kivo::tr(state, QStringLiteral("income_and_expenses_will_appear_here")),
                                 TextRole::Body, box, theme::mutedText);
        text->setObjectName(QStringLiteral("financeTrendEmptyText"));
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
        return box;
    }
    // No height is passed, so the bars use the default of 110 from financeChartBars.
    auto *chart = new ReportTrendChart(financeChartBars(rows, firstKey, secondKey), parent);
    chart->setObjectName(QStringLiteral("financeTrendChart"));
    // Tall enough for the date labels under the bars.
    chart->setFixedHeight(chart->minimumHeight());
    return chart;
}

QPushButton *financeReportChoice(const QString &name, const QColor &color, const QString &icon, const QString &title,
                                 const QString &subtitle, QWidget *parent)
{
    auto *tile = new QPushButton(parent);
    tile->setObjectName(name);
    tile->setFlat(true);
    tile->setCursor(Qt::PointingHandCursor);
    // A push button takes its size from its own text and icon, and this one has neither; it does
    // not ask the layout inside it. Without this minimum the badge (36 and margins of 10 above and
    // below, 56 in all) would not be sure of its room.
    tile->setMinimumHeight(68);
    auto *surface = new Surface(tile);
    surface->setRadius(14);
    surface->setFill(withAlpha(color, 0.08));
    surface->setBorder(withAlpha(color, 0.16));
    // The surface covers the whole button, so it has to let the mouse through, or the button's
    // clicked signal, which callers connect to, could be missed.
    surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *fill = new QVBoxLayout(tile);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(surface);
    auto *row = new QHBoxLayout(surface);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto *badge = new Surface(surface);
    badge->setFixedSize(36, 36);
    // Half of the 36 side, which makes the square a circle.
    badge->setRadius(18);
    badge->setFill(withAlpha(color, 0.15));
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(new IconLabel(icon, 20, color, badge), 0, Qt::AlignCenter);
    row->addWidget(badge);
    auto *words = new QVBoxLayout();
    words->setSpacing(2);
    QLabel *heading = passiveLabel(roleLabel(title, TextRole::Subtitle, surface));
    heading->setObjectName(name + QStringLiteral("Title"));
    words->addWidget(heading);
    QLabel *under = passiveLabel(roleLabel(subtitle, TextRole::Caption, surface));
    under->setObjectName(name + QStringLiteral("Subtitle"));
    words->addWidget(under);
    row->addLayout(words, 1);
    row->addWidget(new IconLabel(QStringLiteral("chevron_right"), 20, color, surface));
    return tile;
}

RecordTileView *financeRowList(const QList<QJsonObject> &rows, RecordPresenter presenter, const QString &name,
                               QWidget *parent, int shown)
{
    // The model is needed before the list that shows it, so it starts out under the caller's
    // parent.
    auto *model = new RecordListModel(std::move(presenter), parent);
    model->setRows(rows);
    RecordTileView *list = makeRecordTileView(model, name, parent);
    // Moved under the list once that exists: deleting the list then deletes its model too, instead
    // of leaving it with the parent until that goes.
    model->setParent(list);
    // With 0 the height is left to the surrounding layout.
    if (shown > 0)
        list->fitRows(shown);
    return list;
}

QWidget *financeNote(const QString &text, const QString &name, QWidget *parent)
{
    QLabel *label = roleLabel(text, TextRole::Body, parent, theme::mutedText);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace kivo
