#pragma once

#include "core/MenuCatalog.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kivo {

class AppState;

// The owner's editor of the menus one team member may open and of the
// approval groups whose staff changes wait for the owner. The host owns both
// sets and the selected preset; the panel edits the sets in place, keeps its
// boxes in step with them and reports every change through the callbacks.
class MenuAccessPanel : public QWidget {
public:
    MenuAccessPanel(const AppState &state, QString businessType, PermissionSet &permissions,
                    ApprovalGroupSet &approvalGroups, std::function<void()> onChanged,
                    std::function<void(const QString &group, bool on)> onApprovalChanged,
                    std::optional<QString> selectedPreset, std::function<void(const QString &presetKey)> onPresetPicked,
                    bool showApprovalColumn, QWidget *parent = nullptr);

    // The host's chosen preset (nothing: none shown as chosen).
    void setSelectedPreset(std::optional<QString> presetKey);
    // Re-reads both sets into the boxes (after the host changed them).
    void refresh();

    // The menus listed, one row each, in order.
    const std::vector<AssignableMenu> &menuRows() const { return m_menus; }

    // Controls by menu label, for hosts and tests.
    QCheckBox *seeBox(const QString &label) const;
    QCheckBox *approveBox(const QString &label) const; // nullptr without the approval column
    QPushButton *presetChip(const QString &presetKey) const;

private:
    struct Row {
        AssignableMenu menu;
        QCheckBox *see = nullptr;
        QCheckBox *approve = nullptr;
    };

    QString text(const QString &key) const;
    void build();
    // The parts of the panel, top to bottom.
    void buildPresets(QVBoxLayout *column);
    void buildMenuHeading(QVBoxLayout *column);
    QGridLayout *buildMenuGrid();
    void addGroupHeading(QGridLayout *grid, int line, const QString &group);
    void addMenuRow(QGridLayout *grid, int line, const AssignableMenu &menu);
    void pickPreset(const QString &key);
    void seeChanged(const QString &label, bool on);
    void approveChanged(const QString &label, bool on);

    const AppState &m_state;
    QString m_businessType;
    PermissionSet &m_permissions;
    ApprovalGroupSet &m_approvals;
    std::function<void()> m_onChanged;
    std::function<void(const QString &, bool)> m_onApprovalChanged;
    std::optional<QString> m_selectedPreset;
    std::function<void(const QString &)> m_onPresetPicked;
    bool m_showApprovalColumn;

    std::vector<AssignableMenu> m_menus;
    std::vector<StaffAccessPreset> m_presets;
    std::vector<std::pair<QString, QPushButton *>> m_chips;
    std::vector<Row> m_rows;
    QLabel *m_presetDescription = nullptr;
};

} // namespace kivo
