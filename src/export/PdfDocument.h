#pragma once

#include "core/ShownError.h"

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QRectF;

namespace kivo {

// The document engine: a document is a list of blocks (text, tables, rules,
// boxes, rows, images, QR codes, spaces and page breaks) that flows over as
// many pages as it needs. Every page carries the header and the footer bands,
// which are built per page with that page's number and the page count (the
// layout runs twice: once to count the pages, once to paint them).
//
// One painting routine serves every output: the PDF file (toPdf), a page as
// an image (renderPage, used for the PNG of page 1) and a printer
// (paintPages). All sizes are in points (1/72 inch).
//
//   PdfDocument doc = kivoPdfDocument(QStringLiteral("Invoice INV-7"), businessName);
//   doc.setMargins(QMarginsF(38, 38, 38, 38));
//   doc.setFooter([](int page, int pages) {
//       return std::vector<PdfBlock>{pdfText(QStringLiteral("Page %1 / %2").arg(page).arg(pages))};
//   });
//   doc.add(pdfText(QStringLiteral("Invoice"), PdfTextStyle{22, PdfWeight::Bold}));
//   doc.add(pdfTable(table));
//   QByteArray bytes = doc.toPdf();

// A failure while writing or rendering a document, told to the user in the
// user's language (what() is the English text).
class PdfError : public ShownError {
public:
    using ShownError::ShownError;
};

enum class PdfWeight {
    // The light face where the system has one, else the regular face.
    Light,
    Regular,
    Medium,
    Bold,
};

struct PdfTextStyle {
    qreal size = 10;
    PdfWeight weight = PdfWeight::Regular;
    QColor color = QColor(0, 0, 0);
    // Drawn with the theme's italic face: Medium, or Bold for bold italic.
    bool italic = false;
    // Extra space after every letter, in points.
    qreal letterSpacing = 0;

    PdfTextStyle withSize(qreal value) const { PdfTextStyle s = *this; s.size = value; return s; }
    PdfTextStyle withWeight(PdfWeight value) const { PdfTextStyle s = *this; s.weight = value; return s; }
    PdfTextStyle withColor(const QColor &value) const { PdfTextStyle s = *this; s.color = value; return s; }
    PdfTextStyle withLetterSpacing(qreal value) const { PdfTextStyle s = *this; s.letterSpacing = value; return s; }
    PdfTextStyle bold() const { return withWeight(PdfWeight::Bold); }
};

// One run of text in a paragraph with its own style.
struct PdfRun {
    QString text;
    PdfTextStyle style;
};

namespace detail {
class PdfNode;
}

// One block of a document. Blocks are cheap to copy (they share their content)
// and are made with the pdf… functions below.
class PdfBlock {
public:
    PdfBlock();
    explicit PdfBlock(std::shared_ptr<const detail::PdfNode> node);
    const detail::PdfNode &node() const { return *m_node; }

private:
    std::shared_ptr<const detail::PdfNode> m_node;
};

// --- Text -------------------------------------------------------------------
// Paragraphs wrap at word boundaries (or anywhere inside a word longer than the
// line) and may break across pages between lines. Text in scripts that the
// theme's main font lacks (Arabic, …) is drawn with the theme's fallback fonts.
// Paragraphs are laid out left to right; right-to-left runs inside them are
// ordered and shaped correctly.

PdfBlock pdfText(const QString &text, const PdfTextStyle &style = {}, Qt::Alignment alignment = Qt::AlignLeft);
PdfBlock pdfRichText(std::vector<PdfRun> runs, Qt::Alignment alignment = Qt::AlignLeft);
// One line that never wraps: when it is wider than the space given, it is
// scaled down until it fits.
PdfBlock pdfFittedText(const QString &text, const PdfTextStyle &style = {}, Qt::Alignment alignment = Qt::AlignLeft);

// --- Spacing, rules and page breaks ------------------------------------------
// Empty vertical space. A space that does not fit at the bottom of a page ends
// the page and is not carried onto the next one.
PdfBlock pdfSpace(qreal height);
// A horizontal line across the width given. dash > 0 draws dashes and gaps of
// that length.
PdfBlock pdfRule(const QColor &color, qreal thickness = 1, qreal dash = 0);
// Starts a new page (nothing happens at the top of an empty page).
PdfBlock pdfPageBreak();
// The block kept whole on the page that holds the opening of the block after
// it in the document: a heading never ends a page without the first rows of
// what it heads (a table's header and its first two rows, a paragraph's first
// two lines). Where both do not fit on a page of their own, the block flows as
// it would alone.
PdfBlock pdfKeepWithNext(PdfBlock block);

// --- Images and QR codes ------------------------------------------------------
// An image drawn at the given size; an empty size takes the width given (never
// more than the image's width in points at 96 dpi) and keeps the aspect ratio.
PdfBlock pdfImage(const QImage &image, QSizeF size = {}, Qt::Alignment alignment = Qt::AlignLeft);
// A QR code of the text, size by size points, quiet zone included. Throws
// PdfError when the text is too long for a QR code.
PdfBlock pdfQrCode(const QString &text, qreal size, Qt::Alignment alignment = Qt::AlignLeft,
                   const QColor &color = QColor(0, 0, 0));

// --- Containers ----------------------------------------------------------------
// Children stacked top to bottom with the spacing between them. A column is
// kept on one page (move long content to the document itself to let it flow).
PdfBlock pdfColumn(std::vector<PdfBlock> children, qreal spacing = 0);

struct PdfBoxStyle {
    QMarginsF padding;
    // An invalid colour draws no fill / no border.
    QColor fill;
    QColor borderColor;
    qreal borderWidth = 0;
    // Dashes and gaps of this length on the border; 0 draws a solid border.
    qreal borderDash = 0;
    qreal cornerRadius = 0;
    // Fixed outer width; 0 takes the width given.
    qreal width = 0;
    // Fixed outer height; 0 fits the content.
    qreal height = 0;
    // Where a fixed-width box sits in the width given (left, centre, right).
    Qt::Alignment alignment = Qt::AlignLeft;
    // Centres the content vertically inside a fixed height.
    bool centreContent = false;
    // Turns the drawn box (border, fill and content) about its centre, in
    // radians; the layout keeps its unturned size.
    qreal rotation = 0;
};

// Children stacked inside a padded, optionally filled, bordered and rounded box.
PdfBlock pdfBox(const PdfBoxStyle &style, std::vector<PdfBlock> children);

// One cell of a row: how wide it is and what it holds.
struct PdfRowCell {
    enum class Sizing {
        // A share of the width left after the fixed and fitted cells.
        Flex,
        // A fixed width in points.
        Fixed,
        // The content's own (unwrapped) width, never more than what is left.
        Fit,
    };
    PdfBlock content;
    Sizing sizing = Sizing::Flex;
    // The flex factor or the fixed width.
    qreal value = 1;

    static PdfRowCell flex(PdfBlock content, qreal factor = 1) { return {std::move(content), Sizing::Flex, factor}; }
    static PdfRowCell fixed(PdfBlock content, qreal width) { return {std::move(content), Sizing::Fixed, width}; }
    static PdfRowCell fit(PdfBlock content) { return {std::move(content), Sizing::Fit, 0}; }
    // Empty space of a fixed width between two cells.
    static PdfRowCell gap(qreal width);
};

struct PdfRowOptions {
    // Space between neighbouring cells.
    qreal spacing = 0;
    // Qt::AlignTop, Qt::AlignVCenter or Qt::AlignBottom.
    Qt::Alignment verticalAlignment = Qt::AlignTop;
};

// Cells side by side; the row is as tall as its tallest cell.
PdfBlock pdfRow(std::vector<PdfRowCell> cells, PdfRowOptions options = {});

// --- Tables ------------------------------------------------------------------
struct PdfTableColumn {
    QString header;
    // A share of the width left after the fixed columns…
    qreal flex = 1;
    // …or a fixed width in points when above 0.
    qreal width = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
};

struct PdfTable {
    std::vector<PdfTableColumn> columns;
    // One list of cell texts per row, in column order (missing cells are empty).
    std::vector<QStringList> rows;
    PdfTextStyle headerStyle{9, PdfWeight::Bold, QColor(255, 255, 255)};
    QColor headerFill = QColor(0x17, 0x31, 0x3A);
    PdfTextStyle cellStyle{9};
    QMarginsF cellPadding{6, 6, 6, 6};
    // A line between body rows (and between the header and the first row when
    // ruleBelowHeader is set); an invalid colour or width 0 draws none.
    QColor rowRuleColor;
    qreal rowRuleWidth = 0;
    bool ruleBelowHeader = false;
    // Every second body row filled with this colour (invalid: none).
    QColor alternateRowFill;
    // The header row is drawn again at the top of every page the table runs onto.
    bool repeatHeader = true;
    // A closing row (a grand total) under the body rows, in its own style and
    // fill. It never starts a page alone: the last body row goes with it, and
    // the header is repeated above them.
    QStringList totalRow;
    PdfTextStyle totalStyle{9, PdfWeight::Bold};
    QColor totalFill;
};

// A table that breaks across pages between rows. With no column headers there
// is no header row.
PdfBlock pdfTable(PdfTable table);

// --- Documents ---------------------------------------------------------------

// The fonts every document is drawn with.
struct PdfTheme {
    // The main font family (Roboto: regular, medium and bold faces).
    QString family;
    // Families tried, in order, for letters the main font lacks.
    QStringList fallbackFamilies;
};

// The shared theme: loads the Roboto faces (and the Arabic fallback) from the
// application's resources on first use and keeps them for the process.
const PdfTheme &kivoPdfTheme();

// Where a block of a document's body landed.
struct PdfBlockPlace {
    // The pages (counted from 0) of its first and last pieces; -1 for a block
    // that took no room (a page break, a space dropped at a break).
    int firstPage = -1;
    int lastPage = -1;
    // It was made to keep with the block after it (pdfKeepWithNext).
    bool keptWithNext = false;
};

// A header or footer band: the blocks for one page (numbers count from 1).
// A band should keep one height whatever the numbers are.
using PdfPageBand = std::function<std::vector<PdfBlock>(int pageNumber, int pageCount)>;

class PdfDocument {
public:
    // A document with the shared theme, A4 portrait and 38 pt margins.
    PdfDocument();
    explicit PdfDocument(PdfTheme theme);

    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title; }
    void setAuthor(const QString &author) { m_author = author; }
    QString author() const { return m_author; }

    void setPageSize(const QPageSize &size) { m_pageSize = size; }
    QPageSize pageSize() const { return m_pageSize; }
    // The page's size in points.
    QSizeF pageSizePoints() const;
    void setMargins(const QMarginsF &margins) { m_margins = margins; }
    QMarginsF margins() const { return m_margins; }

    // The header sits at the top margin, the body follows after gapBelow.
    void setHeader(PdfPageBand band, qreal gapBelow = 0);
    // The footer sits on the bottom margin, the body ends gapAbove over it.
    void setFooter(PdfPageBand band, qreal gapAbove = 0);

    void add(PdfBlock block);
    void add(std::vector<PdfBlock> blocks);
    PdfDocument &operator<<(PdfBlock block) { add(std::move(block)); return *this; }

    // The number of pages the document lays out to (at least 1).
    int pageCount() const;
    // Where each block added to the body landed, in the order added: what a
    // check of the document's page breaks reads, in any language.
    std::vector<PdfBlockPlace> blockPlaces() const;

    // The PDF file. Throws PdfError when it cannot be written.
    QByteArray toPdf() const;

    // One page (counted from 0) as an image at the given resolution, white
    // background. A null image when the page does not exist or the image
    // cannot be made (too large for the memory at hand).
    QImage renderPage(int pageIndex, int dotsPerInch) const;

    // Paints every page onto a paged device (a printer or a PDF writer), each
    // page scaled to fit the device's printable area. Throws PdfError when the
    // device cannot be painted on.
    void paintPages(QPagedPaintDevice *device) const;

private:
    struct Layout;
    Layout layout() const;
    void paintPage(QPainter &painter, const Layout &layout, int pageIndex) const;

    PdfTheme m_theme;
    QString m_title;
    QString m_author;
    QPageSize m_pageSize{QPageSize::A4};
    QMarginsF m_margins{38, 38, 38, 38};
    PdfPageBand m_header;
    qreal m_headerGap = 0;
    PdfPageBand m_footer;
    qreal m_footerGap = 0;
    std::vector<PdfBlock> m_body;
};

// A new document with the shared theme and the given title and author as the
// file's metadata (both may be empty).
PdfDocument kivoPdfDocument(const QString &title = {}, const QString &author = {});

} // namespace kivo
