#include "app/TallymoraApp.h"

#include "app/AfterFirstPaint.h"
#include "app/AppTheme.h"
#include "app/AppUpdateGate.h"
#include "ui/ErrorScreen.h"
#include "app/ReleaseCheck.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/Preferences.h"
#include "core/TextLookup.h"
#include "export/PlatformServices.h"
#include "features/shell/AppShell.h"
#include "net/ConnectionFailure.h"
#include "sync/WriteRoad.h"
#include "ui/DesktopPlatformServices.h"
#include "ui/ExportShare.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"
#include "ui/DialogFit.h"
#include "ui/FocusRing.h"
#include "ui/PressRules.h"
#include "ui/WheelGuard.h"

#include <QGuiApplication>
#include <QScreen>

#include <QApplication>
#include <QCloseEvent>
#include <QLibraryInfo>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWidget>

namespace kivo {

namespace {

void logUncaughtError(std::exception_ptr error)
{
    qCCritical(lcApp).noquote() << "Uncaught error:" << failureText(error);
}

} // namespace

QRect windowOpeningGeometry(const QRect &available)
{
    // The frame the window system adds: borders of 8 and a title bar of 40.
    constexpr int kBorder = 8;
    constexpr int kTitleBar = 40;
    const QSize room = QSize(available.width() - 2 * kBorder, available.height() - kTitleBar - kBorder).expandedTo(QSize(1, 1));
    const QSize size = QSize(1100, 760).boundedTo(room).expandedTo(QSize(360, 480).boundedTo(room));
    const int x = available.left() + kBorder + (room.width() - size.width()) / 2;
    const int y = available.top() + kTitleBar + (room.height() - size.height()) / 2;
    return QRect(QPoint(x, y), size);
}

std::optional<QDateTime> loadPersistedLastSyncedAt(Preferences &prefs)
{
    return storedLocalTime(prefs, QStringLiteral("kivo_last_synced_at"));
}

TallymoraApp::TallymoraApp(AppState &state, AppServices services, QObject *parent)
    : QObject(parent), m_state(state), m_services(std::move(services))
{
    if (!m_services.platform)
        m_services.platform = &desktopPlatformServices();
    if (!m_services.uncaughtError)
        m_services.uncaughtError = logUncaughtError;
    if (!m_services.releaseChecker)
        m_services.releaseChecker = makeServerReleaseChecker(m_state.environment());

    installAppTheme();

    m_window = std::make_unique<QWidget>();
    m_window->setObjectName(QStringLiteral("applicationWindow"));
    m_window->setWindowTitle(QStringLiteral("Kivo Revaz"));
    m_window->setAutoFillBackground(true);
    setAppStateContext(m_window.get(), &m_state);
    // A widget looking its texts up before it has a parent (a page under
    // construction) reads the same language through the application.
    setAppStateContext(QCoreApplication::instance(), &m_state);
    // A fixed smallest size: the pages scroll or wrap inside it, so the window
    // never has to follow the changing minimum of the page it shows.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect opening = windowOpeningGeometry(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800));
    m_window->setMinimumSize(QSize(360, 480).boundedTo(opening.size()));
    m_window->setGeometry(opening);

    // The language decides the locale and the direction before any page is built.
    applyLanguage();
    connect(&m_state.languageProvider(), &LanguageController::changed, this, [this] {
        // The pages are built anew in the new language; the user stays on
        // the menu they were on (the language is changed from a menu page).
        AppShell *before = m_window->findChild<AppShell *>();
        const QString menu = before ? before->selectedMenuLabel() : QString();
        applyLanguage();
        m_gate->rebuild();
        for (AppShell *shell : m_window->findChildren<AppShell *>())
            if (shell != before && !menu.isEmpty())
                shell->resumeMenu(menu);
    });

    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    m_gate = new AppUpdateGate(m_state, m_services.releaseChecker, *m_services.platform, m_window.get());
    layout->addWidget(m_gate);
    // Short messages of every page show over the bottom of the window.
    SnackBarHost::install(m_window.get(), m_state.clock());
    // Documents are saved, shared and printed through the window's platform.
    ExportShareHost::install(m_window.get(), *m_services.platform);
    // What became of a write whose page is gone is told here.
    announceUnwatchedWrites(m_window.get(), m_state.writes());
    // Scrolling never turns a drop-down or number box under the pointer.
    WheelGuard::install(QCoreApplication::instance());
    // The widget with the keyboard focus always shows it.
    FocusRing::install(QCoreApplication::instance());
    // Enter presses the focused button; a menu takes no choice from the
    // double click that opened it.
    PressRules::install(QCoreApplication::instance());
    DialogFit::install(QCoreApplication::instance());
    // Closing waits for writes on their way (see eventFilter).
    m_window->installEventFilter(this);
    connect(&m_state.writes(), &WriteRoad::runningChanged, this, [this](int running) {
        if (running == 0 && m_closeWhenWritesEnd) {
            m_closeWhenWritesEnd = false;
            m_window->close();
        }
    });

    // The stored session is restored once the first page is on screen: a
    // keychain that answers slowly never holds back the first paint.
    runAfterFirstPaint(m_window.get(), [this] {
        runDetached(restoreSession(QPointer<TallymoraApp>(this), &m_state, m_services.uncaughtError));
    });
}

TallymoraApp::~TallymoraApp()
{
    if (appStateOf(QCoreApplication::instance()) == &m_state)
        setAppStateContext(QCoreApplication::instance(), nullptr);
    if (m_toolkitTranslator)
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
}

QWidget *TallymoraApp::window() const { return m_window.get(); }

bool TallymoraApp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close && m_state.writes().running() > 0) {
        // A confirmed write is never dropped: the window closes once every
        // running write has been sent or kept on the device.
        event->ignore();
        if (!m_closeWhenWritesEnd)
            showSnackBar(m_window.get(), trContext(m_window.get(), QStringLiteral("finishing_saves_before_closing")));
        m_closeWhenWritesEnd = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<void> TallymoraApp::restoreSession(QPointer<TallymoraApp> self, AppState *state,
                                               std::function<void(std::exception_ptr)> onError)
{
    std::exception_ptr failure;
    try {
        co_await state->sessionProvider.restore();
        const std::optional<QDateTime> lastSynced = loadPersistedLastSyncedAt(state->prefs());
        if (self && lastSynced)
            state->lastSyncedAtProvider.set(lastSynced);
    } catch (...) {
        failure = std::current_exception();
    }
    // Ready either way: without a session the sign-in screen is shown.
    if (self)
        state->sessionReadyProvider.set(true);
    if (failure && onError)
        onError(failure);
    else if (failure)
        qCWarning(lcApp).noquote() << "session not restored:" << failureText(failure);
}

void TallymoraApp::applyLanguage()
{
    const QLocale locale = localeFor(m_state.languageProvider().state());
    const Qt::LayoutDirection direction =
        locale.textDirection() == Qt::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight;
    QGuiApplication::setLayoutDirection(direction);
    m_window->setLayoutDirection(direction);
    m_window->setLocale(locale);

    // The toolkit's own texts (standard buttons, context menus) in the language, where available.
    if (m_toolkitTranslator) {
        QCoreApplication::removeTranslator(m_toolkitTranslator.get());
        m_toolkitTranslator.reset();
    }
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator.get());
        m_toolkitTranslator = std::move(translator);
    }
}

} // namespace kivo
