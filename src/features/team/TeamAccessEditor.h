#pragma once

#include "core/MenuCatalog.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;

namespace kivo {

class AppState;
class MenuAccessPanel;

// The role choice and the menu access of one person, as both access dialogs
// of the Users page edit them: "Staff member", "Manager" and, for an owner
// viewing, "Co-owner • Full control"; a co-owner shows the notice in place of
// the menu panel. Keeps the permission keys and the approval groups in the
// order they were chosen.
class TeamAccessEditor : public QWidget {
    Q_OBJECT
public:
    struct Start {
        QString businessType;
        bool viewerIsOwner = false;
        QString role;
        QStringList permissions;
        QString preset;
        QStringList approvals;
        QString ownerNoticeKey;
    };

    TeamAccessEditor(AppState &state, Start start, QWidget *parent = nullptr);

    // The chosen role ("staff" for an empty choice).
    QString role() const;
    const QStringList &permissions() const { return m_permissionOrder; }
    const QStringList &approvals() const { return m_approvalOrder; }
    QString preset() const { return m_preset; }
    // Whether what is chosen may be saved: a co-owner, or at least one menu.
    bool canSave() const;

    MenuAccessPanel *panel() const { return m_panel; }

Q_SIGNALS:
    void changed();

private:
    void roleChanged();
    void panelChanged();

    QString m_businessType;
    QStringList m_permissionOrder;
    QStringList m_approvalOrder;
    QStringList m_catalogOrder;
    QStringList m_groupOrder;
    PermissionSet m_permissions;
    ApprovalGroupSet m_approvalSet;
    QString m_preset;
    QComboBox *m_role = nullptr;
    QLabel *m_notice = nullptr;
    MenuAccessPanel *m_panel = nullptr;
};

} // namespace kivo
