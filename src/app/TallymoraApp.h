#pragma once

#include <QRect>

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QTranslator;
class QWidget;

namespace kivo {

class AppState;
class AppUpdateGate;
class Preferences;
class ReleaseChecker;
class PlatformServices;

// What the root takes from the platform. Each one left empty gets the
// application's own.
struct AppServices {
    // Asks the default server for the current release.
    std::shared_ptr<ReleaseChecker> releaseChecker;
    // Links (the update link), folders, clipboard and printer.
    PlatformServices *platform = nullptr;
    // Receives failures nothing else handles (the session restore's); the
    // default writes them to the log.
    std::function<void(std::exception_ptr)> uncaughtError;
};

// The last-synced time stored under "kivo_last_synced_at", in local time;
// nothing when missing, empty, not a time or unreadable.
std::optional<QDateTime> loadPersistedLastSyncedAt(Preferences &prefs);

// Where the window opens on a screen whose free area (without panels and
// docks) is `available`: 1100×760 where that fits, otherwise as much of it as
// the window's frame leaves, centred; never below 360×480, nor above what is
// free.
QRect windowOpeningGeometry(const QRect &available);

// The root of the application: owns the window (title "Kivo Revaz") whose only
// page is the update gate, applies the theme, follows the language (locale,
// right-to-left for Arabic, the window's pages rebuilt in the new language),
// and restores the stored session right after it is created. Writes whose page
// is gone are announced on the window, and closing the window while writes
// run waits until each is sent or kept on the device.
class TallymoraApp : public QObject {
    Q_OBJECT
public:
    explicit TallymoraApp(AppState &state, AppServices services = {}, QObject *parent = nullptr);
    ~TallymoraApp() override;

    QWidget *window() const;
    AppUpdateGate *updateGate() const { return m_gate; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<void> restoreSession(QPointer<TallymoraApp> self, AppState *state,
                                            std::function<void(std::exception_ptr)> onError);
    void applyLanguage();

    AppState &m_state;
    AppServices m_services;
    std::unique_ptr<QWidget> m_window;
    AppUpdateGate *m_gate = nullptr;
    std::unique_ptr<QTranslator> m_toolkitTranslator;
    bool m_closeWhenWritesEnd = false;
};

} // namespace kivo
