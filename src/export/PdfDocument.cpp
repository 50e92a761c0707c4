#include "export/PdfNode.h"

#include "export/PdfTextMap.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

// Resource initialisation must be called from the global namespace.
static void initPdfFontResources() { Q_INIT_RESOURCE(fonts); }

namespace kivo {

namespace {

// The PDF's device resolution; drawing is scaled from points to it.
constexpr int kPdfResolution = 1200;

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

namespace {

// How many slices of a block that are not bound to the slice after them make
// its opening: a table's header and its first two rows, a paragraph's first
// two lines.
constexpr int kOpeningSlices = 2;

// The height of a block's opening: its slices up to the kOpeningSlices-th
// that is not bound to the one after it (spaces that a page break drops do
// not count among them).
qreal openingHeight(const PdfFlow &flow)
{
    qreal height = 0;
    int free = 0;
    for (const PdfSlice &slice : flow.slices) {
        height += slice.height;
        if (!slice.keepWithNext && !slice.droppedAtBreak && ++free == kOpeningSlices)
            break;
    }
    return height;
}

// The height the block at `index` needs on its page to stay with what
// follows: its whole and the opening of the next block (the whole of that
// one too, and so on, where it also keeps with its next; spaces between them
// count whole). A page break or the document's end closes the chain.
qreal keptWithNextHeight(const std::vector<PdfFlow> &flows, size_t index)
{
    qreal height = 0;
    for (size_t i = index; i < flows.size(); ++i) {
        const PdfFlow &flow = flows[i];
        if (flow.pageBreak)
            break;
        const bool onlySpace = !flow.slices.empty()
            && std::all_of(flow.slices.begin(), flow.slices.end(), [](const PdfSlice &s) { return s.droppedAtBreak; });
        if (i == index || flow.keepWithNext || onlySpace) {
            for (const PdfSlice &slice : flow.slices)
                height += slice.height;
            if (flow.keepWithNext || onlySpace)
                continue;
            break;
        }
        height += openingHeight(flow);
        break;
    }
    return height;
}

} // namespace

struct PdfDocument::Layout {
    struct Placed {
        QRectF rect;
        PaintFn paint;
    };
    QRectF content;
    qreal headerHeight = 0;
    qreal footerHeight = 0;
    std::vector<std::vector<Placed>> pages;
    std::vector<PdfBlockPlace> blocks;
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
        result.headerHeight = pdfColumn(m_header(1, 1), 0).node().height(width, ctx);
    if (m_footer)
        result.footerHeight = pdfColumn(m_footer(1, 1), 0).node().height(width, ctx);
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
    result.blocks.resize(m_body.size());
    size_t current = 0;
    auto place = [&](const PdfSlice &slice) {
        if (slice.paint)
            result.pages.back().push_back({QRectF(result.content.left(), y, width, slice.height), slice.paint});
        y += slice.height;
        PdfBlockPlace &where = result.blocks[current];
        const int page = static_cast<int>(result.pages.size()) - 1;
        if (where.firstPage < 0)
            where.firstPage = page;
        where.lastPage = page;
    };

    // Moves to a new page when `height` does not fit below what is placed
    // but fits a page of its own (what fits no page stays where it is).
    const qreal pageRoom = bottom - top;
    auto keepOnOnePage = [&](qreal height) {
        if (y + height > bottom + kPdfEpsilon && y > top + kPdfEpsilon && height <= pageRoom + kPdfEpsilon)
            newPage();
    };

    // Each block's flow, made once (a heading looks at the flow after it).
    std::vector<PdfFlow> flows;
    flows.reserve(m_body.size());
    for (const PdfBlock &block : m_body)
        flows.push_back(block.node().flow(width, ctx));

    for (size_t b = 0; b < flows.size(); ++b) {
        const PdfFlow &flow = flows[b];
        current = b;
        result.blocks[b].keptWithNext = flow.keepWithNext;
        // This block and the opening of what follows go onto one page.
        if (flow.keepWithNext)
            keepOnOnePage(keptWithNextHeight(flows, b));
        if (flow.pageBreak) {
            if (y > top + kPdfEpsilon)
                newPage();
            continue;
        }
        if (flow.keepTogether) {
            qreal total = 0;
            for (const PdfSlice &slice : flow.slices)
                total += slice.height;
            keepOnOnePage(total);
        }
        for (size_t i = 0; i < flow.slices.size(); ++i) {
            const PdfSlice &slice = flow.slices[i];
            qreal needed = slice.height;
            if (slice.keepWithNext && i + 1 < flow.slices.size())
                needed += flow.slices[i + 1].height;
            if (y + needed > bottom + kPdfEpsilon && y > top + kPdfEpsilon) {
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
        pdfColumn(m_header(pageIndex + 1, pageCount), 0).node().paint(painter, band, ctx);
    }
    for (const Layout::Placed &placed : layout.pages[static_cast<size_t>(pageIndex)])
        placed.paint(painter, placed.rect);
    // The footer is drawn last, so that a reader's text of the page runs
    // header, body, footer.
    if (m_footer) {
        const QRectF band(layout.content.left(), layout.content.bottom() - layout.footerHeight, width, layout.footerHeight);
        pdfColumn(m_footer(pageIndex + 1, pageCount), 0).node().paint(painter, band, ctx);
    }
}

int PdfDocument::pageCount() const { return static_cast<int>(layout().pages.size()); }

std::vector<PdfBlockPlace> PdfDocument::blockPlaces() const { return layout().blocks; }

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
