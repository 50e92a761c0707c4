/*
 * Edits one person's role and menu access and reports each change through changed(). Permissions
 * and approvals are held twice: as sets, which the menu panel works with, and as lists, which keep
 * the order for the callers. panelChanged brings the lists in line with the sets before it emits,
 * so a listener that asks canSave or permissions gets the new state. The role decides whether the
 * panel or the owner notice shows.
 */
#include "features/team/TeamAccessEditor.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "features/team/TeamRules.h"
#include "ui/AppComponents.h"
#include "ui/MenuAccessPanel.h"
#include "ui/Theme.h"

#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

TeamAccessEditor::TeamAccessEditor(AppState &state, Start start, QWidget *parent)
    : QWidget(parent), m_businessType(start.businessType), m_permissionOrder(start.permissions),
      m_approvalOrder(start.approvals), m_permissions(start.permissions.begin(), start.permissions.end()),
      m_approvalSet(start.approvals.begin(), start.approvals.end()), m_preset(start.preset)
{
    for (const auto &option : menuAccessLabels(m_businessType))
        m_catalogOrder.append(option.first);
    for (const auto &group : approvalActionLabelsFor(m_businessType))
        m_groupOrder.append(group.first);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);

    m_role = new QComboBox(this);
    m_role->setObjectName(QStringLiteral("teamRoleChoice"));
    m_role->addItem(kivo::tr(state, QStringLiteral("staff_member")), QStringLiteral("staff"));
    m_role->addItem(kivo::tr(state, QStringLiteral("manager")), QStringLiteral("manager"));
    if (start.viewerIsOwner)
        m_role->addItem(kivo::tr(state, QStringLiteral("co_owner_full_control")), QStringLiteral("owner"));
    // findData gives -1 for a role that is not offered, such as "owner" when the viewer is not an
    // owner. No entry is then current, and role() passes an empty text to chosenRole.
    m_role->setCurrentIndex(m_role->findData(start.role));
    layout->addWidget(appFieldDecoration(m_role, kivo::tr(state, QStringLiteral("role"))));

    m_notice = roleLabel(kivo::tr(state, start.ownerNoticeKey), TextRole::Body, this);
    m_notice->setObjectName(QStringLiteral("teamOwnerNotice"));
    m_notice->setWordWrap(true);
    QFont bold = m_notice->font();
    bold.setBold(true);
    m_notice->setFont(bold);
    layout->addWidget(m_notice);

    // The approval callback changes the set alone; m_approvalOrder follows in the next
    // panelChanged.
    m_panel = new MenuAccessPanel(
        state, m_businessType, m_permissions, m_approvalSet, [this] { panelChanged(); },
        [this](const QString &group, bool on) {
            if (on)
                m_approvalSet.insert(group);
            else
                m_approvalSet.remove(group);
        },
        m_preset, [this](const QString &key) { m_preset = key; }, start.viewerIsOwner, this);
    layout->addWidget(m_panel);

    // Connected after the start role is set and the panel exists, because roleChanged uses both
    // m_notice and m_panel. The direct call then sets the first visibility.
    connect(m_role, &QComboBox::currentIndexChanged, this, [this] { roleChanged(); });
    roleChanged();
}

QString TeamAccessEditor::role() const
{
    return chosenRole(m_role->currentData().toString());
}

bool TeamAccessEditor::canSave() const
{
    // An owner passes with an empty menu list; "staff" or "manager" with no menu does not.
    return role() == QLatin1String("owner") || !m_permissionOrder.isEmpty();
}

void TeamAccessEditor::roleChanged()
{
    // Switching to owner only hides the panel. The chosen menus stay in the lists and are back
    // when the role returns to staff or manager.
    const bool owner = role() == QLatin1String("owner");
    m_notice->setVisible(owner);
    m_panel->setVisible(!owner);
    Q_EMIT changed();
}

void TeamAccessEditor::panelChanged()
{
    followSet(m_permissionOrder, m_permissions, m_catalogOrder);
    followSet(m_approvalOrder, m_approvalSet, m_groupOrder);
    m_panel->setSelectedPreset(m_preset);
    Q_EMIT changed();
}

} // namespace kivo
