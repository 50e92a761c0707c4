#pragma once

// What the write road tells the rest of the window about the writes it
// completed, so that figures built from the server's data (an activity card,
// a page's totals) follow the user's own work without a manual refresh.

#include <QObject>
#include <QString>
#include <QStringList>

namespace kivo {

class WriteRoad;

class WriteNews : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The news of that road (made on first use, owned by the road).
    static WriteNews &of(WriteRoad &road);

Q_SIGNALS:
    // A write to that request path was sent or kept on the device (neither
    // held nor refused). Told before the write's own page sees the outcome.
    void saved(const QString &path);
    // An online-only write to that request path went out and its answer
    // never came: the server may have taken it. What the server keeps of it
    // is known only once the server answers again.
    void answerLost(const QString &path);
    // The server answered again after such a loss (told once per loss, by
    // the back-off that asks the server, sync/OfflineSyncCoordinator.h): the
    // pages that show what only the server keeps (the ledger, the approvals)
    // read it again.
    void serverAnsweredAfterLoss();
};

// Whether a request path is the area's own path or one under it
// ("/api/v1/debts/7/payments" is within "/api/v1/debts"; "/api/v1/debtsx" is not).
bool pathIsWithin(const QString &path, const QString &area);
// Whether it is within any of these areas.
bool pathIsWithinAny(const QString &path, const QStringList &areas);

} // namespace kivo
