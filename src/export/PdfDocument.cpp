#include "export/PdfDocument.h"

#include "export/PdfTextMap.h"

#include "export/QrCode.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

// Resource initialisation must be called from the global namespace.
static void initPdfFontResources() { Q_INIT_RESOURCE(fonts); }

namespace kivo {

namespace detail {

struct LayoutContext {
    const PdfTheme &theme;
};

using PaintFn = std::function<void(QPainter &, const QRectF &)>;

// One piece of a block that is placed whole on a page.
struct PdfSlice {
    qreal height = 0;
    PaintFn paint;
    // Goes to the next page together with the slice after it (a table header).
    bool keepWithNext = false;
    // Left out when it does not fit at the bottom of a page (spaces).
    bool droppedAtBreak = false;
};

// How a block flows over pages.
struct PdfFlow {
    std::vector<PdfSlice> slices;
    // Placed again at the top of a new page when the block breaks after its
    // first slice (a table's header row).
    std::optional<PdfSlice> repeatOnNewPage;
    bool pageBreak = false;
};

class PdfNode : public std::enable_shared_from_this<PdfNode> {
public:
    virtual ~PdfNode() = default;
    // The width the content wants without wrapping.
    virtual qreal naturalWidth(const LayoutContext &ctx) const = 0;
    virtual qreal height(qreal width, const LayoutContext &ctx) const = 0;
    virtual void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const = 0;
    // A block that may break across pages gives more than one slice.
    virtual PdfFlow flow(qreal width, const LayoutContext &ctx) const
    {
        PdfFlow result;
        auto self = shared_from_this();
        // The theme belongs to the document, which outlives its layout.
        const PdfTheme *theme = &ctx.theme;
        result.slices.push_back({height(width, ctx), [self, theme](QPainter &p, const QRectF &r) {
                                     self->paint(p, r, LayoutContext{*theme});
                                 }});
        return result;
    }
};

} // namespace detail

using detail::LayoutContext;
using detail::PaintFn;
using detail::PdfFlow;
using detail::PdfNode;
using detail::PdfSlice;

namespace {

constexpr qreal kEpsilon = 0.01;
// The PDF's device resolution; drawing is scaled from points to it.
constexpr int kPdfResolution = 1200;

// Text is laid out against a device of 72 dots per inch, so one unit of the
// layout is one point on every output (PDF, image, printer).
QPaintDevice *metricsDevice()
{
    static QImage *device = [] {
        auto *image = new QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        const int dotsPerMeter = qRound(72 / 0.0254);
        image->setDotsPerMeterX(dotsPerMeter);
        image->setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

QFont fontFor(const PdfTextStyle &style, const PdfTheme &theme, qreal scale = 1)
{
    QFont font;
    QStringList families{theme.family};
    families += theme.fallbackFamilies;
    font.setFamilies(families);
    font.setPointSizeF(std::max<qreal>(0.5, style.size * scale));
    // The theme's italic face is Medium and its bold italic face is Bold.
    PdfWeight weight = style.weight;
    if (style.italic && weight != PdfWeight::Bold)
        weight = PdfWeight::Medium;
    switch (weight) {
    case PdfWeight::Light: font.setWeight(QFont::Light); break;
    case PdfWeight::Regular: font.setWeight(QFont::Normal); break;
    case PdfWeight::Medium: font.setWeight(QFont::Medium); break;
    case PdfWeight::Bold: font.setWeight(QFont::Bold); break;
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    if (style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * scale);
    return font;
}

// A paragraph laid out at one width.
struct TextLayout {
    std::shared_ptr<QTextLayout> layout;
    qreal height = 0;
    qreal naturalWidth = 0;
};

TextLayout layoutRuns(const std::vector<PdfRun> &runs, qreal width, Qt::Alignment alignment, bool wrap,
                      const PdfTheme &theme, qreal scale = 1)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const PdfRun &run : runs) {
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(text.size());
        range.length = static_cast<int>(run.text.size());
        range.format.setFont(fontFor(run.style, theme, scale));
        range.format.setForeground(run.style.color);
        text += run.text;
        if (range.length > 0)
            formats.append(range);
    }
    // Line feeds end lines inside a paragraph.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    const PdfTextStyle baseStyle = runs.empty() ? PdfTextStyle{} : runs.front().style;
    auto layout = std::make_shared<QTextLayout>(text, fontFor(baseStyle, theme, scale), metricsDevice());
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    // A paragraph reads in the direction of its first letter: an Arabic line
    // right to left (its numbers and Latin words in their places, as on
    // screen), any other left to right. Its alignment stays where the
    // document puts it.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment((alignment & Qt::AlignHorizontal_Mask) | Qt::AlignAbsolute);
    layout->setTextOption(option);
    layout->setFormats(formats);

    TextLayout result;
    result.layout = layout;
    layout->beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(std::max<qreal>(0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
        result.naturalWidth = std::max(result.naturalWidth, line.naturalTextWidth());
    }
    layout->endLayout();
    result.height = y;
    return result;
}

// --- Text --------------------------------------------------------------------

class TextNode final : public PdfNode {
public:
    TextNode(std::vector<PdfRun> runs, Qt::Alignment alignment, bool fitted)
        : m_runs(std::move(runs)), m_alignment(alignment), m_fitted(fitted)
    {
    }

    qreal naturalWidth(const LayoutContext &ctx) const override
    {
        return layoutRuns(m_runs, 1e6, Qt::AlignLeft, false, ctx.theme).naturalWidth;
    }

    qreal height(qreal width, const LayoutContext &ctx) const override { return layoutAt(width, ctx).height; }

    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        layoutAt(rect.width(), ctx).layout->draw(&painter, rect.topLeft());
    }

    PdfFlow flow(qreal width, const LayoutContext &ctx) const override
    {
        PdfFlow result;
        const TextLayout text = layoutAt(width, ctx);
        std::shared_ptr<QTextLayout> layout = text.layout;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal top = line.y();
            const qreal lineHeight = line.height();
            result.slices.push_back({lineHeight, [layout, i, top](QPainter &p, const QRectF &r) {
                                         // Only this line, moved to the slice's place.
                                         layout->lineAt(i).draw(&p, QPointF(r.left(), r.top() - top));
                                     }});
        }
        return result;
    }

private:
    TextLayout layoutAt(qreal width, const LayoutContext &ctx) const
    {
        if (!m_fitted)
            return layoutRuns(m_runs, width, m_alignment, true, ctx.theme);
        TextLayout natural = layoutRuns(m_runs, width, m_alignment, false, ctx.theme);
        if (natural.naturalWidth <= width + kEpsilon || natural.naturalWidth <= 0)
            return natural;
        const qreal scale = std::max<qreal>(0.05, width / natural.naturalWidth);
        return layoutRuns(m_runs, width, m_alignment, false, ctx.theme, scale);
    }

    std::vector<PdfRun> m_runs;
    Qt::Alignment m_alignment;
    bool m_fitted;
};

// --- Space, rule, page break -------------------------------------------------

class SpaceNode final : public PdfNode {
public:
    explicit SpaceNode(qreal height) : m_height(std::max<qreal>(0, height)) {}
    qreal naturalWidth(const LayoutContext &) const override { return 0; }
    qreal height(qreal, const LayoutContext &) const override { return m_height; }
    void paint(QPainter &, const QRectF &, const LayoutContext &) const override {}
    PdfFlow flow(qreal, const LayoutContext &) const override
    {
        PdfFlow result;
        PdfSlice slice;
        slice.height = m_height;
        slice.droppedAtBreak = true;
        result.slices.push_back(slice);
        return result;
    }

private:
    qreal m_height;
};

class RuleNode final : public PdfNode {
public:
    RuleNode(QColor color, qreal thickness, qreal dash) : m_color(color), m_thickness(std::max<qreal>(0, thickness)), m_dash(dash) {}
    qreal naturalWidth(const LayoutContext &) const override { return 0; }
    qreal height(qreal, const LayoutContext &) const override { return m_thickness; }
    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &) const override
    {
        if (m_thickness <= 0 || !m_color.isValid())
            return;
        if (m_dash <= 0) {
            painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), m_thickness), m_color);
            return;
        }
        QPen pen(m_color, m_thickness, Qt::CustomDashLine, Qt::FlatCap);
        pen.setDashPattern({m_dash / m_thickness, m_dash / m_thickness});
        painter.save();
        painter.setPen(pen);
        const qreal y = rect.top() + m_thickness / 2;
        painter.drawLine(QPointF(rect.left(), y), QPointF(rect.right(), y));
        painter.restore();
    }

private:
    QColor m_color;
    qreal m_thickness;
    qreal m_dash;
};

class PageBreakNode final : public PdfNode {
public:
    qreal naturalWidth(const LayoutContext &) const override { return 0; }
    qreal height(qreal, const LayoutContext &) const override { return 0; }
    void paint(QPainter &, const QRectF &, const LayoutContext &) const override {}
    PdfFlow flow(qreal, const LayoutContext &) const override
    {
        PdfFlow result;
        result.pageBreak = true;
        return result;
    }
};

qreal alignedLeft(const QRectF &rect, qreal width, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return rect.left() + (rect.width() - width) / 2;
    if (alignment & Qt::AlignRight)
        return rect.right() - width;
    return rect.left();
}

// --- Image, QR code ----------------------------------------------------------

class ImageNode final : public PdfNode {
public:
    ImageNode(QImage image, QSizeF size, Qt::Alignment alignment) : m_image(std::move(image)), m_size(size), m_alignment(alignment) {}

    qreal naturalWidth(const LayoutContext &) const override
    {
        return m_size.isValid() && !m_size.isEmpty() ? m_size.width() : m_image.width() * 72.0 / 96.0;
    }

    qreal height(qreal width, const LayoutContext &ctx) const override { return drawSize(width, ctx).height(); }

    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        if (m_image.isNull())
            return;
        const QSizeF size = drawSize(rect.width(), ctx);
        const QRectF target(alignedLeft(rect, size.width(), m_alignment), rect.top(), size.width(), size.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
        painter.restore();
    }

private:
    QSizeF drawSize(qreal width, const LayoutContext &ctx) const
    {
        if (m_size.isValid() && !m_size.isEmpty())
            return m_size;
        if (m_image.isNull() || m_image.width() <= 0)
            return {0, 0};
        const qreal w = std::min(width, naturalWidth(ctx));
        return {w, w * m_image.height() / m_image.width()};
    }

    QImage m_image;
    QSizeF m_size;
    Qt::Alignment m_alignment;
};

class QrNode final : public PdfNode {
public:
    QrNode(const QString &text, qreal size, Qt::Alignment alignment, QColor color)
        : m_code(QrCode::encode(text)), m_size(std::max<qreal>(0, size)), m_alignment(alignment), m_color(color)
    {
    }
    qreal naturalWidth(const LayoutContext &) const override { return m_size; }
    qreal height(qreal, const LayoutContext &) const override { return m_size; }
    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &) const override
    {
        const QRectF target(alignedLeft(rect, m_size, m_alignment), rect.top(), m_size, m_size);
        m_code.paint(painter, target, m_color, kQuietZone);
    }

private:
    static constexpr int kQuietZone = 2;
    QrCode m_code;
    qreal m_size;
    Qt::Alignment m_alignment;
    QColor m_color;
};

// --- Containers --------------------------------------------------------------

class ColumnNode final : public PdfNode {
public:
    ColumnNode(std::vector<PdfBlock> children, qreal spacing) : m_children(std::move(children)), m_spacing(spacing) {}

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
        for (size_t i = 0; i < m_children.size(); ++i)
            total += m_children[i].node().height(width, ctx) + (i > 0 ? m_spacing : 0);
        return total;
    }

    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        qreal y = rect.top();
        for (size_t i = 0; i < m_children.size(); ++i) {
            if (i > 0)
                y += m_spacing;
            const PdfNode &child = m_children[i].node();
            const qreal h = child.height(rect.width(), ctx);
            child.paint(painter, QRectF(rect.left(), y, rect.width(), h), ctx);
            y += h;
        }
    }

private:
    std::vector<PdfBlock> m_children;
    qreal m_spacing;
};

class BoxNode final : public PdfNode {
public:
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
        if (m_style.height > 0)
            return m_style.height;
        return contentHeight(width, ctx) + m_style.padding.top() + m_style.padding.bottom();
    }

    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        const qreal width = boxWidth(rect.width());
        const QRectF box(alignedLeft(rect, width, m_style.alignment), rect.top(), width, height(rect.width(), ctx));
        painter.save();
        if (m_style.rotation != 0) {
            painter.translate(box.center());
            painter.rotate(qRadiansToDegrees(m_style.rotation));
            painter.translate(-box.center());
        }
        if (m_style.fill.isValid() || (m_style.borderColor.isValid() && m_style.borderWidth > 0)) {
            const qreal inset = m_style.borderColor.isValid() ? m_style.borderWidth / 2 : 0;
            const QRectF shape = box.adjusted(inset, inset, -inset, -inset);
            QPainterPath path;
            if (m_style.cornerRadius > 0)
                path.addRoundedRect(shape, m_style.cornerRadius, m_style.cornerRadius);
            else
                path.addRect(shape);
            if (m_style.fill.isValid())
                painter.fillPath(path, m_style.fill);
            if (m_style.borderColor.isValid() && m_style.borderWidth > 0) {
                QPen pen(m_style.borderColor, m_style.borderWidth);
                if (m_style.borderDash > 0) {
                    pen.setStyle(Qt::CustomDashLine);
                    pen.setCapStyle(Qt::FlatCap);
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
            inner.moveTop(inner.top() + std::max<qreal>(0, (inner.height() - h) / 2));
        }
        m_content->paint(painter, inner, ctx);
        painter.restore();
    }

private:
    qreal boxWidth(qreal offered) const { return m_style.width > 0 ? std::min(m_style.width, offered) : offered; }

    qreal contentHeight(qreal width, const LayoutContext &ctx) const
    {
        const qreal inner = boxWidth(width) - m_style.padding.left() - m_style.padding.right();
        return m_content->height(std::max<qreal>(0, inner), ctx);
    }

    PdfBoxStyle m_style;
    std::shared_ptr<ColumnNode> m_content;
};

class RowNode final : public PdfNode {
public:
    RowNode(std::vector<PdfRowCell> cells, PdfRowOptions options) : m_cells(std::move(cells)), m_options(options) {}

    qreal naturalWidth(const LayoutContext &ctx) const override
    {
        qreal width = m_cells.empty() ? 0 : m_options.spacing * static_cast<qreal>(m_cells.size() - 1);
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
            if (m_options.verticalAlignment & Qt::AlignVCenter)
                y += (rowHeight - h) / 2;
            else if (m_options.verticalAlignment & Qt::AlignBottom)
                y += rowHeight - h;
            content.paint(painter, QRectF(x, y, widths[i], h), ctx);
            x += widths[i] + m_options.spacing;
        }
    }

private:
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
            widths[i] = std::clamp<qreal>(m_cells[i].content.node().naturalWidth(ctx) + kEpsilon, 0, std::max<qreal>(0, left));
            left -= widths[i];
        }
        for (size_t i = 0; i < m_cells.size(); ++i) {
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
            if (m_table.columns[c].width > 0) {
                width += m_table.columns[c].width;
                continue;
            }
            qreal column = layoutRuns({{m_table.columns[c].header, m_table.headerStyle}}, 1e6, Qt::AlignLeft, false, ctx.theme).naturalWidth;
            for (const QStringList &row : m_table.rows)
                column = std::max(column, layoutRuns({{row.value(static_cast<int>(c)), m_table.cellStyle}}, 1e6, Qt::AlignLeft, false, ctx.theme).naturalWidth);
            width += column + padding;
        }
        return width;
    }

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
        const bool hasHeader = std::any_of(m_table.columns.begin(), m_table.columns.end(),
                                           [](const PdfTableColumn &c) { return !c.header.isEmpty(); });
        const bool rules = m_table.rowRuleColor.isValid() && m_table.rowRuleWidth > 0;
        if (hasHeader) {
            QStringList headers;
            for (const PdfTableColumn &column : m_table.columns)
                headers << column.header;
            PdfSlice header = rowSlice(headers, widths, m_table.headerStyle, m_table.headerFill,
                                       rules && m_table.ruleBelowHeader, ctx);
            header.keepWithNext = true;
            result.slices.push_back(header);
            if (m_table.repeatHeader)
                result.repeatOnNewPage = header;
        }
        const bool total = !m_table.totalRow.isEmpty();
        for (size_t r = 0; r < m_table.rows.size(); ++r) {
            const QColor fill = (r % 2 == 1) ? m_table.alternateRowFill : QColor();
            const bool last = r + 1 == m_table.rows.size();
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

    PdfSlice rowSlice(const QStringList &cells, const std::vector<qreal> &widths, const PdfTextStyle &style,
                      const QColor &fill, bool ruleBelow, const LayoutContext &ctx) const
    {
        const QMarginsF padding = m_table.cellPadding;
        std::vector<std::shared_ptr<QTextLayout>> layouts;
        qreal textHeight = 0;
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
        slice.paint = [layouts, widths, padding, fill, ruleBelow, ruleColor, ruleWidth](QPainter &p, const QRectF &r) {
            if (fill.isValid())
                p.fillRect(r, fill);
            qreal x = r.left();
            for (size_t c = 0; c < layouts.size(); ++c) {
                layouts[c]->draw(&p, QPointF(x + padding.left(), r.top() + padding.top()));
                x += widths[c];
            }
            if (ruleBelow)
                p.fillRect(QRectF(r.left(), r.bottom() - ruleWidth, r.width(), ruleWidth), ruleColor);
        };
        return slice;
    }

    PdfTable m_table;
};

PdfBlock makeBlock(std::shared_ptr<const PdfNode> node) { return PdfBlock(std::move(node)); }

QByteArray xmlEscaped(const QString &text) { return text.toHtmlEscaped().toUtf8(); }

// Title and author in the file's XMP metadata.
QByteArray xmpMetadata(const QString &title, const QString &author)
{
    QByteArray xmp;
    xmp += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n";
    if (!title.isEmpty())
        xmp += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xmlEscaped(title) + "</rdf:li></rdf:Alt></dc:title>\n";
    if (!author.isEmpty())
        xmp += "   <dc:creator><rdf:Seq><rdf:li>" + xmlEscaped(author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    xmp += "  </rdf:Description>\n"
           " </rdf:RDF>\n"
           "</x:xmpmeta>\n"
           "<?xpacket end=\"w\"?>";
    return xmp;
}

} // namespace

// --- Blocks ------------------------------------------------------------------

PdfBlock::PdfBlock() : m_node(std::make_shared<SpaceNode>(0)) {}

PdfBlock::PdfBlock(std::shared_ptr<const detail::PdfNode> node) : m_node(node ? std::move(node) : std::make_shared<SpaceNode>(0)) {}

PdfBlock pdfText(const QString &text, const PdfTextStyle &style, Qt::Alignment alignment)
{
    return makeBlock(std::make_shared<TextNode>(std::vector<PdfRun>{{text, style}}, alignment, false));
}

PdfBlock pdfRichText(std::vector<PdfRun> runs, Qt::Alignment alignment)
{
    return makeBlock(std::make_shared<TextNode>(std::move(runs), alignment, false));
}

PdfBlock pdfFittedText(const QString &text, const PdfTextStyle &style, Qt::Alignment alignment)
{
    return makeBlock(std::make_shared<TextNode>(std::vector<PdfRun>{{text, style}}, alignment, true));
}

PdfBlock pdfSpace(qreal height) { return makeBlock(std::make_shared<SpaceNode>(height)); }

PdfBlock pdfRule(const QColor &color, qreal thickness, qreal dash)
{
    return makeBlock(std::make_shared<RuleNode>(color, thickness, dash));
}

PdfBlock pdfPageBreak() { return makeBlock(std::make_shared<PageBreakNode>()); }

PdfBlock pdfImage(const QImage &image, QSizeF size, Qt::Alignment alignment)
{
    return makeBlock(std::make_shared<ImageNode>(image, size, alignment));
}

PdfBlock pdfQrCode(const QString &text, qreal size, Qt::Alignment alignment, const QColor &color)
{
    return makeBlock(std::make_shared<QrNode>(text, size, alignment, color));
}

PdfBlock pdfColumn(std::vector<PdfBlock> children, qreal spacing)
{
    return makeBlock(std::make_shared<ColumnNode>(std::move(children), spacing));
}

PdfBlock pdfBox(const PdfBoxStyle &style, std::vector<PdfBlock> children)
{
    return makeBlock(std::make_shared<BoxNode>(style, std::move(children)));
}

PdfRowCell PdfRowCell::gap(qreal width) { return fixed(pdfSpace(0), width); }

PdfBlock pdfRow(std::vector<PdfRowCell> cells, PdfRowOptions options)
{
    return makeBlock(std::make_shared<RowNode>(std::move(cells), options));
}

PdfBlock pdfTable(PdfTable table) { return makeBlock(std::make_shared<TableNode>(std::move(table))); }

// --- Theme -------------------------------------------------------------------

const PdfTheme &kivoPdfTheme()
{
    static const PdfTheme theme = [] {
        initPdfFontResources();
        auto load = [](const QString &path) {
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            return families.isEmpty() ? QString() : families.first();
        };
        PdfTheme t;
        t.family = load(QStringLiteral(":/fonts/Roboto-Regular.ttf"));
        load(QStringLiteral(":/fonts/Roboto-Medium.ttf"));
        load(QStringLiteral(":/fonts/Roboto-Bold.ttf"));
        if (t.family.isEmpty())
            t.family = QStringLiteral("Roboto");
        const QString arabic = load(QStringLiteral(":/fonts/NotoSansArabic-Regular.ttf"));
        load(QStringLiteral(":/fonts/NotoSansArabic-Bold.ttf"));
        t.fallbackFamilies << (arabic.isEmpty() ? QStringLiteral("Noto Sans Arabic") : arabic);
        return t;
    }();
    return theme;
}

// --- Document ----------------------------------------------------------------

struct PdfDocument::Layout {
    struct Placed {
        QRectF rect;
        PaintFn paint;
    };
    QRectF content;
    qreal headerHeight = 0;
    qreal footerHeight = 0;
    std::vector<std::vector<Placed>> pages;
};

PdfDocument::PdfDocument() : PdfDocument(kivoPdfTheme()) {}

PdfDocument::PdfDocument(PdfTheme theme) : m_theme(std::move(theme)) {}

QSizeF PdfDocument::pageSizePoints() const
{
    // Exact points (A4 is 595.28 by 841.89), not the whole points QPageSize rounds to.
    return m_pageSize.size(QPageSize::Millimeter) * (72 / 25.4);
}

void PdfDocument::setHeader(PdfPageBand band, qreal gapBelow)
{
    m_header = std::move(band);
    m_headerGap = gapBelow;
}

void PdfDocument::setFooter(PdfPageBand band, qreal gapAbove)
{
    m_footer = std::move(band);
    m_footerGap = gapAbove;
}

void PdfDocument::add(PdfBlock block) { m_body.push_back(std::move(block)); }

void PdfDocument::add(std::vector<PdfBlock> blocks)
{
    for (PdfBlock &block : blocks)
        m_body.push_back(std::move(block));
}

PdfDocument::Layout PdfDocument::layout() const
{
    const LayoutContext ctx{m_theme};
    Layout result;
    const QSizeF page = pageSizePoints();
    result.content = QRectF(QPointF(0, 0), page).marginsRemoved(m_margins);
    const qreal width = result.content.width();

    // Bands are measured once (with the numbers of a one-page document); the
    // body takes what is left between them on every page.
    if (m_header)
        result.headerHeight = ColumnNode(m_header(1, 1), 0).height(width, ctx);
    if (m_footer)
        result.footerHeight = ColumnNode(m_footer(1, 1), 0).height(width, ctx);
    const qreal top = result.content.top() + result.headerHeight + (m_header ? m_headerGap : 0);
    const qreal bottom = result.content.bottom() - result.footerHeight - (m_footer ? m_footerGap : 0);
    if (width <= 0 || bottom - top <= 1)
        throw PdfError(QStringLiteral("pdf_page_leaves_no_room"));

    result.pages.emplace_back();
    qreal y = top;
    auto newPage = [&] {
        result.pages.emplace_back();
        y = top;
    };
    auto place = [&](const PdfSlice &slice) {
        if (slice.paint)
            result.pages.back().push_back({QRectF(result.content.left(), y, width, slice.height), slice.paint});
        y += slice.height;
    };

    for (const PdfBlock &block : m_body) {
        const PdfFlow flow = block.node().flow(width, ctx);
        if (flow.pageBreak) {
            if (y > top + kEpsilon)
                newPage();
            continue;
        }
        for (size_t i = 0; i < flow.slices.size(); ++i) {
            const PdfSlice &slice = flow.slices[i];
            qreal needed = slice.height;
            if (slice.keepWithNext && i + 1 < flow.slices.size())
                needed += flow.slices[i + 1].height;
            if (y + needed > bottom + kEpsilon && y > top + kEpsilon) {
                newPage();
                if (slice.droppedAtBreak)
                    continue;
                if (i > 0 && flow.repeatOnNewPage)
                    place(*flow.repeatOnNewPage);
            }
            place(slice);
        }
    }
    return result;
}

void PdfDocument::paintPage(QPainter &painter, const Layout &layout, int pageIndex) const
{
    const LayoutContext ctx{m_theme};
    const int pageCount = static_cast<int>(layout.pages.size());
    const qreal width = layout.content.width();
    if (m_header) {
        const QRectF band(layout.content.left(), layout.content.top(), width, layout.headerHeight);
        ColumnNode(m_header(pageIndex + 1, pageCount), 0).paint(painter, band, ctx);
    }
    if (m_footer) {
        const QRectF band(layout.content.left(), layout.content.bottom() - layout.footerHeight, width, layout.footerHeight);
        ColumnNode(m_footer(pageIndex + 1, pageCount), 0).paint(painter, band, ctx);
    }
    for (const Layout::Placed &placed : layout.pages[static_cast<size_t>(pageIndex)])
        placed.paint(painter, placed.rect);
}

int PdfDocument::pageCount() const { return static_cast<int>(layout().pages.size()); }

QByteArray PdfDocument::toPdf() const
{
    const Layout pages = layout();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kPdfResolution);
        writer.setPageSize(m_pageSize);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setTitle(m_title);
        writer.setCreator(QStringLiteral("Kivo Revaz"));
        if (!m_author.isEmpty())
            writer.setDocumentXmpMetadata(xmpMetadata(m_title, m_author));

        QPainter painter;
        if (!painter.begin(&writer))
            throw PdfError(QStringLiteral("could_not_write_the_pdf"));
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal scale = kPdfResolution / 72.0;
        painter.scale(scale, scale);
        for (size_t i = 0; i < pages.pages.size(); ++i) {
            if (i > 0 && !writer.newPage())
                throw PdfError(QStringLiteral("could_not_write_the_pdf"));
            paintPage(painter, pages, static_cast<int>(i));
        }
        if (!painter.end())
            throw PdfError(QStringLiteral("could_not_write_the_pdf"));
    }
    if (buffer.data().isEmpty())
        throw PdfError(QStringLiteral("could_not_write_the_pdf"));
    // Searching and copying the file's text gives the letters typed.
    return pdfWithTypedLetters(buffer.data());
}

QImage PdfDocument::renderPage(int pageIndex, int dotsPerInch) const
{
    if (dotsPerInch <= 0)
        return {};
    const Layout pages = layout();
    if (pageIndex < 0 || pageIndex >= static_cast<int>(pages.pages.size()))
        return {};
    const qreal scale = dotsPerInch / 72.0;
    const QSizeF points = pageSizePoints();
    const QSize pixels(qRound(points.width() * scale), qRound(points.height() * scale));
    QImage image(pixels, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const int dotsPerMeter = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    paintPage(painter, pages, pageIndex);
    painter.end();
    return image;
}

void PdfDocument::paintPages(QPagedPaintDevice *device) const
{
    const Layout pages = layout();
    QPainter painter;
    if (!device || !painter.begin(device))
        throw PdfError(QStringLiteral("could_not_start_printing"));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Every page is scaled to the printable area, whatever paper was chosen.
    const QSizeF points = pageSizePoints();
    const qreal scale = std::min(device->width() / points.width(), device->height() / points.height());
    for (size_t i = 0; i < pages.pages.size(); ++i) {
        if (i > 0 && !device->newPage())
            throw PdfError(QStringLiteral("could_not_print_the_next_page"));
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, pages, static_cast<int>(i));
        painter.restore();
    }
    painter.end();
}

PdfDocument kivoPdfDocument(const QString &title, const QString &author)
{
    PdfDocument document(kivoPdfTheme());
    document.setTitle(title);
    document.setAuthor(author);
    return document;
}

} // namespace kivo
