#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace kivo {

// Menu labels are canonical English texts ("Sell", "My sales", "Fleet & trips")
// that identify a menu everywhere: saved menu preferences, permissions,
// approvals, destination requests and the choice of a page. They are
// translated only for display.

// The business types of each family, in one place. Family tests on a type
// compare against these lists (exactly, or after trimming and lower-casing,
// as each caller says).
const QStringList &transportBusinessTypes();     // bus_transport … ferry_boat
const QStringList &serviceBusinessTypes();       // services, salons, spa, car_wash …
const QStringList &foodBusinessTypes();          // bar, restaurant, food_outlet
const QStringList &financeBusinessTypes();       // personal_finance, microfinance, church, mosque, sacco
const QStringList &accommodationBusinessTypes(); // hotel, rental_property

// A type trimmed and in lower case.
QString normalizedBusinessType(const QString &type);

enum class MenuIconStyle { Filled, Rounded, Outlined };

// A Material icon: its glyph name and style.
struct MenuIcon {
    QString name;
    MenuIconStyle style = MenuIconStyle::Rounded;
    friend bool operator==(const MenuIcon &, const MenuIcon &) = default;
};

enum class MenuBusinessTemplate {
    retail,
    foodService,
    hotel,
    rentalProperty,
    microfinance,
    genericFinance,
    serviceBusiness,
    transport,
};

// One menu a member can be given and the permission key that grants it.
struct MenuPermissionOption {
    QString permissionKey;
    QString menuLabel;
    QString group;
    QStringList menuLabels; // the menus the option opens (its own label)
    friend bool operator==(const MenuPermissionOption &, const MenuPermissionOption &) = default;
};

// A menu as the access editor lists it. The action key is the text key of
// the line describing the menu ("menu_action_" + permission key).
struct AssignableMenu {
    QString menuLabel;
    QString group;
    QString actionKey;
    friend bool operator==(const AssignableMenu &, const AssignableMenu &) = default;
};

// A quick staff-access choice. Permissions keep their order.
struct StaffAccessPreset {
    QString key;
    QString titleKey;
    QString descriptionKey;
    QStringList permissions;
};

// A member's permission keys; "*" grants everything.
using PermissionSet = QSet<QString>;
// Approval-group keys whose staff changes wait for the owner.
using ApprovalGroupSet = QSet<QString>;
// An ordered map of texts (first appearance order).
using OrderedTextMap = std::vector<std::pair<QString, QString>>;
using GroupedMenuCatalog = std::vector<std::pair<QString, std::vector<MenuPermissionOption>>>;

MenuBusinessTemplate menuTemplateFor(const QString &businessType);

// The options of the type's template followed by the optional shop tools the
// template lacks (compared by label). Cached per template; read-only.
const std::vector<MenuPermissionOption> &menuCatalogForBusinessType(const QString &businessType);
// The catalogue grouped, groups in order of first appearance.
GroupedMenuCatalog groupedMenuCatalog(const QString &businessType);
// One entry per menu of the catalogue. Cached per type text exactly as given.
const std::vector<AssignableMenu> &assignableMenusFor(const QString &businessType);

// The permission key of a menu label, "" for Users, More and unknown labels.
QString permissionKeyForMenuLabel(const QString &label);
// The one test of whether a member may open a menu.
bool memberHasMenuPermission(const PermissionSet &permissions, const QString &label);
// Grants (on) or withdraws the permission of a menu; labels without a key change nothing.
void setMenuVisible(const QString &label, PermissionSet &permissions, bool on);
// Adds the keys that older permission sets imply, for editing.
void expandLegacyPermissionsForUi(PermissionSet &permissions, const QString &businessType);
// Permission key -> menu label over the type's catalogue (a repeated key keeps its later label).
OrderedTextMap menuAccessLabels(const QString &businessType);

// The approval group of a menu, or nothing.
std::optional<QString> approvalGroupForMenu(const QString &label);
// Whether owner approval is on by default for the menu.
bool defaultApprovalForMenu(const QString &label);
// Adds the default-on approval group of every menu the member may open.
void seedApprovalForVisibleMenus(ApprovalGroupSet &approvals, const std::vector<AssignableMenu> &menus,
                                 const PermissionSet &permissions);
// Approval group -> English description, in the order of the type's menus.
OrderedTextMap approvalActionLabelsFor(const QString &businessType);

// The four quick presets of a business type, each cut to the type's
// catalogue keys. Cached per type text exactly as given.
const std::vector<StaffAccessPreset> &staffAccessPresetsFor(const QString &businessType);

// The icon of a menu label.
MenuIcon menuIconFor(const QString &label);

// The slug of a menu group name: "Lending & clients" -> "lending_clients".
QString menuSectionSlug(const QString &text);

// The text key of the line that describes a menu in the access editor. The
// text tables spell the stock menu's key "menu_action_rezor".
QString menuActionTextKey(const QString &actionKey);

// The text key of a menu's name in the access editor: its label in lower
// case, except the goods-on-hand menu ("Revaz"), which the text tables name
// under the stock key "rezor".
QString menuNameTextKey(const QString &label);

} // namespace kivo
