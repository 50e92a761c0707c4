#include "ui/BottomSheet.h"

#include "ui/Theme.h"

#include <QApplication>
#include <QHash>
#include <QLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace kivo {

namespace {
constexpr int kMaxPanelWidth = 640;

void addLaidOut(QWidget *widget, QHash<QWidget *, int> &rank);

void addLayoutItems(QLayout *layout, QHash<QWidget *, int> &rank)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            addLaidOut(widget, rank);
        else if (QLayout *inner = item->layout())
            addLayoutItems(inner, rank);
    }
}

// Ranks a widget and those inside it in the order they are laid out (top to
// bottom, and along a row in reading order), whatever order they were made
// in; children outside any layout (a scroll area's view) follow.
void addLaidOut(QWidget *widget, QHash<QWidget *, int> &rank)
{
    if (rank.contains(widget) || widget->isWindow())
        return;
    rank.insert(widget, int(rank.size()));
    if (QLayout *layout = widget->layout())
        addLayoutItems(layout, rank);
    for (QObject *child : widget->children()) {
        if (auto *inner = qobject_cast<QWidget *>(child))
            addLaidOut(inner, rank);
    }
}
} // namespace

QCoro::Task<QVariant> BottomSheet::open(QWidget *anchor, QWidget *content, BottomSheetOptions options)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    if (!window) {
        delete content;
        auto waiter = ResultWaiter::create();
        waiter->finish(QVariant());
        return awaitResult(waiter);
    }
    auto *sheet = new BottomSheet(window, content, options);
    // A sheet belongs to the page that opened it: when that page goes (a
    // language change, a business switch or a sign-out builds the pages
    // anew) the sheet goes with it, dismissed, instead of staying over the
    // new page with the old page's texts.
    connect(anchor, &QObject::destroyed, sheet, [sheet] { sheet->dismissLater(); });
    auto waiter = sheet->m_waiter;
    sheet->place();
    sheet->show();
    sheet->raise();
    // The keyboard goes into the sheet: to the control its content chose as
    // it showed, else to the sheet itself.
    QWidget *focus = QApplication::focusWidget();
    if (!focus || !sheet->isAncestorOf(focus))
        sheet->setFocus(Qt::PopupFocusReason);
    return awaitResult(waiter);
}

bool BottomSheet::close(const QWidget *widgetInSheet, const QVariant &result)
{
    for (const QWidget *w = widgetInSheet; w; w = w->parentWidget()) {
        if (auto *sheet = qobject_cast<const BottomSheet *>(w)) {
            const_cast<BottomSheet *>(sheet)->finish(result);
            return true;
        }
    }
    return false;
}

BottomSheet *BottomSheet::openSheet(const QWidget *widgetInWindow)
{
    const QWidget *window = widgetInWindow ? widgetInWindow->window() : nullptr;
    if (!window)
        return nullptr;
    const auto sheets = window->findChildren<BottomSheet *>(QString(), Qt::FindDirectChildrenOnly);
    for (auto it = sheets.rbegin(); it != sheets.rend(); ++it) {
        if (!(*it)->m_closed)
            return *it;
    }
    return nullptr;
}

BottomSheet::BottomSheet(QWidget *window, QWidget *content, BottomSheetOptions options)
    : QWidget(window), m_options(options), m_fraction(options.heightFraction), m_content(content)
{
    setObjectName(QStringLiteral("bottomSheet"));
    setFocusPolicy(Qt::StrongFocus);

    // The panel and its handle are painted by the sheet (paintEvent), not by
    // a style sheet: a style sheet here would style every widget of the
    // content through the slower style-sheet style.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("bottomSheetPanel"));
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, options.dragHandle ? 10 : 16, 0, 0);
    layout->setSpacing(8);
    if (options.dragHandle) {
        m_handle = new QWidget(m_panel);
        m_handle->setObjectName(QStringLiteral("bottomSheetHandle"));
        m_handle->setFixedSize(32, 4);
        if (m_options.heightFraction > 0 && m_options.minFraction > 0 && m_options.maxFraction > 0) {
            m_handle->setCursor(Qt::SizeVerCursor);
            m_handle->installEventFilter(this);
        }
        layout->addWidget(m_handle, 0, Qt::AlignHCenter);
    }
    if (content) {
        content->setParent(m_panel);
        layout->addWidget(content, 1);
    }
    window->installEventFilter(this);
}

BottomSheet::~BottomSheet() { ResultWaiter::finishLater(m_waiter); }

void BottomSheet::finish(const QVariant &result)
{
    if (m_closed)
        return;
    dismissLater();
    // Answered now, with the result: the destructor's answer then finds it done.
    auto waiter = m_waiter;
    waiter->finish(result);
}

void BottomSheet::dismissLater()
{
    if (m_closed)
        return;
    m_closed = true;
    if (QWidget *window = parentWidget())
        window->removeEventFilter(this);
    hide();
    // The waiter is answered from the destructor, on the event loop: never
    // inside the destruction of the page that awaits it.
    deleteLater();
}

void BottomSheet::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    setGeometry(window->rect());
    const int width = std::min(window->width(), kMaxPanelWidth);
    int height = 0;
    if (m_fraction > 0) {
        height = static_cast<int>(std::lround(window->height() * m_fraction));
    } else {
        const int wanted = m_panel->hasHeightForWidth() ? m_panel->heightForWidth(width) : m_panel->sizeHint().height();
        height = std::min(wanted, static_cast<int>(window->height() * 0.9));
    }
    m_panel->setGeometry((window->width() - width) / 2, window->height() - height, width, height);
}

bool BottomSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    } else if (watched == m_handle) {
        // Only the mouse events below are read as such.
        auto *mouse = dynamic_cast<QMouseEvent *>(event);
        if (!mouse)
            return QWidget::eventFilter(watched, event);
        const int windowHeight = parentWidget() ? std::max(1, parentWidget()->height()) : 1;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            m_dragging = true;
            m_dragStartY = mouse->globalPosition().toPoint().y();
            m_dragStartFraction = m_fraction;
            return true;
        case QEvent::MouseMove:
            if (m_dragging) {
                const double moved = double(mouse->globalPosition().toPoint().y() - m_dragStartY) / windowHeight;
                m_fraction = std::clamp(m_dragStartFraction - moved, m_options.minFraction, m_options.maxFraction);
                place();
            }
            return true;
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void BottomSheet::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_options.dismissible)
        finish(QVariant());
    event->accept();
}

void BottomSheet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_options.dismissible) {
        finish(QVariant());
        return;
    }
    event->accept();
}

bool BottomSheet::focusNextPrevChild(bool next)
{
    // The sheet's controls.
    QList<QWidget *> stops;
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) && w->isEnabled()
            && !w->focusProxy())
            stops.append(w);
    }
    if (stops.isEmpty())
        return true;
    // Tab follows what the user sees: the controls in their laid-out order,
    // also those made after the others (rows, or the fields of a choice,
    // built again while the sheet is open).
    QHash<QWidget *, int> rank;
    rank.insert(this, 0);
    if (QLayout *own = layout())
        addLayoutItems(own, rank);
    for (QObject *child : children()) {
        if (auto *inner = qobject_cast<QWidget *>(child))
            addLaidOut(inner, rank);
    }
    std::stable_sort(stops.begin(), stops.end(),
                     [&rank](QWidget *a, QWidget *b) { return rank.value(a, INT_MAX) < rank.value(b, INT_MAX); });
    QWidget *current = QApplication::focusWidget();
    while (current && current->focusProxy())
        current = current->focusProxy();
    qsizetype at = stops.indexOf(current);
    if (at < 0) {
        // From the sheet itself (or from outside it): the first or last stop.
        at = next ? 0 : stops.size() - 1;
    } else {
        at = (at + (next ? 1 : stops.size() - 1)) % stops.size();
    }
    QWidget *target = stops.at(at);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control inside a scrolling part of the sheet is scrolled into view.
    for (QWidget *up = target->parentWidget(); up && up != this; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up))
            scroll->ensureWidgetVisible(target);
    }
    return true;
}

void BottomSheet::paintEvent(QPaintEvent *)
{
    // The panel: white, its top corners rounded (the bottom ones lie on the
    // window's edge), and its drag handle; the scrim around it. Below its
    // rounded top the panel is filled plainly and the scrim is not blended
    // under it.
    constexpr int kRadius = 28;
    const QRect panel = m_panel->geometry();
    const QRect below = panel.adjusted(0, kRadius, 0, 0);
    QPainter painter(this);
    for (const QRect &part : QRegion(rect()).subtracted(QRegion(below)))
        painter.fillRect(part, theme::scrim);
    painter.fillRect(below, Qt::white);
    QPainterPath top;
    top.addRoundedRect(QRectF(panel.x(), panel.y(), panel.width(), 3 * kRadius), kRadius, kRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(QRect(panel.x(), panel.y(), panel.width(), kRadius));
    painter.fillPath(top, QColor(Qt::white));
    painter.setClipping(false);
    if (m_handle) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(colorScheme().resolvedOnSurfaceVariant(), 0.4));
        painter.drawRoundedRect(QRectF(m_handle->mapTo(this, QPoint(0, 0)), m_handle->size()), 2, 2);
    }
}

} // namespace kivo
