#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

namespace kivo {

// Tells a coroutine, after each await, whether the screen that started it is
// still shown and whether its load is still the latest one.
//
//   QCoro::Task<void> ReportScreen::load()
//   {
//       const auto ticket = m_guard.renew();   // supersedes older loads
//       const QJsonObject answer = co_await fetch();
//       if (!ticket)                          // closed or superseded: drop
//           co_return;
//       show(answer);
//   }
//
// A ticket never dereferences the screen, so it may be checked after the
// screen was destroyed.
class ScreenGuard {
public:
    class Ticket {
    public:
        Ticket() = default;
        // The screen still exists and no newer ticket was taken with renew().
        bool isValid() const;
        explicit operator bool() const { return isValid(); }

    private:
        friend class ScreenGuard;
        QPointer<QObject> m_screen;
        std::weak_ptr<quint64> m_generation;
        quint64 m_taken = 0;
    };

    explicit ScreenGuard(QObject *screen);

    // A ticket for the current generation (does not supersede anything).
    Ticket ticket() const;
    // Starts a new generation: every earlier ticket becomes invalid.
    Ticket renew();
    // Invalidates every ticket taken so far without taking a new one.
    void invalidate();
    quint64 generation() const { return *m_generation; }

private:
    QPointer<QObject> m_screen;
    std::shared_ptr<quint64> m_generation = std::make_shared<quint64>(0);
};

} // namespace kivo
