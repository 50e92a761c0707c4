/*
 * Checks the dashboard pieces: tile grids that change their column count with the width, stat
 * tiles that choose an accent, the period filter and the hero card that can hold it. Grids are
 * laid out at widths on either side of each threshold and the tiles' positions are compared with
 * plain arithmetic. The filter tests click real buttons and read the outcome from a Calls record,
 * filled by the callbacks that makeFilter installs. Custom takes a separate route from the other
 * periods, asking for a range instead of reporting a key.
 */
#include "UiTestSupport.h"

#include "core/TextLookup.h"
#include "ui/Chip.h"
#include "ui/DashboardComponents.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Holds what the filter's callbacks reported. The keys are kept in order, so a test can check the
// sequence as well as the count.
struct Calls {
    QStringList periods;
    int customPicks = 0;
};

// The callbacks keep the raw pointer, so the record must live for as long as the filter may call
// back. The filter is returned without a parent, and the caller has to place it in a window or a
// hero.
AppFinancePeriodFilter *makeFilter(const QString &period, const QString &rangeLabel, bool onHero, Calls *calls)
{
    AppFinancePeriodFilter::Fields f;
    f.periodKey = period;
    f.customRangeLabel = rangeLabel;
    f.onHero = onHero;
    f.onPeriodChanged = [calls](const QString &key) { calls->periods << key; };
    f.onPickCustomRange = [calls] { ++calls->customPicks; };
    return new AppFinancePeriodFilter(f);
}

// Lays the grid out at a width; gives each tile's (column, row) position order.
void layOut(QWidget *grid, int width)
{
    // The height has to be worked out from the width, because fewer columns mean more rows.
    grid->resize(width, grid->heightForWidth(width));
    grid->show();
    processEvents();
}

} // namespace

TEST(AppQuickMenuGrid, ColumnsFollowTheAvailableWidth)
{
    struct Case {
        int width;
        int columns;
    };
    // The thresholds are 820 and 520, each tested at the value itself and one pixel below.
    for (const Case &c : std::vector<Case>{{820, 4}, {819, 3}, {520, 3}, {519, 2}, {300, 2}}) {
        SCOPED_TRACE(c.width);
        TestWindow w(QSize(1000, 800));
        std::vector<QWidget *> tiles;
        for (int i = 0; i < 5; ++i)
            tiles.push_back(new AppQuickMenuTile({QStringLiteral("Loans %1").arg(i), QStringLiteral("payments"),
                                                  QColor("#0F766E"), QString(), {}}));
        auto *grid = new AppQuickMenuGrid(tiles, &w.window);
        layOut(grid, c.width);
        EXPECT_EQ(grid->columns(), c.columns);
        // The gaps of 10 are taken off before dividing: at 820 with 4 columns, (820 - 30) / 4 is
        // 197.5. Widths are whole pixels, so the checks below allow a difference of 1.
        const double tileWidth = double(c.width - (c.columns - 1) * 10) / c.columns;
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(tiles[i]->width(), tileWidth, 1);
            EXPECT_EQ(tiles[i]->height(), 132);
            EXPECT_NEAR(tiles[i]->x(), (i % c.columns) * (tileWidth + 10), 1);
            // Tiles fill row by row. With 3 columns tile 4 is in column 1 of row 1, so its top is
            // at 142.
            EXPECT_EQ(tiles[i]->y(), (i / c.columns) * (132 + 10));
        }
    }
}

TEST(AppPortfolioStatGrid, ColumnsFollowTheAvailableWidth)
{
    for (const auto &[width, columns] : std::vector<std::pair<int, int>>{{920, 4}, {919, 3}, {620, 3}, {619, 2}}) {
        SCOPED_TRACE(width);
        TestWindow w(QSize(1000, 800));
        // Five tiles are one more than the widest layout has columns, so tiles[columns] exists in
        // every case and starts the second row.
        std::vector<AppPortfolioStatData> stats(5, AppPortfolioStatData{"Active loans", "12", "payments", std::nullopt, false});
        auto *grid = new AppPortfolioStatGrid(stats, &w.window);
        layOut(grid, width);
        EXPECT_EQ(grid->columns(), columns);
        // The same sum as for the menu grid, but with gaps of 8: at 920 with 4 columns a tile is
        // (920 - 24) / 4 = 224 wide.
        const double tileWidth = double(width - (columns - 1) * 8) / columns;
        const auto &tiles = grid->tiles();
        EXPECT_NEAR(tiles[1]->x(), tileWidth + 8, 1);
        EXPECT_EQ(tiles[columns]->x(), 0);
        EXPECT_EQ(tiles[columns]->y(), 96 + 8);
    }
}

TEST(AppPortfolioStatTile, AccentComesFromHighlightColourOrTheme)
{
    struct Case {
        std::optional<QColor> color;
        bool highlight;
        QColor accent;
        QColor valueColour;
    };
    const QColor primary = colorScheme().primary;
    // The last case sets both a colour and the highlight, and the highlight must win. A colour
    // alone changes the accent but leaves the value in the normal text colour.
    const std::vector<Case> cases = {
        {std::nullopt, false, primary, colorScheme().onSurface},
        {QColor("#7B1FA2"), false, QColor("#7B1FA2"), colorScheme().onSurface},
        {QColor("#7B1FA2"), true, QColor("#D32F2F"), QColor("#B71C1C")},
    };
    for (const Case &c : cases) {
        AppPortfolioStatTile tile({"Overdue loans", "3", "warning", c.color, c.highlight});
        EXPECT_EQ(tile.accent(), c.accent);
        // The border is the accent made translucent, and stronger on a highlighted tile.
        EXPECT_EQ(tile.card()->borderColor(), withOpacity(c.accent, c.highlight ? 0.30 : 0.18));
        auto *value = child<QLabel>(&tile, QStringLiteral("portfolioStatValue"));
        EXPECT_EQ(value->text(), QStringLiteral("3"));
        EXPECT_EQ(value->palette().color(QPalette::WindowText), c.valueColour);
    }
}

TEST(AppFinancePeriodFilter, CustomOnlyAsksForARangeAndOthersReportTheirKey)
{
    for (const bool onHero : {true, false}) {
        SCOPED_TRACE(onHero);
        TestWindow w;
        Calls calls;
        AppFinancePeriodFilter *filter = makeFilter(QStringLiteral("month"), {}, onHero, &calls);
        filter->setParent(&w.window);
        filter->show();
        const auto &buttons = filter->optionButtons();
        ASSERT_EQ(buttons.size(), 6u);
        QStringList labels;
        QStringList selected;
        for (QAbstractButton *button : buttons) {
            labels << button->text();
            // The chosen option is read from its accessible description, so this also checks what
            // a screen reader is told. Collecting the names in a list shows up a second selected
            // option.
            if (button->accessibleDescription() == QLatin1String("selected"))
                selected << button->objectName();
        }
        EXPECT_EQ(labels, (QStringList{"Today", "Yesterday", "Week", "Month", "Year", "Custom"}));
        EXPECT_EQ(selected, QStringList{"periodOption_month"});

        QTest::mouseClick(child<QAbstractButton>(filter, QStringLiteral("periodOption_custom")), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>(filter, QStringLiteral("periodOption_month")), Qt::LeftButton);
        QTest::mouseClick(child<QAbstractButton>(filter, QStringLiteral("periodOption_day")), Qt::LeftButton);
        // "custom" is missing from the list although it was clicked first. "month" is there
        // although it was already selected, so a repeated choice is still reported.
        EXPECT_EQ(calls.periods, (QStringList{"month", "day"}));
        EXPECT_EQ(calls.customPicks, 1);
    }
}

TEST(AppFinancePeriodFilter, RangeLabelShowsOnlyForCustomWithALabel)
{
    struct Case {
        QString period;
        QString label;
        bool shown;
    };
    // Both conditions are needed: custom without a label has nothing to show, and a label left
    // over with another period stays hidden.
    const std::vector<Case> cases = {
        {"custom", "3 Mar – 9 Mar 2024", true}, {"custom", "", false}, {"week", "3 Mar – 9 Mar 2024", false}};
    for (const bool onHero : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << onHero << " " << c.period.toStdString() << " " << c.label.toStdString());
            TestWindow w;
            Calls calls;
            AppFinancePeriodFilter *filter = makeFilter(c.period, c.label, onHero, &calls);
            filter->setParent(&w.window);
            filter->show();
            processEvents();
            QWidget *range = filter->customRangeControl();
            EXPECT_EQ(range != nullptr, c.shown);
            if (!range)
                continue;
            EXPECT_EQ(range->objectName(), onHero ? QStringLiteral("customRangeBox") : QStringLiteral("customRangeChip"));
            // The control is a box with a label inside on the hero but a Chip elsewhere. The cast
            // is unchecked and relies on that.
            const QString shown = onHero ? child<QLabel>(range, QStringLiteral("customRangeLabel"))->text()
                                         : static_cast<Chip *>(range)->text();
            EXPECT_EQ(shown, c.label);
            // A click near the corner shows that the whole control opens the range picker, not
            // just its text. It must not report a period as well.
            QTest::mouseClick(range, Qt::LeftButton, {}, QPoint(3, 3));
            EXPECT_EQ(calls.customPicks, 1);
            EXPECT_TRUE(calls.periods.isEmpty());
        }
    }
}

TEST(AppDashboardHero, StatsRowOnlyWhenThereAreStats)
{
    for (const std::size_t count : {std::size_t(0), std::size_t(3)}) {
        SCOPED_TRACE(count);
        TestWindow w;
        Calls calls;
        std::vector<AppHeroStatData> stats;
        // Names count from 0 but amounts from 1, so chip 1 is the one with "TZS 2,000.00".
        for (std::size_t i = 0; i < count; ++i)
            stats.push_back({QStringLiteral("Disbursed %1").arg(i), QStringLiteral("TZS %1,000.00").arg(i + 1)});
        AppDashboardHero::Fields f;
        f.title = QStringLiteral("Microfinance");
        f.subtitle = QStringLiteral("This month");
        f.stats = stats;
        f.iconName = QStringLiteral("account_balance");
        auto *filter = makeFilter(QStringLiteral("month"), {}, true, &calls);
        f.periodFilter = filter;
        auto *hero = new AppDashboardHero(f, &w.window);
        hero->resize(700, hero->sizeHint().height());
        hero->show();
        processEvents();
        ASSERT_EQ(hero->statChips().size(), count);
        const QWidget *card = hero->findChild<QWidget *>(QStringLiteral("dashboardHeroCard"));
        // Mapping y = height gives the first row below the filter, so the distances need no extra
        // 1 as they would with QRect::bottom().
        const int filterBottom = filter->mapTo(card, QPoint(0, filter->height())).y();
        if (count == 0) {
            EXPECT_EQ(card->height() - filterBottom, 20); // the filter ends the card
        } else {
            const auto &chips = hero->statChips();
            for (std::size_t i = 1; i < count; ++i) {
                // The chips share the row evenly; leftover pixels may make one a pixel wider.
                EXPECT_NEAR(chips[i]->width(), chips[0]->width(), 1);
                EXPECT_EQ(chips[i]->x() - (chips[i - 1]->geometry().right() + 1), 8);
            }
            EXPECT_EQ(chips[0]->mapTo(card, QPoint(0, 0)).y() - filterBottom, 14);
            EXPECT_EQ(child<QLabel>(chips[1], QStringLiteral("heroStatValue"))->text(), QStringLiteral("TZS 2,000.00"));
        }
    }
}

TEST(AppQuickMenuTile, WholeTileIsTappableAndEmptySubtitleIsLeftOut)
{
    TestWindow w;
    int taps = 0;
    auto *tile = new AppQuickMenuTile({QStringLiteral("Borrowers"), QStringLiteral("groups"), QColor("#1D4ED8"),
                                       QString(), [&taps] { ++taps; }},
                                      &w.window);
    tile->resize(200, 132);
    tile->show();
    processEvents();
    // An empty subtitle must create no label at all, since even a blank one could take up space.
    EXPECT_EQ(tile->findChild<QLabel *>(QStringLiteral("quickMenuTileSubtitle")), nullptr);
    // The first click is 12 pixels above the bottom edge, away from the title, and the second is
    // on the title label. Two taps show that both reach the tile's one callback.
    QTest::mouseClick(tile->card(), Qt::LeftButton, {}, QPoint(100, 120));
    QTest::mouseClick(child<QLabel>(tile, QStringLiteral("quickMenuTileTitle")), Qt::LeftButton);
    EXPECT_EQ(taps, 2);
}
