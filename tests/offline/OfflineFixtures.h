/*
 * Gives the offline tests a common business, a sign-in that finishes before it returns, and
 * readable text for JSON objects and date ranges in failure messages.
 */
#pragma once

#include "support/TimeZone.h"
#include "support/TestApp.h"

#include "core/Periods.h"
#include "core/Session.h"

#include <QByteArray>
#include <QJsonDocument>
#include <ctime>
#include <ostream>
#include <gtest/gtest.h>

namespace kivo {

// GoogleTest finds this through the argument's namespace, so it has to stay in kivo beside
// LocalDateRange; in kivo::test it would not be picked up.
inline void PrintTo(const LocalDateRange &range, std::ostream *os)
{
    *os << range.start.toString(Qt::ISODate).toStdString() << " to " << range.end.toString(Qt::ISODate).toStdString();
}

} // namespace kivo

namespace kivo::test {

inline const QString kBusiness = QStringLiteral("biz-1");

// Signs the test application in to kBusiness (or another business).
inline void signIn(TestApp &app, const QString &businessId = kBusiness)
{
    const Session session{QStringLiteral("token-1"), businessId, QStringLiteral("user-1")};
    await(app.state->sessionProvider.set(session));
}

inline QString compact(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

} // namespace kivo::test
