#pragma once

#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace kivo {


// The operational records of a microfinance lender (groups, collateral,
// savings, investors, payroll, bills, ...) of one kind and branch, with adding
// and editing (online only) and shortcuts to the lending menus.
class MicrofinanceOperationsScreen : public ShellPage {
    Q_OBJECT
public:
    MicrofinanceOperationsScreen(AppState &state, std::function<void(const QString &)> openMenu,
                                 QWidget *parent = nullptr);

    QString chosenKind() const { return m_kind; }
    void setRecordKind(const QString &kind);
    // The records listed now, in order.
    QList<QJsonObject> shownRecords() const;
    RecordTileView *recordList() const { return m_list; }

    // Opens the add (no record) or edit dialog and saves.
    QCoro::Task<void> editRecord(std::optional<QJsonObject> record);

protected:
    QCoro::Task<void> load() override;

private:
    // The parts of the page, top to bottom.
    QWidget *buildTop();
    QHBoxLayout *buildBranchRow(QWidget *top);
    QHBoxLayout *buildShortcutRow(QWidget *top);
    QHBoxLayout *buildKindRow(QWidget *top);
    RecordTileView *buildRecordList();
    QWidget *buildFooter();
    std::optional<QString> selectedLocationId() const;
    void fillBranches();
    void showRecords();

    std::function<void(const QString &)> m_openMenu;
    QString m_kind = QStringLiteral("borrower_group");
    QList<QJsonObject> m_records;
    QList<QJsonObject> m_branches;
    bool m_branchesLoaded = false;
    QComboBox *m_branch = nullptr;
    QComboBox *m_kindPicker = nullptr;
    RecordTileView *m_list = nullptr;
    RecordListModel *m_model = nullptr;
    QPushButton *m_add = nullptr;
};

} // namespace kivo
