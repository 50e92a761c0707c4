// The shared period list on the scripted transport: a period filters what was
// loaded without asking again and the money header follows, the custom range,
// the header and period bar that stay when the list fails or is empty, and the
// row menu offered only where the page allows it.

#include "ui/PeriodListPage.h"

#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "net/HttpClient.h"
#include "support/ScreenFixture.h"
#include "ui/Chip.h"

#include <QAction>
#include <QJsonArray>
#include <QMenu>

using namespace kivo;
using namespace kivo::test;

namespace {

// A row's tile: its id as the title.
RecordTile idTile(const QJsonObject &row)
{
    RecordTile tile;
    tile.title = jsonText(row, QStringLiteral("id"));
    return tile;
}

const QString kSpendings = QStringLiteral("/api/v1/spendings");

// Today on the test clock is Wednesday 6 March 2024, 10:00, three hours east of UTC.
QJsonArray spendingRows()
{
    return QJsonArray{
        QJsonObject{{"id", "s1"}, {"amount", 100}, {"created_at", "2024-03-06T05:00:00Z"}},     // 08:00 today
        QJsonObject{{"id", "s2"}, {"amount", "250.5"}, {"created_at", "2024-03-05T22:30:00Z"}}, // 01:30 today
        QJsonObject{{"id", "s3"}, {"amount", 40}, {"created_at", "2024-03-05T20:00:00Z"}},      // 23:00 yesterday
        QJsonObject{{"id", "s4"}, {"amount", 7}, {"created_at", "2024-03-04T09:00:00Z"}},       // Monday
        QJsonObject{{"id", "s5"}, {"amount", 1000}, {"created_at", "2024-02-20T09:00:00Z"}},
        QJsonObject{{"id", "s6"}, {"amount", 5}, {"created_at", "not a date"}},
    };
}

// A period list as a feature page builds one: its rows, its tiles, and a row
// menu for managers only.
class SpendingsPage : public PeriodListPage {
public:
    SpendingsPage(AppState &state, bool manager) : PeriodListPage(state, spendingsList()), m_manager(manager)
    {
        rowMenu(QStringLiteral("spendingRowMenu"),
                {{QStringLiteral("edit"), QStringLiteral("spendingEditAction"),
                  [this](QJsonObject row) { return note(QStringLiteral("edit"), row); }},
                 {QStringLiteral("delete"), QStringLiteral("spendingDeleteAction"),
                  [this](QJsonObject row) { return note(QStringLiteral("delete"), row); }}});
    }

    QStringList done;

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override
    {
        const QString path = kSpendings;
        const ApiResponse answer = co_await appState().api().get(path);
        QList<QJsonObject> rows = asRows(answer.data);
        co_return rows;
    }
    RecordTile present(const QJsonObject &row) const override { return idTile(row); }
    bool allowsRowMenu(const QJsonObject &) const override { return m_manager; }

private:
    static Fields spendingsList()
    {
        Fields fields;
        fields.name = QStringLiteral("spendings");
        fields.titleKey = QStringLiteral("expenses");
        fields.subtitleKey = QStringLiteral("operating_costs_and_expenditure");
        fields.iconName = QStringLiteral("payments");
        fields.figure = QStringLiteral("amount");
        fields.emptyIcon = QStringLiteral("receipt_long");
        fields.emptyTitleKey = QStringLiteral("no_expenses_yet");
        fields.emptyTextKey = QStringLiteral("record_business_costs_to_calculate_accurate_profit");
        return fields;
    }
    QCoro::Task<void> note(QString what, QJsonObject row)
    {
        done << what + QLatin1Char(':') + jsonText(row, QStringLiteral("id"));
        co_return;
    }

    bool m_manager;
};

struct SpendingsFixture {
    explicit SpendingsFixture(bool manager = true, FakeAnswer answer = FakeAnswer::json(200, spendingRows()))
    {
        f.http().on("GET", kSpendings, std::move(answer));
        page = f.show(new SpendingsPage(f.state(), manager));
        f.settle();
    }
    std::size_t loads() { return f.http().requestsTo("GET", kSpendings).size(); }
    QStringList shownIds()
    {
        QStringList ids;
        for (const QJsonObject &row : page->periodRows())
            ids << jsonText(row, QStringLiteral("id"));
        return ids;
    }

    ScreenFixture f;
    SpendingsPage *page = nullptr;
};

} // namespace

TEST(PeriodListPage, APeriodFiltersTheLoadedRowsAndTheHeaderFollows)
{
    SpendingsFixture s;
    const std::size_t loads = s.loads();
    const struct Case {
        const char *chip;
        QStringList ids;
        double total;
        const char *shownTotal;
        const char *caption;
    } cases[] = {
        {"week", {"s1", "s2", "s3", "s4"}, 397.5, "397.5", "4 records"},
        {"yesterday", {"s3"}, 40, "40", "1 record"},
        {"year", {"s1", "s2", "s3", "s4", "s5"}, 1397.5, "1,397.5", "5 records"}, // a row whose date does not parse is in no period
        {"day", {"s1", "s2"}, 350.5, "350.5", "2 records"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chip);
        s.f.click(QStringLiteral("periodChip_") + QLatin1String(c.chip));
        EXPECT_EQ(s.page->period().key, QLatin1String(c.chip));
        EXPECT_EQ(s.shownIds(), c.ids);
        EXPECT_EQ(s.page->shownRowCount(), c.ids.size());
        EXPECT_DOUBLE_EQ(s.page->periodTotal(), c.total);
        EXPECT_EQ(s.f.textOf("moneyPageHeaderAmount"), c.shownTotal);
        EXPECT_EQ(s.f.textOf("moneyPageHeaderCaption"), QString::fromUtf8(c.caption));
        EXPECT_TRUE(s.f.shows("spendingsList"));
        EXPECT_FALSE(s.f.shows("spendingsEmptyCard"));
    }
    EXPECT_EQ(s.loads(), loads); // filtered on the device, never asked again
    EXPECT_EQ(s.page->loadedRows().size(), 6);
}

// The loaded rows' times are read once for every later choice; a row whose
// time changes in place is placed by its new time.
TEST(PeriodListPage, ARowChangedInPlaceIsPlacedByItsNewTime)
{
    SpendingsFixture s;
    s.f.click(QStringLiteral("periodChip_day"));
    ASSERT_EQ(s.shownIds(), (QStringList{"s1", "s2"}));
    QList<QJsonObject> rows = asRows(spendingRows());
    rows[0].insert("created_at", "2024-02-20T09:00:00Z"); // s1: last month
    rows[3].insert("created_at", "2024-03-06T06:00:00Z"); // s4: today
    s.page->model()->updateRows(rows, QStringLiteral("id"));
    s.f.settle();
    EXPECT_EQ(s.shownIds(), (QStringList{"s2", "s4"}));
    s.f.click(QStringLiteral("periodChip_week"));
    EXPECT_EQ(s.shownIds(), (QStringList{"s2", "s3", "s4"}));
    s.f.click(QStringLiteral("periodChip_year"));
    EXPECT_EQ(s.shownIds(), (QStringList{"s1", "s2", "s3", "s4", "s5"}));
}

TEST(PeriodListPage, ACustomRangeIsChosenInTheDialogAndADismissedOneChangesNothing)
{
    SpendingsFixture s;
    const std::size_t loads = s.loads();
    s.f.dialogs->answerDateRange(DateRange{QDate(2024, 2, 20), QDate(2024, 3, 4)});
    s.f.click("periodCustomChip");
    // The dialog opens on the last seven days and offers 2020 to a year ahead.
    EXPECT_EQ(s.f.dialogs->lastDateRange.initial, (DateRange{QDate(2024, 2, 29), QDate(2024, 3, 6)}));
    EXPECT_EQ(s.f.dialogs->lastDateRange.firstDate, QDate(2020, 1, 1));
    EXPECT_EQ(s.f.dialogs->lastDateRange.lastDate, QDate(2025, 3, 6));
    EXPECT_EQ(s.page->period().key, "custom");
    EXPECT_EQ(s.shownIds(), (QStringList{"s4", "s5"})); // both end days included
    EXPECT_EQ(s.f.textOf("moneyPageHeaderAmount"), "1,007");
    EXPECT_EQ(s.f.find<Chip>("periodCustomChip")->text(), "20 Feb – 4 Mar");

    s.f.dialogs->answerDateRange(std::nullopt);
    s.f.click("periodCustomChip");
    EXPECT_EQ(s.f.dialogs->lastDateRange.initial, (DateRange{QDate(2024, 2, 20), QDate(2024, 3, 4)}));
    EXPECT_EQ(s.shownIds(), (QStringList{"s4", "s5"}));

    // A range without records shows the empty card instead of the list.
    s.f.dialogs->answerDateRange(DateRange{QDate(2023, 1, 1), QDate(2023, 1, 31)});
    s.f.click("periodCustomChip");
    EXPECT_TRUE(s.page->periodRows().isEmpty());
    EXPECT_EQ(s.f.textOf("moneyPageHeaderCaption"), "0 records");
    EXPECT_TRUE(s.f.shows("spendingsEmptyCard"));
    EXPECT_FALSE(s.f.shows("spendingsList"));
    EXPECT_EQ(s.loads(), loads);
}

// The header and the period bar stay usable whatever the list shows.
TEST(PeriodListPage, TheHeaderAndPeriodBarStayWhenTheListFailsOrIsEmpty)
{
    const struct Case {
        const char *name;
        FakeAnswer answer;
        ShellPage::View view;
        bool emptyCard;
    } cases[] = {
        {"failed", FakeAnswer::json(500, QJsonObject{{"detail", "Database down"}}), ShellPage::View::Failure, false},
        {"empty", FakeAnswer::json(200, QJsonArray()), ShellPage::View::Content, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpendingsFixture s(true, c.answer);
        EXPECT_EQ(s.page->view(), c.view);
        EXPECT_TRUE(s.f.shows("spendingsHeader"));
        EXPECT_TRUE(s.f.shows("spendingsPeriodBar"));
        EXPECT_EQ(s.f.shows("pageRetry"), c.view == ShellPage::View::Failure);
        EXPECT_EQ(s.f.shows("spendingsEmptyCard"), c.emptyCard);
        s.f.click("periodChip_week");
        EXPECT_EQ(s.page->period().key, "week");
    }
}

TEST(PeriodListPage, TheRowMenuIsOfferedWhereThePageAllowsIt)
{
    const struct Case {
        const char *name;
        bool manager;
    } cases[] = {{"manager", true}, {"cashier", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SpendingsFixture s(c.manager);
        ASSERT_GE(s.page->periodRows().size(), 2);
        QMenu *menu = s.page->openRowMenu(s.page->periodRows().at(1), QPoint());
        if (!c.manager) {
            EXPECT_EQ(menu, nullptr);
            continue;
        }
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), "spendingRowMenu");
        QStringList entries;
        for (QAction *action : menu->actions())
            entries << action->objectName() + QLatin1Char('=') + action->text();
        EXPECT_EQ(entries, (QStringList{"spendingEditAction=Edit", "spendingDeleteAction=Delete"}));
        menu->findChild<QAction *>("spendingDeleteAction")->trigger();
        s.f.settle();
        EXPECT_EQ(s.page->done, QStringList{"delete:s2"});
        menu->close();
    }
}

// The chips are texts of the language: a new language builds them again on
// the chosen period.
TEST(PeriodListPage, ThePeriodBarFollowsTheLanguage)
{
    SpendingsFixture s;
    s.f.click("periodChip_week");
    s.f.state().languageProvider().set(QStringLiteral("sw"));
    s.f.settle();
    const Chip *week = s.f.find<Chip>("periodChip_week");
    ASSERT_NE(week, nullptr);
    EXPECT_EQ(week->text(), "Wiki");
    EXPECT_TRUE(week->isSelected());
    EXPECT_FALSE(s.f.find<Chip>("periodChip_day")->isSelected());
    s.f.state().languageProvider().set(QStringLiteral("en"));
}

namespace {

// A page of rows placed by a calendar day that reads each row's day while it
// loads and tells the list, as the ledger does; it may change its list after
// telling (a row replaced), as a page that lays something over its rows would.
class DayRowsPage : public PeriodListPage {
public:
    DayRowsPage(AppState &state, QList<QJsonObject> rows, std::optional<QJsonObject> replaceFirst)
        : PeriodListPage(state, dayFields()), m_rows(std::move(rows)), m_replaceFirst(std::move(replaceFirst))
    {
    }

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override
    {
        QList<QJsonObject> rows = m_rows;
        std::vector<int> days;
        for (const QJsonObject &row : rows)
            days.push_back(calendarDayKey(row.value(QStringLiteral("day"))));
        knowRowDays(rows, std::move(days));
        if (m_replaceFirst)
            rows[0] = *m_replaceFirst;
        co_return rows;
    }
    RecordTile present(const QJsonObject &row) const override { return idTile(row); }

private:
    static Fields dayFields()
    {
        Fields fields;
        fields.name = QStringLiteral("days");
        fields.dayField = QStringLiteral("day");
        fields.emptyIcon = QStringLiteral("receipt_long");
        fields.emptyTitleKey = QStringLiteral("no_expenses_yet");
        return fields;
    }

    QList<QJsonObject> m_rows;
    std::optional<QJsonObject> m_replaceFirst;
};

} // namespace

// The days told with the rows place those rows; a list changed after its
// days were told has each row placed by its own day.
TEST(PeriodListPage, DaysToldWithTheRowsPlaceThoseRowsOnly)
{
    // Today on the test clock is 6 March 2024.
    const QList<QJsonObject> rows = {QJsonObject{{"id", "old"}, {"day", "2024-02-01"}},
                                     QJsonObject{{"id", "today"}, {"day", "2024-03-06"}},
                                     QJsonObject{{"id", "spaced"}, {"day", " 2024-03-06T09:00:00 "}},
                                     QJsonObject{{"id", "undated"}, {"day", "soon"}}};
    const struct Case {
        const char *what;
        std::optional<QJsonObject> replaceFirst;
        QStringList today;
    } cases[] = {
        {"the rows as told", std::nullopt, {"today", "spaced"}},
        {"the first row replaced after telling", QJsonObject{{"id", "new"}, {"day", "2024-03-06"}}, {"new", "today", "spaced"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScreenFixture f;
        auto *page = f.show(new DayRowsPage(f.state(), rows, c.replaceFirst));
        f.settle();
        page->choosePeriod(QStringLiteral("day"));
        f.settle();
        QStringList shown;
        for (const QJsonObject &row : page->periodRows())
            shown << jsonText(row, QStringLiteral("id"));
        EXPECT_EQ(shown, c.today);
    }
}
