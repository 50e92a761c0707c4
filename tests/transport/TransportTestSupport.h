/*
 * Makes local moments for the transport tests, at 10:00 unless a time is given.
 */
#pragma once

#include "support/TimeZone.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace kivo::test {

inline QDateTime localTime(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

} // namespace kivo::test
