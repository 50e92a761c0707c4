/*
 * Rows of a list are given a height by kind, so that one measured tile serves all rows of its
 * kind. useKindRowHeights installs the delegate with a function that looks up and remembers each
 * source row's kind, and clears that memory when the model changes. sizeHint turns a kind into a
 * height, or answers with an average while estimating.
 */
#include "ui/KindRowHeights.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <iterator>

namespace kivo {

void useKindRowHeights(RecordTileView *view, const RecordFilterModel *filter, std::function<int(const QJsonObject &record)> kindOf)
{
    // The filter must already have a RecordListModel as its source: the lookup and the connections
    // below use it unchecked.
    const auto *rows = qobject_cast<const RecordListModel *>(filter->sourceModel());
    // Each row's kind (-1: not read yet), kept while the rows stay as they are.
    auto kinds = std::make_shared<std::vector<qint8>>();
    QAbstractItemDelegate *plain = view->itemDelegate();
    view->setItemDelegate(new KindRowHeights(
        [rows, kinds, kindOf = std::move(kindOf)](int sourceRow, bool read) {
            const JsonRows &all = rows->rows();
            if (sourceRow < 0 || sourceRow >= all.size())
                return 0;
            if (kinds->size() != std::size_t(all.size()))
                kinds->assign(std::size_t(all.size()), qint8(-1));
            // Only a call with `read` set runs kindOf; otherwise an unread row stays -1.
            qint8 &kind = (*kinds)[std::size_t(sourceRow)];
            if (kind < 0 && read)
                kind = qint8(std::clamp(kindOf(all.at(sourceRow)), 0, 3));
            return int(kind);
        },
        view));
    // A view does not own its delegate, so the former one is deleted here, after its replacement
    // is set.
    delete plain;
    view->setVaryingHeights();
    const auto forget = [kinds] { kinds->clear(); };
    QObject::connect(rows, &QAbstractItemModel::modelReset, view, forget);
    QObject::connect(rows, &QAbstractItemModel::layoutChanged, view, forget);
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, view, forget);
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, view, forget);
    QObject::connect(rows, &QAbstractItemModel::dataChanged, view, forget);
}

KindRowHeights::KindRowHeights(KindOf kindOf, QObject *parent) : RecordTileDelegate(parent), m_kindOf(std::move(kindOf)) {}

QSize KindRowHeights::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Measured at the width the list shows its rows now, as every tile is.
    const int width = rowWidth(option);
    if (width != m_width || option.font != m_font) {
        m_width = width;
        m_font = option.font;
        std::fill(std::begin(m_heights), std::end(m_heights), 0);
        m_toldTotal = 0;
        m_told = 0;
    }
    const int kind = m_kindOf(recordRow(index), !estimating());
    // An unread row gets the mean of the heights told so far: after 60, 60 and 90 that is 210 / 3
    // = 70.
    if (kind < 0)
        return QSize(0, m_told > 0 ? int(m_toldTotal / m_told) : kTileHeight);
    int &height = m_heights[std::clamp(kind, 0, 3)];
    // Zero marks a kind not yet measured at this width and font.
    if (height == 0) {
        // A kind's height is its first row's tile measured, never an estimate.
        const bool estimated = estimating();
        setEstimating(false);
        height = RecordTileDelegate::sizeHint(option, index).height();
        setEstimating(estimated);
    }
    m_toldTotal += height;
    ++m_told;
    return QSize(0, height);
}

} // namespace kivo
