#include "ui/ComboFit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStandardItemModel>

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

} // namespace

void keepComboInPlace(QComboBox *box)
{
    if (!box)
        return;
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kShownCharacters);
    box->view()->setTextElideMode(Qt::ElideRight);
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
