#pragma once

#include "features/microfinance/BorrowerRules.h"
#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPixmap>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

namespace kivo {


// The photo of a borrower: the base64 data when given and readable, else the
// server's photo bytes; nothing when neither gives any. Never fails.
QCoro::Task<std::optional<QByteArray>> loadBorrowerPhoto(AppState &state, QString borrowerId,
                                                         std::optional<QString> photoBase64);

// The borrower register of a microfinance business: the borrowers of the
// chosen branch with their photo, contact, branch, next repayment and late
// fine; registering a borrower (also offline), editing one online and
// opening a borrower's payment history.
class BorrowersScreen : public ShellPage {
    Q_OBJECT
public:
    explicit BorrowersScreen(AppState &state, QWidget *parent = nullptr);

    // The rows shown now (display order).
    QList<BorrowerRow> shownRows() const { return m_rows; }
    RecordTileView *borrowerList() const { return m_list; }
    // A borrower's photo as loaded (none: not loaded, or no photo).
    std::optional<QByteArray> loadedPhoto(const QString &borrowerId) const;
    // How many photo loads were started (each borrower at most once).
    int photoLoadsStarted() const { return int(m_photos.size()); }

    // The actions behind the screen's controls (caught at their top when
    // started from a control).
    QCoro::Task<void> addBorrower();
    QCoro::Task<void> registerBorrower(QString branchId);
    QCoro::Task<void> editBorrower(QJsonObject borrower);
    // Runs what a tap on the row does.
    void openRow(int row);

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<std::optional<QString>> pickBranch();
    QCoro::Task<void> fetchPhoto(QString borrowerId, std::optional<QString> photoBase64);
    void showRows();
    void showBranches();
    void startPhotoLoads();
    QPixmap photoOf(const QString &borrowerId) const;
    std::optional<QString> selectedLocationId() const;
    void setSelectedLocationId(const std::optional<QString> &branchId);

    bool m_loaded = false;
    QList<QJsonObject> m_borrowers;
    BorrowerLoanIndex m_loans;
    QList<QJsonObject> m_locations;
    double m_rate = 0;
    QList<BorrowerRow> m_rows;
    // Borrower id -> photo (none while loading or without photo); never cleared.
    QHash<QString, std::optional<QByteArray>> m_photos;
    QHash<QString, QPixmap> m_photoPixmaps;

    QComboBox *m_branch = nullptr;
    RecordTileView *m_list = nullptr;
    RecordListModel *m_model = nullptr;
    QPushButton *m_register = nullptr;
};

} // namespace kivo
