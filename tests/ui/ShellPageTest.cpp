#include "core/AppState.h"
#include "core/Json.h"
#include "core/ShownError.h"
#include "net/HttpClient.h"
#include "support/FakeTransport.h"
#include "support/ScreenFixture.h"
#include "sync/OfflineValueRead.h"
#include "ui/ListPage.h"
#include "ui/LoadStateView.h"
#include "ui/ShellPage.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kPath = QStringLiteral("/api/v1/notes");

QJsonArray notes(std::initializer_list<const char *> names)
{
    QJsonArray out;
    int id = 0;
    for (const char *name : names)
        out.append(QJsonObject{{"id", ++id}, {"name", QString::fromUtf8(name)}});
    return out;
}

// A page that reads one list straight from the server and shows its names,
// with a field the user types into.
class NotesPage : public ShellPage {
public:
    explicit NotesPage(AppState &state) : ShellPage(state)
    {
        m_names = new QLabel(contentArea());
        m_names->setObjectName("notesNames");
        contentLayout()->addWidget(m_names);
        m_draft = new QLineEdit(contentArea());
        m_draft->setObjectName("notesDraft");
        contentLayout()->addWidget(m_draft);
        watchRevision(state.syncRevisionProvider);
    }

    int loads = 0;
    ScreenGuard::Ticket actionTicket() const { return pageTicket(); }
    using ShellPage::clearEmpty;
    using ShellPage::setEmpty;
    using ShellPage::setFailureTexts;
    using ShellPage::setFooter;
    using ShellPage::setHeader;

protected:
    QCoro::Task<void> load() override
    {
        const ScreenGuard::Ticket ticket = loadTicket();
        ++loads;
        const ApiResponse answer = co_await appState().api().get(kPath);
        if (!ticket)
            co_return;
        QStringList names;
        for (const QJsonValue &row : answer.data.toArray())
            names << jsonText(row.toObject(), QStringLiteral("name"));
        m_names->setText(names.join(QStringLiteral(", ")));
        if (names.isEmpty())
            setEmpty(QStringLiteral("No notes yet"));
    }

private:
    QLabel *m_names = nullptr;
    QLineEdit *m_draft = nullptr;
};

TEST(ShellPage, APageWhoseStateWentBeforeItsFirstLoadLoadsNothing)
{
    TestApp app;
    auto page = std::make_unique<NotesPage>(*app.state);
    // The state goes while the page still waits for its deletion.
    app.state.reset();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(page->loads, 0);
}

TEST(ShellPage, FailureShowsItsTextAndRetryThenTheContent)
{
    ScreenFixture f;
    f.http().onSequence("GET", kPath,
                        {FakeAnswer::json(500, QJsonObject{{"detail", "Database is down"}}),
                         FakeAnswer::json(200, notes({"Milk", "Bread"}))});
    auto *page = f.show(new NotesPage(f.state()));
    EXPECT_TRUE(f.shows("pageSkeleton"));
    f.settle();

    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_TRUE(f.shows("pageRetry"));
    EXPECT_EQ(f.textOf("pageFailureText"), "Database is down");
    EXPECT_FALSE(page->isLoading());

    f.click("pageRetry");
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("notesNames"), "Milk, Bread");
    EXPECT_FALSE(f.shows("pageRetry"));
    EXPECT_FALSE(f.shows("pageKeptCopyNotice"));
}

TEST(ShellPage, ConnectionFailureShowsTheKeptCopyWithItsNotice)
{
    ScreenFixture f;
    f.http().onSequence("GET", kPath,
                        {FakeAnswer::json(200, notes({"Milk"})), FakeAnswer::fail(FakeFailure::refused)});
    auto *page = f.show(new NotesPage(f.state()));
    f.settle();
    ASSERT_EQ(f.textOf("notesNames"), "Milk");
    EXPECT_FALSE(f.shows("pageKeptCopyNotice"));

    page->reload();
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(f.textOf("notesNames"), "Milk");
    EXPECT_TRUE(page->showsKeptCopy());
    EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
}

TEST(ShellPage, ConnectionFailureWithoutAKeptCopyIsAFailureWithRetry)
{
    ScreenFixture f;
    f.http().on("GET", kPath, FakeAnswer::fail(FakeFailure::refused));
    auto *page = f.show(new NotesPage(f.state()));
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_FALSE(f.textOf("pageFailureText").isEmpty());
    EXPECT_TRUE(f.shows("pageRetry"));
}

TEST(ShellPage, EmptyAnswerShowsTheEmptyState)
{
    ScreenFixture f;
    f.http().on("GET", kPath, FakeAnswer::json(200, QJsonArray()));
    auto *page = f.show(new NotesPage(f.state()));
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Empty);
    EXPECT_EQ(f.textOf("pageEmptyText"), "No notes yet");
}

// A header (a total, a period bar) and a footer (a button row) stay on
// screen whatever the page's state.
TEST(ShellPage, TheHeaderAndTheFooterStayInEveryState)
{
    ScreenFixture f;
    f.http().onSequence("GET", kPath,
                        {FakeAnswer::json(200, QJsonArray()), FakeAnswer::json(500, QJsonObject{{"detail", "Down"}}),
                         FakeAnswer::json(200, notes({"Milk"}))});
    auto *page = f.show(new NotesPage(f.state()));
    EXPECT_FALSE(f.shows("pageHeader"));
    EXPECT_FALSE(f.shows("pageFooter"));
    auto *total = new QLabel(QStringLiteral("Total TZS 0"));
    total->setObjectName("notesTotal");
    page->setHeader(total);
    auto *add = new QPushButton(QStringLiteral("Add note"));
    add->setObjectName("notesAdd");
    page->setFooter(add);
    EXPECT_TRUE(f.shows("pageSkeleton"));
    EXPECT_TRUE(f.shows("notesTotal"));
    const ShellPage::View expected[] = {ShellPage::View::Empty, ShellPage::View::Failure, ShellPage::View::Content};
    for (const ShellPage::View view : expected) {
        if (view != ShellPage::View::Empty)
            page->reload();
        f.settle();
        EXPECT_EQ(page->view(), view);
        EXPECT_TRUE(f.shows("notesTotal"));
        EXPECT_TRUE(f.shows("notesAdd"));
    }
}

// A choice made on the page (a filter, a branch) can leave nothing to show
// or show rows again without a load; a failure stays until a load ends it.
TEST(ShellPage, EmptyOutsideALoadShowsAtOnceWithItsActionButNeverOverAFailure)
{
    ScreenFixture f;
    f.http().onSequence("GET", kPath,
                        {FakeAnswer::json(200, notes({"Milk"})), FakeAnswer::json(500, QJsonObject{{"detail", "Down"}})});
    auto *page = f.show(new NotesPage(f.state()));
    int actions = 0;
    QObject::connect(page, &ShellPage::emptyActionTriggered, [&actions] { ++actions; });
    f.settle();
    ASSERT_EQ(page->view(), ShellPage::View::Content);

    page->setEmpty(QStringLiteral("No notes in this branch"), QStringLiteral("All branches"));
    EXPECT_EQ(page->view(), ShellPage::View::Empty);
    EXPECT_EQ(f.textOf("pageEmptyText"), "No notes in this branch");
    f.click("pageEmptyAction");
    EXPECT_EQ(actions, 1);
    page->clearEmpty();
    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_TRUE(f.shows("notesNames"));

    page->setFailureTexts(QStringLiteral("Notes could not load"), QStringLiteral("Retry notes"));
    page->reload();
    f.settle();
    ASSERT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_EQ(f.textOf("pageFailureHeading"), "Notes could not load");
    EXPECT_EQ(f.textOf("pageRetry"), "Retry notes");
    page->setEmpty(QStringLiteral("No notes"));
    page->clearEmpty();
    EXPECT_EQ(page->view(), ShellPage::View::Failure);
    EXPECT_TRUE(f.shows("pageRetry"));
}

// A part of a page that loads on its own shows its own states.
TEST(LoadStateView, ShowsEmptyWithItsActionAndFailureWithRetry)
{
    ScreenFixture f;
    auto *list = new QLabel(QStringLiteral("rows"));
    list->setObjectName("boardRows");
    auto *view = f.show(new LoadStateView(list, QStringLiteral("board")));
    int retries = 0;
    int actions = 0;
    QObject::connect(view, &LoadStateView::retryRequested, [&retries] { ++retries; });
    QObject::connect(view, &LoadStateView::emptyActionTriggered, [&actions] { ++actions; });
    EXPECT_TRUE(f.shows("boardSkeleton"));

    view->showEmpty(QStringLiteral("No tables waiting"), QStringLiteral("Open a table"));
    EXPECT_EQ(f.textOf("boardEmptyText"), "No tables waiting");
    f.click("boardEmptyAction");
    EXPECT_EQ(actions, 1);

    view->showEmpty(QStringLiteral("Nothing"));
    EXPECT_FALSE(f.shows("boardEmptyAction"));

    view->showFailure(QStringLiteral("Server error"));
    EXPECT_EQ(view->failureText(), "Server error");
    EXPECT_EQ(view->emptyText(), "");
    f.click("boardRetry");
    EXPECT_EQ(retries, 1);

    view->showContent();
    EXPECT_TRUE(f.shows("boardRows"));
    EXPECT_EQ(view->state(), LoadStateView::State::Content);
}

// The failure's heading and Retry text hold whether they are given before
// the failure is first shown or while it shows; an empty text gives back
// the default.
TEST(LoadStateView, FailureTextsHoldWhenGivenBeforeOrAfterTheFailureShows)
{
    const struct Case {
        const char *name;
        bool givenFirst; // the texts given before the first failure
        QString heading;
        QString retry;
        bool headingShown;
        QString retryShown;
    } cases[] = {
        {"given before", true, "Board could not load", "Try the board", true, "Try the board"},
        {"given while it shows", false, "Board could not load", "Try the board", true, "Try the board"},
        {"defaults before", true, "", "", false, "Retry"},
        {"defaults while it shows", false, "", "", false, "Retry"},
    };
    for (const Case &c : cases) {
        ScreenFixture f;
        auto *view = f.show(new LoadStateView(new QLabel(QStringLiteral("rows")), QStringLiteral("board")));
        if (c.givenFirst) {
            view->setFailureHeading(c.heading);
            view->setRetryText(c.retry);
        }
        view->showFailure(QStringLiteral("Server error"));
        if (!c.givenFirst) {
            view->setFailureHeading(c.heading);
            view->setRetryText(c.retry);
        }
        EXPECT_EQ(f.shows("boardFailureHeading"), c.headingShown) << c.name;
        if (c.headingShown) {
            EXPECT_EQ(f.textOf("boardFailureHeading"), c.heading) << c.name;
        }
        EXPECT_EQ(f.textOf("boardRetry"), c.retryShown) << c.name;
        EXPECT_EQ(f.textOf("boardFailureText"), "Server error") << c.name;
    }
}

TEST(ShellPage, RevisionBumpReloadsAndKeepsWhatTheUserTyped)
{
    ScreenFixture f;
    f.http().onSequence("GET", kPath, {FakeAnswer::json(200, notes({"Milk"})), FakeAnswer::json(200, notes({"Milk", "Tea"}))});
    auto *page = f.show(new NotesPage(f.state()));
    f.settle();
    QTest::keyClicks(f.find<QLineEdit>("notesDraft"), "half a no");

    f.state().syncRevisionProvider.bump();
    f.settle();
    EXPECT_EQ(page->loads, 2);
    EXPECT_EQ(f.textOf("notesNames"), "Milk, Tea");
    EXPECT_EQ(f.textOf("notesDraft"), "half a no");
}

// A page that reads one figure through the offline kit and says so when the
// server gave none in time.
class FigurePage : public ShellPage {
public:
    FigurePage(AppState &state, bool watchesSync) : ShellPage(state)
    {
        m_figure = new QLabel(contentArea());
        m_figure->setObjectName("figureText");
        contentLayout()->addWidget(m_figure);
        if (watchesSync)
            watchRevision(state.syncRevisionProvider);
    }

    int loads = 0;

protected:
    QCoro::Task<void> load() override
    {
        const ScreenGuard::Ticket ticket = loadTicket();
        ++loads;
        const OfflineValue read = co_await loadOfflineValueTold(appState(), QStringLiteral("/api/v1/figure"), QueryParams());
        if (!ticket)
            co_return;
        if (!read.value)
            throw ShownText(QStringLiteral("The figure could not be read"));
        m_figure->setText(valueText(read.value->toObject().value("total")));
    }

private:
    QLabel *m_figure = nullptr;
};

// The server takes the request and answers after three seconds: the page says
// at two seconds why it shows nothing, and shows the answer when it comes,
// read once more, from the late answer itself (the server is asked once),
// whether the page watches the sync revision (as the shell's open page is
// reloaded) or not. Nothing loads again afterwards.
TEST(ShellPage, AnAnswerAfterTheReadStoppedWaitingIsShownOnce)
{
    for (const bool watchesSync : {false, true}) {
        SCOPED_TRACE(watchesSync ? "reloaded on the sync revision too" : "alone");
        ScreenFixture f;
        f.http().on("GET", "/api/v1/figure", FakeAnswer::json(200, QJsonObject{{"total", 42}}).after(3000));
        auto *page = f.show(new FigurePage(f.state(), watchesSync));
        f.advance(2000);
        EXPECT_EQ(page->view(), ShellPage::View::Failure);
        EXPECT_EQ(page->failureText(), "The figure could not be read");
        f.advance(1000);
        EXPECT_EQ(page->view(), ShellPage::View::Content);
        EXPECT_EQ(f.textOf("figureText"), "42");
        EXPECT_FALSE(page->showsKeptCopy()) << "the server's own answer";
        EXPECT_EQ(page->loads, 2);
        f.advance(30'000);
        EXPECT_EQ(page->loads, 2);
        EXPECT_EQ(f.http().requestsTo("GET", "/api/v1/figure").size(), 1u);
    }
}

TEST(ShellPage, AnActionOutlivesAReloadButNotABusinessSwitch)
{
    ScreenFixture f;
    f.http().on("GET", kPath, FakeAnswer::json(200, notes({"Milk"})));
    auto *page = f.show(new NotesPage(f.state()));
    f.settle();
    const ScreenGuard::Ticket action = page->actionTicket();

    // A save queued offline bumps the sync revision: the page reloads, and
    // the action that saved must still say what happened.
    f.state().syncRevisionProvider.bump();
    f.settle();
    EXPECT_EQ(page->loads, 2);
    EXPECT_TRUE(action);

    f.signIn(QStringLiteral("b2"));
    EXPECT_FALSE(action);
}

TEST(ShellPage, AnswerForTheBusinessLeftBehindIsDropped)
{
    ScreenFixture f;
    f.http().on("GET", kPath, FakeAnswer::json(200, notes({"Old shop"})).after(1000));
    auto *page = f.show(new NotesPage(f.state()));
    f.settle();
    f.signIn(QStringLiteral("b2"));
    f.advance(1000);
    EXPECT_EQ(f.textOf("notesNames"), "");
    EXPECT_NE(page->view(), ShellPage::View::Content);
}

TEST(ShellPage, RefreshButtonAndF5ReloadAndOnlyTheNewestAnswerIsShown)
{
    ScreenFixture f;
    f.http().onSequence("GET", kPath,
                        {FakeAnswer::json(200, notes({"First"})), FakeAnswer::json(200, notes({"Slow"})).after(1000),
                         FakeAnswer::json(200, notes({"Fast"})).after(100)});
    auto *page = f.show(new NotesPage(f.state()));
    f.settle();
    ASSERT_EQ(f.textOf("notesNames"), "First");

    f.click("pageRefresh");
    auto *draft = f.find<QLineEdit>("notesDraft");
    draft->setFocus();
    QTest::keyClick(draft, Qt::Key_F5);
    f.settle();
    EXPECT_EQ(page->loads, 3);
    EXPECT_TRUE(page->isLoading());
    f.advance(100);
    EXPECT_EQ(f.textOf("notesNames"), "Fast");
    f.advance(900);
    EXPECT_EQ(f.textOf("notesNames"), "Fast");
    EXPECT_FALSE(page->isLoading());
}

// A list page over many rows, filtered by name.
class ManyRowsPage : public ListPage {
public:
    ManyRowsPage(AppState &state, QList<QJsonObject> rows) : ListPage(state), m_rows(std::move(rows)) {}

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override { co_return m_rows; }
    RecordTile present(const QJsonObject &row) const override
    {
        ++presented;
        RecordTile tile;
        tile.title = jsonText(row, QStringLiteral("name"));
        tile.subtitle = jsonText(row, QStringLiteral("code"));
        tile.trailing = jsonText(row, QStringLiteral("price"));
        return tile;
    }

public:
    // How many tiles were made (for the search and for painting).
    mutable int presented = 0;

private:
    QList<QJsonObject> m_rows;
};

TEST(ListPage, ShowsTenThousandRowsWithoutAWidgetPerRowAndFiltersThem)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < 10000; ++i)
        rows.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Item %1").arg(i)}, {"price", i * 10}});
    ScreenFixture f;
    auto *page = f.show(new ManyRowsPage(f.state(), rows));
    f.settle();

    EXPECT_EQ(page->view(), ShellPage::View::Content);
    EXPECT_EQ(page->shownRowCount(), 10000);
    EXPECT_LT(page->listView()->findChildren<QWidget *>().size(), 50);

    QTest::keyClicks(page->searchField(), "item 999");
    f.settle();
    // "Item 999" and "Item 9990" … "Item 9999".
    EXPECT_EQ(page->shownRowCount(), 11);

    page->searchField()->setText("nothing like it");
    f.settle();
    EXPECT_TRUE(f.shows("listNoMatches"));
    EXPECT_FALSE(f.shows("listView"));

    // A reload keeps the search.
    page->reload();
    f.settle();
    EXPECT_EQ(page->searchField()->text(), "nothing like it");
    EXPECT_EQ(page->shownRowCount(), 0);
}

TEST(ListPage, SearchComparesTextMadeOncePerRowAndAnEmptySearchFiltersNothing)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < 10000; ++i)
        rows.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Item %1").arg(i)}, {"code", QStringLiteral("Code-%1").arg(i)}});
    ScreenFixture f;
    auto *page = f.show(new ManyRowsPage(f.state(), rows));
    f.settle();
    ASSERT_EQ(page->shownRowCount(), 10000);
    // Only the painted rows had their tiles made.
    const int loaded = page->presented;
    EXPECT_LT(loaded, 200);

    // Every keystroke compares with the texts made at the first one.
    QTest::keyClicks(page->searchField(), "ITEM 12");
    f.settle();
    // "Item 12", "Item 120" … "Item 129", "Item 1200" … "Item 1299".
    EXPECT_EQ(page->shownRowCount(), 111);
    const int searched = page->presented;
    EXPECT_LT(searched - loaded, 10000 + 200);

    struct Case {
        const char *search;
        int shown;
    };
    const Case cases[] = {
        {"  code-4242 ", 1},    // the subtitle, trimmed, any case
        {"4242\ncode", 0},     // never across title and subtitle
        {"", 10000},           // an empty search shows every row
        {"   ", 10000},
        {"item 9999", 1},
    };
    for (const Case &c : cases) {
        page->searchField()->setText(QString::fromUtf8(c.search));
        f.settle();
        EXPECT_EQ(page->shownRowCount(), c.shown) << c.search;
    }
    EXPECT_LT(page->presented - searched, 1000);
}

// The rows' search texts are made while the user moves to the search field,
// a batch at a time, not all at the first keystroke.
TEST(ListPage, TheSearchTextsAreMadeOnceTheFieldHasTheFocus)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < 10000; ++i)
        rows.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Item %1").arg(i)}});
    ScreenFixture f;
    auto *page = f.show(new ManyRowsPage(f.state(), rows));
    f.settle();
    const int loaded = page->presented;
    QFocusEvent focused(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(page->searchField(), &focused);
    EXPECT_LT(page->presented - loaded, 2000) << "a batch at a time";
    f.settle();
    EXPECT_GE(page->presented - loaded, 10000);
    const int prepared = page->presented;
    QTest::keyClicks(page->searchField(), "ITEM 12");
    f.settle();
    EXPECT_EQ(page->shownRowCount(), 111);
    EXPECT_LT(page->presented - prepared, 200) << "only the painted rows";
}

// Keystrokes in a row, each growing, shrinking or replacing the search: each
// shows exactly the rows whose title or subtitle contains it (any case), in
// the loaded order, whatever the search before it hid.
TEST(ListPage, EachSearchInARowShowsTheRowsItMatchesWhateverTheLastOneHid)
{
    const QStringList names{QStringLiteral("Asha Mwita"), QStringLiteral("Ashura Ali"), QStringLiteral("Basha Kim"),
                            QStringLiteral("Neema Asha"), QStringLiteral("STRASSE Ng"), QStringLiteral("Juma")};
    QList<QJsonObject> rows;
    for (int i = 0; i < names.size(); ++i)
        rows.append(QJsonObject{{"id", i}, {"name", names.at(i)}, {"code", QStringLiteral("C-%1").arg(i * 11)}});
    ScreenFixture f;
    auto *page = f.show(new ManyRowsPage(f.state(), rows));
    f.settle();
    ASSERT_EQ(page->shownRowCount(), names.size());

    struct Case {
        const char *search;
        QStringList shown;
    };
    const QList<Case> cases{
        {"a", {"Asha Mwita", "Ashura Ali", "Basha Kim", "Neema Asha", "STRASSE Ng", "Juma"}},
        {"as", {"Asha Mwita", "Ashura Ali", "Basha Kim", "Neema Asha", "STRASSE Ng"}},
        {"ash", {"Asha Mwita", "Ashura Ali", "Basha Kim", "Neema Asha"}},
        {"asha", {"Asha Mwita", "Basha Kim", "Neema Asha"}},
        {"asha ", {"Asha Mwita", "Basha Kim", "Neema Asha"}}, // trimmed: as "asha"
        {"asha m", {"Asha Mwita"}},
        {"sha", {"Asha Mwita", "Basha Kim", "Neema Asha"}}, // shorter: rows come back
        {"shu", {"Ashura Ali"}},                             // another search, not inside the last
        {"c-4", {"STRASSE Ng"}},                             // the subtitle (C-44)
        {"c-", {"Asha Mwita", "Ashura Ali", "Basha Kim", "Neema Asha", "STRASSE Ng", "Juma"}},
        {"c-1", {"Ashura Ali"}},
        {"zz", {}},
        {"zzz", {}},
        {"", {"Asha Mwita", "Ashura Ali", "Basha Kim", "Neema Asha", "STRASSE Ng", "Juma"}},
        {"u", {"Ashura Ali", "Juma"}},
    };
    for (const Case &c : cases) {
        page->searchField()->setText(QString::fromUtf8(c.search));
        f.settle();
        QStringList shown;
        for (int row = 0; row < page->shownRowCount(); ++row)
            shown << page->shownTileAt(row).title;
        EXPECT_EQ(shown, c.shown) << c.search;
    }
}

// A list page whose filter keeps the rows of one group, and which shows a
// summary row per group of its own while grouped and nothing is searched.
class GroupedRowsPage : public ListPage {
public:
    GroupedRowsPage(AppState &state, QList<QJsonObject> rows) : ListPage(state), m_rows(std::move(rows)) {}

    QString group;
    bool grouped = false;
    mutable int asked = 0;
    using ListPage::refilter;

protected:
    // A copy, so that every load gives the rows.
    QCoro::Task<QList<QJsonObject>> loadRows() override { co_return QList<QJsonObject>(m_rows); }
    RecordTile present(const QJsonObject &row) const override
    {
        RecordTile tile;
        tile.title = jsonText(row, QStringLiteral("name"));
        return tile;
    }
    bool accepts(const QJsonObject &row) const override
    {
        ++asked;
        return group.isEmpty() || jsonText(row, QStringLiteral("group")) == group;
    }
    std::optional<QList<QJsonObject>> rowsForChoices() const override
    {
        if (!grouped || !searchField()->text().trimmed().isEmpty())
            return std::nullopt;
        return QList<QJsonObject>{{{"name", "Group a"}}, {{"name", "Group b"}}, {{"name", "Group c"}}};
    }

private:
    QList<QJsonObject> m_rows;
};

// "Item 0" … of which every nth is in group a, the others in b; the page
// shown with group a chosen.
GroupedRowsPage *showGroupedRows(ScreenFixture &f, int count, int nth)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < count; ++i)
        rows.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Item %1").arg(i)}, {"group", i % nth ? "b" : "a"}});
    auto *page = f.show(new GroupedRowsPage(f.state(), rows));
    f.settle();
    page->group = "a";
    return page;
}

TEST(ListPage, AKeystrokeOnlyComparesTheSearchAndAChoiceAsksTheFilterAgain)
{
    ScreenFixture f;
    GroupedRowsPage *page = showGroupedRows(f, 300, 3);
    page->refilter();
    ASSERT_EQ(page->shownRowCount(), 100);

    const int asked = page->asked;
    QTest::keyClicks(page->searchField(), "item 2");
    f.settle();
    // Of group a: "Item 21", "Item 24", "Item 27" and "Item 201" … "Item 297".
    EXPECT_EQ(page->shownRowCount(), 3 + 33);
    page->searchField()->clear();
    f.settle();
    EXPECT_EQ(page->shownRowCount(), 100);
    EXPECT_EQ(page->asked, asked) << "a keystroke asked the filter again";

    page->group = "b";
    page->refilter();
    EXPECT_EQ(page->shownRowCount(), 200);
    EXPECT_EQ(page->shownRowAt(0).value("name").toString(), "Item 1");
}

TEST(ListPage, APageShowsItsOwnRowsForAChoiceAndTheLoadedOnesAgainAfter)
{
    ScreenFixture f;
    GroupedRowsPage *page = showGroupedRows(f, 30, 2);
    page->grouped = true;
    page->refilter();
    // Its own rows are shown as they are, the filter does not narrow them.
    ASSERT_EQ(page->shownRowCount(), 3);
    EXPECT_EQ(page->shownTileAt(2).title, "Group c");
    EXPECT_EQ(page->loadedRows().size(), 30);

    // A search leaves them for the loaded rows, filtered and searched.
    QTest::keyClicks(page->searchField(), "item 1");
    f.settle();
    EXPECT_EQ(page->shownRowCount(), 5) << "Item 10, 12, 14, 16, 18";
    page->searchField()->clear();
    f.settle();
    EXPECT_EQ(page->shownRowCount(), 3);

    // A reload shows them again while the choice holds.
    page->reload();
    f.settle();
    EXPECT_EQ(page->shownTileAt(0).title, "Group a");
    page->grouped = false;
    page->refilter();
    EXPECT_EQ(page->shownRowCount(), 15);
    EXPECT_EQ(page->shownRowAt(1).value("name").toString(), "Item 2");
}

// A list page shown with a window of its own (the first page a window
// shows): its list is painted once with its rows, not a second time for
// the content its load showed while the window was being shown.
TEST(ListPage, AListShownWithItsWindowIsPaintedOnceWithItsRows)
{
    QList<QJsonObject> rows;
    for (int i = 0; i < 200; ++i)
        rows.append(QJsonObject{{"id", i}, {"name", QStringLiteral("Item %1").arg(i)}});
    ScreenFixture f;
    ManyRowsPage page(f.state(), rows);
    page.resize(600, 500);
    struct Paints : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++count;
            return false;
        }
        int count = 0;
    } paints;
    page.listView()->viewport()->installEventFilter(&paints);
    page.show();
    f.settle();
    ASSERT_EQ(page.shownRowCount(), 200);
    EXPECT_TRUE(page.listView()->isVisible());
    EXPECT_EQ(paints.count, 1);
}

TEST(ListPage, NoRowsShowsTheEmptyText)
{
    ScreenFixture f;
    auto *page = f.show(new ManyRowsPage(f.state(), {}));
    f.settle();
    EXPECT_EQ(page->view(), ShellPage::View::Empty);
}

// A list page with the owner's approval banner of expenses and its own
// empty text.
class ApprovalRowsPage : public ManyRowsPage {
public:
    explicit ApprovalRowsPage(AppState &state) : ManyRowsPage(state, {})
    {
        setApprovalModule(QStringLiteral("expenses"));
        setEmptyTexts(QStringLiteral("No expenses yet"));
    }
};

// Requests waiting for a page whose list is empty stay in reach: the page
// keeps its content (the banner heads it) and says the list is empty under
// them, whether the requests came before the rows or after; with nothing
// waiting it shows its empty state.
TEST(ListPage, AnEmptyListKeepsTheApprovalRequestsThatWaitInReach)
{
    const QJsonObject request{{"id", "r1"}, {"action_type", "expenses.create"}, {"requested_by", "Baraka"},
                              {"display", QJsonObject{{"Amount", 1500}}}};
    struct Case {
        const char *name;
        QJsonArray waiting;
        qint64 requestsAfterMs; // the requests arrive this long after the rows
        bool content;
    };
    const Case cases[] = {{"nothing waits", QJsonArray(), 0, false},
                          {"two wait", QJsonArray{request, request}, 0, true},
                          {"one arrives after the rows", QJsonArray{request}, 500, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenFixture f;
        f.setProfile(QJsonObject{{"role", "owner"}});
        FakeAnswer waiting = FakeAnswer::json(200, c.waiting);
        waiting.delayMs = c.requestsAfterMs;
        f.http().on("GET", "/api/v1/approvals", waiting);
        auto *page = f.show(new ApprovalRowsPage(f.state()));
        f.settle();
        f.advance(c.requestsAfterMs);
        EXPECT_EQ(page->view(), c.content ? ShellPage::View::Content : ShellPage::View::Empty);
        EXPECT_EQ(f.shows("approvalBannerBody"), c.content);
        if (c.content) {
            EXPECT_TRUE(f.shows("listNoMatches"));
            EXPECT_EQ(f.textOf("listNoMatches"), "No expenses yet");
            EXPECT_FALSE(f.shows("listView"));
        } else {
            EXPECT_EQ(page->emptyText(), "No expenses yet");
        }
    }
}

} // namespace
