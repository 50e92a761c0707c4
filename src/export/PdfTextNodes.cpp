/*
 * Holds the simple blocks of a document: text, spaces, rules, page breaks, images and QR codes.
 * The pdf functions at the end wrap a node in a PdfBlock, and the node then answers for its
 * natural width, height, flow and painting. Text goes through layoutRuns, which breaks lines first
 * and then gives each line a band fitted to the fonts it was drawn with. Nodes keep only their
 * content and work out sizes anew at each call, so measuring and painting agree only when both get
 * the same width.
 */
#include "export/PdfNode.h"

#include "export/QrCode.h"

#include <QGlyphRun>
#include <QHash>
#include <QPainterPath>
#include <QRawFont>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace kivo {

namespace {

// Text is laid out against a device of 72 dots per inch, so one unit of the
// layout is one point on every output (PDF, image, printer).
QPaintDevice *metricsDevice()
{
    // Made once and kept for the life of the process, since layouts refer to it. Its single pixel
    // is never drawn on; only the resolution counts, and 72 / 0.0254 rounds to 2835 dots per
    // metre.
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
    // Qt wants a point size above zero, so a zero style size or a tiny scale ends at half a point.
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
    // Hinting would fit glyphs to a pixel grid, and the same layout has to serve outputs of
    // different resolutions.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    // Spacing is an absolute length, so it takes the same scale as the letters. Without that,
    // shrunken text would come out wider than its scale says.
    if (style.letterSpacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing * scale);
    return font;
}

// How far a line reaches above and below its baseline.
struct LineExtent {
    // Both are positive distances, so their sum is the height of the line's band.
    qreal ascent = 0;
    qreal descent = 0;
};

// The main font as drawn at one pixel: its ascent and descent per pixel of
// size, and which letters it holds. Kept per thread (documents may be built
// off the UI thread) and per family.
struct MainFont {
    QRawFont raw;
    qreal ascent = 0;
    qreal descent = 0;
};

// The reference points into the hash, where an insert for another family may move the entries. Use
// it before asking for another family.
const MainFont &mainFont(const QString &family)
{
    thread_local QHash<QString, MainFont> kept;
    auto found = kept.find(family);
    if (found == kept.end()) {
        MainFont main;
        QFont font(family);
        font.setHintingPreference(QFont::PreferNoHinting);
        main.raw = QRawFont::fromFont(font);
        // An invalid font leaves both ratios at 0 and is kept like any other. A valid one with an
        // ascent of 15 at 16 pixels gives 0.9375.
        if (main.raw.isValid() && main.raw.pixelSize() > 0) {
            main.ascent = main.raw.ascent() / main.raw.pixelSize();
            main.descent = main.raw.descent() / main.raw.pixelSize();
        }
        found = kept.insert(family, main);
    }
    return *found;
}

// Whether the main font draws every letter of the text (no fallback font in
// any of its lines).
bool mainFontHoldsAll(const QString &text, const PdfTheme &theme)
{
    const MainFont &main = mainFont(theme.family);
    // With no font to ask, the answer is true, which makes layoutRuns keep Qt's own line measures.
    if (!main.raw.isValid())
        return true;
    // Works on whole code points, so a surrogate pair is asked about as one letter.
    for (const char32_t letter : text.toUcs4()) {
        // Spaces, control characters and line separators draw no shape, so a font lacking them
        // does not send the paragraph down the slower path.
        if (letter > 0x20 && letter != QChar::LineSeparator && !main.raw.supportsCharacter(letter))
            return false;
    }
    return true;
}

// A line's extent: the main font's own ascent and descent for the runs drawn
// with it; for a run drawn with a fallback font, as high and as deep as its
// glyphs' shapes reach, but never less than the main font at that size. A
// fallback font's line metrics make room for its tallest stacks of marks,
// which its ordinary words never use. Never more than Qt's own measure.
LineExtent lineExtent(const QTextLine &line, const PdfTheme &theme)
{
    const LineExtent whole{line.ascent(), line.descent()};
    const QList<QGlyphRun> runs = line.glyphRuns();
    // A line without glyphs, such as an empty one between two line feeds, keeps its full height
    // instead of collapsing.
    if (runs.isEmpty())
        return whole;
    const MainFont &main = mainFont(theme.family);
    // Glyph positions are measured from the layout's origin, so the baseline is needed in the same
    // terms. This relies on the line not being moved while it is measured.
    const qreal baseline = line.y() + line.ascent();
    LineExtent extent;
    for (const QGlyphRun &run : runs) {
        const QRawFont font = run.rawFont();
        // Compares only the beginning, so a face that reports its weight after the family name
        // still counts as the main font.
        if (font.familyName().startsWith(theme.family)) {
            extent.ascent = std::max(extent.ascent, font.ascent());
            extent.descent = std::max(extent.descent, font.descent());
            continue;
        }
        // The floor for a fallback run: with a main ascent of 0.9 per pixel, a run at 20 pixels
        // gets at least 18, however low its letters are.
        extent.ascent = std::max(extent.ascent, main.ascent * font.pixelSize());
        extent.descent = std::max(extent.descent, main.descent * font.pixelSize());
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
            const QRectF shape = font.boundingRect(glyphs[g]);
            if (shape.isEmpty())
                continue;
            const qreal y = positions[g].y() - baseline;
            // y grows downwards, so a shape's top is negative above the baseline. A glyph on the
            // baseline with top -9 and bottom 3 reaches 9 up and 3 down; a raised mark has a
            // negative y and reaches higher.
            extent.ascent = std::max(extent.ascent, -(y + shape.top()));
            extent.descent = std::max(extent.descent, y + shape.bottom());
        }
    }
    return {std::min(extent.ascent, whole.ascent), std::min(extent.descent, whole.descent)};
}

} // namespace

namespace detail {

// Works in two passes. The first lets Qt break the lines and stacks them at its own heights; the
// second moves each line into its band. Lines can only be measured by their glyphs once they are
// broken, so the passes cannot be merged.
TextLayout layoutRuns(const std::vector<PdfRun> &runs, qreal width, Qt::Alignment alignment, bool wrap,
                      const PdfTheme &theme, qreal scale)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const PdfRun &run : runs) {
        QTextLayout::FormatRange range;
        // Positions count UTF-16 units. They stay right when line feeds are replaced below,
        // because one character takes the place of one.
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

    // The first run's style is the base font, even when that run is empty, and so gives an empty
    // paragraph the height of its one line.
    const PdfTextStyle baseStyle = runs.empty() ? PdfTextStyle{} : runs.front().style;
    auto layout = std::make_shared<QTextLayout>(text, fontFor(baseStyle, theme, scale), metricsDevice());
    QTextOption option;
    // A word longer than the width is broken inside when wrapping. Without wrapping, lines end
    // only at line separators and may run past the width.
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    // A paragraph reads in the direction of its first letter: an Arabic line
    // right to left (its numbers and Latin words in their places, as on
    // screen), any other left to right. Its alignment stays where the
    // document puts it.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // AlignAbsolute stops Qt from swapping left and right in a right-to-left paragraph. The mask
    // drops vertical flags, which mean nothing here.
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
        // A provisional place; the second pass sets the final one.
        y += line.height();
        result.naturalWidth = std::max(result.naturalWidth, line.naturalTextWidth());
    }
    layout->endLayout();

    // Each line's band, from the fonts its glyphs were drawn with.
    const bool mainOnly = mainFontHoldsAll(text, theme);
    y = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        QTextLine line = layout->lineAt(i);
        const LineExtent extent = mainOnly ? LineExtent{line.ascent(), line.descent()} : lineExtent(line, theme);
        // Moves the line so that its baseline falls at y + extent.ascent. With y 30, a Qt ascent
        // of 20 and an extent of 12, the line goes to 22 and its baseline to 42. The unused room
        // on top overlaps the band above.
        line.setPosition(QPointF(line.position().x(), y + extent.ascent - line.ascent()));
        // Bands touch without gaps, so their heights add up to the paragraph's height.
        // TextNode::flow relies on this when it makes a slice of each.
        result.lines.push_back({y, extent.ascent + extent.descent});
        y += extent.ascent + extent.descent;
    }
    result.height = y;
    return result;
}

// With a rectangle from 10 to 110 and content 40 wide, centred gives 40, right gives 70 and
// anything else gives 10. Centred content wider than the rectangle sticks out equally on both
// sides.
qreal alignedLeft(const QRectF &rect, qreal width, Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return rect.left() + (rect.width() - width) / 2;
    if (alignment & Qt::AlignRight)
        return rect.right() - width;
    return rect.left();
}

} // namespace detail

namespace {

// --- Text --------------------------------------------------------------------

class TextNode final : public PdfNode {
public:
    TextNode(std::vector<PdfRun> runs, Qt::Alignment alignment, bool fitted)
        : m_runs(std::move(runs)), m_alignment(alignment), m_fitted(fitted)
    {
    }

    qreal naturalWidth(const LayoutContext &ctx) const override
    {
        // Measures at full size even for fitted text. Line feeds still end lines, so the widest
        // line counts.
        return layoutRuns(m_runs, 1e6, Qt::AlignLeft, false, ctx.theme).naturalWidth;
    }

    qreal height(qreal width, const LayoutContext &ctx) const override { return layoutAt(width, ctx).height; }

    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        // The lines carry their own alignment offsets within the width, so the rectangle's corner
        // is enough. Its height is not used and nothing is clipped.
        layoutAt(rect.width(), ctx).layout->draw(&painter, rect.topLeft());
    }

    PdfFlow flow(qreal width, const LayoutContext &ctx) const override
    {
        PdfFlow result;
        const TextLayout text = layoutAt(width, ctx);
        // The slices share this one layout and keep it alive until they are painted, so painting
        // needs neither the node nor a new layout.
        std::shared_ptr<QTextLayout> layout = text.layout;
        for (int i = 0; i < layout->lineCount() && i < static_cast<int>(text.lines.size()); ++i) {
            const qreal top = text.lines[static_cast<size_t>(i)].top;
            const qreal lineHeight = text.lines[static_cast<size_t>(i)].height;
            // A line draws at its own depth in the paragraph, so the band's top is taken off
            // first: a band at 24 in a slice at 700 draws from 676 and lands at 700.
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
        // The tolerance keeps rounding from shrinking text that already fits, and the second test
        // keeps empty text out of the division below.
        if (natural.naturalWidth <= width + kPdfEpsilon || natural.naturalWidth <= 0)
            return natural;
        // Text 200 wide in a width of 150 gets 0.75, so 12 points become 9. At the floor of 0.05
        // the text runs past the width instead of shrinking further.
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
    // The slice's paint function stays empty, so whoever places slices must test it before calling
    // it.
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
        // Qt counts dash lengths in pen widths, hence the division: a dash of 3 at a thickness of
        // 0.5 is 6 widths. Flat caps keep the gaps as long as the dashes.
        pen.setDashPattern({m_dash / m_thickness, m_dash / m_thickness});
        painter.save();
        painter.setPen(pen);
        // A pen draws half its width to each side of the line, so the line runs through the middle
        // to stay within the rule's height.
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
    // Gives no slices at all; the flag alone carries the break.
    PdfFlow flow(qreal, const LayoutContext &) const override
    {
        PdfFlow result;
        result.pageBreak = true;
        return result;
    }
};

// --- Image, QR code ----------------------------------------------------------

class ImageNode final : public PdfNode {
public:
    ImageNode(QImage image, QSizeF size, Qt::Alignment alignment) : m_image(std::move(image)), m_size(size), m_alignment(alignment) {}

    qreal naturalWidth(const LayoutContext &) const override
    {
        // Without a given size, pixels count as 96 to the inch: 192 pixels are 144 points.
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
    // A given size is used as it is, even when wider than the space. Otherwise the image shrinks
    // to the width but is never enlarged, and keeps its proportions: 400 by 200 pixels is 300
    // points wide, and in a width of 150 it becomes 150 by 75.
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
    // The text is encoded once here, so each painting only draws the finished code.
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

} // namespace

// --- Blocks ------------------------------------------------------------------

// --- Blocks ------------------------------------------------------------------

PdfBlock::PdfBlock() : m_node(std::make_shared<SpaceNode>(0)) {}

// A null node becomes an empty space, so the block still has a node to forward to.
PdfBlock::PdfBlock(std::shared_ptr<const detail::PdfNode> node) : m_node(node ? std::move(node) : std::make_shared<SpaceNode>(0)) {}

PdfBlock pdfText(const QString &text, const PdfTextStyle &style, Qt::Alignment alignment)
{
    return PdfBlock(std::make_shared<TextNode>(std::vector<PdfRun>{{text, style}}, alignment, false));
}

PdfBlock pdfRichText(std::vector<PdfRun> runs, Qt::Alignment alignment)
{
    return PdfBlock(std::make_shared<TextNode>(std::move(runs), alignment, false));
}

// Differs from pdfText in that it never wraps: text too wide for its place is set smaller.
PdfBlock pdfFittedText(const QString &text, const PdfTextStyle &style, Qt::Alignment alignment)
{
    return PdfBlock(std::make_shared<TextNode>(std::vector<PdfRun>{{text, style}}, alignment, true));
}

PdfBlock pdfSpace(qreal height) { return PdfBlock(std::make_shared<SpaceNode>(height)); }

PdfBlock pdfRule(const QColor &color, qreal thickness, qreal dash)
{
    return PdfBlock(std::make_shared<RuleNode>(color, thickness, dash));
}

PdfBlock pdfPageBreak() { return PdfBlock(std::make_shared<PageBreakNode>()); }

namespace {

// A block whose flow says it goes with the block after it.
class KeepWithNextNode final : public PdfNode {
public:
    explicit KeepWithNextNode(PdfBlock block) : m_block(std::move(block)) {}
    qreal naturalWidth(const LayoutContext &ctx) const override { return m_block.node().naturalWidth(ctx); }
    qreal height(qreal width, const LayoutContext &ctx) const override { return m_block.node().height(width, ctx); }
    void paint(QPainter &painter, const QRectF &rect, const LayoutContext &ctx) const override
    {
        m_block.node().paint(painter, rect, ctx);
    }
    PdfFlow flow(qreal width, const LayoutContext &ctx) const override
    {
        // Starts from the wrapped block's own flow, so its slices, repeated header and other flags
        // are kept and only this one is set.
        PdfFlow result = m_block.node().flow(width, ctx);
        result.keepWithNext = true;
        return result;
    }

private:
    PdfBlock m_block;
};

} // namespace

PdfBlock pdfKeepWithNext(PdfBlock block) { return PdfBlock(std::make_shared<KeepWithNextNode>(std::move(block))); }

// An empty or invalid size means the image's own size, reduced to the width where needed.
PdfBlock pdfImage(const QImage &image, QSizeF size, Qt::Alignment alignment)
{
    return PdfBlock(std::make_shared<ImageNode>(image, size, alignment));
}

PdfBlock pdfQrCode(const QString &text, qreal size, Qt::Alignment alignment, const QColor &color)
{
    return PdfBlock(std::make_shared<QrNode>(text, size, alignment, color));
}

} // namespace kivo
