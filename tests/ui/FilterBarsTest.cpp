/*
 * Checks two rows of filter chips, one for periods and one for statuses, by clicking chips and
 * reading back what is selected. In both, a click only hands a key to the owner's callback, and
 * the selection moves when the owner passes the new value in through a setter. The period tests
 * build their bar with a helper whose callbacks write into a record on the test's stack, so clicks
 * are read from that record and selection from the chips themselves.
 */
#include "UiTestSupport.h"

#include "core/TextLookup.h"
#include "ui/Chip.h"
#include "ui/FilterBars.h"

#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

// Preset keys in click order with repeats kept, and a bare count for the custom chip, whose
// callback carries neither key nor dates.
struct FilterCalls {
    QStringList periods;
    int customPicks = 0;
};

// The callbacks keep the raw calls pointer, so no chip may be clicked once that record is gone.
// The default range is handed over whatever the period is, which lets a test see that presets
// ignore it.
PeriodFilterBar *makeBar(QWidget *parent, const QString &period, FilterCalls *calls, QDate start = QDate(2024, 3, 3),
                         QDate end = QDate(2024, 3, 9))
{
    PeriodFilterBar::Fields f;
    f.periodKey = period;
    f.customStart = start;
    f.customEnd = end;
    f.onPeriodChanged = [calls](const QString &key) { calls->periods << key; };
    f.onPickCustomRange = [calls] { ++calls->customPicks; };
    auto *bar = new PeriodFilterBar(f, parent);
    // Only the width is forced; the height stays the bar's own, so the check for 48 measures the
    // bar and not this helper.
    bar->resize(800, bar->height());
    bar->show();
    return bar;
}

// Reads keys from the chips' object names: "periodChip_week" loses its 11-character prefix and
// leaves "week". The custom chip is not looked at, so a custom period gives an empty list.
QStringList selectedKeys(const PeriodFilterBar *bar)
{
    QStringList keys;
    for (const Chip *chip : bar->presetChips())
        if (chip->isSelected())
            keys << chip->objectName().mid(QStringLiteral("periodChip_").size());
    return keys;
}

} // namespace

TEST(PeriodFilterBar, SelectionAndCalendarLabelFollowThePeriod)
{
    struct Case {
        QString period;
        QStringList selected;
        QString customLabel;
    };
    const QString customText = QStringLiteral("Custom");
    const std::vector<Case> cases = {
        {"custom", {}, QStringLiteral("3 Mar – 9 Mar")},
        {"week", {"week"}, customText}, // a stored range is not shown
        {"day", {"day"}, customText},
        {"yesterday", {"yesterday"}, customText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.period.toStdString());
        TestWindow w;
        FilterCalls calls;
        PeriodFilterBar *bar = makeBar(&w.window, c.period, &calls);
        EXPECT_EQ(selectedKeys(bar), c.selected);
        EXPECT_EQ(bar->customChip()->text(), c.customLabel);
        EXPECT_EQ(bar->customChip()->iconName(), QStringLiteral("calendar_today"));
        EXPECT_EQ(bar->height(), 48);
    }
}

TEST(PeriodFilterBar, PresetLabelsAreLookedUpInTheGivenLanguage)
{
    TestWindow w;
    FilterCalls calls;
    PeriodFilterBar *bar = makeBar(&w.window, QStringLiteral("day"), &calls);
    QStringList labels;
    for (const Chip *chip : bar->presetChips())
        labels << chip->text();
    EXPECT_EQ(labels, (QStringList{"Today", "Yesterday", "Week", "Month", "Year"}));
}

// The week chip is already selected when it is tapped, yet both taps are reported. After the tap
// on month the bar still shows week.
TEST(PeriodFilterBar, EveryTapReportsAndTheBarNeverChangesItself)
{
    TestWindow w;
    FilterCalls calls;
    PeriodFilterBar *bar = makeBar(&w.window, QStringLiteral("week"), &calls);
    auto *week = child<Chip>(bar, QStringLiteral("periodChip_week"));
    auto *month = child<Chip>(bar, QStringLiteral("periodChip_month"));
    QTest::mouseClick(week, Qt::LeftButton);
    QTest::mouseClick(week, Qt::LeftButton);
    QTest::mouseClick(month, Qt::LeftButton);
    QTest::mouseClick(bar->customChip(), Qt::LeftButton);
    EXPECT_EQ(calls.periods, (QStringList{"week", "week", "month"}));
    EXPECT_EQ(calls.customPicks, 1);
    EXPECT_EQ(selectedKeys(bar), QStringList{"week"});

    // The range crosses a month end, so each end is labelled with its own month.
    bar->setPeriod(QStringLiteral("custom"), QDate(2024, 2, 27), QDate(2024, 3, 4));
    EXPECT_TRUE(selectedKeys(bar).isEmpty());
    EXPECT_EQ(bar->customChip()->text(), QStringLiteral("27 Feb – 4 Mar"));
    QTest::mouseClick(bar->customChip(), Qt::LeftButton);
    // Going from 1 to exactly 2 also shows that setPeriod did not ask for a range by itself.
    EXPECT_EQ(calls.customPicks, 2);
}

TEST(StatusFilterBar, ChipsShowTheOptionsAndReportTheChosenKey)
{
    TestWindow w;
    QStringList reported;
    const StatusFilterBar::Options options = {
        {"open", "All unpaid"}, {"overdue", "Overdue"}, {"paid", "Paid"}, {"all", "All records"}};
    auto *bar = new StatusFilterBar(QStringLiteral("open"), options,
                                    [&reported](const QString &key) { reported << key; }, &w.window);
    bar->show();
    QStringList labels;
    QStringList selected;
    for (const Chip *chip : bar->chips()) {
        labels << chip->text();
        if (chip->isSelected())
            selected << chip->text();
    }
    EXPECT_EQ(labels, (QStringList{"All unpaid", "Overdue", "Paid", "All records"}));
    EXPECT_EQ(selected, QStringList{"All unpaid"});
    EXPECT_EQ(bar->height(), 44);

    QTest::mouseClick(child<Chip>(bar, QStringLiteral("statusChip_paid")), Qt::LeftButton);
    EXPECT_EQ(reported, QStringList{"paid"});
    EXPECT_TRUE(bar->chips()[0]->isSelected()); // until the owner passes the new status
    bar->setSelectedStatus(QStringLiteral("paid"));
    EXPECT_FALSE(bar->chips()[0]->isSelected());
    EXPECT_TRUE(bar->chips()[2]->isSelected());
}
