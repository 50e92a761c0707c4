#include "features/shell/ShellNavigation.h"

#include "features/shell/ShellContext.h"
#include "ui/UserAction.h"

#include "core/Clock.h"
#include "core/ShellNavigationRules.h"
#include "core/TextLookup.h"
#include "ui/BottomSheet.h"
#include "ui/Icons.h"
#include "ui/PageStack.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivo {

namespace {

constexpr qint64 kHintMs = 6000;
constexpr qint64 kGuideMs = 7000;
const QColor kTeal(0x0F, 0x76, 0x6E);

QToolButton *iconButton(const QString &icon, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(materialIcon(icon, colorScheme().resolvedOnSurfaceVariant(), 24));
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    return button;
}

QPushButton *labelledButton(const QString &icon, const QString &text, bool filled, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    const QColor fg = filled ? colorScheme().onPrimary : colorScheme().primary;
    button->setIcon(materialIcon(icon, fg, 18));
    button->setMinimumHeight(40);
    if (filled)
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px; "
                                             "padding: 0 16px; font-weight: 600; }")
                                  .arg(colorScheme().primary.name(), fg.name()));
    else
        button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                             "border-radius: 20px; padding: 0 16px; font-weight: 600; }")
                                  .arg(fg.name(), colorScheme().resolvedOutline().name()));
    return button;
}

QCoro::Task<void> runMenuPicker(QPointer<QWidget> context, QStringList labels)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(trContext(context, QStringLiteral("choose_main_menu")), content);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(18);
    headingFont.setWeight(QFont::ExtraBold);
    heading->setFont(headingFont);
    heading->setContentsMargins(12, 4, 12, 8);
    layout->addWidget(heading);
    auto *list = new QListWidget(content);
    list->setObjectName(QStringLiteral("shellMenuPickerList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setContentsMargins(8, 0, 8, 16);
    for (const QString &label : labels)
        new QListWidgetItem(materialIcon(QStringLiteral("tab"), colorScheme().onSurface, 24), label, list);
    list->setFixedHeight(qMax(1, list->sizeHintForRow(0)) * static_cast<int>(labels.size()) + 4);
    layout->addWidget(list);
    QObject::connect(list, &QListWidget::itemClicked, content,
                     [list](QListWidgetItem *item) { BottomSheet::close(list, item->text()); });

    const QVariant chosen = co_await BottomSheet::open(context, content);
    if (!chosen.isValid() || chosen.toString().isEmpty())
        co_return;
    if (!context)
        co_return;
    // Found before the sub-pages close: the context may be one of them.
    QPointer<ShellContext> shell(ShellContext::of(context));
    if (PageStack *stack = PageStack::of(context))
        stack->popToFirst();
    if (shell)
        shell->destinationRequest.set(chosen.toString());
}

} // namespace

SubPageFrame *makeAppShellSubScreen(const QString &title, QWidget *child)
{
    auto *frame = new SubPageFrame(title, child);
    auto *apps = iconButton(QStringLiteral("apps"), trContext(frame, QStringLiteral("all_menus")), frame);
    apps->setObjectName(QStringLiteral("allMenusAction"));
    QObject::connect(apps, &QToolButton::clicked, frame, [frame] { showShellMenuPicker(frame); });
    frame->addBarAction(apps);

    auto *bottom = new QWidget(frame);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(12, 0, 12, 10);
    row->setSpacing(10);
    auto *back = labelledButton(QStringLiteral("arrow_back"), trContext(frame, QStringLiteral("back")), false, bottom);
    back->setObjectName(QStringLiteral("subScreenBack"));
    auto *all = labelledButton(QStringLiteral("apps"), trContext(frame, QStringLiteral("all_menus")), true, bottom);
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
    SubPageFrame *frame = makeAppShellSubScreen(title, child);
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
    runAction(context, runMenuPicker(QPointer<QWidget>(context), labels));
}

// --- BusinessNavItem --------------------------------------------------------

BusinessNavItem::BusinessNavItem(const QString &name, const MenuIcon &icon, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setText(name);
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

QSize BusinessNavItem::sizeHint() const
{
    return {kNavItemWidth, 84};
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
        QFont f = font();
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        const QFontMetrics fm(f);
        const qreal w = qMax<qreal>(16, fm.horizontalAdvance(badge) + 8);
        const QRectF badgeRect(centre.x() + radius - 10, centre.y() - radius - 2, w, 16);
        p.setBrush(QColor(0xD3, 0x2F, 0x2F));
        p.drawRoundedRect(badgeRect, 8, 8);
        p.setPen(Qt::white);
        p.drawText(badgeRect, Qt::AlignCenter, badge);
    }

    QFont f = font();
    f.setPixelSize(m_selected ? 12 : 11);
    f.setWeight(m_selected ? QFont::ExtraBold : QFont::DemiBold);
    p.setFont(f);
    p.setPen(m_selected ? scheme.primary : scheme.resolvedOnSurfaceVariant());
    const QRectF textRect(box.left() + 4, centre.y() + radius + 4, box.width() - 8, height() - centre.y() - radius - 8);
    const QFontMetrics fm(f);
    QString first = text();
    QString second;
    if (fm.horizontalAdvance(first) > textRect.width()) {
        const int space = first.lastIndexOf(QLatin1Char(' '));
        if (space > 0) {
            second = first.mid(space + 1);
            first = first.left(space);
        }
    }
    const qreal lh = fm.height() * 1.1;
    p.drawText(QRectF(textRect.left(), textRect.top(), textRect.width(), lh), Qt::AlignHCenter | Qt::AlignTop,
               fm.elidedText(first, Qt::ElideRight, static_cast<int>(textRect.width())));
    if (!second.isEmpty())
        p.drawText(QRectF(textRect.left(), textRect.top() + lh, textRect.width(), lh), Qt::AlignHCenter | Qt::AlignTop,
                   fm.elidedText(second, Qt::ElideRight, static_cast<int>(textRect.width())));
}

// --- ScrollableBusinessNavigation -------------------------------------------

ScrollableBusinessNavigation::ScrollableBusinessNavigation(Clock &clock, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("businessNavigation"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colorScheme().surface);
    setPalette(pal);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_hint = new QWidget(this);
    m_hint->setObjectName(QStringLiteral("swipeHint"));
    QColor tint = kTeal;
    tint.setAlphaF(0.07);
    m_hint->setStyleSheet(QStringLiteral("#swipeHint { background: rgba(%1,%2,%3,%4); }")
                              .arg(tint.red())
                              .arg(tint.green())
                              .arg(tint.blue())
                              .arg(tint.alphaF()));
    auto *hintRow = new QHBoxLayout(m_hint);
    hintRow->setContentsMargins(0, 3, 0, 3);
    hintRow->setSpacing(6);
    hintRow->addStretch();
    hintRow->addWidget(new IconLabel(QStringLiteral("swipe"), 16, kTeal, m_hint));
    auto *hintText = new QLabel(QStringLiteral("Swipe sideways to see more menus"), m_hint);
    QFont hf = hintText->font();
    hf.setPixelSize(11);
    hf.setWeight(QFont::DemiBold);
    hintText->setFont(hf);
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
    m_scroll->setFixedHeight(84 + 12 + 2);
    row->addWidget(previous);
    row->addWidget(m_scroll, 1);
    row->addWidget(next);
    column->addLayout(row);

    connect(previous, &QToolButton::clicked, this, [this] { move(-1); });
    connect(next, &QToolButton::clicked, this, [this] { move(1); });

    m_hintTimer = clock.createTimer(this);
    m_hintTimer->setSingleShot(true);
    connect(m_hintTimer, &ClockTimer::timeout, this, [this] { m_hint->hide(); });
    m_hintTimer->start(kHintMs);
}

ScrollableBusinessNavigation::~ScrollableBusinessNavigation() = default;

void ScrollableBusinessNavigation::setMenus(const std::vector<Menu> &menus)
{
    const bool same = menus.size() == m_menus.size()
        && std::equal(menus.begin(), menus.end(), m_menus.begin(),
                      [](const Menu &a, const Menu &b) { return a.name == b.name && a.icon == b.icon; });
    if (same)
        return;
    m_menus = menus;
    for (BusinessNavItem *item : m_items)
        delete item;
    m_items.clear();
    for (int i = 0; i < static_cast<int>(menus.size()); ++i) {
        auto *item = new BusinessNavItem(menus[i].name, menus[i].icon, m_row);
        item->setFixedHeight(84);
        m_rowLayout->addWidget(item);
        connect(item, &QAbstractButton::clicked, this, [this, i] { Q_EMIT menuSelected(i); });
        m_items.push_back(item);
    }
    m_row->setFixedSize(kNavItemWidth * static_cast<int>(menus.size()), 84 + 12);
    setBadgeCounts(m_counts);
    applySelection();
}

void ScrollableBusinessNavigation::setBadgeCounts(const std::vector<int> &counts)
{
    m_counts = counts;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setBadgeCount(i < counts.size() ? counts[i] : 0);
}

void ScrollableBusinessNavigation::setSelectedIndex(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    applySelection();
    showSelected();
}

void ScrollableBusinessNavigation::applySelection()
{
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
        m_items[i]->setSelected(i == m_selected);
}

BusinessNavItem *ScrollableBusinessNavigation::item(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return nullptr;
    return m_items[index];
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
    bar->setValue(navScrollTargetToShow(m_selected, bar->value(), width, bar->maximum()));
}

void ScrollableBusinessNavigation::move(int direction)
{
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    bar->setValue(navScrollTargetForMove(bar->value(), direction, bar->maximum()));
}

// --- BusinessSwitchGuide ----------------------------------------------------

BusinessSwitchGuide::BusinessSwitchGuide(Clock &clock, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("businessSwitchGuide"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#businessSwitchGuide { background: %1; }").arg(cssColor(withOpacity(kTeal, 0.08))));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 5, 6, 5);
    row->setSpacing(0);

    // The arrow rises once from below its place to just above it.
    auto *arrowBox = new QWidget(this);
    arrowBox->setFixedSize(20, 29);
    m_arrow = new IconLabel(QStringLiteral("arrow_upward"), 20, kTeal, arrowBox);
    m_arrow->setFixedSize(20, 20);
    m_arrow->move(0, 9);
    row->addWidget(arrowBox, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    auto *text = new QLabel(trContext(this, QStringLiteral("Tap the business name above only if you belong to more than one "
                                                          "business, or to add another (owners).")),
                            this);
    text->setObjectName(QStringLiteral("businessSwitchGuideText"));
    text->setWordWrap(true);
    setTextStyle(text, 12, 600);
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
    connect(m_timer, &ClockTimer::timeout, this, &BusinessSwitchGuide::hideGuide);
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
    QPointer<QWidget> arrow(m_arrow);
    connect(rise, &QVariantAnimation::valueChanged, this, [arrow](const QVariant &y) {
        if (arrow)
            arrow->move(0, y.toInt());
    });
    rise->start(QAbstractAnimation::DeleteWhenStopped);
}

void BusinessSwitchGuide::hideGuide()
{
    if (!m_visible)
        return;
    m_visible = false;
    m_timer->stop();
    // Folds away; once hidden nothing of it is shown again.
    auto *fold = new QPropertyAnimation(this, "maximumHeight", this);
    fold->setDuration(300);
    fold->setEasingCurve(QEasingCurve::OutCubic);
    fold->setStartValue(height());
    fold->setEndValue(0);
    connect(fold, &QPropertyAnimation::finished, this, &QWidget::hide);
    fold->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace kivo
