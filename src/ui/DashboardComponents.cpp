/*
 * Builds the widgets of a finance dashboard: a gradient header with period chooser and headline
 * figures, grids of shortcut and figure tiles, and an offline notice. Each widget is laid out in
 * its constructor from the data it is given and has no setters here, so new figures or another
 * period call for a new widget. Clicks on period options pass through choose() to the owner's
 * callbacks, and a tile's tap handler goes straight to its card. The two grids read their column
 * counts from the tables at the top, which serve both the live layout and the static
 * columnsForWidth() methods.
 */
#include "ui/DashboardComponents.h"

#include "core/TextLookup.h"
#include "ui/Chip.h"
#include "ui/Icons.h"
#include "ui/Layouts.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Pairs of minimum width and column count, widest first. The order matters, because
// columnsForWidth() takes the first pair that fits: with {520, 3} in front, a width of 900 would
// give 3 columns instead of 4.
const std::vector<std::pair<int, int>> kQuickMenuColumns = {{820, 4}, {520, 3}};
const std::vector<std::pair<int, int>> kPortfolioColumns = {{920, 4}, {620, 3}};

// A period pill for the dark hero.
class HeroPeriodPill final : public QAbstractButton {
public:
    // The selection is fixed for the life of the pill: a click does not change its look, and a new
    // period is shown by building the filter again.
    HeroPeriodPill(const QString &label, bool selected, QWidget *parent = nullptr) : QAbstractButton(parent), m_selected(selected)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setTextStyle(this, 12, selected ? 800 : 600);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The button is not checkable, so this description is what tells assistive tools about the
        // selection that is otherwise only painted.
        setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    }

    QSize sizeHint() const override
    {
        // Leaves 14 px on the left and right and 8 px above and below the centred text. With the
        // fixed size policy the hint is the pill's actual size. The font must be set before this
        // is asked, as the bold weight of a selected pill is wider.
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 28, metrics.height() + 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal pen = m_selected ? 1.5 : 1.0;
        // A stroke is centred on its path, so the box is drawn in by half the pen width (0.75 for
        // a selected pill, 0.5 otherwise) to keep the outline from being cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
        QPainterPath path;
        path.addRoundedRect(box, 20, 20);
        painter.fillPath(path, m_selected ? QColor(Qt::white) : QColor(0, 0, 0, 41));
        if (isDown())
            painter.fillPath(path, QColor(255, 255, 255, 40));
        painter.setPen(QPen(m_selected ? QColor(Qt::white) : withOpacity(Qt::white, 0.45), pen));
        painter.drawPath(path);
        painter.setFont(font());
        painter.setPen(m_selected ? theme::heroStart : QColor(Qt::white));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected;
};

} // namespace

// ------------------------------------------------------- AppFinancePeriodFilter

const std::vector<std::pair<QString, QString>> &AppFinancePeriodFilter::options()
{
    // The first text is the key reported to the owner and used in object names, the second only
    // looks up the label. They differ for the first option, where the key "day" is labelled with
    // "today". The order here is the order on screen.
    static const std::vector<std::pair<QString, QString>> list = {
        {QStringLiteral("day"), QStringLiteral("today")},   {QStringLiteral("yesterday"), QStringLiteral("yesterday")},
        {QStringLiteral("week"), QStringLiteral("week")},   {QStringLiteral("month"), QStringLiteral("month")},
        {QStringLiteral("year"), QStringLiteral("year")},   {QStringLiteral("custom"), QStringLiteral("custom")},
    };
    return list;
}

AppFinancePeriodFilter::AppFinancePeriodFilter(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("appFinancePeriodFilter"));
    const bool custom = m_fields.periodKey == QLatin1String("custom");
    // An empty label leaves the range control out even for "custom", and customRangeControl() then
    // stays nullptr.
    const bool showRange = custom && !m_fields.customRangeLabel.isEmpty();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    if (m_fields.onHero) {
        auto *scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The strip grows with the viewport, but the pills have a fixed size, so in a narrow
        // window the strip scrolls sideways instead of squeezing them.
        scroll->setWidgetResizable(true);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // Created without a parent; setWidget() below hands it to the scroll area, which then owns
        // it and its pills.
        auto *strip = new QWidget();
        auto *row = new QHBoxLayout(strip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        for (const auto &[key, textKey] : options()) {
            auto *pill = new HeroPeriodPill(kivo::tr(m_fields.languageCode, textKey), key == m_fields.periodKey, strip);
            pill->setObjectName(QStringLiteral("periodOption_") + key);
            // The lambda holds its own copy of the key, so it does not depend on the loop's
            // variables when the click comes.
            const QString optionKey = key;
            connect(pill, &QAbstractButton::clicked, this, [this, optionKey] { choose(optionKey); });
            row->addWidget(pill);
            m_options.push_back(pill);
        }
        row->addStretch(1);
        scroll->setWidget(strip);
        // QScrollArea::setWidget() turns the widget's background filling on, so this has to come
        // after it; done earlier, the strip would cover the hero's gradient.
        strip->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        // Measured once the pills are in the row, since an empty strip would give too small a
        // height.
        scroll->setFixedHeight(strip->sizeHint().height() + 2);
        column->addWidget(scroll);

        if (showRange) {
            auto *box = new Surface(this);
            box->setObjectName(QStringLiteral("customRangeBox"));
            box->setRadius(10);
            box->setFill(withOpacity(Qt::white, 0.20));
            box->setBorder(withOpacity(Qt::white, 0.54), 1);
            auto *boxRow = new QHBoxLayout(box);
            boxRow->setContentsMargins(10, 6, 10, 6);
            boxRow->setSpacing(6);
            boxRow->addWidget(new IconLabel(QStringLiteral("date_range"), 14, Qt::white, box));
            auto *label = styledLabel(m_fields.customRangeLabel, 11, 600, Qt::white, box);
            label->setObjectName(QStringLiteral("customRangeLabel"));
            boxRow->addWidget(label);
            box->setOnTap([this] {
                // Copied before the call, so the function stays alive even if the owner replaces
                // this filter, and with it m_fields, from inside the callback.
                if (auto callback = m_fields.onPickCustomRange)
                    callback();
            });
            // The stretch takes the spare width, so the box stays as wide as its content instead
            // of filling the column.
            auto *holder = new QHBoxLayout();
            holder->setContentsMargins(0, 0, 0, 0);
            holder->addWidget(box);
            holder->addStretch(1);
            column->addLayout(holder);
            m_customRange = box;
        }
        // The hero variant is complete here; what follows builds the chips for a plain background.
        return;
    }

    // Made without a parent because the column already is this widget's layout; addLayout() at the
    // end adopts it. The chips get their parent directly.
    auto *flow = new FlowLayout(nullptr, 6, 6);
    for (const auto &[key, textKey] : options()) {
        auto *chip = new Chip(Chip::Kind::Filter, kivo::tr(m_fields.languageCode, textKey), this);
        chip->setObjectName(QStringLiteral("periodOption_") + key);
        chip->setLabelSize(12);
        chip->setSelected(key == m_fields.periodKey);
        const QString optionKey = key;
        connect(chip, &QAbstractButton::clicked, this, [this, optionKey] { choose(optionKey); });
        flow->addWidget(chip);
        m_options.push_back(chip);
    }
    // Comes after the options, so the range chip flows as the last one. It is not added to
    // m_options, which holds just the period options.
    if (showRange) {
        auto *chip = new Chip(Chip::Kind::Action, m_fields.customRangeLabel, this);
        chip->setObjectName(QStringLiteral("customRangeChip"));
        chip->setLabelSize(11);
        connect(chip, &QAbstractButton::clicked, this, [this] {
            if (auto callback = m_fields.onPickCustomRange)
                callback();
        });
        flow->addWidget(chip);
        m_customRange = chip;
    }
    column->addLayout(flow);
}

void AppFinancePeriodFilter::choose(const QString &key)
{
    // "custom" is no finished choice, as it still needs its dates: onPeriodChanged is not called
    // with it, and the owner sets the period once a range is picked. A missing callback makes the
    // click do nothing.
    if (key == QLatin1String("custom")) {
        if (auto callback = m_fields.onPickCustomRange)
            callback();
        return;
    }
    if (auto callback = m_fields.onPeriodChanged)
        callback(key);
}

// ------------------------------------------------------------------ AppHeroStat

AppHeroStat::AppHeroStat(AppHeroStatData data, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appHeroStat"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new Surface(this);
    box->setRadius(14);
    box->setFill(withOpacity(Qt::white, 0.14));
    box->setBorder(withOpacity(Qt::white, 0.24), 1);
    outer->addWidget(box);

    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(2);
    auto *value = new ElidedLabel(data.value, 1, box);
    value->setObjectName(QStringLiteral("heroStatValue"));
    setTextStyle(value, 16, 900, Qt::white);
    column->addWidget(value);
    auto *label = new ElidedLabel(data.label, 2, box);
    label->setObjectName(QStringLiteral("heroStatLabel"));
    label->setLineHeight(1.15);
    setTextStyle(label, 10, 600, withOpacity(Qt::white, 0.70));
    column->addWidget(label);
    // Stats in one row share its height, and a label may take one or two lines; the stretch keeps
    // value and label at the top of the taller boxes.
    column->addStretch(1);
}

// ------------------------------------------------------------- AppDashboardHero

AppDashboardHero::AppDashboardHero(Fields fields, QWidget *parent)
    : QWidget(parent), m_onPeriodChanged(std::move(fields.onPeriodChanged))
{
    setObjectName(QStringLiteral("appDashboardHero"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new Surface(this);
    card->setObjectName(QStringLiteral("dashboardHeroCard"));
    card->setRadius(24);
    card->setGradient(fields.gradientFrom, fields.gradientTo);
    card->setShadow(withOpacity(theme::heroStart, 0.22), 18, 8);
    outer->addWidget(card);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);

    auto *top = new QHBoxLayout();
    top->setSpacing(12);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto *title = styledLabel(fields.title, 22, 900, Qt::white, card);
    title->setObjectName(QStringLiteral("heroTitle"));
    title->setWordWrap(true);
    texts->addWidget(title);
    auto *subtitle = roleLabel(fields.subtitle, TextRole::Subtitle, card, withOpacity(Qt::white, 0.70));
    subtitle->setObjectName(QStringLiteral("heroSubtitle"));
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    // The texts take the width left beside the icon, so a long title wraps instead of pushing the
    // icon out.
    top->addLayout(texts, 1);
    auto *circle = makeIconBadge(fields.iconName, 26, Qt::white, QSize(48, 48), 24, withOpacity(Qt::white, 0.16), card);
    circle->setObjectName(QStringLiteral("heroIcon"));
    top->addWidget(circle, 0, Qt::AlignTop);
    column->addLayout(top);

    if (fields.periodFilter) {
        column->addSpacing(14);
        // Makes the card the parent, so the filter is deleted together with the hero. The spacing
        // above is inside the condition too, so a hero without a filter has no gap.
        fields.periodFilter->setParent(card);
        column->addWidget(fields.periodFilter);
    }

    if (!fields.stats.empty()) {
        column->addSpacing(14);
        auto *row = new QHBoxLayout();
        row->setSpacing(8);
        for (const AppHeroStatData &stat : fields.stats) {
            auto *chip = new AppHeroStat(stat, card);
            // Equal stretch factors share the row evenly among the stats, whatever the length of
            // their texts.
            row->addWidget(chip, 1);
            m_stats.push_back(chip);
        }
        column->addLayout(row);
    }
}

// ------------------------------------------------------------- AppQuickMenuTile

AppQuickMenuTile::AppQuickMenuTile(Fields f, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appQuickMenuTile"));
    // A default-constructed QColor is invalid, so a tile whose colour was left unset takes the
    // theme's primary colour.
    const QColor accent = f.color.isValid() ? f.color : colorScheme().primary;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new Surface(this);
    m_card->setObjectName(QStringLiteral("quickMenuTileCard"));
    m_card->setFixedHeight(132);
    m_card->setRadius(20);
    m_card->setFill(withOpacity(accent, 0.09));
    m_card->setBorder(withOpacity(accent, 0.18), 1);
    m_card->setShadow(withOpacity(accent, 0.08), 12, 4);
    // Without a handler setOnTap() is not called at all. Moving is fine because f.onTap is not
    // read again.
    if (f.onTap)
        m_card->setOnTap(std::move(f.onTap));
    outer->addWidget(m_card);
    // Same height as the card, with no margins between them; change both numbers together or the
    // card no longer fits its tile.
    setFixedHeight(132);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(0);
    column->addWidget(makeIconBadge(f.iconName, 22, Qt::white, QSize(42, 42), 14, accent, m_card), 0, Qt::AlignLeft);
    // The stretch holds the icon at the top and pushes the texts to the bottom edge, whether or
    // not there is a subtitle.
    column->addStretch(1);
    auto *title = new ElidedLabel(f.title, 2, m_card);
    title->setObjectName(QStringLiteral("quickMenuTileTitle"));
    title->setLineHeight(1.15);
    setTextStyle(title, 14, 900, colorScheme().onSurface);
    column->addWidget(title);
    if (!f.subtitle.isEmpty()) {
        column->addSpacing(2);
        auto *subtitle = new ElidedLabel(f.subtitle, 1, m_card);
        subtitle->setObjectName(QStringLiteral("quickMenuTileSubtitle"));
        setTextStyle(subtitle, 12, 700, withOpacity(accent, 0.95));
        column->addWidget(subtitle);
    }
}

// ------------------------------------------------------------- AppQuickMenuGrid

AppQuickMenuGrid::AppQuickMenuGrid(std::vector<QWidget *> tiles, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appQuickMenuGrid"));
    // The layout gets the same table as columnsForWidth(); the 2 repeats that method's final
    // return and has to stay equal to it.
    m_grid = new ResponsiveGridLayout(kQuickMenuColumns, 2, 10, this);
    for (QWidget *tile : tiles)
        m_grid->addWidget(tile);
}

// Asks the layout itself, with the width inside the margins, while the static method needs no
// widget.
int AppQuickMenuGrid::columns() const { return m_grid->columnsForWidth(contentsRect().width()); }

int AppQuickMenuGrid::columnsForWidth(int width)
{
    // A width of 600 fails 820 but reaches 520 and gives 3; 519 passes neither and falls through
    // to 2. The minimum itself counts, so 820 gives 4.
    for (const auto &[minimum, columns] : kQuickMenuColumns) {
        if (width >= minimum)
            return columns;
    }
    return 2;
}

// --------------------------------------------------------- AppPortfolioStatTile

AppPortfolioStatTile::AppPortfolioStatTile(AppPortfolioStatData data, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appPortfolioStatTile"));
    const ColorScheme &scheme = colorScheme();
    // A highlight wins over the figure's own colour; without either the primary colour is used.
    // Fill, border, shadow and icon badge all derive from this one value.
    m_accent = data.highlight ? theme::danger : data.color.value_or(scheme.primary);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new Surface(this);
    m_card->setObjectName(QStringLiteral("portfolioStatCard"));
    m_card->setFixedHeight(96);
    m_card->setRadius(16);
    m_card->setFill(withOpacity(m_accent, 0.08));
    m_card->setBorder(withOpacity(m_accent, data.highlight ? 0.30 : 0.18), 1);
    m_card->setShadow(withOpacity(m_accent, 0.06), 10, 3);
    outer->addWidget(m_card);
    // Has to match the card's fixed height above, as the outer layout adds no margins.
    setFixedHeight(96);

    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(12, 10, 12, 9);
    column->setSpacing(0);
    column->addWidget(makeIconBadge(data.iconName, 16, Qt::white, QSize(28, 28), 12, m_accent, m_card), 0, Qt::AlignLeft);
    column->addStretch(1);
    auto *value = new ElidedLabel(data.value, 1, m_card);
    value->setObjectName(QStringLiteral("portfolioStatValue"));
    value->setLineHeight(1.1);
    // A highlighted value uses dangerText rather than the accent, which is kept for the card and
    // the icon badge.
    setTextStyle(value, 14, 900, data.highlight ? theme::dangerText : scheme.onSurface);
    column->addWidget(value);
    column->addSpacing(2);
    auto *label = new ElidedLabel(data.label, 2, m_card);
    label->setObjectName(QStringLiteral("portfolioStatLabel"));
    label->setLineHeight(1.15);
    setTextStyle(label, 10, 600, scheme.resolvedOnSurfaceVariant());
    column->addWidget(label);
}

// --------------------------------------------------------- AppPortfolioStatGrid

AppPortfolioStatGrid::AppPortfolioStatGrid(const std::vector<AppPortfolioStatData> &stats, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appPortfolioStatGrid"));
    m_grid = new ResponsiveGridLayout(kPortfolioColumns, 2, 8, this);
    for (const AppPortfolioStatData &stat : stats) {
        auto *tile = new AppPortfolioStatTile(stat, this);
        m_grid->addWidget(tile);
        // Keeps the order of the stats, so tiles()[i] shows stats[i]. The pointers do not own the
        // tiles; they are children of the grid.
        m_tiles.push_back(tile);
    }
}

int AppPortfolioStatGrid::columns() const { return m_grid->columnsForWidth(contentsRect().width()); }

int AppPortfolioStatGrid::columnsForWidth(int width)
{
    // Relies on the table running from wide to narrow: 920 gives 4, 700 gives 3, and 619 reaches
    // neither minimum and gives 2.
    for (const auto &[minimum, columns] : kPortfolioColumns) {
        if (width >= minimum)
            return columns;
    }
    return 2;
}

// ------------------------------------------------------- AppOfflineStatusBanner

AppOfflineStatusBanner::AppOfflineStatusBanner(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appOfflineStatusBanner"));
    // A fixed colour rather than one from the theme; the fill (10 %), the border (35 %) and the
    // icon share it, while the text follows the theme.
    const QColor amber(0xB2, 0x6A, 0x00);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *box = new Surface(this);
    box->setRadius(14);
    box->setFill(withOpacity(amber, 0.10));
    box->setBorder(withOpacity(amber, 0.35), 1);
    outer->addWidget(box);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    // Aligned to the top, so the icon stays beside the first line when the text wraps.
    row->addWidget(new IconLabel(QStringLiteral("cloud_off"), 20, amber, box), 0, Qt::AlignTop);
    // The whole English sentence is the lookup key, so a change of its wording here also changes
    // which translation is looked up.
    auto *text = new QLabel(trContext(this, QStringLiteral("Showing figures saved on this device. They will refresh when the connection returns.")), box);
    text->setObjectName(QStringLiteral("offlineBannerText"));
    text->setWordWrap(true);
    setTextStyle(text, 13, 600, colorScheme().onSurface);
    row->addWidget(text, 1);
}

} // namespace kivo
