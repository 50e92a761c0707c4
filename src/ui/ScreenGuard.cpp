#include "ui/ScreenGuard.h"

namespace kivo {

bool ScreenGuard::Ticket::isValid() const
{
    if (m_screen.isNull())
        return false;
    const auto generation = m_generation.lock();
    return generation && *generation == m_taken;
}

ScreenGuard::ScreenGuard(QObject *screen) : m_screen(screen) {}

ScreenGuard::Ticket ScreenGuard::ticket() const
{
    Ticket t;
    t.m_screen = m_screen;
    t.m_generation = m_generation;
    t.m_taken = *m_generation;
    return t;
}

ScreenGuard::Ticket ScreenGuard::renew()
{
    ++*m_generation;
    return ticket();
}

void ScreenGuard::invalidate() { ++*m_generation; }

} // namespace kivo
