/*
 * Both layouts measure and place with one routine each: arrange() walks the items and returns the
 * height used, and moves them only when asked to apply. heightForWidth() runs it dry and
 * setGeometry() runs it for real, so the height told to the parent matches the placement at that
 * width. Items for which isEmpty() holds, such as hidden widgets, take neither room nor gap. The
 * layouts own the items they are given: takeAt() passes one back to its caller, and the
 * destructors delete those left.
 */
#include "ui/Layouts.h"

#include <QStyle>
#include <QWidget>

namespace kivo {

namespace {

// An item's place as laid out from the left, mirrored inside the layout's
// rectangle when its widget reads from the right: the first item then sits
// at the right edge, as the toolkit's own layouts place it.
QRect mirroredIfRightToLeft(const QLayout *layout, const QRect &within, const QRect &item)
{
    const QWidget *widget = layout->parentWidget();
    if (!widget || widget->layoutDirection() != Qt::RightToLeft)
        return item;
    // Mirrors within the layout's full rectangle, margins included: in one 100 wide from x 0, an
    // item 30 wide at x 0 moves to x 70.
    return QStyle::visualRect(Qt::RightToLeft, within, item);
}

} // namespace

FlowLayout::FlowLayout(QWidget *parent, int horizontalGap, int verticalGap)
    : QLayout(parent), m_hGap(horizontalGap), m_vGap(verticalGap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() gives null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

// value() gives null for an index out of range, which callers walking a layout's items rely on to
// stop.
QLayoutItem *FlowLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // The preferred width puts everything on one line, with gaps only between items: widths 40
        // and 30 with a gap of 6 give 76.
        width += item->sizeHint().width() + (width > 0 ? m_hGap : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // The widest and tallest single item set the minimum, since wrapping can bring a line down to
    // one item.
    for (QLayoutItem *item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // right() is the last pixel inside, hence the + 1. In a width of 100 with a gap of 6, two
        // items of 47 fit exactly (47 + 6 + 47), while a second one of 48 wraps. An item at the
        // line's start never wraps, so one too wide for the area leaves no blank line above it.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_vGap;
            lineHeight = 0;
        }
        if (apply)
            item->setGeometry(mirroredIfRightToLeft(this, rect, QRect(QPoint(x, y), hint)));
        x += hint.width() + m_hGap;
        lineHeight = std::max(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

ResponsiveGridLayout::ResponsiveGridLayout(std::vector<std::pair<int, int>> thresholds, int fallbackColumns, int gap,
                                           QWidget *parent)
    : QLayout(parent), m_thresholds(std::move(thresholds)), m_fallback(fallbackColumns), m_gap(gap)
{
    setContentsMargins(0, 0, 0, 0);
}

ResponsiveGridLayout::~ResponsiveGridLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

int ResponsiveGridLayout::columnsForWidth(int width) const
{
    // The first match wins, so thresholds must run from the largest minimum down: with (900, 3)
    // before (600, 2), a width of 700 gives 2.
    for (const auto &[minimum, columns] : m_thresholds) {
        if (width >= minimum)
            return columns;
    }
    return m_fallback;
}

void ResponsiveGridLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *ResponsiveGridLayout::itemAt(int index) const { return m_items.value(index); }

QLayoutItem *ResponsiveGridLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int ResponsiveGridLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

void ResponsiveGridLayout::setGeometry(const QRect &rect)
{
    // Read before the base class stores the new rectangle, or the comparison below would never see
    // a change.
    const int before = geometry().width();
    QLayout::setGeometry(rect);
    arrange(rect, true);
    // Another width gives another number of rows: the least height changes
    // with it, and the parent is to lay out again with the new one.
    if (rect.width() != before && parentWidget())
        parentWidget()->updateGeometry();
}

QSize ResponsiveGridLayout::sizeHint() const
{
    const int width = 820;
    return QSize(width, heightForWidth(width));
}

QSize ResponsiveGridLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    // At the width it was given, the tiles need their rows' height: a parent
    // that has less scrolls instead of crushing them to their top edge.
    const int width = geometry().width();
    // The height is 0 until a first width is known. The width asks for the margins alone, so the
    // tiles never stop the parent from narrowing.
    return QSize(m.left() + m.right(), width > 0 ? heightForWidth(width) : 0);
}

int ResponsiveGridLayout::arrange(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    // At least one column, as the count divides the width below.
    const int columns = std::max(1, columnsForWidth(area.width()));
    // A dry run may ask about some other width, so it leaves columns() alone.
    if (apply)
        m_columns = columns;
    // Kept fractional so that rounding doesn't add up across a row: 400 wide with 3 columns and a
    // gap of 10 gives 126.67, so tiles 126 wide start at 0, 137 and 273.
    const double tileWidth = std::max(0.0, double(area.width() - (columns - 1) * m_gap) / columns);
    int y = area.y();
    int rowHeight = 0;
    int column = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // The row is closed only when another item follows, so a full last row adds no empty one.
        if (column == columns) {
            column = 0;
            y += rowHeight + m_gap;
            rowHeight = 0;
        }
        const int x = area.x() + static_cast<int>(std::lround(column * (tileWidth + m_gap)));
        const int w = static_cast<int>(std::floor(tileWidth));
        const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : item->sizeHint().height();
        if (apply)
            item->setGeometry(mirroredIfRightToLeft(this, rect, QRect(x, y, w, h)));
        rowHeight = std::max(rowHeight, h);
        ++column;
    }
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace kivo
