#include "ui/ComboFit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QStandardItemModel>
#include <QStylePainter>

namespace kivo {

namespace {

// About the width of a long name in characters: the box may grow to it
// where there is room, and shrinks below it where there is not.
constexpr int kShownCharacters = 16;

void tipEveryItem(QComboBox *box, int first, int last)
{
    for (int row = first; row <= last && row < box->count(); ++row) {
        const QString text = box->itemText(row);
        if (box->itemData(row, Qt::ToolTipRole).toString() != text)
            box->setItemData(row, text, Qt::ToolTipRole);
    }
}

// The most characters of a chosen name that are measured: more than the
// widest box shows.
constexpr qsizetype kMostMeasured = 1000;

// The box's look as the style draws it, with its chosen text and icon.
QStyleOptionComboBox chosenOption(const QComboBox *box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = false;
    option.frame = box->hasFrame();
    option.subControls = QStyle::SC_All;
    option.currentText = box->currentText();
    option.currentIcon = box->itemIcon(box->currentIndex());
    option.iconSize = box->iconSize();
    if (box->view()->isVisible())
        option.state |= QStyle::State_On;
    return option;
}

// Paints a box whose chosen text does not fit with that text cut short by
// "…" (the style alone would clip it mid-letter); a text that fits, an empty
// choice and an editable box are left to the style.
class ElideChosenText : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QComboBox *>(watched);
        if (event->type() != QEvent::Paint || !box || box->isEditable() || box->currentIndex() < 0)
            return false;
        QStyleOptionComboBox option = chosenOption(box);
        const QString shown = chosenTextAsShown(box);
        if (shown == option.currentText)
            return false;
        option.currentText = shown;
        QStylePainter painter(box);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
        return true;
    }
};

} // namespace

QString chosenTextAsShown(const QComboBox *box)
{
    const QStyleOptionComboBox option = chosenOption(box);
    QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    if (!option.currentIcon.isNull())
        field.setWidth(field.width() - option.iconSize.width() - 4);
    const int room = field.width() - 2;
    const QString &text = option.currentText;
    const QFontMetrics metrics = box->fontMetrics();
    const QString measured = text.left(kMostMeasured);
    if (measured.size() == text.size() && metrics.horizontalAdvance(text) <= room)
        return text;
    const QString shown = metrics.elidedText(measured, Qt::ElideRight, room);
    // The measured start fits: say that more follows.
    return shown == measured ? measured + QChar(0x2026) : shown;
}

void keepComboInPlace(QComboBox *box)
{
    if (!box)
        return;
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kShownCharacters);
    box->view()->setTextElideMode(Qt::ElideRight);
    box->installEventFilter(new ElideChosenText(box));
    box->setToolTip(box->currentText());
    tipEveryItem(box, 0, box->count() - 1);
    QObject::connect(box, &QComboBox::currentTextChanged, box, [box](const QString &text) { box->setToolTip(text); });
    QAbstractItemModel *model = box->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, box,
                     [box](const QModelIndex &, int first, int last) { tipEveryItem(box, first, last); });
    QObject::connect(model, &QAbstractItemModel::dataChanged, box,
                     [box](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                         if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                             tipEveryItem(box, from.row(), to.row());
                     });
    QObject::connect(model, &QAbstractItemModel::modelReset, box, [box] { tipEveryItem(box, 0, box->count() - 1); });
}

} // namespace kivo
