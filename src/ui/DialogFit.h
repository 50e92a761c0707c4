#pragma once

// Dialogs and sheets fit the window they belong to: never larger than that
// window (less a margin on each side) and centred on it, whatever their
// size. A dialog whose content is taller scrolls that content itself (the
// form dialog keeps its actions under its scrolling body).

#include <QObject>

class QCoreApplication;
#include <QRect>
class QWidget;

namespace kivo {

// The area a dialog may take on screen (global coordinates): its parent's
// window less the margin, or the screen's available area without a parent.
QRect dialogRoomFor(const QWidget *dialog);

// Caps the dialog's size to its room, resizes it to what it asks for within
// that (a height fraction > 0 asks for that share of the room's height) and
// centres it on the room. Positions it for good: the toolkit's own placement
// on show is skipped.
void fitDialogToWindow(QWidget *dialog, double heightFraction = 0);

// Fits every dialog of the application when it is shown; installed once (a
// second call does nothing).
class DialogFit : public QObject {
    Q_OBJECT
public:
    static void install(QCoreApplication *app);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit DialogFit(QObject *parent);
};

} // namespace kivo
