/*
 * An application-wide event filter keeps a single overlay widget drawn around whichever widget has
 * the focus. Focus events pick the target in follow(), while moves, resizes, visibility and
 * stacking changes near the target go straight to place(), which works out the visible rectangle
 * and moves the overlay there. The overlay is a child of the target's window, so it is made anew
 * when the focus goes to another window. The static functions reach the one filter through a
 * file-level pointer and answer null before install().
 */
#include "ui/FocusRing.h"

#include "ui/BottomSheet.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace kivo {

namespace {

constexpr int kOutset = 3;

// The drawn ring: a rounded outline in the primary colour, transparent
// inside and to the mouse.
class RingOverlay : public QWidget {
public:
    explicit RingOverlay(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen 2 wide reaches 1 past its path on both sides, so the path drawn below is pulled in
        // by 1 to keep the outline from being clipped.
        painter.setPen(QPen(colorScheme().primary, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
};

// Widgets that hold the focus only to pass it on, or that fill the window:
// no ring.
bool ringless(const QWidget *widget)
{
    return !widget || widget->isWindow() || qobject_cast<const BottomSheet *>(widget)
        || widget->objectName() == QLatin1String("focusRing");
}

FocusRing *installed = nullptr;

} // namespace

FocusRing::FocusRing(QObject *parent) : QObject(parent) {}

void FocusRing::install(QCoreApplication *app)
{
    if (!app || installed)
        return;
    installed = new FocusRing(app);
    app->installEventFilter(installed);
}

QWidget *FocusRing::ringedWidget()
{
    if (!installed || !installed->m_ring || !installed->m_ring->isVisible())
        return nullptr;
    return installed->m_target;
}

QWidget *FocusRing::ring()
{
    return installed ? installed->m_ring.data() : nullptr;
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        // The watched object is ignored because on FocusOut it is the widget losing the focus.
        follow(QApplication::focusWidget());
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        // place() moves, shows and raises the ring, which sends such events back here: m_placing
        // keeps it from calling itself.
        if (m_target && !m_placing && watched->isWidgetType() && watched != m_ring) {
            auto *widget = static_cast<QWidget *>(watched);
            // A direct child of the window may have come to lie over the ring, so its changes also
            // lead to a new raise().
            if (widget == m_target || widget->isAncestorOf(m_target) || widget->parentWidget() == m_target->window())
                place();
        }
        break;
    default:
        break;
    }
    // The filter only observes: returning true would keep the event from its receiver.
    return false;
}

void FocusRing::follow(QWidget *focus)
{
    m_target = ringless(focus) ? nullptr : focus;
    if (m_target && (!m_ring || m_ring->parentWidget() != m_target->window())) {
        delete m_ring;
        m_ring = new RingOverlay(m_target->window());
    }
    place();
}

void FocusRing::place()
{
    if (!m_ring)
        return;
    m_placing = true;
    // The part of the widget its parents leave in sight, in the window.
    QRect seen;
    if (m_target && m_target->isVisible()) {
        seen = m_target->rect();
        // Each step moves the rectangle into the parent's coordinates and cuts it there. A 50x40
        // widget at (10, 90) in a 100x100 window leaves (10, 90, 50, 10).
        for (const QWidget *w = m_target; !w->isWindow() && w->parentWidget(); w = w->parentWidget())
            seen = seen.translated(w->pos()).intersected(w->parentWidget()->rect());
    }
    if (seen.isEmpty()) {
        m_ring->hide();
    } else {
        QWidget *window = m_ring->parentWidget();
        // That rectangle grows by 3 to (7, 87, 56, 16), then the window's edge cuts its height to
        // 13.
        m_ring->setGeometry(seen.adjusted(-kOutset, -kOutset, kOutset, kOutset).intersected(window->rect()));
        m_ring->show();
        m_ring->raise();
        m_ring->update();
    }
    m_placing = false;
}

} // namespace kivo
