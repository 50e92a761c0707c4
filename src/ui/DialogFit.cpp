#include "ui/DialogFit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kivo {

namespace {

// Room kept free between a dialog and its window's edges.
constexpr int kWindowMargin = 16;

} // namespace

QRect dialogRoomFor(const QWidget *dialog)
{
    const QWidget *host = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // A dialog opened from another dialog (a chooser from a form) takes the
    // room of the application's window, not of the small dialog under it.
    while (host && qobject_cast<const QDialog *>(host) && host->parentWidget())
        host = host->parentWidget()->window();
    QRect room;
    if (host && host != dialog) {
        room = QRect(host->mapToGlobal(QPoint(0, 0)), host->size());
    } else if (const QScreen *screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen()) {
        room = screen->availableGeometry();
    }
    if (room.width() > 4 * kWindowMargin && room.height() > 4 * kWindowMargin)
        room.adjust(kWindowMargin, kWindowMargin, -kWindowMargin, -kWindowMargin);
    return room;
}

void fitDialogToWindow(QWidget *dialog, double heightFraction)
{
    const QRect room = dialogRoomFor(dialog);
    if (room.isEmpty())
        return;
    const QSize most(std::min(dialog->maximumWidth(), room.width()), std::min(dialog->maximumHeight(), room.height()));
    if (most != dialog->maximumSize())
        dialog->setMaximumSize(most);
    if (QLayout *layout = dialog->layout())
        layout->activate();
    QSize wanted = dialog->sizeHint().expandedTo(dialog->minimumSizeHint()).expandedTo(dialog->minimumSize());
    if (heightFraction > 0)
        wanted.setHeight(static_cast<int>(room.height() * heightFraction));
    const QSize size = wanted.boundedTo(room.size()).expandedTo(dialog->minimumSize());
    dialog->resize(size);
    dialog->move(room.center().x() - size.width() / 2 + 1, room.center().y() - size.height() / 2 + 1);
    // Placed: the dialog's own centring on show (which measures it before its
    // layout has settled) is not to move it again.
    dialog->setAttribute(Qt::WA_Moved);
}

DialogFit::DialogFit(QObject *parent) : QObject(parent) {}

void DialogFit::install(QCoreApplication *app)
{
    if (!app || app->findChild<DialogFit *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new DialogFit(app));
}

bool DialogFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow())
            fitDialogToWindow(dialog);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kivo
