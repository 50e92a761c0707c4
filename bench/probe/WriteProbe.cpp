// The kill probe: confirmed writes killed with SIGKILL at a random moment
// between their confirmation and their outcome, then recovered by a restart
// on the same data folder. It counts, on the server, that every confirmed
// write exists exactly once. See bench/README.md ("How to run the kill probe").
//
// One program, several roles: without --role it is the parent (it runs the
// loopback demo server and the children); the children are this program
// again with --role write, recover, offline or check.

#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/PasswordVault.h"
#include "core/Preferences.h"
#include "core/SecureStore.h"
#include "database/AppDatabase.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/ContractRules.h"
#include "features/catalog/CatalogRules.h"
#include "features/catalog/ProductKeep.h"
#include "features/finance/FinanceRules.h"
#include "features/pos/PosRules.h"
#include "features/signin/SignInFlow.h"
#include "features/signin/SignInServices.h"
#include "net/ApiPaths.h"
#include "net/CurlTransport.h"
#include "net/HttpTransport.h"
#include "server/DemoApiServer.h"
#include "server/DemoCollections.h"
#include "server/DemoStore.h"
#include "sync/BackgroundSync.h"
#include "sync/BusinessProfileLoader.h"
#include "sync/LoanDeviceKeep.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineSale.h"
#include "sync/OfflineStores.h"
#include "sync/WriteRoad.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <QCoroTask>

#include <csignal>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

using namespace kivo;
using kivo::test::DemoApiServer;

namespace {

// One demo business per group of writes, chosen in businessOf(). Rent and booking both add to the
// payments collection, but under different businesses, so tallyOf() can count one without the
// other's records showing up in it.
const QString kAkiba = QStringLiteral("b_demo_akiba");
const QString kNyumba = QStringLiteral("b_demo_nyumba");
const QString kLakeHotel = QStringLiteral("b_demo_lake_hotel");
const QString kShop = QString::fromLatin1(kivo::test::kDemoBusinessId);

// Prints one line of the protocol between a child and the parent, which counts lines by their
// first word (CONFIRMED, COPIED, OUTCOME, ORPHAN and so on). Changing the wording of a line here
// means changing the prefixes that the parent looks for.
void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    // A child's stdout is a pipe, which stdio buffers in blocks. Without the flush a line would
    // still sit in the process when SIGKILL arrives, and the parent would miss a confirmation that
    // did happen.
    std::fflush(stdout);
}

// Runs the Qt event loop until the task ends and hands back its result. An exception thrown inside
// the task comes out here, which is what the catch in Device::signIn() relies on.
template<typename T>
T wait(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}

// The transport of a device that can lose its connection: libcurl to the
// server, or, while down, libcurl to a loopback port where nothing listens
// (every connection is refused, as with the server unreachable).
class DeviceTransport final : public HttpTransport {
public:
    explicit DeviceTransport(int deadPort) : m_curl(makeCurlTransport()), m_deadPort(deadPort) {}
    QCoro::Task<TransportResponse> send(TransportRequest request) override
    {
        // The switch is read when send() is called, not when the request ends, so flipping it
        // affects the next request and leaves one already under way alone. Only the port changes;
        // scheme, host and path stay, so the failure is a refused connection and not a different
        // address.
        if (down) {
            QUrl url(request.url);
            url.setPort(m_deadPort);
            request.url = url.toString();
        }
        return m_curl->send(std::move(request));
    }
    // Flipped by the roles through Device::transport: runOffline() and runCheck() set it for good,
    // runRecover() only while it reads the device's own rows.
    bool down = false;

private:
    std::shared_ptr<HttpTransport> m_curl;
    int m_deadPort;
};

// The application on one data folder: its preferences file and database
// there, the system clock, the libcurl transport.
struct Device {
    // The environment receives plain pointers to clock, prefs and secure, so this object must stay
    // where it is and outlive the state built from it.
    Device(const QString &dir, const QString &url, int deadPort)
        : prefs(QDir(dir).filePath(QStringLiteral("preferences.sqlite"))), transport(std::make_shared<DeviceTransport>(deadPort))
    {
        AppEnvironment env;
        env.clock = &clock;
        env.prefs = &prefs;
        env.secureStore = &secure;
        env.dataDir = dir;
        env.defaultApiUrl = url;
        env.package = PackageInfo{QStringLiteral("1.0.0"), 10};
        std::shared_ptr<DeviceTransport> shared = transport;
        // The factory hands out the same transport each time it is asked, so one change of its
        // down flag reaches whatever the application sends through it.
        env.httpTransportFactory = [shared]() -> std::shared_ptr<HttpTransport> { return shared; };
        state = std::make_unique<AppState>(env);
    }

    // Signs in as the demo owner through the sign-in flow, into business.
    bool signIn(const QString &business)
    {
        try {
            SignInFlow flow(*state, deviceSignInServices(*state));
            wait(flow.login(QString::fromLatin1(kivo::test::kDemoOwnerLogin.identifier),
                            QString::fromLatin1(kivo::test::kDemoOwnerLogin.password)));
            // A refused login does not have to throw: an absent session after login() is the sign
            // of failure, and the flow's own error text is printed. The parent treats an ERROR
            // line of a write child as a failed run.
            if (!state->sessionProvider.state()) {
                say(QStringLiteral("ERROR sign-in: ") + flow.errorText());
                return false;
            }
            // The session is stored again with the business of the probed write before the profile
            // is loaded, because loadBusinessProfileFresh() is given nothing but the state and has
            // no other way to learn the business from here.
            Session session = *state->sessionProvider.state();
            session.businessId = business;
            wait(state->sessionProvider.set(session));
            wait(loadBusinessProfileFresh(*state));
            return true;
        } catch (const std::exception &e) {
            say(QStringLiteral("ERROR sign-in: ") + QString::fromUtf8(e.what()));
            return false;
        }
    }

    // The stored session of the owner in business, without the server (the
    // device's own records and queue are read under it).
    void useStoredSession(const QString &business)
    {
        wait(state->sessionProvider.set(
            Session{QStringLiteral("offline"), business, QString::fromLatin1(kivo::test::kDemoOwnerUserId)}));
    }

    // Order matters: members are destroyed from the last to the first, so state goes away before
    // the clock, preferences, secure store and transport it was given.
    SystemClock clock;
    Preferences prefs;
    MemorySecureStore secure;
    std::shared_ptr<DeviceTransport> transport;
    std::unique_ptr<AppState> state;
};

// The words for an end in the OUTCOME lines. The switch has no default, so a compiler can warn
// when a new WriteEnd value is added without a word for it.
const char *endName(WriteEnd end)
{
    switch (end) {
    case WriteEnd::Sent: return "sent";
    case WriteEnd::Kept: return "kept";
    case WriteEnd::Held: return "held";
    case WriteEnd::Refused: return "refused";
    }
    return "?";
}

// The child signs in to this business and tallyOf() counts in it, so both sides must get their
// answer here. A kind that is not named falls through to the hotel, which is how booking is
// handled.
QString businessOf(const QString &kind)
{
    if (kind == QLatin1String("sale") || kind == QLatin1String("product"))
        return kShop;
    if (kind == QLatin1String("entry"))
        return kAkiba;
    if (kind == QLatin1String("rent"))
        return kNyumba;
    return kLakeHotel;
}

// ---- The writes, built as their pages build them.

// A cash sale of one bottle of water, as the point of sale confirms it.
ConfirmedWrite cashSale(AppState &state)
{
    // One bottle at 600, with 600 given in cash, so the amount due and the amount paid are equal
    // and nothing is left owing.
    const std::vector<SaleLine> lines{SaleLine{QStringLiteral("p_water"), 1, 600}};
    const SaleFigures figures = saleFigures(600, QString(), QStringLiteral("600"), QStringLiteral("cash"));
    const QJsonObject payload = salePayload(lines, figures, SaleInputs{}, offlineDeviceId(state));
    OfflineSaleInput offline;
    // The sale id and the operation id are made once, outside the keep function. If the function
    // is called again it keeps the same sale and does not make up a second one.
    offline.saleId = newUuidV4();
    offline.payload = payload;
    offline.lines = lines;
    offline.due = figures.due;
    offline.productsById.insert(QStringLiteral("p_water"),
                                QJsonObject{{"id", "p_water"}, {"name", "Drinking water 500 ml"}, {"selling_price", 600}});
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.path = kSalesPath;
    write.body = ApiBody(payload);
    write.pushQueueFirstMs = 4000;
    write.keep = [offline](DeviceKeep &keep) { return keepOfflineSale(keep, offline); };
    return write;
}

// A new product, as the catalogue page confirms it.
ConfirmedWrite newProduct(const QString &name)
{
    ProductFormValues values;
    values.name = name;
    values.selling = 1500;
    values.cost = 1000;
    const QJsonObject body = productRequestBody(values);
    // Made outside the keep function for the same reason as the sale id: the local record and its
    // queued create must go by one id, since orphanRows() looks the create up by the id of the
    // row.
    const QString id = newUuidV4();
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.path = kProductsPath;
    write.body = ApiBody(body);
    write.keep = [body, id](DeviceKeep &keep) { return keepOfflineProduct(keep, body, id, false); };
    return write;
}

// An income entry of the finance ledger, as the entries page confirms it.
ConfirmedWrite financeEntry(AppState &state, const QString &description)
{
    EntryInput input;
    input.entryType = QStringLiteral("income");
    input.category = QStringLiteral("Probe");
    input.description = description;
    input.amount = 1000;
    input.date = state.clock().now().date();
    const QJsonObject body = newEntryBody(input, std::nullopt);
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.path = kFinanceEntriesPath;
    write.body = ApiBody(body);
    // orphanRows() recognises the entries made on this device by this prefix. If it changed in one
    // place only, the check would pass over these rows and report none shown.
    const QString id = QStringLiteral("offline_entry_") + newUuidV4();
    // The row is a copy of the body with the local id and the pending mark added. The body itself
    // stays without both, so neither is sent to the server.
    QJsonObject row = body;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("pending_offline"), true);
    write.keep = [kept = LendingKeep{QStringLiteral("finance_entry"), id, body, {{kFinanceEntriesPath, row}}}](
                     DeviceKeep &keep) { return keepLendingWrite(keep, kept); };
    return write;
}

// The road runs a write up to its first wait at once: the device copy is
// committed when run() hands back its task.
void copied(const QString &kind)
{
    say(QStringLiteral("COPIED ") + kind);
}

// One confirmed write from start to end. CONFIRMED is printed before run() is called, COPIED when
// run() returns its task, and OUTCOME once the task is finished. The parent kills somewhere along
// this path and works out from the lines already printed how far the child had come.
int runWrite(Device &device, const QString &kind)
{
    AppState &state = *device.state;
    // The device's database is open before the user confirms, as in the
    // application (its pages read the queue's count).
    pendingOperationCount(state);
    if (kind == QLatin1String("sale") || kind == QLatin1String("entry")) {
        ConfirmedWrite write = kind == QLatin1String("sale") ? cashSale(state) : financeEntry(state, QStringLiteral("Probe entry"));
        // Printed before the write starts, so a kill just after this line counts as a confirmed
        // write without a copy. The kind in the line must equal the key that tallyOf() uses, since
        // the parent matches the two.
        say(QStringLiteral("CONFIRMED %1 %2").arg(kind, write.operationId));
        QCoro::Task<WriteOutcome> running = state.writes().run(std::move(write));
        copied(kind);
        const WriteOutcome outcome = wait(std::move(running));
        say(QStringLiteral("OUTCOME %1 %2").arg(kind, QString::fromLatin1(endName(outcome.end))));
        return 0;
    }
    if (kind == QLatin1String("rent")) {
        PaymentEntry entry;
        entry.amountText = QStringLiteral("250000");
        entry.paymentDate = state.clock().now().date();
        // The rent month is given as its first day: a payment made on 17 March has 1 March as its
        // first rent month.
        entry.firstRentMonth = QDate(entry.paymentDate.year(), entry.paymentDate.month(), 1);
        const QJsonObject body = contractPaymentBody(QStringLiteral("t_neema"), entry, false);
        ConfirmedWrite write = paymentWrite(newOperationId(), newUuidV4(), body, QStringLiteral("Neema Juma"), false);
        say(QStringLiteral("CONFIRMED rent %1").arg(write.operationId));
        QCoro::Task<WriteOutcome> running = state.writes().run(std::move(write));
        copied(kind);
        const WriteOutcome saved = wait(std::move(running));
        say(QStringLiteral("OUTCOME rent %1").arg(QString::fromLatin1(endName(saved.end))));
        return 0;
    }
    // A hotel booking, then its payment taken at once.
    ContractEntry entry;
    entry.unit = QJsonObject{{"id", "r_202"},          {"property_id", "p_lake_hotel"}, {"property_name", "Lake View Hotel"},
                             {"property_type", "hotel"}, {"name", "202"},               {"nightly_rate", 90000},
                             {"monthly_rate", 0},       {"status", "available"}};
    entry.name = QStringLiteral("Probe Guest");
    entry.phone = QStringLiteral("+255712345678");
    // A stay of one night, 30 days ahead. At the nightly rate of 90000 its price is 90000, which
    // is the amount the payment below takes.
    entry.start = state.clock().now().addDays(30);
    entry.end = entry.start.addDays(1);
    const QJsonObject body = contractCreateBody(entry, true);
    const QString id = newUuidV4();
    const QJsonObject local = contractLocalRow(body, id, entry, true, state.clock().now());
    ConfirmedWrite booking = accommodationCreateWrite(newOperationId(), id, kAccommodationContractKind,
                                                      kAccommodationContractsPath, local, body);
    // The payment is the booking's next step: its device copy is committed
    // with the booking's at confirmation, and made again on the server's
    // booking once that one is taken (under the same operation id). The
    // user confirmed one payment: it is told once.
    const QString guest = entry.name;
    const QDate today = state.clock().now().date();
    // Shared, because the function below is moved into the road together with the booking, while
    // runWrite() still has to read the flag after run() has returned.
    auto paymentConfirmed = std::make_shared<bool>(false);
    booking.then = [guest, today, paymentConfirmed](const WriteOutcome &booked) -> std::optional<ConfirmedWrite> {
        PaymentEntry pay;
        pay.amountText = QStringLiteral("90000");
        pay.paymentDate = today;
        const QJsonObject contract = booked.row;
        const QJsonObject payBody = contractPaymentBody(contract.value(QStringLiteral("id")), pay, true);
        // The last argument tells paymentWrite() whether the contract is still a local one: true
        // when the booking ended as kept or its row still carries pending_offline. The rent
        // payment above passes false, as its contract is already on the server.
        ConfirmedWrite payment = paymentWrite(newOperationId(), newUuidV4(), payBody, guest,
                                              booked.kept() || contract.value(QStringLiteral("pending_offline")).toBool());
        // The function may be called for the device copy and again after the booking is sent. A
        // second CONFIRMED payment line would make the parent expect two payments where the user
        // confirmed one, and report a loss.
        if (!*paymentConfirmed)
            say(QStringLiteral("CONFIRMED payment %1").arg(payment.operationId));
        *paymentConfirmed = true;
        return payment;
    };
    say(QStringLiteral("CONFIRMED booking %1").arg(booking.operationId));
    QCoro::Task<WriteOutcome> booked = state.writes().run(std::move(booking));
    copied(QStringLiteral("booking"));
    // True only if run() asked for the payment before handing back its task. The payment's copy
    // was then made with the booking's, and gets its own COPIED line because the parent compares
    // copies with confirmations for each collection.
    if (*paymentConfirmed)
        copied(QStringLiteral("payment"));
    const WriteOutcome saved = wait(std::move(booked));
    // A booking that was refused or held has no payment to report, so the line carries one end.
    // Otherwise both are printed, for example "sent/sent", or "sent/none" when no next step ran.
    if (saved.refused() || saved.held()) {
        say(QStringLiteral("OUTCOME booking %1").arg(QString::fromLatin1(endName(saved.end))));
        return 0;
    }
    // Booking and payment share one OUTCOME line, printed after both are over. The parent takes
    // the first OUTCOME as the end of the window, so a separate earlier line for the booking would
    // keep kills from falling within the payment.
    say(QStringLiteral("OUTCOME booking %1/%2")
            .arg(QString::fromLatin1(endName(saved.end)),
                 QString::fromLatin1(saved.next ? endName(saved.next->end) : "none")));
    return 0;
}

// The shown rows of the device without their queued operation: the finance
// entries of the kept list (made on this device) and the offline records of
// each kind whose create no longer waits in the queue.
int orphanRows(AppState &state, const QString &kind, int *shown)
{
    // Both numbers stay 0 for sale, rent and booking, which are not examined here. Their runs are
    // judged by what the server holds.
    int orphans = 0;
    *shown = 0;
    if (kind == QLatin1String("entry")) {
        for (const QJsonObject &row : loadLocalFinanceList(state, kFinanceEntriesPath)) {
            const QString id = row.value(QStringLiteral("id")).toString();
            // Rows without the prefix were not made by the probe's offline entries, so a missing
            // queued create says nothing about them.
            if (!id.startsWith(QStringLiteral("offline_entry_")))
                continue;
            ++*shown;
            if (!createWaitsInQueue(state, QStringLiteral("finance_entry"), id)) {
                ++orphans;
                say(QStringLiteral("ORPHAN finance_entry ") + id);
            }
        }
    }
    if (kind == QLatin1String("product")) {
        // The device never reached the server: every row of its kept
        // catalogue (the sale screen and scans find them) and every local
        // product record was made here, and needs its queued create.
        QSet<QString> ids;
        // A product can be in the kept catalogue and among the local records at the same time. The
        // set joins both sources by id, so it is counted once, yet a row present in just one of
        // them is still checked.
        for (const QJsonObject &row : OfflineProductCatalog::load(state, kShop))
            ids.insert(rowIdText(row));
        for (const QJsonObject &row : state.database().localRecordsFor(kShop, QStringLiteral("product")))
            ids.insert(rowIdText(row));
        for (const QString &id : ids) {
            ++*shown;
            if (!createWaitsInQueue(state, QStringLiteral("product"), id)) {
                ++orphans;
                say(QStringLiteral("ORPHAN product ") + id);
            }
        }
    }
    return orphans;
}

// The restart: the device's own rows checked against its queue first, then a
// sign-in, the push and the interrupted writes resumed.
int runRecover(Device &device, const QString &kind)
{
    AppState &state = *device.state;
    // Read without the server: nothing is sent under the stored session.
    device.transport->down = true;
    device.useStoredSession(businessOf(kind));
    int shown = 0;
    const int orphans = orphanRows(state, kind, &shown);
    // Taken before the sign-in, while the transport is down, so that it shows the queue as the
    // kill left it and not after some of it has been pushed.
    const int queuedBefore = pendingOperationCount(state);
    device.transport->down = false;
    if (!device.signIn(businessOf(kind)))
        return 2;
    // At most three rounds of pushing and resuming, fewer when the queue is empty sooner. The
    // limit keeps an operation the server never takes from holding the child forever; what remains
    // is printed as left.
    for (int round = 0; round < 3 && pendingOperationCount(state) > 0; ++round) {
        wait(state.sync().pushPending());
        wait(state.writes().resumeInterrupted());
    }
    // Needed besides the loop, whose body does not run at all when the queue is empty. A write
    // interrupted without a queued operation would otherwise not be resumed.
    wait(state.writes().resumeInterrupted());
    // The parent requires this to be the child's last line and tests its first word and the
    // orphans field. The left field is not tested: a write still waiting shows up as lost, because
    // the server has no record of it.
    say(QStringLiteral("RECOVERED queued=%1 left=%2 shown=%3 orphans=%4")
            .arg(queuedBefore)
            .arg(pendingOperationCount(state))
            .arg(shown)
            .arg(orphans));
    return 0;
}

// Offline writes one after another until killed.
int runOffline(Device &device, const QString &kind)
{
    AppState &state = *device.state;
    device.transport->down = true;
    say(QStringLiteral("READY"));
    for (int i = 0;; ++i) {
        // The number in the name tells the writes of one run apart. Kinds other than product are
        // written as finance entries.
        ConfirmedWrite write = kind == QLatin1String("product") ? newProduct(QStringLiteral("Offline product %1").arg(i))
                                                                : financeEntry(state, QStringLiteral("Offline entry %1").arg(i));
        say(QStringLiteral("CONFIRMED %1 %2").arg(kind, write.operationId));
        const WriteOutcome outcome = wait(state.writes().run(std::move(write)));
        say(QStringLiteral("OUTCOME %1 %2").arg(kind, QString::fromLatin1(endName(outcome.end))));
    }
}

// Reads the folder under a stored session with the connection down, so nothing is pushed and the
// rows and queue are reported as the killed process left them.
int runCheck(Device &device, const QString &kind)
{
    device.transport->down = true;
    device.useStoredSession(businessOf(kind));
    int shown = 0;
    const int orphans = orphanRows(*device.state, kind, &shown);
    say(QStringLiteral("CHECKED shown=%1 orphans=%2 queued=%3").arg(shown).arg(orphans).arg(pendingOperationCount(*device.state)));
    return 0;
}

// ---- The parent.

struct Child {
    QProcess process;
    QStringList lines;
    QString partial;

    void start(const QString &role, const QString &kind, const QString &dir, const QString &url, int deadPort)
    {
        // The child's stderr goes straight to the parent's, so warnings from Qt or the application
        // do not mix with the protocol lines read from stdout.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--role"), role, QStringLiteral("--kind"), kind, QStringLiteral("--dir"), dir,
                       QStringLiteral("--url"), url, QStringLiteral("--dead-port"), QString::number(deadPort)});
        process.waitForStarted();
    }
    // Reads what has come; true when a new line arrived.
    bool read(int ms)
    {
        // Once the child has ended and its output is drained there is nothing to wait for.
        // Returning at once keeps the loops around read() from using up their timeout on a dead
        // process.
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
            return false;
        if (process.bytesAvailable() == 0)
            process.waitForReadyRead(ms);
        partial += QString::fromUtf8(process.readAllStandardOutput());
        bool got = false;
        int at;
        // Only text closed by a newline becomes a line. From "A\nB\nC" the lines A and B are taken
        // and C stays in partial, so a line cut short by a kill is not counted.
        while ((at = partial.indexOf(QLatin1Char('\n'))) >= 0) {
            lines << partial.left(at);
            partial.remove(0, at + 1);
            got = true;
        }
        return got;
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &line : lines)
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }
    void kill()
    {
        // SIGKILL cannot be caught, so the child runs no destructors and flushes nothing, as in a
        // crash. The state test matters: processId() is 0 for a process that is not running, and
        // kill with pid 0 would signal the parent's own process group.
        if (process.state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(10000);
        // Lines written before the kill may still be in the pipe. The counts of CONFIRMED and
        // COPIED are taken after this, and would be too low without the last read.
        read(0);
    }
    // Collects output until the child ends by itself. False means the time ran out and the child
    // was killed; a true result says nothing about its exit code, so callers look at the last line
    // as well.
    bool finish(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (process.state() != QProcess::NotRunning && t.elapsed() < ms)
            read(200);
        read(0);
        if (process.state() != QProcess::NotRunning) {
            kill();
            return false;
        }
        return true;
    }
};

// The results of one kind of write against one server behaviour. Failed runs count in runs but not
// in once, lost or doubled. lostBeforeCopy is a part of lost, and a booking run can be both lost
// and doubled, since its two collections are compared separately.
struct Cell {
    int runs = 0, killedBefore = 0, once = 0, lost = 0, lostBeforeCopy = 0, doubled = 0, orphaned = 0, failed = 0;
};

// The records a write leaves on the server, per collection.
struct Tally {
    std::map<QString, int> sizes;
};

// Counts all records of the business, including the demo data and those of earlier runs, since the
// server lives through the whole probe. Only the difference between two tallies has a meaning.
Tally tallyOf(DemoApiServer &server, const QString &kind)
{
    Tally t;
    server.withStore([&](kivo::test::demo::DemoStore &store) {
        const QString b = businessOf(kind);
        if (kind == QLatin1String("sale")) {
            t.sizes["sale"] = int(store.records(b, kivo::test::demo::kSales).size());
            // Stock for the next run: the probe sells one bottle per run.
            for (QJsonObject &p : store.records(b, kivo::test::demo::kProducts)) {
                if (p.value(QStringLiteral("id")).toString() == QLatin1String("p_water"))
                    p.insert(QStringLiteral("rezor"), 100000);
            }
        } else if (kind == QLatin1String("entry")) {
            t.sizes["entry"] = int(store.records(b, kivo::test::demo::kEntries).size());
        } else if (kind == QLatin1String("rent")) {
            t.sizes["rent"] = int(store.records(b, kivo::test::demo::kPayments).size());
        } else {
            t.sizes["booking"] = int(store.records(b, kivo::test::demo::kContracts).size());
            t.sizes["payment"] = int(store.records(b, kivo::test::demo::kPayments).size());
        }
    });
    return t;
}

// The path whose answers the server is told to hold. Rent and booking give the common start of the
// accommodation paths and not one full path.
QString pathOf(const QString &kind)
{
    if (kind == QLatin1String("sale"))
        return kSalesPath;
    if (kind == QLatin1String("entry"))
        return kFinanceEntriesPath;
    return QStringLiteral("/api/v1/accommodation/");
}

int deadPort()
{
    return kivo::test::unusedLoopbackPort("127.0.0.1");
}

// Kills during offline writes of one kind, each followed by a check of the
// device's shown rows against its queue. Returns whether every run was sound.
bool runOfflineKills(const QString &kind, int runs, const QString &url, std::mt19937_64 &random)
{
    Cell cell;
    for (int run = 0; run < runs; ++run) {
        // A new folder for each run, removed at the end of the iteration. It is declared before
        // the children, so they are destroyed first and no process is still using the folder when
        // it is deleted.
        QTemporaryDir dir;
        Child child;
        child.start(QStringLiteral("offline"), kind, dir.path(), url, deadPort());
        while (child.count(QStringLiteral("CONFIRMED")) == 0 && child.process.state() != QProcess::NotRunning)
            child.read(1000);
        // Somewhere within the next few writes.
        const qint64 killAtUs = std::uniform_int_distribution<qint64>(0, 300000)(random);
        QElapsedTimer t;
        t.start();
        // Waits in reads while more than 2 ms are left, so the output keeps being collected, then
        // sleeps the rest in microseconds. With 5500 µs left it reads for at most 4 ms. A read
        // returns early when output comes, so the remaining time is worked out anew each turn.
        while (t.nsecsElapsed() / 1000 < killAtUs && child.process.state() != QProcess::NotRunning) {
            const qint64 left = killAtUs - t.nsecsElapsed() / 1000;
            if (left > 2000)
                child.read(int(left / 1000) - 1);
            else
                std::this_thread::sleep_for(std::chrono::microseconds(left));
        }
        child.kill();
        Child check;
        check.start(QStringLiteral("check"), kind, dir.path(), url, deadPort());
        check.finish(60000);
        ++cell.runs;
        const QString last = check.lines.isEmpty() ? QString() : check.lines.last();
        if (!last.startsWith(QStringLiteral("CHECKED"))) {
            ++cell.failed;
            continue;
        }
        // The trailing space belongs to the test: queued follows orphans in the CHECKED line, so
        // the field must be exactly 0.
        if (!last.contains(QStringLiteral(" orphans=0 ")))
            ++cell.orphaned;
        say(QStringLiteral("  run %1: confirmed %2, %3").arg(run).arg(child.count(QStringLiteral("CONFIRMED"))).arg(last));
    }
    say(QStringLiteral("offline %1: kills %2, shown rows without their queued operation in %3 runs, failed runs %4")
            .arg(kind)
            .arg(cell.runs)
            .arg(cell.orphaned)
            .arg(cell.failed));
    return cell.orphaned == 0 && cell.failed == 0;
}

int runParent(const QStringList &kinds, const QStringList &behaviours, int runs, int windowCapMs, bool offline)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // libcurl reads these variables. Started children inherit them, so a proxy set on the machine
    // does not get between a child and the loopback server.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // Port 0 lets the system pick a free port; the real one is then part of server.url(), which is
    // passed to the children.
    DemoApiServer server("127.0.0.1", 0);
    if (!server.isListening()) {
        say(QStringLiteral("The demo server could not listen"));
        return 1;
    }
    const QString url = server.url();
    std::mt19937_64 random(std::random_device{}());

    if (offline) {
        bool sound = true;
        for (const QString &kind : kinds) {
            // Other kinds are skipped: with the default list of writes, only entry is run. The
            // call stands on the left of &&, so a failed kind does not keep the next from running.
            if (kind == QLatin1String("entry") || kind == QLatin1String("product"))
                sound = runOfflineKills(kind, runs, url, random) && sound;
        }
        return sound ? 0 : 1;
    }

    std::vector<std::tuple<QString, QString, Cell>> table;
    for (const QString &kind : kinds) {
        for (const QString &behaviour : behaviours) {
            Cell cell;
            // The window from the confirmation to the outcome: measured once
            // without a kill, then each kill falls uniformly inside it.
            qint64 windowUs = 0;
            // Run -1 is the measurement. It goes through the same steps, recovery included, but is
            // printed and left out of the counts.
            for (int run = -1; run < runs; ++run) {
                const Tally before = tallyOf(server, kind);
                // 0 answers at once, 6000 holds each answer for 6 seconds, and any other name,
                // hung among them, passes -1.
                const int holdMs = behaviour == QLatin1String("now") ? 0 : behaviour == QLatin1String("slow") ? 6000 : -1;
                server.holdWriteAnswers(pathOf(kind).toStdString(), holdMs);
                QTemporaryDir dir;
                Child child;
                child.start(QStringLiteral("write"), kind, dir.path(), url, deadPort());
                while (child.count(QStringLiteral("CONFIRMED")) == 0 && child.count(QStringLiteral("ERROR")) == 0
                       && child.process.state() != QProcess::NotRunning)
                    child.read(1000);
                // The clock starts when the parent has read the CONFIRMED line, so the kill times
                // count from that moment and not from the start of the child, whose sign-in takes
                // its own time.
                QElapsedTimer t;
                t.start();
                bool killedBefore = false;
                qint64 killAtUs = -1;
                if (run < 0) {
                    child.finish(60000);
                    // Cut to the cap, so that kills are not spread over a long wait: a child that
                    // needs 30 seconds with a cap of 8000 ms gives a window of 8 seconds.
                    windowUs = std::min<qint64>(t.nsecsElapsed() / 1000, qint64(windowCapMs) * 1000);
                } else {
                    killAtUs = std::uniform_int_distribution<qint64>(0, std::max<qint64>(windowUs, 1))(random);
                    while (t.nsecsElapsed() / 1000 < killAtUs && child.count(QStringLiteral("OUTCOME")) == 0
                           && child.process.state() != QProcess::NotRunning) {
                        const qint64 left = killAtUs - t.nsecsElapsed() / 1000;
                        if (left > 2000)
                            child.read(int(left / 1000) - 1);
                        else
                            std::this_thread::sleep_for(std::chrono::microseconds(left));
                    }
                    // Picks up an OUTCOME already in the pipe before deciding whether the kill
                    // came first.
                    child.read(0);
                    killedBefore = child.count(QStringLiteral("OUTCOME")) == 0 && child.process.state() != QProcess::NotRunning;
                    child.kill();
                }
                server.releaseHeldAnswers();
                Child recover;
                recover.start(QStringLiteral("recover"), kind, dir.path(), url, deadPort());
                const bool recovered = recover.finish(120000);
                // Counted after the recovery has ended, so a write that reached the server through
                // the queue counts the same as one that arrived before the kill.
                const Tally after = tallyOf(server, kind);
                const QString last = recover.lines.isEmpty() ? QString() : recover.lines.last();
                if (run < 0) {
                    say(QStringLiteral("%1/%2: window %3 ms; %4; %5")
                            .arg(kind, behaviour)
                            .arg(windowUs / 1000)
                            .arg(child.lines.join(QStringLiteral(" | ")), last));
                    continue;
                }
                ++cell.runs;
                cell.killedBefore += killedBefore ? 1 : 0;
                if (!recovered || !last.startsWith(QStringLiteral("RECOVERED")) || child.count(QStringLiteral("ERROR"))) {
                    ++cell.failed;
                    say(QStringLiteral("  %1/%2 run %3 failed: %4 || %5")
                            .arg(kind, behaviour)
                            .arg(run)
                            .arg(child.lines.join(QStringLiteral(" | ")), recover.lines.join(QStringLiteral(" | "))));
                    continue;
                }
                // Here orphans is the last field of the line, so unlike in the CHECKED test no
                // space follows the 0.
                if (!last.contains(QStringLiteral(" orphans=0")))
                    ++cell.orphaned;
                // Every confirmed write once on the server.
                bool lost = false, doubled = false, lostBeforeCopy = false;
                QStringList detail;
                for (const auto &[what, size] : after.sizes) {
                    // The expected number comes from the child's own lines, so a payment never
                    // confirmed is expected 0 times. If booking goes from 4 to 5 and payment stays
                    // at 9 with both confirmed, the detail reads "booking 1/1, payment 0/1" and
                    // the run is lost. The closing space keeps a kind from matching a longer word.
                    const int expected = child.count(QStringLiteral("CONFIRMED ") + what + QLatin1Char(' '));
                    const int made = size - before.sizes.at(what);
                    lost = lost || made < expected;
                    // Killed between the confirmation and the commit of its device copy.
                    const int copies = child.count(QStringLiteral("COPIED ") + what);
                    lostBeforeCopy = lostBeforeCopy || (made < expected && copies < expected);
                    doubled = doubled || made > expected;
                    detail << QStringLiteral("%1 %2/%3").arg(what).arg(made).arg(expected);
                }
                cell.once += !lost && !doubled ? 1 : 0;
                cell.lost += lost ? 1 : 0;
                cell.lostBeforeCopy += lostBeforeCopy ? 1 : 0;
                cell.doubled += doubled ? 1 : 0;
                // Prints the full trail of a bad run, with the kill time in milliseconds to one
                // decimal (killAtUs 12345 is shown as 12.3), since the random moment cannot be
                // repeated by running the probe again.
                if (lost || doubled)
                    say(QStringLiteral("  %1/%2 run %3, killed %4 ms after the confirmation: %5 (made/confirmed); child: %6; %7")
                            .arg(kind, behaviour)
                            .arg(run)
                            .arg(double(killAtUs) / 1000.0, 0, 'f', 1)
                            .arg(detail.join(QStringLiteral(", ")), child.lines.join(QStringLiteral(" | ")), last));
            }
            table.emplace_back(kind, behaviour, cell);
            say(QStringLiteral("%1/%2 done: runs %3, killed before the outcome %4, exactly once %5, lost %6 (%7 before "
                               "the copy), doubled %8, orphan rows %9, failed %10")
                    .arg(kind, behaviour)
                    .arg(cell.runs)
                    .arg(cell.killedBefore)
                    .arg(cell.once)
                    .arg(cell.lost)
                    .arg(cell.lostBeforeCopy)
                    .arg(cell.doubled)
                    .arg(cell.orphaned)
                    .arg(cell.failed));
        }
    }
    say(QString());
    say(QStringLiteral("write    server  runs  killed-before-outcome  exactly-once  lost (before its copy)  doubled  orphan-rows  failed"));
    bool sound = true;
    for (const auto &[kind, behaviour, c] : table) {
        // A negative width aligns to the left and a positive one to the right; the widths follow
        // the headings printed above.
        say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                .arg(kind, -8)
                .arg(behaviour, -7)
                .arg(c.runs, 4)
                .arg(c.killedBefore, 22)
                .arg(c.once, 13)
                .arg(QStringLiteral("%1 (%2)").arg(c.lost).arg(c.lostBeforeCopy), 21)
                .arg(c.doubled, 8)
                .arg(c.orphaned, 12)
                .arg(c.failed, 7));
        // Writes lost before their copy are shown in brackets but not excused: they are part of
        // lost, so one of them makes the exit code 1.
        sound = sound && c.lost == 0 && c.doubled == 0 && c.orphaned == 0 && c.failed == 0;
    }
    return sound ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication is constructed, which picks the platform plugin. With
    // offscreen the probe runs on a machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption role(QStringLiteral("role"), QStringLiteral("child role"), QStringLiteral("role"));
    const QCommandLineOption kind(QStringLiteral("kind"), QStringLiteral("child: the write"), QStringLiteral("kind"));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("child: the data folder"), QStringLiteral("dir"));
    const QCommandLineOption url(QStringLiteral("url"), QStringLiteral("child: the server"), QStringLiteral("url"));
    const QCommandLineOption dead(QStringLiteral("dead-port"), QStringLiteral("child: a port nothing listens on"),
                                  QStringLiteral("port"));
    const QCommandLineOption runs(QStringLiteral("runs"), QStringLiteral("Runs per cell (100)"), QStringLiteral("n"),
                                  QStringLiteral("100"));
    const QCommandLineOption writes(QStringLiteral("writes"), QStringLiteral("sale,entry,rent,booking"),
                                    QStringLiteral("list"), QStringLiteral("sale,entry,rent,booking"));
    const QCommandLineOption servers(QStringLiteral("server"), QStringLiteral("now,slow,hung"), QStringLiteral("list"),
                                     QStringLiteral("now,slow,hung"));
    const QCommandLineOption offline(QStringLiteral("offline"),
                                     QStringLiteral("Kill during offline writes instead (of the kinds entry and product in --writes)"));
    parser.addOptions({role, kind, dir, url, dead, runs, writes, servers, offline});
    parser.process(app);

    // The device's password vault at its lowest cost: the probe measures
    // writes, not the sign-in.
    setPasswordCost(minimumPasswordCost());

    // The cap of 8000 ms lies above the 6000 ms of the slow server, so kills can also fall after a
    // slow answer. A --runs value that is not a number becomes 0, which leaves the measuring run
    // alone.
    if (!parser.isSet(role))
        return runParent(parser.value(writes).split(QLatin1Char(',')), parser.value(servers).split(QLatin1Char(',')),
                         parser.value(runs).toInt(), 8000, parser.isSet(offline));

    Device device(parser.value(dir), parser.value(url), parser.value(dead).toInt());
    const QString r = parser.value(role);
    const QString k = parser.value(kind);
    // Check and recover come before the sign-in below, because both must first look at the folder
    // as the kill left it. Recover signs in by itself once it has counted the rows.
    if (r == QLatin1String("check"))
        return runCheck(device, k);
    if (r == QLatin1String("recover"))
        return runRecover(device, k);
    if (!device.signIn(businessOf(k)))
        return 2;
    if (r == QLatin1String("offline"))
        return runOffline(device, k);
    return runWrite(device, k);
}
