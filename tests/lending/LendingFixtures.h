#pragma once

#include "support/TimeZone.h"
#include "support/TestApp.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <ostream>

#include <ctime>

namespace kivo::test {

// A record written as JSON text, so numbers keep their integer or fraction form
// as they would arriving from the server ("3" vs "3.0").
inline QJsonObject rec(const char *json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json));
    EXPECT_TRUE(doc.isObject()) << json;
    return doc.object();
}

inline QList<QJsonObject> recs(std::initializer_list<const char *> jsons)
{
    QList<QJsonObject> out;
    for (const char *j : jsons)
        out << rec(j);
    return out;
}

inline QDateTime localAt(int y, int m, int d, int h = 10, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

inline const QString kLendingBusiness = QStringLiteral("biz-lend");

inline void signInLending(TestApp &app, const QString &businessId = kLendingBusiness)
{
    const Session session{QStringLiteral("token-1"), businessId, QStringLiteral("user-1")};
    await(app.state->sessionProvider.set(session));
}

} // namespace kivo::test
