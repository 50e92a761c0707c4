#pragma once

#include "features/tabs/CounterBoardRules.h"
#include "ui/ListPage.h"

#include <QDialog>
#include <QJsonObject>
#include <QList>

#include <optional>

class QLineEdit;
class QListView;
class QStandardItemModel;

namespace kivo {

// The station editor: the name ("counterNameField"), the active switch
// ("counterActiveSwitch"), and when the team has members a list of them with
// a tick each for counter staff ("counterStaffList") and for waiters
// ("counterWaiterList"), each row holding its member's id in Qt::UserRole + 1;
// "counterEditorCancel" and "counterEditorSave".
class CounterStationEditor : public QDialog {
    Q_OBJECT
public:
    CounterStationEditor(AppState &state, bool isNew, CounterStationDraft draft, const QList<QJsonObject> &members,
                         QWidget *parent);

    const CounterStationDraft &draft() const { return m_draft; }

private:
    QListView *memberTicks(const QString &name, const QList<QJsonObject> &members, bool staff, QWidget *parent);
    void syncChecks();

    CounterStationDraft m_draft;
    QString m_language; // of the screens, for the members' roles
    QLineEdit *m_name = nullptr;
    QStandardItemModel *m_staffTicks = nullptr;
    QStandardItemModel *m_waiterTicks = nullptr;
};

// The serving stations of a bar or restaurant (bar counter, kitchen, grill):
// the list from the server, and a dialog to add or edit one with its counter
// staff and waiters. Saving needs the server; nothing is kept on the device.
class ServiceCountersManageScreen : public ListPage {
    Q_OBJECT
public:
    explicit ServiceCountersManageScreen(AppState &state, QWidget *parent = nullptr);

    QCoro::Task<void> editCounter(std::optional<QJsonObject> counter);

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;

private:
    std::optional<QList<QJsonObject>> m_members;
};

} // namespace kivo
