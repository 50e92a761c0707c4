#pragma once

#include "core/LoanRules.h"
#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QAbstractListModel>

#include <QJsonObject>
#include <QList>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace kivo {

class ModuleApprovalAlerts;

// The borrower cards of the loans screen, one row each, shown as record
// tiles (RecordListModel::TileRole): the name, the loan count chip, the
// card's lines and Payment; a warning on a pale red card when overdue.
class LoanCardModel : public QAbstractListModel {
public:
    LoanCardModel(QString payLabel, QString loansWord, QObject *parent = nullptr);

    void setCards(QList<BorrowerCardRow> cards);
    const QList<BorrowerCardRow> &cards() const { return m_cards; }
    // The loans of the card in that row (none for a row that is not one).
    QList<QJsonObject> loansAt(int row) const;
    RecordTile tileAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QString m_payLabel;
    QString m_loansWord; // holds "%1"
    QList<BorrowerCardRow> m_cards;
};

// The loans of a microfinance business grouped by borrower (of the chosen
// branch or of all), with disbursing a new loan, recording repayments, the
// loan sheets and the penalty and reminder settings.
class LoansScreen : public ShellPage {
    Q_OBJECT
public:
    explicit LoansScreen(AppState &state, QWidget *parent = nullptr);

    // The borrower groups shown now (display order).
    QList<QList<QJsonObject>> shownGroups() const;
    RecordTileView *cardList() const { return m_list; }

    // The actions behind the screen's buttons (each already caught at its top
    // when started from a button).
    QCoro::Task<void> addLoan();
    QCoro::Task<void> pay(QJsonObject loan, std::optional<QList<QJsonObject>> siblings);
    QCoro::Task<void> configurePenalties();

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<void> loadBranches();
    void showGroups();
    void openGroup(const QList<QJsonObject> &group);
    std::optional<QString> selectedLocationId() const;
    void setSelectedLocationId(const std::optional<QString> &branchId);

    QList<QJsonObject> m_loans;
    ModuleApprovalAlerts *m_approvals = nullptr;
    QComboBox *m_branch = nullptr;
    RecordTileView *m_list = nullptr;
    LoanCardModel *m_model = nullptr;
    QPushButton *m_newLoan = nullptr;
};

} // namespace kivo
