/*
 * Builds the form once and from then on treats the two sets as the only truth. The constructor
 * loads the menus and presets of the business type, builds chips and boxes from them, then lets
 * refresh fill in their states. A click runs one of three handlers, which tells the host, brings
 * the sets up to date, calls refresh to redraw every control from the sets, and lastly calls the
 * general change callback. The permissions are changed here, while a tick for approval is only
 * handed to the host. Host callbacks may destroy the panel, so each handler checks that it still
 * exists before going on.
 */
#include "ui/MenuAccessPanel.h"

#include "core/StockKey.h"
#include "core/TextLookup.h"
#include "ui/Layouts.h"
#include "ui/Theme.h"
#include "ui/ButtonText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace kivo {

namespace {

// The label's text is the icon's name, which the Material Icons font draws as one glyph through
// its ligatures. Without that font the name itself would appear, cut off by the fixed 28 by 28
// box.
QLabel *iconLabel(const MenuIcon &icon, QWidget *parent)
{
    auto *label = new QLabel(icon.name, parent);
    QFont font(QStringLiteral("Material Icons"));
    font.setPixelSize(22);
    label->setFont(font);
    label->setFixedSize(28, 28);
    label->setAlignment(Qt::AlignCenter);
    label->setAccessibleName(icon.name);
    return label;
}

// A secondary text of the panel: a size in points and a colour.
void setPointSizeAndColor(QLabel *label, int pointSize, const QColor &color)
{
    QFont font = label->font();
    font.setPointSize(pointSize);
    label->setFont(font);
    setTextColor(label, color);
}

// The label's own font, bold.
void setBold(QLabel *label)
{
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
}

} // namespace

// The state and both sets are kept as references, so they must outlive the panel. The business
// type is read only here, so another type needs a new panel. The menus and presets must be loaded
// before build, which walks them, and refresh must come after it because new boxes start unticked.
MenuAccessPanel::MenuAccessPanel(const AppState &state, QString businessType, PermissionSet &permissions,
                                 ApprovalGroupSet &approvalGroups, std::function<void()> onChanged,
                                 std::function<void(const QString &, bool)> onApprovalChanged,
                                 std::optional<QString> selectedPreset,
                                 std::function<void(const QString &)> onPresetPicked, bool showApprovalColumn,
                                 QWidget *parent)
    : QWidget(parent),
      m_state(state),
      m_businessType(std::move(businessType)),
      m_permissions(permissions),
      m_approvals(approvalGroups),
      m_onChanged(std::move(onChanged)),
      m_onApprovalChanged(std::move(onApprovalChanged)),
      m_selectedPreset(std::move(selectedPreset)),
      m_onPresetPicked(std::move(onPresetPicked)),
      m_showApprovalColumn(showApprovalColumn)
{
    setObjectName(QStringLiteral("menuAccessPanel"));
    m_menus = assignableMenusFor(m_businessType);
    m_presets = staffAccessPresetsFor(m_businessType);
    build();
    refresh();
}

QString MenuAccessPanel::text(const QString &key) const
{
    // The namespace is spelled out because a plain tr inside a widget would find QObject::tr
    // first.
    return kivo::tr(m_state, key);
}

void MenuAccessPanel::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    buildPresets(column);
    buildMenuHeading(column);
    column->addLayout(buildMenuGrid());
    // Takes up the spare height, so the rows stay packed at the top when the panel is taller than
    // its content.
    column->addStretch(1);
}

// The quick role templates: a heading, a hint, one chip per preset and the
// chosen preset's description.
void MenuAccessPanel::buildPresets(QVBoxLayout *column)
{
    auto *heading = new QLabel(text(QStringLiteral("quick_role_templates")), this);
    heading->setObjectName(QStringLiteral("quickRoleTemplates"));
    setBold(heading);
    column->addWidget(heading);
    auto *hint = new QLabel(text(QStringLiteral("pick_template_then_fine_tune")), this);
    hint->setObjectName(QStringLiteral("pickTemplateHint"));
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto *chips = new QWidget(this);
    auto *flow = new FlowLayout(chips, 8, 8);
    for (const auto &preset : m_presets) {
        auto *chip = new QPushButton(buttonText(text(preset.titleKey)), chips);
        chip->setObjectName(QStringLiteral("preset:") + preset.key);
        // A checkable button flips itself on a click, before the handler runs. The refresh at the
        // end of pickPreset then sets it to match the host's selected preset, which is the only
        // thing that decides which chip looks chosen.
        chip->setCheckable(true);
        const QString key = preset.key;
        connect(chip, &QPushButton::clicked, this, [this, key] { pickPreset(key); });
        flow->addWidget(chip);
        m_chips.emplace_back(preset.key, chip);
    }
    column->addWidget(chips);

    m_presetDescription = new QLabel(this);
    m_presetDescription->setObjectName(QStringLiteral("presetDescription"));
    setPointSizeAndColor(m_presetDescription, 11, theme::accentText);
    m_presetDescription->setWordWrap(true);
    column->addWidget(m_presetDescription);
}

// The title of the menus and the hint of the columns.
void MenuAccessPanel::buildMenuHeading(QVBoxLayout *column)
{
    auto *title = new QLabel(text(QStringLiteral("menus_person_can_open")), this);
    title->setObjectName(QStringLiteral("menuAccessTitle"));
    setBold(title);
    column->addWidget(title);
    auto *subtitle = new QLabel(text(m_showApprovalColumn ? QStringLiteral("menu_access_two_columns_hint")
                                                          : QStringLiteral("tick_each_menu_staff_can_see")),
                                this);
    subtitle->setObjectName(QStringLiteral("menuAccessSubtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
}

// One row per menu under its group's heading: icon, name and action, the
// "see" box and, with the approval column, the "approve" box.
QGridLayout *MenuAccessPanel::buildMenuGrid()
{
    auto *grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(4);
    // Only the text column stretches, so the icons and boxes keep their width and stay aligned
    // down the grid.
    grid->setColumnStretch(1, 1);
    int line = 0;
    if (m_showApprovalColumn) {
        auto *menuHead = new QLabel(text(QStringLiteral("menu_column_label")), this);
        menuHead->setObjectName(QStringLiteral("menuColumnLabel"));
        auto *seeHead = new QLabel(text(QStringLiteral("menu_access_see")), this);
        seeHead->setObjectName(QStringLiteral("menuAccessSee"));
        auto *approveHead = new QLabel(text(QStringLiteral("menu_access_owner_approve")), this);
        approveHead->setObjectName(QStringLiteral("menuAccessOwnerApprove"));
        // Spans the icon and text columns, which share this one heading.
        grid->addWidget(menuHead, line, 0, 1, 2);
        grid->addWidget(seeHead, line, 2, Qt::AlignCenter);
        grid->addWidget(approveHead, line, 3, Qt::AlignCenter);
        ++line;
    }

    QString previousGroup;
    for (std::size_t i = 0; i < m_menus.size(); ++i) {
        const AssignableMenu &menu = m_menus[i];
        // Only neighbours are compared, so menus of one group must stand together in the list, or
        // their heading appears again. The test for the first index gives a heading even to a
        // first group with an empty name, which would equal the initial empty string.
        if (i == 0 || menu.group != previousGroup) {
            addGroupHeading(grid, line++, menu.group);
            previousGroup = menu.group;
        }
        addMenuRow(grid, line++, menu);
    }
    return grid;
}

// A group's heading across the grid: its text from the tables, else the group's own name.
void MenuAccessPanel::addGroupHeading(QGridLayout *grid, int line, const QString &group)
{
    const QString key = QStringLiteral("menu_section_") + menuSectionSlug(group);
    QString heading = text(key);
    // A result equal to the key, or still starting with the key's prefix, counts as a missing
    // text.
    if (heading == key || heading.startsWith(QLatin1String("menu_section_")))
        heading = group;
    auto *groupLabel = new QLabel(heading, this);
    groupLabel->setObjectName(QStringLiteral("menuGroup:") + group);
    setBold(groupLabel);
    // Covers the whole width: icon, text and see columns make 3, the approval column a fourth.
    grid->addWidget(groupLabel, line, 0, 1, m_showApprovalColumn ? 4 : 3);
}

// One menu's row of the grid; its boxes are kept in the rows.
void MenuAccessPanel::addMenuRow(QGridLayout *grid, int line, const AssignableMenu &menu)
{
    auto *icon = iconLabel(menuIconFor(menu.menuLabel), this);
    icon->setObjectName(QStringLiteral("menuIcon:") + menu.menuLabel);

    // The label stays the menu's identity in object names, handlers and lookups; the translated
    // name is only for display, and falls back to the label when there is no text for it.
    const QString nameKey = menuNameTextKey(menu.menuLabel);
    QString name = text(nameKey);
    if (name == nameKey)
        name = menu.menuLabel;
    auto *nameLabel = new QLabel(name, this);
    nameLabel->setObjectName(QStringLiteral("menuName:") + menu.menuLabel);
    const QString actionKey = menuActionTextKey(menu.actionKey);
    const QString action = text(actionKey);
    auto *actionLabel = new QLabel(action, this);
    actionLabel->setObjectName(QStringLiteral("menuAction:") + menu.menuLabel);
    setPointSizeAndColor(actionLabel, 10, theme::mutedText);
    actionLabel->setWordWrap(true);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    texts->addWidget(nameLabel);
    texts->addWidget(actionLabel);

    Row row;
    row.menu = menu;
    row.see = new QCheckBox(this);
    row.see->setObjectName(QStringLiteral("see:") + menu.menuLabel);
    // The box has no text of its own, so a screen reader needs the menu's name from here.
    row.see->setAccessibleName(name);
    const QString label = menu.menuLabel;
    // Uses clicked, which setChecked does not emit, so refresh can set the boxes without starting
    // another edit. The label is captured by value because the handler outlives this call.
    connect(row.see, &QCheckBox::clicked, this, [this, label](bool on) { seeChanged(label, on); });
    grid->addWidget(icon, line, 0);
    grid->addLayout(texts, line, 1);
    grid->addWidget(row.see, line, 2, Qt::AlignCenter);
    if (m_showApprovalColumn) {
        row.approve = new QCheckBox(this);
        row.approve->setObjectName(QStringLiteral("approve:") + menu.menuLabel);
        // A menu that belongs to no approval group shows a disabled box, matching the early return
        // in approveChanged.
        row.approve->setEnabled(approvalGroupForMenu(menu.menuLabel).has_value());
        connect(row.approve, &QCheckBox::clicked, this, [this, label](bool on) { approveChanged(label, on); });
        grid->addWidget(row.approve, line, 3, Qt::AlignCenter);
    }
    // The row is copied, but its box pointers stay valid as long as the panel, which is the parent
    // of both boxes.
    m_rows.push_back(row);
}

// Changes only which chip and description are shown. It neither applies the preset's permissions
// nor calls the host back, so the host can call it from inside its own preset callback.
void MenuAccessPanel::setSelectedPreset(std::optional<QString> presetKey)
{
    m_selectedPreset = std::move(presetKey);
    refresh();
}

// Writes from the sets to the controls, never the other way, and calls no callback. It can
// therefore be repeated at will.
void MenuAccessPanel::refresh()
{
    // Stays null when no preset is selected or the key matches none of this business type's
    // presets; then no chip is checked and the description is hidden.
    const StaffAccessPreset *selected = nullptr;
    for (const auto &preset : m_presets) {
        if (m_selectedPreset && preset.key == *m_selectedPreset)
            selected = &preset;
    }
    for (const auto &[key, chip] : m_chips) {
        const QSignalBlocker block(chip);
        chip->setChecked(selected && key == selected->key);
    }
    m_presetDescription->setText(selected ? text(selected->descriptionKey) : QString());
    m_presetDescription->setVisible(selected != nullptr);

    for (const Row &row : m_rows) {
        {
            const QSignalBlocker block(row.see);
            row.see->setChecked(memberHasMenuPermission(m_permissions, row.menu.menuLabel));
        }
        if (row.approve) {
            const QSignalBlocker block(row.approve);
            const auto group = approvalGroupForMenu(row.menu.menuLabel);
            // The set holds groups, not menus, so menus that map to the same group are ticked and
            // unticked together.
            row.approve->setChecked(group && containsSameKey(m_approvals, *group));
        }
    }
}

// Replaces the permissions with the preset's, rather than adding to them: a set of A and B becomes
// B and C under a preset of B and C. The key "custom" leaves both sets as they are and only
// reports the choice.
void MenuAccessPanel::pickPreset(const QString &key)
{
    // Turns null if the host deletes the panel during the callback; touching a member after that
    // would use freed memory.
    QPointer<MenuAccessPanel> self(this);
    if (m_onPresetPicked)
        m_onPresetPicked(key);
    if (!self)
        return;
    if (key != QLatin1String("custom")) {
        const auto it = std::find_if(m_presets.begin(), m_presets.end(),
                                     [&](const StaffAccessPreset &p) { return p.key == key; });
        m_permissions.clear();
        if (it != m_presets.end()) {
            for (const auto &permission : it->permissions)
                m_permissions.insert(permission);
        }
        // An empty preset, or a key not found in the list, would otherwise leave the member
        // without a menu.
        if (m_permissions.isEmpty())
            m_permissions.insert(QStringLiteral("dashboard"));
        // Has to follow the fallback above, since it works from the final permissions.
        seedApprovalForVisibleMenus(m_approvals, m_menus, m_permissions);
    }
    refresh();
    if (m_onChanged)
        m_onChanged();
}

// A tick by hand is reported as "custom" first, even if the resulting set happens to equal a
// preset.
void MenuAccessPanel::seeChanged(const QString &label, bool on)
{
    QPointer<MenuAccessPanel> self(this);
    if (m_onPresetPicked)
        m_onPresetPicked(QStringLiteral("custom"));
    if (!self)
        return;
    setMenuVisible(label, m_permissions, on);
    // A member never ends up with no menu at all.
    if (m_permissions.isEmpty())
        m_permissions.insert(QStringLiteral("dashboard"));
    // Needed even though the user has just set the box: when the last permission was removed,
    // "dashboard" has been put in, and the boxes must show that instead of the bare click.
    refresh();
    if (m_onChanged)
        m_onChanged();
}

// Leaves the approval set alone: the host's callback must have updated it by the time it returns,
// because refresh then reads the box's state from the set and would undo a tick not recorded
// there.
void MenuAccessPanel::approveChanged(const QString &label, bool on)
{
    const auto group = approvalGroupForMenu(label);
    if (!group)
        return;
    QPointer<MenuAccessPanel> self(this);
    if (m_onApprovalChanged)
        m_onApprovalChanged(*group, on);
    if (!self)
        return;
    refresh();
    if (m_onChanged)
        m_onChanged();
}

QCheckBox *MenuAccessPanel::seeBox(const QString &label) const
{
    for (const Row &row : m_rows) {
        if (row.menu.menuLabel == label)
            return row.see;
    }
    return nullptr;
}

// Also gives nullptr for a label that is not listed, so a null result alone does not tell which
// case applies.
QCheckBox *MenuAccessPanel::approveBox(const QString &label) const
{
    for (const Row &row : m_rows) {
        if (row.menu.menuLabel == label)
            return row.approve;
    }
    return nullptr;
}

QPushButton *MenuAccessPanel::presetChip(const QString &presetKey) const
{
    for (const auto &[key, chip] : m_chips) {
        if (key == presetKey)
            return chip;
    }
    return nullptr;
}

} // namespace kivo
