#pragma once

#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace kivo {

class AppState;
class RecordListModel;
class RecordTileView;

// The owner's card at the top of the money-activity ledger: the staff
// entries the server holds for approval (the "transactions" group), each
// with its proposer, category and proposed amount, and Reject / Approve.
// Anyone but the owner, a card still loading, a read the server refused and
// an empty list take no space. When the server does not answer, the requests
// known so far stay and a line says that newer ones could not be read. It loads once when made and again after each of its
// own reviews; an approval runs the callback (the ledger reloads). A failed
// review changes nothing and can be tried again.
//
// Object names: "transactionApprovalAlerts", "transactionApprovalTitle" and
// "transactionApprovalList", the painted list of the requests (one row each,
// with Approve and Reject beside it).
class TransactionApprovalAlerts : public QWidget {
    Q_OBJECT
public:
    TransactionApprovalAlerts(AppState &state, std::function<void()> onApproved, QWidget *parent = nullptr);

    const QList<QJsonObject> &requests() const { return m_requests; }

    // Reads the requests again (nothing for anyone but the owner).
    QCoro::Task<void> load();
    // "approved" or "rejected".
    QCoro::Task<void> review(QJsonObject request, QString decision);

Q_SIGNALS:
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void fitList();

    AppState &m_state;
    std::function<void()> m_onApproved;
    // Loads supersede each other; a review lives as long as the card.
    ScreenGuard m_guard{this};
    ScreenGuard m_life{this};
    QList<QJsonObject> m_requests;
    // The last read found the server silent: the card says so.
    bool m_serverSilent = false;
    QWidget *m_box = nullptr;
    QVBoxLayout *m_column = nullptr;
    RecordListModel *m_model = nullptr;
    RecordTileView *m_list = nullptr;
};

} // namespace kivo
