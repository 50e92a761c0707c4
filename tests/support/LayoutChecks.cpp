#include "support/LayoutChecks.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>

#include <algorithm>

namespace kivo::test {

namespace {

QString nameOf(const QWidget *widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : widget->objectName();
}

QString sizeText(const QWidget *widget)
{
    return QStringLiteral("%1x%2").arg(widget->width()).arg(widget->height());
}

// Whether a widget is shown inside the part of a scroll area that is on screen
// (parts scrolled away are not drawn, so they cannot look cut).
bool shownOnScreen(const QWidget *widget, const QWidget *window)
{
    return widget->isVisibleTo(window) && widget->width() > 0 && widget->height() > 0;
}

// The height the label's text needs at its width, measured on the text as
// it is laid out (an Arabic text takes the line height of the font that
// draws it): every line of a text that wraps (a word-wrapped label, or one
// that breaks its text over several lines itself), else its one line.
int neededHeight(const QLabel *label)
{
    if (label->text().isEmpty() || label->pixmap().isNull() == false)
        return 0;
    if (label->wordWrap() || label->hasHeightForWidth() || label->inherits("kivo::ElidedLabel"))
        return label->heightForWidth(label->width());
    return label->minimumSizeHint().height();
}

} // namespace

QStringList layoutMisfits(const QWidget *window, const QWidget *root)
{
    QStringList found;
    if (root->minimumSizeHint().width() > window->width())
        found << QStringLiteral("%1 needs %2 px wide").arg(nameOf(root)).arg(root->minimumSizeHint().width());
    for (const QAbstractScrollArea *area : root->findChildren<QAbstractScrollArea *>()) {
        if (area->isVisibleTo(window) && area->horizontalScrollBar()->isVisibleTo(window))
            found << QStringLiteral("scrolls sideways: %1 %2").arg(nameOf(area), sizeText(area));
    }
    // Content wider than the area that shows it, with no way to scroll to the rest.
    for (const QScrollArea *area : root->findChildren<QScrollArea *>()) {
        const QWidget *inside = area->widget();
        if (area->isVisibleTo(window) && inside && !area->horizontalScrollBar()->isVisibleTo(window)
            && inside->width() > area->viewport()->width() + 1)
            found << QStringLiteral("cut at the side: %1 %2 in %3 px")
                         .arg(nameOf(inside), sizeText(inside))
                         .arg(area->viewport()->width());
    }
    // Rows of a list wider than the list shows them.
    for (const QListView *list : root->findChildren<QListView *>()) {
        if (!list->isVisibleTo(window) || !list->model() || list->model()->rowCount() == 0)
            continue;
        const QRect row = list->visualRect(list->model()->index(0, 0));
        if (row.right() > list->viewport()->width())
            found << QStringLiteral("rows wider than %1 (%2): %3 px").arg(nameOf(list), sizeText(list)).arg(row.width());
    }
    // A list with rows that shows none of them whole (collapsed to a
    // hairline), and rows shorter than what their delegate paints (a text
    // line drawn over the row's edge and the next row).
    for (const QListView *list : root->findChildren<QListView *>()) {
        if (!list->isVisibleTo(window) || !list->model() || list->model()->rowCount() == 0 || !list->itemDelegate())
            continue;
        const int rows = std::min(list->model()->rowCount(), 30);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex index = list->model()->index(r, 0);
            const QRect shown = list->visualRect(index);
            QStyleOptionViewItem option;
            option.widget = list;
            option.rect = shown;
            option.font = list->font();
            const int wanted = list->itemDelegate()->sizeHint(option, index).height();
            if (r == 0 && list->viewport()->height() + 2 < std::min(wanted, shown.height()))
                found << QStringLiteral("rows hidden: %1 %2 shows %3 px of a %4 px row")
                             .arg(nameOf(list), sizeText(list))
                             .arg(list->viewport()->height())
                             .arg(shown.height());
            if (shown.height() > 0 && shown.height() + 2 < wanted) {
                found << QStringLiteral("row cut: %1 row %2 is %3 px, its content needs %4")
                             .arg(nameOf(list))
                             .arg(r)
                             .arg(shown.height())
                             .arg(wanted);
                break;
            }
        }
    }
    const QRect windowRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (!shownOnScreen(widget, window))
            continue;
        const auto *button = qobject_cast<const QAbstractButton *>(widget);
        const auto *label = qobject_cast<const QLabel *>(widget);
        const QString name = nameOf(widget);
        if (button || label || qobject_cast<const QLineEdit *>(widget)) {
            const QRect shown(widget->mapToGlobal(QPoint(0, 0)), widget->size());
            if (shown.left() < windowRect.left() || shown.right() > windowRect.right() + 1) {
                found << QStringLiteral("off the side: %1 %2 at %3..%4")
                             .arg(name, sizeText(widget))
                             .arg(shown.left() - windowRect.left())
                             .arg(shown.right() - windowRect.left());
                continue;
            }
        }
        if (button && !widget->inherits("QLineEditIconButton")) { // a line edit's own clear button
            const QSize least = widget->minimumSizeHint();
            if (widget->width() < least.width() || widget->height() + 4 < least.height())
                found << QStringLiteral("squeezed: %1 %2 < %3x%4").arg(name, sizeText(widget)).arg(least.width()).arg(least.height());
        } else if (label) {
            // A label's text is drawn centred in its height: a line box
            // short by more than 2 px loses the bottom of commas and
            // descenders ("4,500" reads "4.500") and the top of the line
            // runs into what lies above it (an icon over a title).
            const int needed = neededHeight(label);
            if (widget->height() < needed - 2)
                found << QStringLiteral("text cut: %1 %2 needs %3 high (%4)")
                             .arg(name, sizeText(widget))
                             .arg(needed)
                             .arg(label->text().left(40));
        } else if (widget->layout() && !qobject_cast<const QAbstractScrollArea *>(widget)
                   && !widget->inherits("QScrollAreaViewport") && !qobject_cast<const QAbstractScrollArea *>(widget->parentWidget())) {
            // A card or row: its layout's least height is what its content needs.
            const int least = widget->layout()->minimumSize().height();
            if (widget->height() + 4 < least)
                found << QStringLiteral("crushed: %1 %2 needs %3 high").arg(name, sizeText(widget)).arg(least);
        }
    }
    return found;
}

} // namespace kivo::test
