// The silent-server probe: the application as a user meets it, on a display,
// against the demo server that is then frozen (SIGSTOP: connections are still
// accepted, nothing is answered). Each action is pressed through its widgets
// and timed on the wall clock from the press to its first visible sign of
// work and to the moment it is usable (a form open, rows shown) or its write
// is kept on the device. See bench/README.md ("How to run the display probe").
//
// The application runs in this process as src/main.cpp builds it (libcurl,
// the system clock, a data folder of its own); the pages are opened the way
// the shell opens a sub-page, inside the real shell at 1024x640.

#include "app/TallymoraApp.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"
#include "database/AppDatabase.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/debts/CustomerDebtsScreen.h"
#include "features/finance/FinanceEntriesScreen.h"
#include "features/pos/PosProductList.h"
#include "features/pos/PosReviewSheet.h"
#include "features/pos/PosScreen.h"
#include "features/shell/AppShell.h"
#include "features/shell/ConnectionStatusLight.h"
#include "features/shell/ShellNavigation.h"
#include "server/DemoApiServer.h"
#include "sync/OfflineAuthStore.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kivo;

namespace {

// Plays a fixed script on the real application window: sign-in, business switches, debts,
// checkout, ledger entries and contract forms, first with a server that answers and then with the
// same server stopped. main builds the application and calls the Probe methods in order; the first
// round matters because it fills the device with the data the second one works from. A timed
// action calls startPress, acts, waits for its sign and its end with waitUntil, and passes a Row
// to record, which prints it and keeps it for the final table. The clock and the turn counters are
// globals, so only one press can be measured at a time.
const QString kShop = QString::fromLatin1(kivo::test::kDemoBusinessId);
const QString kAkiba = QStringLiteral("b_demo_akiba");
const QString kNyumba = QStringLiteral("b_demo_nyumba");
const QString kLakeHotel = QStringLiteral("b_demo_lake_hotel");
// How long a wait lasts unless told otherwise. A figure that runs into it stays at -1 and is
// printed as "never".
constexpr int kGiveUpMs = 60'000;

// Started once in main and never restarted; each time in the probe is a difference between two of
// its readings.
QElapsedTimer g_wall;

// CPU time of this (the UI) thread, in ms: beside a wall-clock figure it
// tells work on the UI thread from a wait for a processor on a busy machine.
qint64 threadCpuMs()
{
    // This clock counts the calling thread alone, so the function has to be called on the UI
    // thread. 2 s and 345,678,901 ns give 2345.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// The longest turn of the event loop seen by waitUntil, and the UI thread's
// CPU time during it (reset by each press).
qint64 g_longestTurn = 0;
qint64 g_longestTurnCpu = 0;
// The reading at the last press; a later reading minus this one is the CPU time spent since.
qint64 g_pressCpu = 0;

// The moment of a press: the wall clock, and the UI thread's CPU time then.
qint64 startPress()
{
    // Without this reset a long turn of an earlier action would be reported against the new one.
    g_longestTurn = 0;
    g_longestTurnCpu = 0;
    g_pressCpu = threadCpuMs();
    return g_wall.elapsed();
}

void say(const QString &line)
{
    // Flushed line by line, so progress also shows at once when the output goes to a pipe.
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Runs the event loop until ready() holds (checked every 2 ms) or timeoutMs
// passed; the milliseconds from `from` at which it held, or -1.
qint64 waitUntil(const std::function<bool()> &ready, qint64 from, int timeoutMs = kGiveUpMs)
{
    // The limit counts from now, but the result counts from `from`. With a press at 1,000 and the
    // sign at 1,400, the second wait may run until 61,400 and return up to about 60,400.
    const qint64 end = g_wall.elapsed() + timeoutMs;
    // What already holds is reported without a turn of the loop.
    if (ready())
        return g_wall.elapsed() - from;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    qint64 at = -1;
    qint64 lastTurn = g_wall.elapsed();
    qint64 lastCpu = threadCpuMs();
    // The gap between two ticks stands for one turn of the loop. If a handler blocks for 300 ms,
    // the next tick comes that much late, and the gap is kept with the CPU time used in it.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        const qint64 now = g_wall.elapsed();
        const qint64 cpu = threadCpuMs();
        if (now - lastTurn > g_longestTurn) {
            g_longestTurn = now - lastTurn;
            g_longestTurnCpu = cpu - lastCpu;
        }
        lastTurn = now;
        lastCpu = cpu;
        // Tested before the limit, so a condition that holds at the first tick past the limit
        // still counts.
        if (ready()) {
            at = g_wall.elapsed() - from;
            loop.quit();
        } else if (g_wall.elapsed() > end) {
            loop.quit();
        }
    });
    poll.start();
    // Blocks here while the application goes on handling events; a tick of the poll ends it.
    loop.exec();
    return at;
}

// Waits with the event loop running, where a plain sleep would stop replies and repaints. Its
// turns count towards the longest turn too, so a pause between a press and its record is part of
// that figure.
void pause(int ms)
{
    const qint64 from = g_wall.elapsed();
    waitUntil([from, ms] { return g_wall.elapsed() - from >= ms; }, from, ms + 1000);
}

// A visible widget of that type and name in any window (the newest one).
template<typename T>
T *shown(const QString &name = {})
{
    // Each match replaces the one before, so the last one in the order of windows and children is
    // returned, or null if there is none. An omitted name matches any widget of the type. Only
    // children of a window are searched, not the window itself.
    T *found = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (T *w : top->findChildren<T *>(name)) {
            // Hidden widgets stay in the tree, so a match by name alone could be one the user
            // can't see.
            if (w->isVisible())
                found = w;
        }
    }
    return found;
}

// One line of the results. A time of -1 means that the moment never came within its wait.
struct Row {
    Row(QString name = {}) : action(std::move(name)) {}
    QString action;
    qint64 sign = -1;   // press to the first sign of work
    qint64 signCpu = -1; // the UI thread's CPU time from the press to the sign
    qint64 usable = -1; // press to usable (form open, rows shown) or kept
    QString what;       // what "usable" means for the row
    QString note;
};

std::vector<Row> g_rows;

// Adds the notes, prints the row and stores it. Call it before the next startPress, which clears
// the turn figures read here.
void record(Row row)
{
    // From 100 ms on, the CPU time explains the delay: a sign after 240 ms with 230 ms busy was
    // work on the UI thread, with 5 ms busy it was waiting.
    if (row.sign >= 100)
        row.note += QStringLiteral(" (UI thread busy %1 ms of the wait for the sign)").arg(row.signCpu);
    if (g_longestTurn >= 100)
        row.note += QStringLiteral(" (longest turn of the event loop %1 ms, UI thread busy %2 ms of it)")
                        .arg(g_longestTurn)
                        .arg(g_longestTurnCpu);
    auto ms = [](qint64 v) { return v < 0 ? QStringLiteral("never") : QString::number(v) + QStringLiteral(" ms"); };
    say(QStringLiteral("%1: sign %2, %3 %4 %5").arg(row.action, ms(row.sign), row.what, ms(row.usable), row.note));
    g_rows.push_back(std::move(row));
}

// The demo server in a process of its own, so that it can be frozen.
class DemoServer {
public:
    // Returns true once the server has printed something, false if it doesn't start within 5
    // seconds or stays silent for 15.
    bool start(const QString &binary)
    {
        QTcpServer free;
        // Port 0 lets the system pick a free port. The socket is closed again before the server
        // starts, as the server has to bind that port itself.
        free.listen(QHostAddress::LocalHost, 0);
        m_port = free.serverPort();
        free.close();
        m_process.setProgram(binary);
        m_process.setArguments({QStringLiteral("--port"), QString::number(m_port)});
        // With both streams merged, a first line on either one counts as the sign that the server
        // is up.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        // The server writes its first line once it holds the port.
        return m_process.waitForReadyRead(15000);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void freeze() { ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP); }
    void thaw() { ::kill(static_cast<pid_t>(m_process.processId()), SIGCONT); }
    // Lets a stopped server run again, kills it and gives it up to 3 seconds to end.
    ~DemoServer()
    {
        thaw();
        m_process.kill();
        m_process.waitForFinished(3000);
    }

private:
    QProcess m_process;
    int m_port = 0;
};

// Works the widgets as a user would and looks them up by name for each action, since pages come
// and go. It keeps only a reference to the state, which has to outlive it.
class Probe {
public:
    explicit Probe(AppState &state) : m_state(state) {}

    // Null while nobody is signed in; signIn and offlineSignIn rely on that to tell the two
    // situations apart.
    AppShell *shell() const { return shown<AppShell>(); }
    QString business() const
    {
        const auto session = m_state.sessionProvider.state();
        return session ? session->businessId : QString();
    }
    // The operations still queued for the current business and user, or 0 without a session. A
    // rise after a press shows that the write was kept on the device.
    int waiting()
    {
        const auto session = m_state.sessionProvider.state();
        return session ? m_state.database().pendingCountFor(session->businessId, session->userId) : 0;
    }

    bool signIn(const QString &label, bool timed);
    bool switchTo(const QString &id, const QString &label, bool timed);
    template<typename Page>
    Page *open(Page *page, const QString &title);
    void closePage();
    void checkout(bool frozen);
    void debts(bool frozen);
    void financeEntry(bool frozen);
    void contractForm(bool hotel, bool frozen);
    void offlineSignIn();

private:
    bool confirmKept(AppForm *form, const QString &label);
    AppState &m_state;
};

// Types the demo login and presses the button. False means that the sign-in page or, after the
// press, the shell didn't appear in time. Without `timed` it does the same but records nothing.
bool Probe::signIn(const QString &label, bool timed)
{
    if (waitUntil([] { return shown<QPushButton>(QStringLiteral("signInButton")) != nullptr; }, g_wall.elapsed()) < 0) {
        say(QStringLiteral("ERROR no sign-in page"));
        return false;
    }
    auto *identifier = shown<QLineEdit>(QStringLiteral("identifierField"));
    auto *password = shown<QLineEdit>(QStringLiteral("passwordField"));
    // Cleared first, because typing adds to whatever the field already holds.
    identifier->clear();
    QTest::keyClicks(identifier, QString::fromLatin1(kivo::test::kDemoOwnerLogin.identifier));
    password->clear();
    QTest::keyClicks(password, QString::fromLatin1(kivo::test::kDemoOwnerLogin.password));
    auto *button = shown<QPushButton>(QStringLiteral("signInButton"));
    const QString before = button->text();
    // Taken after the typing, so the figures cover the press alone.
    const qint64 press = startPress();
    QTest::mouseClick(button, Qt::LeftButton);
    Row row{label};
    // The shell is tested first, so the button is no longer read once the shell is up.
    row.sign = waitUntil([&] { return shell() || !button->isEnabled() || button->text() != before; }, press);
    row.signCpu = threadCpuMs() - g_pressCpu;
    row.what = QStringLiteral("signed in");
    // Counts from the same press, so this time includes the time to the sign.
    row.usable = waitUntil([this] { return shell() != nullptr; }, press);
    if (timed)
        record(row);
    return row.usable >= 0;
}

// Switches to the listed business with that id. Being there already counts as success and adds no
// row; a missing shell or an unlisted id returns false.
bool Probe::switchTo(const QString &id, const QString &label, bool timed)
{
    AppShell *s = shell();
    if (!s)
        return false;
    QJsonObject target;
    for (const QJsonObject &row : s->businessRows()) {
        // A row may carry the id under either key.
        if (row.value(QStringLiteral("id")).toString() == id || row.value(QStringLiteral("business_id")).toString() == id)
            target = row;
    }
    if (target.isEmpty()) {
        say(QStringLiteral("ERROR business %1 not listed").arg(id));
        return false;
    }
    const QString title = s->titleText();
    if (business() == id)
        return true;
    const qint64 press = startPress();
    // Starts the switch directly instead of through a click, so the figures leave out the business
    // menu.
    runDetached(s->switchBusiness(target));
    Row row{label};
    // A new id, another shell or a changed title is a sign; the shell's address is compared
    // because a switch may replace it.
    row.sign = waitUntil([&] { return business() == id || shell() != s || (shell() && shell()->titleText() != title); }, press);
    row.signCpu = threadCpuMs() - g_pressCpu;
    row.what = QStringLiteral("switched");
    // All of it has to hold together: the new id in the session and a shell with a title that is
    // neither empty nor the old one. The businesses of the script therefore need different titles.
    row.usable = waitUntil([&] { return business() == id && shell() && !shell()->titleText().isEmpty()
                                        && shell()->titleText() != title; },
                           press);
    if (timed)
        record(row);
    pause(300);
    return row.usable >= 0;
}

// The title is taken by value, so the coroutine holds its own copy after the caller has returned.
QCoro::Task<void> pushPage(QWidget *context, QWidget *page, QString title)
{
    co_await pushShellSubScreen(context, page, std::move(title));
}

// Returns while the page is still being pushed, so callers wait for it to be visible or to have
// rows before they use it. Needs a shell.
template<typename Page>
Page *Probe::open(Page *page, const QString &title)
{
    runDetached(pushPage(shell()->currentPage(), page, title));
    return page;
}

// Does nothing but pause when no back button is visible, so error paths can call it too.
void Probe::closePage()
{
    if (auto *back = shown<QAbstractButton>(QStringLiteral("subScreenBack")))
        QTest::mouseClick(back, Qt::LeftButton);
    pause(200);
}

// Presses the form's confirm button: its sign of work, and the write kept
// on the device (one more operation waits) or the form closed with it sent.
bool Probe::confirmKept(AppForm *form, const QString &label)
{
    // Read before the press; afterwards the new operation could already be counted.
    const int before = waiting();
    QPushButton *confirm = form->confirmButton();
    // Turns null when the form is deleted, which the waits below test before they touch it.
    QPointer<AppForm> alive(form);
    const qint64 press = startPress();
    QTest::mouseClick(confirm, Qt::LeftButton);
    Row row{label};
    row.sign = waitUntil([&] { return !alive || !alive->confirmButton()->isEnabled(); }, press);
    row.signCpu = threadCpuMs() - g_pressCpu;
    row.what = QStringLiteral("kept");
    // Only a queued write raises the count. One that the server answers might not, which is why
    // the callers come here only when it is frozen.
    row.usable = waitUntil([&] { return waiting() > before; }, press);
    // Also counted from the press, but with a limit of 10 seconds; -1 becomes the note that the
    // form is still open.
    const qint64 closed = waitUntil([&] { return !alive || !alive->isVisible(); }, press, 10'000);
    row.note = closed < 0 ? QStringLiteral("(form still open)") : QStringLiteral("(form closed at %1 ms)").arg(closed);
    record(row);
    return row.usable >= 0;
}

// Puts the first product in the cart and times the opening of the review. Only the frozen round
// goes on to confirm the sale; the answering one closes the review without selling.
void Probe::checkout(bool frozen)
{
    auto *pos = open(new PosScreen(m_state), QStringLiteral("POS"));
    if (waitUntil([pos] { return pos->productModel()->rowCount() > 0; }, g_wall.elapsed()) < 0) {
        say(QStringLiteral("ERROR no products"));
        closePage();
        return;
    }
    pause(300);
    // The view gives this rectangle in the coordinates of its viewport, so the click goes to the
    // viewport and not to the view.
    const QRect rect = pos->productView()->visualRect(pos->productModel()->index(0));
    QTest::mouseClick(pos->productView()->viewport(), Qt::LeftButton, {}, rect.center());
    pause(200);
    // The wide and the narrow layout reach the review through different buttons.
    auto *checkout = shown<QPushButton>(pos->isWide() ? QStringLiteral("posCheckoutButton") : QStringLiteral("posReviewButton"));
    const QString label = checkout->text();
    const qint64 press = startPress();
    QTest::mouseClick(checkout, Qt::LeftButton);
    Row row{frozen ? QStringLiteral("Checkout review (frozen)") : QStringLiteral("Checkout review (answering)")};
    row.sign = waitUntil([&] { return pos->reviewSheet() || !checkout->isEnabled() || checkout->text() != label; }, press);
    row.signCpu = threadCpuMs() - g_pressCpu;
    row.what = QStringLiteral("review open");
    row.usable = waitUntil([&] { return pos->reviewSheet() != nullptr && pos->reviewSheet()->isVisible(); }, press);
    record(row);
    if (row.usable >= 0) {
        pause(300);
        auto *confirm = shown<QPushButton>(QStringLiteral("reviewConfirm"));
        // Without a usable confirm button the frozen round takes the Escape branch as well, so the
        // sheet doesn't stay over the page.
        if (frozen && confirm && confirm->isEnabled()) {
            const int before = waiting();
            QPointer<QPushButton> pressed(confirm);
            const qint64 sale = startPress();
            QTest::mouseClick(confirm, Qt::LeftButton);
            Row kept{QStringLiteral("Confirm sale (frozen)")};
            kept.sign = waitUntil([&] { return !pressed || !pressed->isVisible() || !pressed->isEnabled(); }, sale);
            kept.signCpu = threadCpuMs() - g_pressCpu;
            kept.what = QStringLiteral("kept");
            kept.usable = waitUntil([&] { return waiting() > before; }, sale);
            record(kept);
        } else if (auto *sheet = pos->reviewSheet()) {
            QTest::keyClick(sheet, Qt::Key_Escape);
        }
    }
    pause(500);
    closePage();
}

// Times the page from its construction to its rows. The frozen round then pays 1,000 on a debt and
// times how long the list takes to show it.
void Probe::debts(bool frozen)
{
    // Taken before the page is constructed, so the constructor's work is in the figures.
    const qint64 press = startPress();
    auto *page = open(new CustomerDebtsScreen(m_state), QStringLiteral("Debts"));
    Row row{frozen ? QStringLiteral("Debts page (frozen)") : QStringLiteral("Debts page (answering)")};
    // Rows already there count as a sign too, since a page may show them without a loading state
    // that a tick would catch.
    row.sign = waitUntil([&] { return page->isVisible() && (page->isLoading() || !page->debts().isEmpty()); }, press);
    row.signCpu = threadCpuMs() - g_pressCpu;
    row.what = QStringLiteral("rows shown");
    row.usable = waitUntil([&] { return !page->isLoading() && !page->debts().isEmpty(); }, press);
    record(row);
    if (!frozen || row.usable < 0) {
        closePage();
        return;
    }
    QJsonObject debt;
    // Keeps the first debt with a balance of at least 1,000, so the payment typed below can't
    // exceed what is owed.
    for (const QJsonObject &d : page->debts()) {
        if (d.value(QStringLiteral("balance")).toDouble() >= 1000 && debt.isEmpty())
            debt = d;
    }
    const QString id = debt.value(QStringLiteral("id")).toString();
    page->selectDebt(id);
    pause(300);
    auto *add = shown<QPushButton>(QStringLiteral("debtAddPaymentButton"));
    if (!add) {
        say(QStringLiteral("ERROR no payment button"));
        closePage();
        return;
    }
    QTest::mouseClick(add, Qt::LeftButton);
    if (waitUntil([page] { return page->openDialog() != nullptr; }, g_wall.elapsed()) < 0) {
        closePage();
        return;
    }
    AppForm *form = page->openDialog();
    QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("debtPaymentAmountField")), QStringLiteral("1000"));
    const double balance = debt.value(QStringLiteral("balance")).toDouble();
    const qint64 save = startPress();
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    Row paid{QStringLiteral("Debt payment shown (frozen)")};
    // The page is asked for its dialog at each tick instead of keeping the pointer, as the dialog
    // goes away when it closes.
    paid.sign = waitUntil([&] { return !page->openDialog() || !page->openDialog()->confirmButton()->isEnabled(); }, save);
    paid.signCpu = threadCpuMs() - g_pressCpu;
    paid.what = QStringLiteral("shown in the list");
    // Holds once the same debt shows less than before the payment: one of 5,000 counts at 4,000,
    // but not while it still shows 5,000.
    paid.usable = waitUntil([&] {
        for (const QJsonObject &d : page->debts()) {
            if (d.value(QStringLiteral("id")).toString() == id && d.value(QStringLiteral("balance")).toDouble() < balance)
                return true;
        }
        return false;
    }, save);
    record(paid);
    pause(300);
    closePage();
}

// Times the opening of the entry form and checks that a second press opens no other one. The
// frozen round then saves an entry, the answering one cancels.
void Probe::financeEntry(bool frozen)
{
    auto *page = open(new FinanceEntriesScreen(m_state, QStringLiteral("sacco"), FinanceEntriesMode::all),
                      QStringLiteral("Ledger"));
    // The result is not used: after 8 seconds the script goes on even if the page is still
    // loading, and the button check below decides.
    waitUntil([page] { return page->isVisible() && !page->isLoading(); }, g_wall.elapsed(), 8000);
    pause(300);
    auto *button = shown<QPushButton>(QStringLiteral("recordEntryButton"));
    if (!button) {
        say(QStringLiteral("ERROR no Record Entry button"));
        closePage();
        return;
    }
    const QString text = button->text();
    const qint64 press = startPress();
    QTest::mouseClick(button, Qt::LeftButton);
    Row row{frozen ? QStringLiteral("Record Entry dialog (frozen)") : QStringLiteral("Record Entry dialog (answering)")};
    row.sign = waitUntil([&] { return shown<AppForm>(QStringLiteral("financeEntryForm")) || !button->isEnabled()
                                      || button->text() != text; },
                         press);
    row.signCpu = threadCpuMs() - g_pressCpu;
    row.what = QStringLiteral("form open");
    row.usable = waitUntil([] { return shown<AppForm>(QStringLiteral("financeEntryForm")) != nullptr; }, press);
    // A second press while it waits opens no second dialog.
    QTest::mouseClick(button, Qt::LeftButton);
    // Gives a second dialog time to appear before the forms are counted.
    pause(300);
    // Counts hidden forms as well, unlike shown(), so a second dialog that isn't visible is found
    // too.
    const int forms = static_cast<int>(shell()->window()->findChildren<AppForm *>(QStringLiteral("financeEntryForm")).size());
    row.note = forms > 1 ? QStringLiteral("(two dialogs)") : QString();
    record(row);
    AppForm *form = shown<AppForm>(QStringLiteral("financeEntryForm"));
    if (form && frozen) {
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("entryCategory")), QStringLiteral("Savings"));
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("entryAmount")), QStringLiteral("1000"));
        confirmKept(form, QStringLiteral("Save Entry (frozen)"));
    } else if (form) {
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("dialogCancelButton")), Qt::LeftButton);
    }
    pause(500);
    closePage();
}

// Covers two ways to a contract form: the button for a new booking when `hotel` is set, else the
// button in the first row of the list. The frozen round confirms the form, the answering one
// cancels it.
void Probe::contractForm(bool hotel, bool frozen)
{
    auto *page = open(new AccommodationContractsScreen(m_state, hotel, {}, {}, {}), QStringLiteral("Contracts"));
    waitUntil([page] { return page->isVisible() && page->shownRowCount() > 0; }, g_wall.elapsed(), 8000);
    pause(300);
    auto *list = shown<RecordTileView>(QStringLiteral("contractList"));
    auto *add = shown<QPushButton>(QStringLiteral("newContractButton"));
    const QString suffix = frozen ? QStringLiteral(" (frozen)") : QStringLiteral(" (answering)");
    Row row{hotel ? QStringLiteral("Hotel booking form") + suffix : QStringLiteral("Pay & extend dialog") + suffix};
    const qint64 press = startPress();
    QModelIndex first;
    if (hotel) {
        QTest::mouseClick(add, Qt::LeftButton);
        row.sign = waitUntil([&] { return shown<AppForm>() || !add->isEnabled(); }, press);
        row.signCpu = threadCpuMs() - g_pressCpu;
    } else {
        first = list->model()->index(0, 0);
        // The list reports where the row's button lies, so the click is aimed at that spot in the
        // viewport.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(first).center());
        // There is no separate button widget to watch here, so the row's busy state takes the
        // place of a disabled button.
        row.sign = waitUntil([&] { return shown<AppForm>() || list->rowBusy(first); }, press);
        row.signCpu = threadCpuMs() - g_pressCpu;
    }
    row.what = QStringLiteral("form open");
    // Any visible form matches, so no other one may be open when this action starts.
    row.usable = waitUntil([] { return shown<AppForm>() != nullptr; }, press);
    record(row);
    AppForm *form = shown<AppForm>();
    if (form && frozen) {
        if (hotel)
            QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("contractName")), QStringLiteral("Probe Guest"));
        confirmKept(form, hotel ? QStringLiteral("Booking kept (frozen)") : QStringLiteral("Rent payment kept (frozen)"));
        pause(300);
        // The result view isn't there in each case; when it is, it has to be closed before the
        // back button is used.
        if (auto *done = shown<QPushButton>(QStringLiteral("contractResultDone")))
            QTest::mouseClick(done, Qt::LeftButton);
    } else if (form) {
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("dialogCancelButton")), Qt::LeftButton);
    }
    pause(500);
    closePage();
}

// Clears the session only once the token step has finished. It holds the state by reference while
// it runs detached, so the state has to outlive it.
QCoro::Task<void> signOut(AppState &state)
{
    co_await OfflineAuthStore::forgetServerToken(state);
    co_await state.sessionProvider.clear();
}

void Probe::offlineSignIn()
{
    runDetached(signOut(m_state));
    // signIn takes a visible shell as proof of success, so the old one has to be gone before it
    // starts.
    waitUntil([this] { return shell() == nullptr; }, g_wall.elapsed(), 10'000);
    signIn(QStringLiteral("Offline sign-in (frozen)"), true);
}

// Prints the stored rows in the order they were recorded, as a Markdown table, with a last row for
// the connection badge.
void printTable(const QString &badge, qint64 badgeAt)
{
    say(QString());
    say(QStringLiteral("| action | press -> first sign | press -> usable / kept |"));
    say(QStringLiteral("|---|---|---|"));
    auto ms = [](qint64 v) { return v < 0 ? QStringLiteral("never") : QString::number(v) + QStringLiteral(" ms"); };
    for (const Row &row : g_rows)
        say(QStringLiteral("| %1 | %2 | %3 %4 %5 |").arg(row.action, ms(row.sign), row.what, ms(row.usable), row.note));
    say(QStringLiteral("| badge after the freeze | - | \"%1\" after %2 |").arg(badge, ms(badgeAt)));
}

} // namespace

// Returns 2 if the server doesn't start or the first sign-in fails, else 0. Figures of "never"
// don't change the exit code.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kivo Revaz Probe"));
    // Has to come before the first wait or press, which all read it.
    g_wall.start();
    // The first argument names the server program; without it the path is taken relative to the
    // probe's own folder.
    const QString serverBinary = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                          : QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/kivo-demo-server");
    DemoServer server;
    if (!server.start(serverBinary)) {
        say(QStringLiteral("ERROR the demo server did not start: ") + serverBinary);
        return 2;
    }
    // Locals are destroyed in reverse order, so the folder goes only after the preferences and the
    // state that keep files in it.
    QTemporaryDir dir;
    SystemClock clock;
    Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("preferences.sqlite")));
    MemorySecureStore secure;
    AppEnvironment env;
    // The environment takes plain pointers to these locals, which are declared before the state
    // and so outlive it.
    env.clock = &clock;
    env.prefs = &prefs;
    env.secureStore = &secure;
    env.dataDir = dir.path();
    // The port is chosen in start(), so the server has to be started before this address is read.
    env.defaultApiUrl = server.url();
    env.package = PackageInfo::current();
    AppState state(env);
    TallymoraApp root(state);
    root.window()->resize(1024, 640);
    root.window()->show();

    Probe probe(state);
    if (!probe.signIn(QStringLiteral("Sign-in (answering)"), true))
        return 2;
    pause(1500);
    // An earlier visit while the server answers: the device keeps what the
    // pages and forms read.
    probe.switchTo(kShop, QString(), false);
    // The frozen round visits the same pages, so each page it times has been read once while the
    // server answered.
    probe.debts(false);
    probe.checkout(false);
    probe.switchTo(kAkiba, QStringLiteral("Business switch (answering)"), true);
    probe.financeEntry(false);
    probe.switchTo(kNyumba, QString(), false);
    probe.contractForm(false, false);
    probe.switchTo(kLakeHotel, QString(), false);
    probe.contractForm(true, false);

    server.freeze();
    const qint64 frozenAt = g_wall.elapsed();
    say(QStringLiteral("-- the demo server is frozen"));
    // Stays at -1 until the badge first reports the silence; later ticks leave the first time in
    // place.
    qint64 badgeAt = -1;
    QTimer badgeWatch;
    // Ticks only while an event loop runs, which here means inside the waits and pauses of the
    // actions below.
    QObject::connect(&badgeWatch, &QTimer::timeout, [&] {
        AppShell *s = probe.shell();
        if (badgeAt < 0 && s && s->connectionLight()
            && s->connectionLight()->labelText().contains(QStringLiteral("not answering")))
            badgeAt = g_wall.elapsed() - frozenAt;
    });
    badgeWatch.start(20);
    // The first round ended in the hotel business, so this one starts there and goes back through
    // the others without an extra switch.
    probe.contractForm(true, true);
    probe.switchTo(kNyumba, QStringLiteral("Business switch (frozen)"), true);
    probe.contractForm(false, true);
    probe.switchTo(kShop, QStringLiteral("Business switch (frozen)"), true);
    probe.debts(true);
    probe.checkout(true);
    probe.switchTo(kAkiba, QStringLiteral("Business switch (frozen)"), true);
    probe.financeEntry(true);
    // Read before the sign-out, which takes the shell and its badge away.
    const QString badge = probe.shell() && probe.shell()->connectionLight() ? probe.shell()->connectionLight()->labelText()
                                                                            : QString();
    // Comes last because it ends the session that the other actions need.
    probe.offlineSignIn();
    printTable(badge, badgeAt);
    return 0;
}
