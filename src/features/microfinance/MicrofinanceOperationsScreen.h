#pragma once

#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QListView;
class QPushButton;

namespace kivo {

class RecordListModel;

// Paints one operations record: the kind's icon in a circle, the name, one
// line per detail, a pencil at the right; an overdue record on a faint red tint.
class OperationsRecordDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    OperationsRecordDelegate(std::function<QStringList(const QJsonObject &)> lines,
                             std::function<bool(const QJsonObject &)> overdue,
                             std::function<QString()> iconName, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    std::function<QStringList(const QJsonObject &)> m_lines;
    std::function<bool(const QJsonObject &)> m_overdue;
    std::function<QString()> m_iconName;
};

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
    QListView *recordList() const { return m_list; }

    // Opens the add (no record) or edit dialog and saves.
    QCoro::Task<void> editRecord(std::optional<QJsonObject> record);

protected:
    QCoro::Task<void> load() override;

private:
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
    QListView *m_list = nullptr;
    RecordListModel *m_model = nullptr;
    QPushButton *m_add = nullptr;
};

} // namespace kivo
