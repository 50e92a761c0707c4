#pragma once

#include "core/Currency.h"
#include "core/PackageInfo.h"
#include "core/Providers.h"
#include "core/Session.h"
#include "core/UserPrefs.h"
#include "core/ServerAddress.h"

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace kivo {

class Clock;
class Preferences;
class SecureStore;
class HttpClient;
class HttpTransport;
class AppDatabase;
class LanguageController;
class BackgroundSync;
class ConnectivityMonitor;
class WriteRoad;

// What the application state is built on: the clock, the stores and the
// deployment settings. main() gives the real ones, tests give fakes.
struct AppEnvironment {
    Clock *clock = nullptr;
    Preferences *prefs = nullptr;
    SecureStore *secureStore = nullptr;
    // Folder for the local database and other application files.
    QString dataDir;
    // The default API server ("https://host", no trailing "/").
    QString defaultApiUrl;
    PackageInfo package;
    // Makes the transport of each new HTTP client; unset means libcurl. Tests
    // give a scripted fake.
    std::function<std::shared_ptr<HttpTransport>()> httpTransportFactory;
    // The device's connectivity monitor; unset means the platform's own.
    std::shared_ptr<ConnectivityMonitor> connectivityMonitor;
};

// The provider container: one object created at start, handed by reference to
// every screen. Each provider is a member; a change emits its changed() signal.
class AppState : public QObject {
    Q_OBJECT
public:
    explicit AppState(AppEnvironment env, QObject *parent = nullptr);
    ~AppState() override;

    Clock &clock() const { return *m_env.clock; }
    Preferences &prefs() const { return *m_env.prefs; }
    SecureStore &secureStore() const { return *m_env.secureStore; }
    const AppEnvironment &environment() const { return m_env; }
    UserPrefs &userPrefs() { return m_userPrefs; }

    // Providers.
    SessionController sessionProvider;
    StateProvider<bool> sessionReadyProvider{false};
    ApiBaseUrlController apiBaseUrlProvider;
    CurrencyController currencyProvider;
    StateProvider<bool> connectivityOnlineProvider{true};
    StateProvider<std::optional<QDateTime>> lastSyncedAtProvider{std::nullopt};
    StateProvider<bool> backgroundSyncInProgressProvider{false};
    RevisionProvider syncRevisionProvider{0};
    // Moves when a server's answer that came after its read had stopped
    // waiting changed what the device keeps (sync/OfflineKit.h, "Late
    // answers"), just before the sync revision moves for it: a page or card
    // that read on a silent server reads again (ui/LateAnswerReload.h).
    RevisionProvider lateAnswerRevisionProvider{0};
    // Bumped by whoever changed the business profile on the server (a rename,
    // a new type, a deletion request): the shell reads it again.
    RevisionProvider businessProfileRevisionProvider{0};
    // The open business's profile (type, name, the member's role and
    // permissions) as the profile loader last read it; unset until one is
    // known. Read it through memberAccess (core/MemberAccess.h), which takes
    // it only for the session's business and user. Cleared when the session
    // moves to another business or user.
    StateProvider<std::optional<QJsonObject>> activeProfileProvider{std::nullopt};
    // Moves whenever activeProfileProvider changes: pages that show what the
    // role allows watch it (ShellPage::watchRevision) and reload.
    RevisionProvider activeProfileRevisionProvider{0};
    RevisionProvider approvalRevisionProvider{0};
    // Moves when a server's answer changed what the device keeps of the
    // product catalogue (stock, prices, products): the pages that showed the
    // kept catalogue (Sell, Stock) read it again, with no Refresh.
    RevisionProvider productCatalogRevisionProvider{0};
    RevisionProvider navMenuOrderRevisionProvider{0};
    StateProvider<int> supportUnreadCountProvider{0};
    StateProvider<std::optional<QString>> financeBranchFilterProvider{std::nullopt};
    // Sync state shown by the sync badge (kept by the background sync): whether
    // the server answered the last call (false while the network is up but the
    // server is not reached), how many operations of the signed-in user wait
    // in the queue, and the failure text of the last push the server refused.
    StateProvider<bool> serverReachableProvider{true};
    StateProvider<int> pendingSyncCountProvider{0};
    // Changes of this business the server refused at the push that the user
    // has not seen in the sync badge's list yet.
    StateProvider<int> unseenRefusalsProvider{0};
    StateProvider<std::optional<QString>> lastPushFailureProvider{std::nullopt};
    // Set when the server ended the session (401): how many changes were
    // waiting on the device then. Cleared by the next sign-in.
    StateProvider<std::optional<int>> serverSignOutProvider{std::nullopt};

    // The shared HTTP client, rebuilt when the session or the server address changes.
    HttpClient &api();
    // The local database, opened on first use and kept open.
    AppDatabase &database();
    // The language of the screens.
    LanguageController &languageProvider();
    // The background sync: the one single-flight push of the offline queue
    // (every push goes through it), the account sync and their timers.
    BackgroundSync &sync();
    // The device's connectivity monitor, one for the whole process.
    ConnectivityMonitor &connectivityMonitor();
    // The write road every confirmed write takes (defined in the sync layer, sync/WriteRoad.cpp).
    WriteRoad &writes();

    // How many requests so far found the server unreachable (no answer, or a
    // gateway that could not reach it). A page compares the count before and
    // after its load to tell that what it shows is the device's kept copy.
    quint64 serverUnreachableCount() const { return m_serverUnreachable; }
    void noteServerUnreachable() { ++m_serverUnreachable; }
    // How many reads so far gave what the device kept of them in place of the
    // server's answer. A load that found nothing from a silent server tells
    // by it a kept empty list from one the device never kept.
    quint64 keptCopyServedCount() const { return m_keptCopyServed; }
    void noteKeptCopyServed() { ++m_keptCopyServed; }

    // Bumps the sync revision; unforced calls at most once in 30 s.
    void notifyLocalDataChanged(bool force = false);
    // Records a live answer from the server (stored at most every 15 s).
    void markSyncedNow();

private:
    AppEnvironment m_env;
    UserPrefs m_userPrefs;
    std::optional<QDateTime> m_lastLocalChangeBump;
    std::optional<QDateTime> m_lastSyncedWrite;
    quint64 m_serverUnreachable = 0;
    quint64 m_keptCopyServed = 0;
    // Filled on first use by the subsystems that own them.
    std::shared_ptr<HttpClient> m_api;
    bool m_apiStale = true;
    std::shared_ptr<AppDatabase> m_database;
    std::shared_ptr<LanguageController> m_language;
    std::shared_ptr<ConnectivityMonitor> m_connectivity;
    // Last, so that it goes first: it may still use the members above.
    std::shared_ptr<BackgroundSync> m_sync;
    std::shared_ptr<WriteRoad> m_writes;
};

} // namespace kivo
