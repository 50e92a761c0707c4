/*
 * Lays out and paints the nodes that hold other content: columns, boxes, rows and tables. Each one
 * works from the width it is offered: its height follows from that width, and painting measures
 * again with the same rules, so no sizes are kept between calls. Boxes stack their content through
 * a column, and plain boxes and tables also cut themselves into slices that can fall on different
 * pages. A slice carries its height and a paint function that is run later with the rectangle it
 * was given. The functions at the end wrap these nodes into blocks.
 */
#include "export/PdfNode.h"

#include <QPainterPath>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kivo {

namespace {

// --- Containers --------------------------------------------------------------

class ColumnNode final : public PdfNode {
public:
    // Takes its children by value and moves them in; the blocks share their nodes, so the same
    // block may also sit in another container.
    ColumnNode(std::vector<PdfBlock> children, qreal spacing) : m_children(std::move(children)), m_spacing(spacing) {}

    // The widest child decides, since children are stacked and each gets the full width. An empty
    // column has width 0.
    qreal naturalWidth(const LayoutContext &ctx) const override
    {
        qreal width = 0;
        for (const PdfBlock &child : m_children)
            width = std::max(width, child.node().naturalWidth(ctx));
        return width;
    }

    qreal height(qreal width, const LayoutContext &ctx) const override
    {
        qreal total = 0;
        // Spacing goes only between children: three children of 20 with a spacing of 5 give 20 +
        // 25 + 25 = 70.
        for (size_t i = 0; i < m_children.size(); ++i)
            total += m_children[i].node().height(width, ctx) + (i > 0 ? m_spacing : 0);
        return total;
    }

    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        qreal y = rect.top();
        // Steps down exactly as height() adds up, asking each child for its height at the same
        // width. If the two differed, the children would run past or fall short of the space the
        // parent reserved.
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (i > 0)
                y += m_spacing;
            const PdfNode &child = m_children[i].node();
            const qreal h = child.height(rect.width(), ctx);
            child.paint(painter, QRectF(rect.left(), y, rect.width(), h), ctx);
            y += h;
        }
    }

    // The slices of the children one after the other (each child flowing as
    // it does on its own), with the spacing between them.
    std::vector<PdfSlice> childSlices(qreal width, const LayoutContext &ctx) const
    {
        std::vector<PdfSlice> slices;
        for (size_t i = 0; i < m_children.size(); ++i) {
            // The spacing becomes a slice of its own with an empty paint function, so whoever
            // paints slices has to test for one before calling it.
            if (i > 0 && m_spacing > 0)
                slices.push_back({m_spacing, {}, false, true});
            // Binding to the slices member keeps the temporary flow alive for the whole loop, and
            // as nothing else holds it, its slices can be moved out.
            for (PdfSlice &slice : m_children[i].node().flow(width, ctx).slices)
                slices.push_back(std::move(slice));
        }
        return slices;
    }

private:
    std::vector<PdfBlock> m_children;
    qreal m_spacing;
};

// A padded frame around a column of children. Widths and heights in the style are outer sizes, so
// padding is taken from them, not added to them.
class BoxNode final : public PdfNode {
public:
    // The inner column gets a spacing of 0, so gaps between the children of a box come only from
    // space blocks among them.
    BoxNode(const PdfBoxStyle &style, std::vector<PdfBlock> children)
        : m_style(style), m_content(std::make_shared<ColumnNode>(std::move(children), 0))
    {
    }

    qreal naturalWidth(const LayoutContext &ctx) const override
    {
        if (m_style.width > 0)
            return m_style.width;
        return m_content->naturalWidth(ctx) + m_style.padding.left() + m_style.padding.right();
    }

    qreal height(qreal width, const LayoutContext &ctx) const override
    {
        // A fixed height is returned without measuring the content.
        if (m_style.height > 0)
            return m_style.height;
        return contentHeight(width, ctx) + m_style.padding.top() + m_style.padding.bottom();
    }

    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        // The box may be narrower than the rectangle, so its alignment places it there. The height
        // is asked for with the full offered width because height() applies boxWidth() itself.
        const qreal width = boxWidth(rect.width());
        const QRectF box(alignedLeft(rect, width, m_style.alignment), rect.top(), width, height(rect.width(), ctx));
        painter.save();
        // Moves the origin to the centre of the box, turns, and moves back, so the box spins in
        // place. The painter takes degrees while the style holds radians. The save and restore
        // around it keep the turn from reaching later blocks.
        if (m_style.rotation != 0) {
            painter.translate(box.center());
            painter.rotate(qRadiansToDegrees(m_style.rotation));
            painter.translate(-box.center());
        }
        if (m_style.fill.isValid() || (m_style.borderColor.isValid() && m_style.borderWidth > 0)) {
            // A stroke is centred on its path, so the path is pulled in by half the border: a
            // border of 2 moves it in by 1 and the outer edge of the line meets the edge of the
            // box.
            const qreal inset = m_style.borderColor.isValid() ? m_style.borderWidth / 2 : 0;
            const QRectF shape = box.adjusted(inset, inset, -inset, -inset);
            QPainterPath path;
            if (m_style.cornerRadius > 0)
                path.addRoundedRect(shape, m_style.cornerRadius, m_style.cornerRadius);
            else
                path.addRect(shape);
            // The fill comes before the border, otherwise it would cover the inner half of the
            // line.
            if (m_style.fill.isValid())
                painter.fillPath(path, m_style.fill);
            if (m_style.borderColor.isValid() && m_style.borderWidth > 0) {
                QPen pen(m_style.borderColor, m_style.borderWidth);
                if (m_style.borderDash > 0) {
                    pen.setStyle(Qt::CustomDashLine);
                    // The default square cap would lengthen every dash by the pen's width and eat
                    // into the gaps; a flat cap keeps both equal.
                    pen.setCapStyle(Qt::FlatCap);
                    // Dash patterns are counted in pen widths, not points: a dash of 6 with a
                    // border of 2 is 3 units.
                    const qreal units = m_style.borderDash / m_style.borderWidth;
                    pen.setDashPattern({units, units});
                }
                painter.setPen(pen);
                painter.setBrush(Qt::NoBrush);
                painter.drawPath(path);
            }
        }
        QRectF inner = box.marginsRemoved(m_style.padding);
        if (m_style.centreContent) {
            const qreal h = m_content->height(inner.width(), ctx);
            // Half of the spare height goes above the content: 100 inside and 40 of content starts
            // it 30 lower. Content taller than the inside has no spare height and starts at the
            // top.
            inner.moveTop(inner.top() + std::max<qreal>(0, (inner.height() - h) / 2));
        }
        m_content->paint(painter, inner, ctx);
        painter.restore();
    }

    // A plain filled box (no fixed size, border or turn) flows over pages
    // line by line, its fill continuing on the next page, so that a long
    // text inside it is never drawn past the bottom of a page. It moves to
    // the next page whole when it fits there.
    PdfFlow flow(qreal width, const LayoutContext &ctx) const override
    {
        // A fixed size, turn, centring or visible border needs the box as one piece, so any of
        // them hands the work to the base class.
        const bool plain = m_style.width <= 0 && m_style.height <= 0 && m_style.rotation == 0 && !m_style.centreContent
            && !(m_style.borderColor.isValid() && m_style.borderWidth > 0);
        if (!plain)
            return PdfNode::flow(width, ctx);
        const QMarginsF padding = m_style.padding;
        const qreal inner = std::max<qreal>(0, width - padding.left() - padding.right());
        std::vector<PdfSlice> content = m_content->childSlices(inner, ctx);
        PdfFlow result;
        result.keepTogether = true;
        const QColor fill = m_style.fill;
        const qreal radius = m_style.cornerRadius;
        for (size_t i = 0; i < content.size(); ++i) {
            const bool first = i == 0;
            const bool last = i + 1 == content.size();
            // Top padding belongs to the first slice and bottom padding to the last. With 10 of
            // each and three lines of 12, the slices are 22, 12 and 22 high, which add up to the
            // whole box.
            const qreal above = first ? padding.top() : 0;
            const qreal below = last ? padding.bottom() : 0;
            PdfSlice slice;
            slice.height = above + content[i].height + below;
            // A wish of the content to stay with its next slice is passed on, so wrapping it in a
            // box does not loosen it.
            slice.keepWithNext = content[i].keepWithNext;
            PaintFn inside = content[i].paint;
            // Everything is captured by value because the painting happens after this method has
            // returned and its local slices are gone.
            slice.paint = [fill, radius, first, last, above, padding, inside](QPainter &p, const QRectF &r) {
                if (fill.isValid()) {
                    // Rounded only where the box begins and ends.
                    const QRectF shape = r.adjusted(0, first ? 0 : -radius - 1, 0, last ? 0 : radius + 1);
                    QPainterPath path;
                    if (radius > 0)
                        path.addRoundedRect(shape, radius, radius);
                    else
                        path.addRect(shape);
                    p.save();
                    p.setClipRect(r);
                    p.fillPath(path, fill);
                    p.restore();
                }
                if (inside) {
                    // Gives the content the height it had before padding was added, taking off the
                    // same amounts that went into the slice's height.
                    const qreal h = r.height() - above - (last ? padding.bottom() : 0);
                    inside(p, QRectF(r.left() + padding.left(), r.top() + above,
                                     r.width() - padding.left() - padding.right(), h));
                }
            };
            result.slices.push_back(std::move(slice));
        }
        // Without any content slice there is nothing to carry the padding and fill, so the base
        // class handles the empty box.
        if (result.slices.empty())
            return PdfNode::flow(width, ctx);
        return result;
    }

private:
    // A fixed width never exceeds what is offered: 200 in a space of 150 becomes 150.
    qreal boxWidth(qreal offered) const { return m_style.width > 0 ? std::min(m_style.width, offered) : offered; }

    qreal contentHeight(qreal width, const LayoutContext &ctx) const
    {
        const qreal inner = boxWidth(width) - m_style.padding.left() - m_style.padding.right();
        return m_content->height(std::max<qreal>(0, inner), ctx);
    }

    PdfBoxStyle m_style;
    // Held as a ColumnNode rather than as a block because flow() needs childSlices(), which only
    // the column has.
    std::shared_ptr<ColumnNode> m_content;
};

// Places cells side by side. Measuring and painting both take their widths from cellWidths(), so
// text wraps the same way in both.
class RowNode final : public PdfNode {
public:
    RowNode(std::vector<PdfRowCell> cells, PdfRowOptions options) : m_cells(std::move(cells)), m_options(options) {}

    qreal naturalWidth(const LayoutContext &ctx) const override
    {
        qreal width = m_cells.empty() ? 0 : m_options.spacing * static_cast<qreal>(m_cells.size() - 1);
        // Fixed cells count with their set width, while flex and fit cells count with what their
        // content would like.
        for (const PdfRowCell &cell : m_cells)
            width += cell.sizing == PdfRowCell::Sizing::Fixed ? cell.value : cell.content.node().naturalWidth(ctx);
        return width;
    }

    qreal height(qreal width, const LayoutContext &ctx) const override
    {
        const std::vector<qreal> widths = cellWidths(width, ctx);
        qreal h = 0;
        for (size_t i = 0; i < m_cells.size(); ++i)
            h = std::max(h, m_cells[i].content.node().height(widths[i], ctx));
        return h;
    }

    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        const std::vector<qreal> widths = cellWidths(rect.width(), ctx);
        const qreal rowHeight = height(rect.width(), ctx);
        qreal x = rect.left();
        for (size_t i = 0; i < m_cells.size(); ++i) {
            const PdfNode &content = m_cells[i].content.node();
            const qreal h = content.height(widths[i], ctx);
            qreal y = rect.top();
            // Shifts a cell by the room left under it: in a row of 50, a cell of 20 moves down 15
            // when centred and 30 at the bottom. Top alignment is the case where neither flag is
            // set.
            if (m_options.verticalAlignment & Qt::AlignVCenter)
                y += (rowHeight - h) / 2;
            else if (m_options.verticalAlignment & Qt::AlignBottom)
                y += rowHeight - h;
            content.paint(painter, QRectF(x, y, widths[i], h), ctx);
            x += widths[i] + m_options.spacing;
        }
    }

private:
    // Shares out the width in order: spacing and fixed cells, then fit cells, then flex cells. For
    // 500 wide with a spacing of 10 and four cells, fixed 100, fit needing 70, and flex 1 and 2,
    // 470 is left after spacing, 370 after the fixed cell and about 300 after the fit cell, giving
    // the flex cells about 100 and 200.
    std::vector<qreal> cellWidths(qreal width, const LayoutContext &ctx) const
    {
        std::vector<qreal> widths(m_cells.size(), 0);
        qreal left = width - (m_cells.empty() ? 0 : m_options.spacing * static_cast<qreal>(m_cells.size() - 1));
        qreal flexTotal = 0;
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (m_cells[i].sizing == PdfRowCell::Sizing::Fixed) {
                widths[i] = std::max<qreal>(0, m_cells[i].value);
                left -= widths[i];
            } else if (m_cells[i].sizing == PdfRowCell::Sizing::Flex) {
                flexTotal += std::max<qreal>(0, m_cells[i].value);
            }
        }
        for (size_t i = 0; i < m_cells.size(); ++i) {
            if (m_cells[i].sizing != PdfRowCell::Sizing::Fit)
                continue;
            // The small addition keeps rounding from leaving the cell slightly too narrow for its
            // unwrapped content. Earlier fit cells take their share first. The upper bound is held
            // at 0 or more because clamp requires it not to lie below the lower one.
            widths[i] = std::clamp<qreal>(m_cells[i].content.node().naturalWidth(ctx) + kPdfEpsilon, 0, std::max<qreal>(0, left));
            left -= widths[i];
        }
        for (size_t i = 0; i < m_cells.size(); ++i) {
            // The test on the total avoids dividing by zero; when all factors are 0, the flex
            // cells keep a width of 0.
            if (m_cells[i].sizing == PdfRowCell::Sizing::Flex && flexTotal > 0)
                widths[i] = std::max<qreal>(0, left) * std::max<qreal>(0, m_cells[i].value) / flexTotal;
        }
        return widths;
    }

    std::vector<PdfRowCell> m_cells;
    PdfRowOptions m_options;
};

// --- Table -------------------------------------------------------------------

class TableNode final : public PdfNode {
public:
    explicit TableNode(PdfTable table) : m_table(std::move(table)) {}

    qreal naturalWidth(const LayoutContext &ctx) const override
    {
        qreal width = 0;
        const qreal padding = m_table.cellPadding.left() + m_table.cellPadding.right();
        for (size_t c = 0; c < m_table.columns.size(); ++c) {
            // A fixed column width already includes the cell padding, so none is added here.
            if (m_table.columns[c].width > 0) {
                width += m_table.columns[c].width;
                continue;
            }
            // Lays the text out in a width far beyond any page so that it does not wrap, then
            // takes the widest of the header and the body cells.
            qreal column = layoutRuns({{m_table.columns[c].header, m_table.headerStyle}}, 1e6, Qt::AlignLeft, false, ctx.theme).naturalWidth;
            for (const QStringList &row : m_table.rows)
                column = std::max(column, layoutRuns({{row.value(static_cast<int>(c)), m_table.cellStyle}}, 1e6, Qt::AlignLeft, false, ctx.theme).naturalWidth);
            width += column + padding;
        }
        return width;
    }

    // Adds up the slices of flow(), so the height cannot drift from what is painted. The header
    // counts once: its copy for later pages is kept apart from the slices.
    qreal height(qreal width, const LayoutContext &ctx) const override
    {
        const PdfFlow f = flow(width, ctx);
        return std::accumulate(f.slices.begin(), f.slices.end(), qreal(0), [](qreal sum, const PdfSlice &s) { return sum + s.height; });
    }

    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        qreal y = rect.top();
        for (const PdfSlice &slice : flow(rect.width(), ctx).slices) {
            if (slice.paint)
                slice.paint(painter, QRectF(rect.left(), y, rect.width(), slice.height));
            y += slice.height;
        }
    }

    PdfFlow flow(qreal width, const LayoutContext &ctx) const override
    {
        PdfFlow result;
        const std::vector<qreal> widths = columnWidths(width);
        // One non-empty header text is enough for a header row; the columns without one get an
        // empty cell in it.
        const bool hasHeader = std::any_of(m_table.columns.begin(), m_table.columns.end(),
                                           [](const PdfTableColumn &c) { return !c.header.isEmpty(); });
        const bool rules = m_table.rowRuleColor.isValid() && m_table.rowRuleWidth > 0;
        if (hasHeader) {
            QStringList headers;
            for (const PdfTableColumn &column : m_table.columns)
                headers << column.header;
            PdfSlice header = rowSlice(headers, widths, m_table.headerStyle, m_table.headerFill,
                                       rules && m_table.ruleBelowHeader, ctx);
            // Ties the header to the first row after it, so it is not left alone at the bottom of
            // a page.
            header.keepWithNext = true;
            result.slices.push_back(header);
            if (m_table.repeatHeader)
                result.repeatOnNewPage = header;
        }
        const bool total = !m_table.totalRow.isEmpty();
        for (size_t r = 0; r < m_table.rows.size(); ++r) {
            // Rows count from 0, so the odd indexes are the second, fourth and later even-placed
            // rows. The others get an invalid colour, which draws no fill.
            const QColor fill = (r % 2 == 1) ? m_table.alternateRowFill : QColor();
            const bool last = r + 1 == m_table.rows.size();
            // Rules separate body rows, so the last one has none, even when a total row follows.
            const bool ruleBelow = rules && !last;
            PdfSlice row = rowSlice(m_table.rows[r], widths, m_table.cellStyle, fill, ruleBelow, ctx);
            // The total row goes onto a page with the last body row.
            row.keepWithNext = last && total;
            result.slices.push_back(std::move(row));
        }
        if (total)
            result.slices.push_back(rowSlice(m_table.totalRow, widths, m_table.totalStyle, m_table.totalFill, false, ctx));
        return result;
    }

private:
    // Fixed columns are served first and the others split the rest by their factors: 500 wide with
    // one column of 80 and factors 2 and 1 leaves 420, split into 280 and 140. These widths
    // include the cell padding.
    std::vector<qreal> columnWidths(qreal width) const
    {
        std::vector<qreal> widths(m_table.columns.size(), 0);
        qreal left = width;
        qreal flexTotal = 0;
        for (size_t c = 0; c < m_table.columns.size(); ++c) {
            if (m_table.columns[c].width > 0) {
                widths[c] = m_table.columns[c].width;
                left -= widths[c];
            } else {
                flexTotal += std::max<qreal>(0, m_table.columns[c].flex);
            }
        }
        for (size_t c = 0; c < m_table.columns.size(); ++c) {
            if (m_table.columns[c].width <= 0 && flexTotal > 0)
                widths[c] = std::max<qreal>(0, left) * std::max<qreal>(0, m_table.columns[c].flex) / flexTotal;
        }
        return widths;
    }

    // Lays out the texts once and returns a slice that draws them later. The header, body and
    // total rows all come from here, which keeps their columns lined up.
    PdfSlice rowSlice(const QStringList &cells, const std::vector<qreal> &widths, const PdfTextStyle &style,
                      const QColor &fill, bool ruleBelow, const LayoutContext &ctx) const
    {
        const QMarginsF padding = m_table.cellPadding;
        std::vector<std::shared_ptr<QTextLayout>> layouts;
        qreal textHeight = 0;
        // Goes by the columns, not the cells: a missing cell becomes an empty text and surplus
        // cells are ignored. Each text wraps within its column less the padding, and the tallest
        // sets the row's height.
        for (size_t c = 0; c < m_table.columns.size(); ++c) {
            const qreal inner = std::max<qreal>(0, widths[c] - padding.left() - padding.right());
            TextLayout text = layoutRuns({{cells.value(static_cast<int>(c)), style}}, inner, m_table.columns[c].alignment, true, ctx.theme);
            textHeight = std::max(textHeight, text.height);
            layouts.push_back(text.layout);
        }
        PdfSlice slice;
        slice.height = textHeight + padding.top() + padding.bottom();
        const QColor ruleColor = m_table.rowRuleColor;
        const qreal ruleWidth = m_table.rowRuleWidth;
        // The shared pointers to the text layouts live on in the paint function, so a copied
        // slice, such as the repeated header, draws the same layouts again without measuring.
        slice.paint = [layouts, widths, padding, fill, ruleBelow, ruleColor, ruleWidth](QPainter &p, const QRectF &r) {
            if (fill.isValid())
                p.fillRect(r, fill);
            qreal x = r.left();
            for (size_t c = 0; c < layouts.size(); ++c) {
                layouts[c]->draw(&p, QPointF(x + padding.left(), r.top() + padding.top()));
                x += widths[c];
            }
            // The rule lies inside the row, along its bottom edge, so it adds nothing to the
            // height and is painted over the fill.
            if (ruleBelow)
                p.fillRect(QRectF(r.left(), r.bottom() - ruleWidth, r.width(), ruleWidth), ruleColor);
        };
        return slice;
    }

    PdfTable m_table;
};

} // namespace

PdfBlock pdfColumn(std::vector<PdfBlock> children, qreal spacing)
{
    return PdfBlock(std::make_shared<ColumnNode>(std::move(children), spacing));
}

PdfBlock pdfBox(const PdfBoxStyle &style, std::vector<PdfBlock> children)
{
    return PdfBlock(std::make_shared<BoxNode>(style, std::move(children)));
}

// An empty space block of no height gives the cell its width without making the row taller.
PdfRowCell PdfRowCell::gap(qreal width) { return fixed(pdfSpace(0), width); }

PdfBlock pdfRow(std::vector<PdfRowCell> cells, PdfRowOptions options)
{
    return PdfBlock(std::make_shared<RowNode>(std::move(cells), options));
}

PdfBlock pdfTable(PdfTable table) { return PdfBlock(std::make_shared<TableNode>(std::move(table))); }

} // namespace kivo
