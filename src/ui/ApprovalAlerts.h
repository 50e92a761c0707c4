#pragma once

#include "core/Approvals.h"
#include "net/ApiTypes.h"
#include "sync/WriteRoad.h"
#include "ui/ScreenGuard.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace kivo {

class AppState;
class RecordTileView;
struct RecordTile;

// Every write that the server may hold for the owner's approval passes its
// answer here. When the answer is held (202, or `pending_approval` true) the
// notice is shown in a floating snack bar on the context's window and the
// result is true: the caller then stops (no success message, no local
// bookkeeping, no reload). Otherwise nothing is shown and the result is false.
bool handlePendingApproval(const QWidget *context, const ApiResponse &answer);
bool handlePendingApproval(const QWidget *context, int status, const QJsonValue &body);

// The write that applies ("approved") or drops ("rejected") an approval
// request; once the server took it, the approval revision moves, so the
// shell's waiting counts are read again.
ConfirmedWrite approvalReviewWrite(const QString &requestId, const QString &decision);

// Asks the server to apply ("approved") or drop ("rejected") an approval
// request, on the write road; a refusal is thrown. A refusal that ends after
// the watcher stopped watching is announced by the window.
QCoro::Task<void> reviewApprovalRequest(AppState &state, QString requestId, QString decision,
                                        WriteWatcher watched = {});

// Makes a painted list of requests as tall as its rows: one request shows
// whole, more take at most maxHeight and scroll.
void fitApprovalRows(RecordTileView *list, int maxHeight);

// The banner at the top of a list screen that shows the owner the approval
// requests waiting for the screen's module and lets them approve or reject
// each one. It loads once when created and again after each review made in
// it; for anyone but the owner, while loading and when nothing waits it takes
// no space.
class ModuleApprovalAlerts : public QWidget {
    Q_OBJECT
public:
    ModuleApprovalAlerts(AppState &state, QString moduleKey, std::function<void()> onApproved,
                         ApprovalBannerStyle style = ApprovalBannerStyle::general, QWidget *parent = nullptr);
    ~ModuleApprovalAlerts() override;

    const QString &moduleKey() const { return m_moduleKey; }
    // The requests shown now.
    const QList<QJsonObject> &requests() const { return m_requests; }
    bool isLoading() const { return m_loading; }

    // Loads the requests again.
    QCoro::Task<void> load();
    // Approves or rejects one request; failures are shown, never thrown.
    QCoro::Task<void> review(QJsonObject request, QString decision);

Q_SIGNALS:
    // Emitted after each load has finished (also when it found nothing).
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    RecordTile requestTile(const QJsonObject &request) const;
    // The most the list of requests takes before it scrolls.
    static constexpr int kBannerListHeight = 320;

    AppState &m_state;
    QString m_moduleKey;
    std::function<void()> m_onApproved;
    ApprovalBannerStyle m_style;
    ScreenGuard m_guard{this};
    QList<QJsonObject> m_requests;
    bool m_loading = false;
    bool m_expanded = true;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_box = nullptr;
    RecordTileView *m_list = nullptr;
};

} // namespace kivo
