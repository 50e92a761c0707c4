#pragma once

// The layout pieces behind PdfBlock: each block is a node that measures
// itself, paints itself and says how it flows over pages. Only the export
// layer's own files include this.
#include "export/PdfDocument.h"

#include <QPainter>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // Starts on a new page when it does not fit in what is left of this page
    // but fits on a page of its own (a box kept whole where it can be).
    bool keepTogether = false;
    // Goes whole onto the page that holds the opening of the block after it
    // (a heading and the first rows of what it heads).
    bool keepWithNext = false;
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


// Lengths closer than this are equal.
inline constexpr qreal kPdfEpsilon = 0.01;

// A paragraph laid out at one width.
struct TextLayout {
    // Where each line's band begins (from the paragraph's top) and how tall it
    // is. A band may be shorter than the QTextLine's own height: see
    // layoutRuns.
    struct LineBand {
        qreal top = 0;
        qreal height = 0;
    };
    std::shared_ptr<QTextLayout> layout;
    std::vector<LineBand> lines;
    qreal height = 0;
    qreal naturalWidth = 0;
};
// Lays the runs out. A line is as tall as the main font needs at its sizes;
// letters drawn with a fallback font (Arabic) add only the height their own
// shapes reach, not the fallback font's whole ascent and descent (Noto Sans
// Arabic's are nearly twice Roboto's, which left Arabic documents half again
// as long as the same document in English).
TextLayout layoutRuns(const std::vector<PdfRun> &runs, qreal width, Qt::Alignment alignment, bool wrap,
                      const PdfTheme &theme, qreal scale = 1);

// The left edge of content of a width placed in a rectangle by the alignment.
qreal alignedLeft(const QRectF &rect, qreal width, Qt::Alignment alignment);

} // namespace detail

// The export layer's layout files use the pieces by their short names.
using detail::LayoutContext;
using detail::PaintFn;
using detail::PdfFlow;
using detail::PdfNode;
using detail::PdfSlice;
using detail::TextLayout;
using detail::alignedLeft;
using detail::kPdfEpsilon;
using detail::layoutRuns;

} // namespace kivo
