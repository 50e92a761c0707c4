#pragma once

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kivo::bench {

// A fresh folder for files a benchmark writes, under the current folder (on
// the disk the build is on: a memory file system would hide the cost of
// flushing to disk). Removed with the object.
inline std::unique_ptr<QTemporaryDir> benchDataDir()
{
    auto dir = std::make_unique<QTemporaryDir>(QDir::current().filePath(QStringLiteral("bench-data-XXXXXX")));
    dir->setAutoRemove(true);
    return dir;
}

// A sale as a screen queues it offline: three lines and a payment.
inline QJsonObject salePayload(int n)
{
    QJsonArray lines;
    for (int i = 0; i < 3; ++i) {
        QJsonObject line;
        line.insert(QStringLiteral("product_id"), QStringLiteral("prod-%1").arg(i + 1));
        line.insert(QStringLiteral("name"), QStringLiteral("Sugar %1 kg").arg(i + 1));
        line.insert(QStringLiteral("quantity"), i + 1);
        line.insert(QStringLiteral("unit_price"), 2500.0 * (i + 1));
        lines.append(line);
    }
    QJsonObject payload;
    payload.insert(QStringLiteral("receipt_number"), QStringLiteral("R-%1").arg(n));
    payload.insert(QStringLiteral("payment_method"), QStringLiteral("cash"));
    payload.insert(QStringLiteral("total"), 35000.0);
    payload.insert(QStringLiteral("items"), lines);
    return payload;
}

} // namespace kivo::bench
