#pragma once

#include "ui/RecordList.h"

#include <QFont>
#include <QModelIndex>

#include <functional>

namespace kivo {

// Row heights of a list whose tiles never wrap, so that a row's height
// follows from which parts its tile has (its kind, 0 to 3: the page's own
// numbering). Rows of one kind share one height, measured once per width and
// font from the first row of that kind; placing the rest shapes no text.
// While the list lays out the rows beyond its first screen (estimating), a
// row whose kind was not read yet is not read: it takes the mean height of
// the rows told so far, and its own once scrolling shows it.
class KindRowHeights : public RecordTileDelegate {
    Q_OBJECT
public:
    // The kind (0 to 3) of a row of the record model under the view's
    // filter; without `read`, -1 for a row not read yet.
    using KindOf = std::function<int(int recordRow, bool read)>;
    KindRowHeights(KindOf kindOf, QObject *parent);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    KindOf m_kindOf;
    mutable int m_width = -1;
    mutable QFont m_font;
    mutable int m_heights[4] = {0, 0, 0, 0};
    // The heights told for read rows at this width and font (the estimate).
    mutable qint64 m_toldTotal = 0;
    mutable qint64 m_told = 0;
};

// Gives the rows of a page's list the heights of their kinds: each row's
// kind (kindOf its record, 0 to 3) is read once, when the list first asks
// for it, and read again after the rows of the record model under the
// view's filter changed.
void useKindRowHeights(RecordTileView *view, const RecordFilterModel *filter, std::function<int(const QJsonObject &record)> kindOf);

} // namespace kivo
