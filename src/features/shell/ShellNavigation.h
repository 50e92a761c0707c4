#pragma once

#include "core/BusinessMenus.h"
#include "core/Providers.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QFont;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace kivo {

class AppState;
class Clock;
class ClockTimer;
class SubPageFrame;
class BusinessNavItem;

// Shows the child full-screen over the shell in the sub-page frame and
// completes with the value the page is closed with (null by "Back").
QCoro::Task<QVariant> pushShellSubScreen(QWidget *context, QWidget *child, QString title);

// The list of the bar's menus; choosing one closes every sub-page and opens
// the menu. With no published menus it only closes the current page.
void showShellMenuPicker(QWidget *context);

// The frame of a shell sub-page: title, back and all-menus buttons in the
// bar, and Back / All menus buttons under the page.
SubPageFrame *makeAppShellSubScreen(const QString &title, QWidget *child, AppState *state = nullptr);

// The display name of a bar entry in at most two lines that fit the width:
// words are kept whole while they fit; only a name that cannot fit in two
// lines has its last line shortened with an ellipsis.
QStringList navLabelLines(const QString &name, const QFont &font, int width);

// The height of a bar entry: the icon circle and two lines of the selected
// entry's text, with the entry's padding.
int navItemHeight();

// One entry of the bottom bar.
class BusinessNavItem : public QAbstractButton {
    Q_OBJECT
public:
    BusinessNavItem(const QString &name, const MenuIcon &icon, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setBadgeCount(int count);
    int badgeCount() const { return m_badge; }
    // The text of the badge; empty when none is shown.
    QString badgeText() const;
    QString iconName() const { return m_icon.name; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    // Enter opens the focused menu, as Space and a click do.
    void keyPressEvent(QKeyEvent *event) override;

private:
    MenuIcon m_icon;
    bool m_selected = false;
    int m_badge = 0;
};

// One menu of the shell's navigation. A pinned menu (More) stays in view in
// the rail whatever the number of menus above it.
struct NavMenu {
    QString name;
    MenuIcon icon;
    bool pinned = false;
    bool operator==(const NavMenu &) const = default;
};

// The entries of a bar or a rail: one per menu, with its badge count and the
// selected one marked. The owner places each new entry in its layout.
class NavItemSet {
public:
    // Makes the entries anew; false (and nothing changed) when the menus
    // equal the current ones. `place` puts the entry in its layout, `clicked`
    // is called with the index of a clicked entry.
    bool setMenus(const std::vector<NavMenu> &menus, QWidget *parent,
                  const std::function<void(BusinessNavItem *, const NavMenu &)> &place,
                  const std::function<void(int)> &clicked);
    // One count per menu; a menu past the end of the list shows none.
    void setBadgeCounts(const std::vector<int> &counts);
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    int count() const { return static_cast<int>(m_items.size()); }
    BusinessNavItem *item(int index) const;
    const std::vector<NavMenu> &menus() const { return m_menus; }

private:
    std::vector<BusinessNavItem *> m_items;
    std::vector<NavMenu> m_menus;
    std::vector<int> m_counts;
    int m_selected = 0;
};

// The bottom bar of the shell: a one-time swipe hint, then a horizontally
// scrolling strip of menus between two chevrons. The hint and the chevrons
// are shown only while the menus do not fit the bar's width; the chevrons
// point outwards in either layout direction, and the selected menu is kept
// in view when the bar is resized.
class ScrollableBusinessNavigation : public QWidget {
    Q_OBJECT
public:
    using Menu = NavMenu;

    ScrollableBusinessNavigation(Clock &clock, QWidget *parent = nullptr);
    ~ScrollableBusinessNavigation() override;

    // Replaces the menus (kept when equal to the current ones).
    void setMenus(const std::vector<Menu> &menus);
    // One count per menu; a menu past the end of the list shows none.
    void setBadgeCounts(const std::vector<int> &counts);
    // A different index brings that menu into view.
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_items.selectedIndex(); }

    int menuCount() const { return m_items.count(); }
    BusinessNavItem *item(int index) const;
    bool hintVisible() const;
    // Whether the menus need more width than the bar has.
    bool menusOverflow() const { return m_overflow; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QScrollArea *strip() const { return m_scroll; }
    int scrollOffset() const;

    // Scrolls so that the selected menu is fully visible.
    void showSelected();
    // The chevrons: -1 towards the first menu, +1 towards the last.
    void move(int direction);

Q_SIGNALS:
    void menuSelected(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateOverflow();
    void updateChevronIcons();

    QWidget *m_hint = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    bool m_hintExpired = false;
    bool m_overflow = false;
    ClockTimer *m_hintTimer = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    QHBoxLayout *m_rowLayout = nullptr;
    NavItemSet m_items;
};

// The navigation rail of a window wider than tall: the menus in a column
// along the leading side (left, or right in a right-to-left layout), leaving
// the whole height to the page. Menus that do not fit the height scroll in
// the column; pinned menus (More) sit under it and are always in view.
class BusinessNavigationRail : public QWidget {
    Q_OBJECT
public:
    explicit BusinessNavigationRail(QWidget *parent = nullptr);

    // Replaces the menus (kept when equal to the current ones).
    void setMenus(const std::vector<NavMenu> &menus);
    void setBadgeCounts(const std::vector<int> &counts) { m_items.setBadgeCounts(counts); }
    // A different index brings that menu into view.
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_items.selectedIndex(); }
    int menuCount() const { return m_items.count(); }
    BusinessNavItem *item(int index) const { return m_items.item(index); }
    // The scrolling column of the menus that are not pinned.
    QScrollArea *column() const { return m_scroll; }
    // Scrolls the column so that the selected menu is fully visible.
    void showSelected();

Q_SIGNALS:
    void menuSelected(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fitWidth();

    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QVBoxLayout *m_pinnedLayout = nullptr;
    NavItemSet m_items;
};

// The one-time hint under the app bar that the business name opens the
// business switcher. It hides itself 7 s after it is first shown, or at once
// by its close button, and stays hidden for the life of the widget (the shell
// keeps it for as long as it shows its business frame). It is shown only to a
// user who can use the switcher (more than one business, or an owner).
class BusinessSwitchGuide : public QWidget {
    Q_OBJECT
public:
    explicit BusinessSwitchGuide(Clock &clock, QWidget *parent = nullptr);

    // The hint is (still) meant to be shown.
    bool isGuideVisible() const { return m_visible && m_switchAvailable; }
    // Hides it at once (the user closed it).
    void hideGuide();
    // The user moved to another page: a hint that timed out gives back the
    // room it kept (nothing moves under the pointer by itself).
    void userMoved();
    // A hint that timed out still keeps its room.
    bool keepsItsRoom() const { return m_keepingRoom; }
    // Whether the user can open the business switcher; without it the guide
    // is not shown (nothing to tap).
    void setSwitchAvailable(bool available);

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The time is up: the hint's words go, its room stays until the user moves.
    void expire();
    void fold();

    ClockTimer *m_timer = nullptr;
    QWidget *m_arrow = nullptr;
    bool m_visible = true;
    bool m_keepingRoom = false;
    bool m_started = false;
    bool m_switchAvailable = true;
};

} // namespace kivo
