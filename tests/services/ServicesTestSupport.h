#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace kivo::test {

// Runs the enclosed code in another time zone (the tests otherwise run in
// Africa/Dar_es_Salaam, three hours east of UTC without daylight saving).
class ServicesZone {
public:
    explicit ServicesZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ServicesZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    ServicesZone(const ServicesZone &) = delete;
    ServicesZone &operator=(const ServicesZone &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

} // namespace kivo::test
