#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace kivo::test {

// Runs the rest of a scope in another local time zone (the local calendar
// day is the zone's) and puts the old zone back afterwards. Tests otherwise
// run in Africa/Dar_es_Salaam (test_main.cpp), three hours east of UTC
// without daylight saving.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray &zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace kivo::test
