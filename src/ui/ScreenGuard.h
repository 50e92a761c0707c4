#pragma once

#include "ui/WidgetCoroutine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace kivo {

class AppState;

// Tells a coroutine, after each await, whether the screen that started it is
// still shown, whether its load is still the latest one and (for a guard made
// with the application state) whether the session is still in the business
// it was in when the ticket was taken.
//
//   QCoro::Task<void> ReportScreen::load()
//   {
//       const auto ticket = m_guard.renew();   // supersedes older loads
//       const QJsonObject answer = co_await fetch();
//       if (!ticket)                          // closed, superseded or switched: drop
//           co_return;
//       show(answer);
//   }
//
// A ticket never dereferences the screen, so it may be checked after the
// screen was destroyed. The state is only read while the screen exists
// (screens never outlive the application state).
class ScreenGuard {
public:
    class Ticket {
    public:
        Ticket() = default;
        // The screen still exists, no newer ticket was taken with renew() and
        // the session's business is the one of the moment the ticket was taken.
        bool isValid() const;
        explicit operator bool() const { return isValid(); }
        // The business id captured with the ticket (empty without a state).
        const QString &businessId() const { return m_businessId; }
        // For a step that itself switches the business: the same ticket with
        // the session's business of now. Invalid when this ticket's screen is
        // gone or its generation was superseded.
        Ticket afterBusinessSwitch() const;

    private:
        friend class ScreenGuard;
        QPointer<QObject> m_screen;
        std::weak_ptr<quint64> m_generation;
        quint64 m_taken = 0;
        const AppState *m_state = nullptr;
        QString m_businessId;
    };

    explicit ScreenGuard(QObject *screen);
    // Tickets of this guard also go invalid when the session's business changes.
    ScreenGuard(QObject *screen, const AppState &state);

    // A ticket for the current generation (does not supersede anything).
    Ticket ticket() const;
    // Starts a new generation: every earlier ticket becomes invalid.
    Ticket renew();
    // Invalidates every ticket taken so far without taking a new one.
    void invalidate();
    quint64 generation() const { return *m_generation; }

private:
    QPointer<QObject> m_screen;
    const AppState *m_state = nullptr;
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
};

// The business id of the session, empty when signed out.
QString sessionBusinessIdOf(const AppState &state);

} // namespace kivo
