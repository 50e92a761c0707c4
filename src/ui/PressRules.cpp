#include "ui/PressRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QStyleHints>

namespace kivo {

bool ClickGesture::press(const QMouseEvent &event)
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    bool later = false;
    if (m_presses > 0 && event.button() == m_button) {
        if (event.type() == QEvent::MouseButtonDblClick) {
            later = true;
        } else if (m_presses >= 2 && event.timestamp() >= m_lastAt
                   && event.timestamp() - m_lastAt < static_cast<quint64>(hints->mouseDoubleClickInterval())) {
            const QPointF moved = event.globalPosition() - m_firstAt;
            const int near = hints->mouseDoubleClickDistance();
            later = qAbs(moved.x()) <= near && qAbs(moved.y()) <= near;
        }
    } else if (event.type() == QEvent::MouseButtonDblClick) {
        // The gesture's first press went elsewhere (it opened what now
        // takes this one): this is its second press all the same.
        later = true;
        m_presses = 1;
        m_firstAt = event.globalPosition();
    }
    if (!later) {
        m_presses = 0;
        m_firstAt = event.globalPosition();
    }
    m_button = event.button();
    m_lastAt = event.timestamp();
    ++m_presses;
    return later;
}

namespace {

// What a menu knows of the gesture that opened it.
class MenuGesture : public QObject {
public:
    explicit MenuGesture(QObject *menu) : QObject(menu) { setObjectName(QStringLiteral("menuGesture")); }
    ClickGesture gesture;
    bool ownPress = false;     // the user pressed on the menu with a press of its own
    bool dropRelease = false;  // the release of a dropped press is dropped too
};

MenuGesture *menuGestureOf(QMenu *menu)
{
    // Found by its name: the class has no meta-object of its own.
    auto *state = dynamic_cast<MenuGesture *>(
        menu->findChild<QObject *>(QStringLiteral("menuGesture"), Qt::FindDirectChildrenOnly));
    return state ? state : new MenuGesture(menu);
}

// Buttons that Enter presses: every push, tool and painted button; a check
// box or a radio button keeps Enter for its dialog.
QAbstractButton *pressableButton(QObject *watched)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button || qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button))
        return nullptr;
    return button;
}

} // namespace

PressRules::PressRules(QObject *parent) : QObject(parent) {}

void PressRules::install(QCoreApplication *app)
{
    if (!app || app->findChild<PressRules *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new PressRules(app));
}

bool PressRules::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        return menuPress(watched, event);
    case QEvent::KeyPress:
        return enterOnButton(watched, event);
    default:
        return false;
    }
}

bool PressRules::menuPress(QObject *watched, QEvent *event)
{
    auto *menu = qobject_cast<QMenu *>(watched);
    if (!menu)
        return false;
    MenuGesture *state = menuGestureOf(menu);
    if (event->type() == QEvent::Show) {
        // Each opening starts afresh: the press that opened it may go on.
        state->gesture.reset();
        state->ownPress = false;
        state->dropRelease = false;
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const bool drop = state->dropRelease;
        state->dropRelease = false;
        return drop;
    }
    if (state->ownPress)
        return false;
    // A press the platform delivers as the later press of a double or
    // triple click continues the gesture that opened the menu: it chooses
    // nothing, and the menu stays open for a press of the user's own.
    if (state->gesture.press(*static_cast<QMouseEvent *>(event))) {
        state->dropRelease = true;
        event->accept();
        return true;
    }
    state->ownPress = true;
    return false;
}

bool PressRules::enterOnButton(QObject *watched, QEvent *event)
{
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Only the first delivery, to the widget with the focus (an open popup
    // or menu takes its keys itself).
    if (!watched->isWidgetType() || watched != QApplication::focusWidget() || QApplication::activePopupWidget())
        return false;
    QAbstractButton *button = pressableButton(watched);
    if (!button || !button->isEnabled() || !button->isVisible())
        return false;
    event->accept();
    if (!key->isAutoRepeat())
        button->click();
    return true;
}

} // namespace kivo
