#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QtGlobal>

#include <ctime>

namespace kivo::test {

// Runs the enclosed code in another time zone (the tests otherwise run in
// Africa/Dar_es_Salaam, three hours east of UTC without daylight saving).
class TransportZone {
public:
    explicit TransportZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~TransportZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }
    TransportZone(const TransportZone &) = delete;
    TransportZone &operator=(const TransportZone &) = delete;

private:
    bool m_had;
    QByteArray m_old;
};

inline QDateTime localTime(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

} // namespace kivo::test
