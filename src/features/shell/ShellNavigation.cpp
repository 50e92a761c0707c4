#include "features/shell/ShellNavigation.h"

#include "features/shell/ShellContext.h"
#include "ui/UserAction.h"

#include "core/Clock.h"
#include "core/ShellNavigationRules.h"
#include "core/ShellMenus.h"
#include "core/TextLookup.h"
#include "ui/BottomSheet.h"
#include "ui/Icons.h"
#include "ui/PageStack.h"
#include "ui/Surface.h"
#include "ui/ScreenGuard.h"
#include "ui/Theme.h"
#include "ui/ButtonText.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace kivo {

namespace {

constexpr qint64 kHintMs = 6000;
constexpr qint64 kGuideMs = 7000;

QToolButton *iconButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(materialIcon(icon, colorScheme().resolvedOnSurfaceVariant(), 24));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    return button;
}

QCoro::Task<void> runMenuPicker(QWidget *context, QStringList labels)
{
    const ScreenGuard contextGuard(context);
    const ScreenGuard::Ticket contextShown = contextGuard.ticket();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(trContext(context, QStringLiteral("choose_main_menu")), content);
    setTextStyle(heading, theme::text::menuPickerHeading);
    heading->setContentsMargins(12, 4, 12, 8);
    layout->addWidget(heading);
    auto *list = new QListWidget(content);
    list->setObjectName(QStringLiteral("shellMenuPickerList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setContentsMargins(8, 0, 8, 16);
    // Each menu by its name in the language; the choice is the menu's own label.
    const AppState *state = appStateOf(context);
    for (const QString &label : labels) {
        auto *item = new QListWidgetItem(materialIcon(QStringLiteral("tab"), colorScheme().onSurface, 24),
                                         state ? businessNavLabel(*state, label) : label, list);
        item->setData(Qt::UserRole, label);
    }
    list->setFixedHeight(qMax(1, list->sizeHintForRow(0)) * static_cast<int>(labels.size()) + 4);
    layout->addWidget(list);
    QObject::connect(list, &QListWidget::itemClicked, content,
                     [list](QListWidgetItem *item) { BottomSheet::close(list, item->data(Qt::UserRole).toString()); });

    const QVariant chosen = co_await BottomSheet::open(context, content);
    if (!chosen.isValid() || chosen.toString().isEmpty() || !contextShown)
        co_return;
    // Found before the sub-pages close: the context may be one of them.
    ShellContext *shell = ShellContext::of(context);
    const ScreenGuard shellGuard(shell);
    const ScreenGuard::Ticket shellAlive = shellGuard.ticket();
    if (PageStack *stack = PageStack::of(context))
        stack->popToFirst();
    if (shell && shellAlive)
        shell->destinationRequest.set(chosen.toString());
}

} // namespace

SubPageFrame *makeAppShellSubScreen(const QString &title, QWidget *child, AppState *state)
{
    auto *frame = new SubPageFrame(title, child);
    // The frame is built before it joins the stack: it reads its texts in the
    // language of the page that pushes it, not the fall-back English.
    if (state)
        setAppStateContext(frame, state);
    auto *apps = iconButton(QStringLiteral("apps"), trContext(frame, QStringLiteral("all_menus")), frame);
    apps->setObjectName(QStringLiteral("allMenusAction"));
    QObject::connect(apps, &QToolButton::clicked, frame, [frame] { showShellMenuPicker(frame); });
    frame->addBarAction(apps);

    auto *bottom = new QWidget(frame);
    auto *row = new QHBoxLayout(bottom);
    // Apart from whatever bar the page keeps at its own foot.
    row->setContentsMargins(theme::barInset, theme::barGap, theme::barInset, 10);
    row->setSpacing(10);
    auto *back = makePillButton(trContext(frame, QStringLiteral("back")), QStringLiteral("arrow_back"), false, 40, 18, bottom);
    back->setObjectName(QStringLiteral("subScreenBack"));
    auto *all = makePillButton(trContext(frame, QStringLiteral("all_menus")), QStringLiteral("apps"), true, 40, 18, bottom);
    all->setObjectName(QStringLiteral("subScreenAllMenus"));
    row->addWidget(back, 1);
    row->addWidget(all, 1);
    QObject::connect(back, &QPushButton::clicked, frame, [frame] { frame->goBack(); });
    QObject::connect(all, &QPushButton::clicked, frame, [frame] { showShellMenuPicker(frame); });
    frame->setBottomBar(bottom);
    return frame;
}

QCoro::Task<QVariant> pushShellSubScreen(QWidget *context, QWidget *child, QString title)
{
    PageStack *stack = context ? PageStack::of(context) : nullptr;
    if (!stack) {
        delete child;
        co_return QVariant();
    }
    SubPageFrame *frame = makeAppShellSubScreen(title, child, appStateOf(context));
    const QVariant result = co_await stack->push(frame);
    co_return result;
}

void showShellMenuPicker(QWidget *context)
{
    if (!context)
        return;
    const ShellContext *shell = ShellContext::of(context);
    const QStringList labels = shell ? shell->menuLabels.get() : QStringList();
    if (labels.isEmpty()) {
        if (PageStack *stack = PageStack::of(context))
            stack->closePage(context);
        return;
    }
    runAction(context, runMenuPicker(context, labels));
}

// --- BusinessNavItem --------------------------------------------------------

namespace {

QFont navLabelFont(const QFont &base, bool selected)
{
    return sizedFont(base, selected ? theme::text::navLabelSelected : theme::text::navLabel);
}

// Top padding, the largest icon circle and the gap under it.
constexpr int kNavTextTop = 8 + 40 + 4;
constexpr int kNavBottomPadding = 8;

qreal navLineHeight(const QFontMetrics &fm)
{
    return fm.height() * 1.1;
}

} // namespace

QStringList navLabelLines(const QString &name, const QFont &font, int width)
{
    const QFontMetrics fm(font);
    const QString text = name.simplified();
    if (text.isEmpty())
        return {};
    if (fm.horizontalAdvance(text) <= width)
        return {text};
    const QStringList words = text.split(QLatin1Char(' '));
    // The longest first line of whole words that fits; the rest goes below.
    int take = 0;
    for (int n = 1; n < words.size(); ++n) {
        if (fm.horizontalAdvance(words.mid(0, n).join(QLatin1Char(' '))) <= width)
            take = n;
        else
            break;
    }
    if (take == 0) {
        // Even the first word is too wide: break inside it, keeping as much as fits.
        QString first;
        int i = 0;
        while (i < text.size() && fm.horizontalAdvance(first + text.at(i)) <= width)
            first += text.at(i++);
        if (first.isEmpty())
            return {fm.elidedText(text, Qt::ElideRight, width)};
        return {first, fm.elidedText(text.mid(i).trimmed(), Qt::ElideRight, width)};
    }
    const QString first = words.mid(0, take).join(QLatin1Char(' '));
    const QString rest = words.mid(take).join(QLatin1Char(' '));
    return {first, fm.elidedText(rest, Qt::ElideRight, width)};
}

int navItemHeight()
{
    // Sized for the larger, selected text so that selecting never cuts a line.
    const QFontMetrics fm(navLabelFont(QFont(), true));
    return kNavTextTop + static_cast<int>(std::ceil(2 * navLineHeight(fm))) + kNavBottomPadding;
}

BusinessNavItem::BusinessNavItem(const QString &name, const MenuIcon &icon, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    // A name's "&" (a business's own menu name, a translation) is shown as
    // itself and takes no keyboard shortcut.
    setButtonText(this, name);
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(kNavItemWidth);
}

void BusinessNavItem::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void BusinessNavItem::setBadgeCount(int count)
{
    if (m_badge == count)
        return;
    m_badge = count;
    update();
}

QString BusinessNavItem::badgeText() const
{
    return navBadgeText(m_badge);
}

void BusinessNavItem::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

QSize BusinessNavItem::sizeHint() const
{
    return {kNavItemWidth, navItemHeight()};
}

void BusinessNavItem::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = colorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 0, -2, 0);
    if (m_selected) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        QColor a = scheme.primary;
        a.setAlphaF(0.18);
        QColor b = scheme.secondary;
        b.setAlphaF(0.10);
        gradient.setColorAt(0, a);
        gradient.setColorAt(1, b);
        QColor border = scheme.primary;
        border.setAlphaF(0.35);
        p.setPen(QPen(border, 1));
        p.setBrush(gradient);
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
    const int radius = m_selected ? 20 : 18;
    const QPointF centre(box.center().x(), 8 + 20);
    QColor circle = m_selected ? scheme.primary : scheme.resolvedSurfaceContainerHighest();
    circle.setAlphaF(m_selected ? 0.14 : 0.55);
    p.setPen(Qt::NoPen);
    p.setBrush(circle);
    p.drawEllipse(centre, radius, radius);
    const int iconSize = m_selected ? 24 : 21;
    const QColor iconColor = m_selected ? scheme.primary : scheme.resolvedOnSurfaceVariant();
    p.drawPixmap(QPointF(centre.x() - iconSize / 2.0, centre.y() - iconSize / 2.0),
                 materialIconPixmap(m_icon.name, iconSize, iconColor, devicePixelRatioF()));

    const QString badge = badgeText();
    if (!badge.isEmpty()) {
        const QFont f = sizedFont(font(), theme::text::navBadge);
        p.setFont(f);
        const QFontMetrics fm(f);
        const qreal w = qMax<qreal>(16, fm.horizontalAdvance(badge) + 8);
        const QRectF badgeRect(centre.x() + radius - 10, centre.y() - radius - 2, w, 16);
        p.setBrush(theme::danger);
        p.drawRoundedRect(badgeRect, 8, 8);
        p.setPen(colorScheme().onPrimary);
        p.drawText(badgeRect, Qt::AlignCenter, badge);
    }

    const QFont f = navLabelFont(font(), m_selected);
    p.setFont(f);
    p.setPen(m_selected ? scheme.primary : scheme.resolvedOnSurfaceVariant());
    const QFontMetrics fm(f);
    const qreal lh = navLineHeight(fm);
    const QRectF textRect(box.left() + 4, centre.y() + radius + 4, box.width() - 8, 2 * lh);
    const QStringList lines = navLabelLines(shownButtonText(text()), f, static_cast<int>(textRect.width()));
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(textRect.left(), textRect.top() + i * lh, textRect.width(), lh), Qt::AlignHCenter | Qt::AlignTop,
                   lines.at(i));
}

// --- NavItemSet -------------------------------------------------------------

namespace {

// The bar and the rail: on the surface colour, their parts in one column.
QVBoxLayout *navigationColumn(QWidget *navigation, int margin)
{
    navigation->setAutoFillBackground(true);
    QPalette pal = navigation->palette();
    pal.setColor(QPalette::Window, colorScheme().surface);
    navigation->setPalette(pal);
    auto *column = new QVBoxLayout(navigation);
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(0);
    return column;
}

} // namespace

bool NavItemSet::setMenus(const std::vector<NavMenu> &menus, QWidget *parent,
                          const std::function<void(BusinessNavItem *, const NavMenu &)> &place,
                          const std::function<void(int)> &clicked)
{
    if (menus == m_menus)
        return false;
    m_menus = menus;
    for (BusinessNavItem *item : m_items)
        delete item;
    m_items.clear();
    for (int i = 0; i < static_cast<int>(menus.size()); ++i) {
        auto *item = new BusinessNavItem(menus[i].name, menus[i].icon, parent);
        item->setFixedHeight(navItemHeight());
        place(item, menus[i]);
        QObject::connect(item, &QAbstractButton::clicked, item, [clicked, i] { clicked(i); });
        m_items.push_back(item);
    }
    setBadgeCounts(m_counts);
    setSelectedIndex(m_selected);
    return true;
}

void NavItemSet::setBadgeCounts(const std::vector<int> &counts)
{
    m_counts = counts;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setBadgeCount(i < counts.size() ? counts[i] : 0);
}

void NavItemSet::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        m_items[i]->setSelected(i == m_selected);
}

BusinessNavItem *NavItemSet::item(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return nullptr;
    return m_items[index];
}

// --- ScrollableBusinessNavigation -------------------------------------------

ScrollableBusinessNavigation::ScrollableBusinessNavigation(Clock &clock, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("businessNavigation"));
    QVBoxLayout *column = navigationColumn(this, 0);

    auto *hint = new Surface(this);
    hint->setRadius(0);
    hint->setFill(withOpacity(theme::accent, 0.07));
    m_hint = hint;
    m_hint->setObjectName(QStringLiteral("swipeHint"));
    auto *hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(0, 3, 0, 3);
    hintRow->setSpacing(6);
    hintRow->addStretch();
    hintRow->addWidget(new IconLabel(QStringLiteral("swipe"), 16, theme::accent, m_hint));
    auto *hintText = new QLabel(trContext(this, QStringLiteral("swipe_sideways_to_see_more_menus")), m_hint);
    hintText->setObjectName(QStringLiteral("swipeHintText"));
    setTextStyle(hintText, theme::text::navLabel);
    hintRow->addWidget(hintText);
    hintRow->addStretch();
    column->addWidget(m_hint);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *previous = iconButton(QStringLiteral("chevron_left"), trContext(this, QStringLiteral("previous_menus")), this);
    previous->setObjectName(QStringLiteral("previousMenus"));
    auto *next = iconButton(QStringLiteral("chevron_right"), trContext(this, QStringLiteral("more_menus")), this);
    next->setObjectName(QStringLiteral("moreMenus"));
    m_previous = previous;
    m_next = next;
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->horizontalScrollBar()->setFixedHeight(2);
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 4, 0, 8);
    m_rowLayout->setSpacing(0);
    m_scroll->setWidget(m_row);
    m_scroll->setFixedHeight(navItemHeight() + 12 + 2);
    row->addWidget(previous);
    row->addWidget(m_scroll, 1);
    row->addWidget(next);
    column->addLayout(row);

    connect(previous, &QToolButton::clicked, this, [this] { move(-1); });
    connect(next, &QToolButton::clicked, this, [this] { move(1); });

    m_hintTimer = clock.createTimer(this);
    m_hintTimer->setSingleShot(true);
    connect(m_hintTimer, &ClockTimer::timeout, this, [this] {
        m_hintExpired = true;
        m_hint->hide();
    });
    m_hintTimer->start(kHintMs);
    updateChevronIcons();
    updateOverflow();
}

void ScrollableBusinessNavigation::updateOverflow()
{
    // The strip may use the whole width when the chevrons are not needed.
    const int needed = kNavItemWidth * m_items.count();
    m_overflow = needed > width();
    m_previous->setVisible(m_overflow);
    m_next->setVisible(m_overflow);
    m_scroll->setHorizontalScrollBarPolicy(m_overflow ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_hint->setVisible(m_overflow && !m_hintExpired);
}

void ScrollableBusinessNavigation::updateChevronIcons()
{
    // Each chevron points away from the middle, towards the menus it brings
    // into view: in a right-to-left layout the first menus are on the right.
    const bool rtl = isRightToLeft();
    const QColor color = colorScheme().resolvedOnSurfaceVariant();
    // The icon is mirrored with the application's direction; a bar laid out
    // the other way than the application picks the other chevron.
    const bool mirrored = rtl != (QGuiApplication::layoutDirection() == Qt::RightToLeft);
    m_previous->setIcon(materialIcon(mirrored ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"), color, 24));
    m_next->setIcon(materialIcon(mirrored ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"), color, 24));
    m_previous->setProperty("chevron", rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left"));
    m_next->setProperty("chevron", rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right"));
}

void ScrollableBusinessNavigation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateOverflow();
    // The strip's width has changed with the bar's: keep the selected menu in view.
    showSelected();
}

void ScrollableBusinessNavigation::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateOverflow();
    showSelected();
}

void ScrollableBusinessNavigation::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        updateChevronIcons();
}

ScrollableBusinessNavigation::~ScrollableBusinessNavigation() = default;

void ScrollableBusinessNavigation::setMenus(const std::vector<Menu> &menus)
{
    const bool changed = m_items.setMenus(
        menus, m_row, [this](BusinessNavItem *item, const NavMenu &) { m_rowLayout->addWidget(item); },
        [this](int i) { Q_EMIT menuSelected(i); });
    if (!changed)
        return;
    m_row->setFixedSize(kNavItemWidth * static_cast<int>(menus.size()), navItemHeight() + 12);
    updateOverflow();
}

void ScrollableBusinessNavigation::setBadgeCounts(const std::vector<int> &counts)
{
    m_items.setBadgeCounts(counts);
}

void ScrollableBusinessNavigation::setSelectedIndex(int index)
{
    if (index == m_items.selectedIndex())
        return;
    m_items.setSelectedIndex(index);
    showSelected();
}

BusinessNavItem *ScrollableBusinessNavigation::item(int index) const
{
    return m_items.item(index);
}

bool ScrollableBusinessNavigation::hintVisible() const
{
    return !m_hint->isHidden();
}


int ScrollableBusinessNavigation::scrollOffset() const
{
    return m_scroll->horizontalScrollBar()->value();
}

void ScrollableBusinessNavigation::showSelected()
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    const int width = m_scroll->viewport()->width();
    if (width <= 0)
        return;
    bar->setValue(navScrollTargetToShow(m_items.selectedIndex(), bar->value(), width, bar->maximum()));
}

void ScrollableBusinessNavigation::move(int direction)
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    bar->setValue(navScrollTargetForMove(bar->value(), direction, bar->maximum()));
}

// --- BusinessNavigationRail -------------------------------------------------

BusinessNavigationRail::BusinessNavigationRail(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("businessNavigationRail"));
    QVBoxLayout *column = navigationColumn(this, 4);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("railMenus"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(2);
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_list);
    column->addWidget(m_scroll, 1);

    auto *pinned = new QWidget(this);
    pinned->setObjectName(QStringLiteral("railPinnedMenus"));
    m_pinnedLayout = new QVBoxLayout(pinned);
    m_pinnedLayout->setContentsMargins(0, 4, 0, 0);
    m_pinnedLayout->setSpacing(2);
    column->addWidget(pinned);
    fitWidth();
}

void BusinessNavigationRail::fitWidth()
{
    // A whole entry beside the scroll bar the style draws, whether shown or not.
    const int bar = m_scroll->verticalScrollBar()->sizeHint().width();
    m_scroll->setFixedWidth(kNavItemWidth + bar);
    setFixedWidth(kNavItemWidth + bar + 8);
}

void BusinessNavigationRail::setMenus(const std::vector<NavMenu> &menus)
{
    m_items.setMenus(
        menus, m_list,
        [this](BusinessNavItem *item, const NavMenu &menu) {
            if (menu.pinned) {
                item->setParent(m_pinnedLayout->parentWidget());
                m_pinnedLayout->addWidget(item, 0, Qt::AlignHCenter);
            } else {
                // Above the stretch that keeps the menus at the top.
                m_listLayout->insertWidget(m_listLayout->count() - 1, item, 0, Qt::AlignHCenter);
            }
        },
        [this](int i) { Q_EMIT menuSelected(i); });
}

void BusinessNavigationRail::setSelectedIndex(int index)
{
    if (index == m_items.selectedIndex())
        return;
    m_items.setSelectedIndex(index);
    showSelected();
}

void BusinessNavigationRail::showSelected()
{
    BusinessNavItem *selected = m_items.item(m_items.selectedIndex());
    if (!selected || selected->parentWidget() != m_list)
        return;
    m_scroll->ensureWidgetVisible(selected, 0, 0);
    // Entries just made are placed once the column has been laid out: look again then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            BusinessNavItem *now = m_items.item(m_items.selectedIndex());
            if (now && now->parentWidget() == m_list)
                m_scroll->ensureWidgetVisible(now, 0, 0);
        },
        Qt::QueuedConnection);
}

void BusinessNavigationRail::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showSelected();
}

void BusinessNavigationRail::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fitWidth();
    showSelected();
}

// --- BusinessSwitchGuide ----------------------------------------------------

BusinessSwitchGuide::BusinessSwitchGuide(Clock &clock, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("businessSwitchGuide"));
    setAutoFillBackground(true);
    QPalette tinted = palette();
    tinted.setColor(QPalette::Window, withOpacity(theme::accent, 0.08));
    setPalette(tinted);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 6, 5);
    row->setSpacing(0);

    // The arrow rises once from below its place to just above it.
    auto *arrowBox = new QWidget(this);
    arrowBox->setFixedSize(20, 29);
    m_arrow = new IconLabel(QStringLiteral("arrow_upward"), 20, theme::accent, arrowBox);
    m_arrow->setFixedSize(20, 20);
    m_arrow->move(0, 9);
    row->addWidget(arrowBox, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    auto *text = new QLabel(trContext(this, QStringLiteral("tap_the_business_name_above_only_if_you_belong_to_more_than_one_"
                                                          "business_or_to_add_another_owners")),
                            this);
    text->setObjectName(QStringLiteral("businessSwitchGuideText"));
    text->setWordWrap(true);
    setTextStyle(text, theme::text::statusLine);
    row->addWidget(text, 1);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("hideSwitchGuide"));
    close->setAutoRaise(true);
    close->setIcon(materialIcon(QStringLiteral("close"), colorScheme().resolvedOnSurfaceVariant(), 18));
    close->setIconSize(QSize(18, 18));
    close->setToolTip(trContext(this, QStringLiteral("hide_guide")));
    connect(close, &QToolButton::clicked, this, &BusinessSwitchGuide::hideGuide);
    row->addWidget(close, 0, Qt::AlignVCenter);

    m_timer = clock.createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &BusinessSwitchGuide::expire);
}

QSize BusinessSwitchGuide::sizeHint() const
{
    return m_visible ? QWidget::sizeHint() : QSize(QWidget::sizeHint().width(), 0);
}

void BusinessSwitchGuide::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started || !m_visible)
        return;
    m_started = true;
    m_timer->start(kGuideMs);
    auto *rise = new QVariantAnimation(this);
    rise->setDuration(900);
    rise->setEasingCurve(QEasingCurve::InOutCubic);
    rise->setStartValue(9);
    rise->setEndValue(0);
    // The arrow is the guide's own child: it lives as long as the animation's receiver.
    connect(rise, &QVariantAnimation::valueChanged, this, [this](const QVariant &y) { m_arrow->move(0, y.toInt()); });
    rise->start(QAbstractAnimation::DeleteWhenStopped);
}

void BusinessSwitchGuide::setSwitchAvailable(bool available)
{
    if (m_switchAvailable == available)
        return;
    m_switchAvailable = available;
    // Hidden for good once dismissed or timed out; otherwise shown only with something to tap.
    setVisible(available && m_visible);
}

void BusinessSwitchGuide::hideGuide()
{
    if (!m_visible && !m_keepingRoom)
        return;
    m_visible = false;
    m_timer->stop();
    fold();
}

void BusinessSwitchGuide::expire()
{
    if (!m_visible)
        return;
    m_visible = false;
    // The words go; the strip keeps its height so that nothing below it
    // moves while the pointer may be on its way to it.
    setFixedHeight(height());
    for (QWidget *part : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        part->hide();
    m_keepingRoom = true;
}

void BusinessSwitchGuide::userMoved()
{
    if (m_keepingRoom)
        fold();
}

void BusinessSwitchGuide::fold()
{
    m_keepingRoom = false;
    // Folds away; once hidden nothing of it is shown again.
    setMinimumHeight(0);
    auto *folding = new QPropertyAnimation(this, "maximumHeight", this);
    folding->setDuration(300);
    folding->setEasingCurve(QEasingCurve::OutCubic);
    folding->setStartValue(height());
    folding->setEndValue(0);
    connect(folding, &QPropertyAnimation::finished, this, &QWidget::hide);
    folding->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace kivo
