/*
 * Tells resumed work whether its result is still wanted. A guard shares one heap counter with its
 * tickets, which hold it weakly and remember its value. Raising the counter therefore outdates
 * earlier tickets without keeping a list of them.
 */
#include "ui/ScreenGuard.h"

#include "core/AppState.h"

namespace kivo {

QString sessionBusinessIdOf(const AppState &state)
{
    const auto &session = state.sessionProvider.state();
    return session ? session->businessId : QString();
}

bool ScreenGuard::Ticket::isValid() const
{
    if (m_screen.isNull())
        return false;
    const auto generation = m_generation.lock();
    if (!generation || *generation != m_taken)
        return false;
    // A ticket taken while signed out holds an empty id, so signing in to a business ends it.
    return !m_state || sessionBusinessIdOf(*m_state) == m_businessId;
}

ScreenGuard::Ticket ScreenGuard::Ticket::afterBusinessSwitch() const
{
    Ticket next = *this;
    const auto generation = m_generation.lock();
    if (m_screen.isNull() || !generation || *generation != m_taken) {
        // Without a screen the copy stays invalid, even where the business matches.
        next.m_screen = nullptr;
        return next;
    }
    if (m_state)
        next.m_businessId = sessionBusinessIdOf(*m_state);
    return next;
}

ScreenGuard::ScreenGuard(QObject *screen) : m_screen(screen) {}

ScreenGuard::ScreenGuard(QObject *screen, const AppState &state) : m_screen(screen), m_state(&state) {}

ScreenGuard::Ticket ScreenGuard::ticket() const
{
    Ticket t;
    t.m_screen = m_screen;
    t.m_generation = m_generation;
    t.m_taken = *m_generation;
    t.m_state = m_state;
    if (m_state && !m_screen.isNull())
        t.m_businessId = sessionBusinessIdOf(*m_state);
    return t;
}

ScreenGuard::Ticket ScreenGuard::renew()
{
    // With the counter at 3, earlier tickets hold 3; it becomes 4 and they fail.
    ++*m_generation;
    return ticket();
}

void ScreenGuard::invalidate() { ++*m_generation; }

} // namespace kivo
