/*
 * Shows report rows in a Qt table that makes a row's texts only when they are needed. The view
 * hands columns and rows to its model, then sets its own height from the row count alone; column
 * widths wait for the first paint or an explicit fitColumns call. To size a column, the model
 * ranks its rows by an estimated extent and the view measures just the top few in pixels. The
 * delegate reads texts and fonts straight from the model, and both painting and measuring fill the
 * same cache of written rows. Setting a new table empties that cache and starts the sizing over.
 */
#include "ui/ReportTable.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivo {

namespace {

QFont roleFont(TextRole role, const QFont &base)
{
    // Only the pixel size and the weight are set on the copy. With a default QFont as base the
    // other attributes stay unset, which lets paint() take them from the view's font through
    // resolve().
    const TextRoleStyle style = textRoleStyle(role);
    QFont font = base;
    font.setPixelSize(style.pixelSize);
    font.setWeight(static_cast<QFont::Weight>(style.weight));
    return font;
}

// How many of a column's likely widest texts are measured to find its
// width: the widest text is nearly always among them.
constexpr int kMeasuredTexts = 4;
// How many first rows stand for a column whose rows tell no extent.
constexpr int kSampledRows = 200;
// Added once to the measured text width, while paint() takes the style's margin plus 1 off both
// sides. It has to cover the two together, or the widest text would be cut: 16 px is enough for a
// style margin of up to 7.
constexpr int kCellPadding = 16;

// Paints the cells of a report table as the style paints the items of a view
// (each text in its column's font, colour and alignment, a margin at either
// side, cut with an ellipsis when wider than its cell), laying each text out
// once: the style's item painting goes through every role of the item and
// lays its text out twice.
class ReportCellPainter : public QStyledItemDelegate {
public:
    ReportCellPainter(const ReportTableModel *model, QObject *parent) : QStyledItemDelegate(parent), m_model(model) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int column = index.column();
        // Texts, columns and fonts are looked up by position in m_model, so an index of another
        // model, such as a proxy, must not reach the code below.
        if (index.model() != m_model || column < 0 || column >= m_model->columnCount())
            return QStyledItemDelegate::paint(painter, option, index);
        const QString text = m_model->text(index.row(), column);
        if (text.isEmpty())
            return;
        const ReportTableColumn &look = m_model->columns().at(column);
        const QFont font = m_model->columnFont(column).resolve(option.font);
        const QWidget *widget = option.widget;
        const QStyle *style = widget ? widget->style() : QApplication::style();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect box = option.rect.adjusted(margin, 0, -margin, 0);
        // Swaps left and right in a right-to-left layout, so a figure column sits at the left
        // there.
        const Qt::Alignment align = QStyle::visualAlignment(option.direction, look.align | Qt::AlignVCenter);
        QTextOption textOption;
        // Keeps a text that is too wide on one line. The width test below relies on this, since a
        // wrapped line would never report the full width.
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(option.direction);
        textOption.setAlignment(align);
        QTextLayout layout(text, font);
        layout.setTextOption(textOption);
        QTextLine line = layOutLine(layout, box.width());
        // With a box of 80 px, a text of 60 is laid out once; one of 120 is shortened and laid out
        // a second time.
        if (line.naturalTextWidth() > box.width() && option.textElideMode != Qt::ElideNone) {
            layout.setText(QFontMetrics(font).elidedText(text, option.textElideMode, box.width()));
            // setText discards the earlier layout, so the old line can no longer be used and is
            // replaced before its height is read.
            line = layOutLine(layout, box.width());
        }
        // Placed along the cell by the line's alignment, across it as a box of
        // the line's height.
        const QSize size(box.width(), qRound(line.height()));
        const int top = QStyle::alignedRect(Qt::LayoutDirectionAuto, align, size, box).top();
        // The view paints its cells with one painter, so the pen is put back afterwards.
        const QPen pen = painter->pen();
        painter->setPen(textRoleStyle(look.role).color);
        layout.draw(painter, QPointF(box.x(), top));
        painter->setPen(pen);
    }

private:
    static QTextLine layOutLine(QTextLayout &layout, int width)
    {
        // Creates a single line at the origin, so the point given to draw() alone places the text.
        // The returned line refers to the layout and is valid only until that is laid out again or
        // destroyed.
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        layout.endLayout();
        return line;
    }

    const ReportTableModel *m_model;
};

} // namespace

void ReportTableModel::setTable(QList<ReportTableColumn> columns, QList<QStringList> rows)
{
    ReportTableRows written;
    // Taken before rows is moved from below.
    written.count = int(rows.size());
    // Every row is written already: a text's length is its extent.
    written.extent = [this](int row, int column) { return double(text(row, column).size()); };
    // The extent function reads from this model, so it gives lengths only once resetTable has
    // stored the rows. They all lie in m_rows by then, so text() never needs the cells function,
    // which is left unset.
    resetTable(std::move(columns), std::move(written), std::move(rows));
}

void ReportTableModel::setTable(QList<ReportTableColumn> columns, ReportTableRows rows)
{
    resetTable(std::move(columns), std::move(rows), {});
}

void ReportTableModel::resetTable(QList<ReportTableColumn> columns, ReportTableRows source, QList<QStringList> written)
{
    // Columns, fonts, source and rows are replaced together inside the reset, so a view never sees
    // new columns with old rows.
    beginResetModel();
    m_columns = std::move(columns);
    m_fonts.clear();
    // Kept parallel to m_columns: columnFont() and data() use a column's number as the index here.
    for (const ReportTableColumn &column : m_columns)
        m_fonts.append(roleFont(column.role, QFont()));
    m_source = std::move(source);
    // A negative count becomes 0, as rowCount() hands this number to Qt and text() uses it as its
    // bound.
    m_source.count = std::max(0, m_source.count);
    m_rows = std::move(written);
    // The cache is keyed by row number alone, so entries left here would show up as rows of the
    // new table.
    m_written.clear();
    endResetModel();
}

bool ReportTableModel::isRowWritten(int row) const
{
    return row >= 0 && row < m_source.count && (row < m_rows.size() || m_written.contains(row));
}

QString ReportTableModel::text(int row, int column) const
{
    if (row < 0 || row >= m_source.count)
        return {};
    const QStringList *cells = nullptr;
    if (row < m_rows.size()) {
        cells = &m_rows.at(row);
    } else {
        auto found = m_written.constFind(row);
        // The source is asked once per row and its answer kept, even an empty one. Without a cells
        // function an empty list is stored, and the row then counts as written with blank cells.
        if (found == m_written.constEnd())
            found = m_written.insert(row, m_source.cells ? m_source.cells(row) : QStringList());
        cells = &found.value();
    }
    // A row may have fewer texts than there are columns; the rest read as empty.
    return column >= 0 && column < cells->size() ? cells->at(column) : QString();
}

namespace {

// Keeps the highest extents of a column, highest first, at most that many.
void keepWidestCell(std::vector<std::pair<double, int>> &widest, double extent, int row, int count)
{
    // With a count of 2 and extents 5, 9, 7 the list goes [5], [9, 5], [9, 7]. A tie with the last
    // entry does not replace it, and the test for count above 0 keeps back() from being called on
    // an empty list.
    if (int(widest.size()) < count) {
        widest.emplace_back(extent, row);
        std::sort(widest.begin(), widest.end(), std::greater<>());
    } else if (count > 0 && extent > widest.back().first) {
        widest.back() = {extent, row};
        std::sort(widest.begin(), widest.end(), std::greater<>());
    }
}

} // namespace

QList<QList<int>> ReportTableModel::widestRows(const QList<int> &columns, int count) const
{
    const bool ranked = bool(m_source.extent);
    // Without an extent function ranking has to write the texts, so it stops early: of 5000 rows
    // 200 are written. With one, all 5000 are ranked from their extents.
    const int considered = ranked ? m_source.count : std::min(m_source.count, kSampledRows);
    std::vector<std::vector<std::pair<double, int>>> widest(columns.size());
    for (int r = 0; r < considered; ++r) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const int column = columns.at(i);
            keepWidestCell(widest[i], ranked ? m_source.extent(r, column) : double(text(r, column).size()), r, count);
        }
    }
    // Lists come back in the order of the columns asked for, not by column number, each with its
    // widest row first.
    QList<QList<int>> rows;
    rows.reserve(columns.size());
    for (const auto &column : widest) {
        QList<int> &ranks = rows.emplace_back();
        ranks.reserve(qsizetype(column.size()));
        for (const auto &entry : column)
            ranks.append(entry.second);
    }
    return rows;
}

int ReportTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the root has rows, so a valid parent, which is a cell, has no children.
    return parent.isValid() ? 0 : m_source.count;
}

int ReportTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ReportTableModel::data(const QModelIndex &index, int role) const
{
    // The row is not tested here because text() answers an empty string for a row outside the
    // table.
    if (!index.isValid() || index.column() >= m_columns.size())
        return {};
    const ReportTableColumn &column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.align | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return textRoleStyle(column.role).color;
    // fitColumns measures with this font, so it must stay the one columnFont() gives the painter.
    case Qt::FontRole:
        return m_fonts.at(index.column());
    default:
        return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_columns.at(section).title;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns.at(section).align | Qt::AlignVCenter);
    default:
        return {};
    }
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex &index) const
{
    // Neither selectable nor editable, which keeps the cells read-only whatever view shows them.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

ReportTableView::ReportTableView(const QString &objectName, QWidget *parent)
    : QTableView(parent), m_model(new ReportTableModel(this))
{
    setObjectName(objectName);
    setModel(m_model);
    // Given the same model as the view; paint() compares the two and uses Qt's own drawing if they
    // differ.
    setItemDelegate(new ReportCellPainter(m_model, this));
    setFont(roleFont(TextRole::Body, font()));
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Rows of one height: nothing of a row is measured to lay the table out.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // fitTable multiplies the same constant by the number of rows, so the two must agree for the
    // last row to fit exactly.
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    horizontalHeader()->setFont(roleFont(TextRole::Subtitle, font()));
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(24);
}

void ReportTableView::setTable(QList<ReportTableColumn> columns, QList<QStringList> rows, int visibleRows)
{
    // The model is filled first, since fitTable reads its row count, column count and titles.
    m_model->setTable(std::move(columns), std::move(rows));
    fitTable(visibleRows);
}

void ReportTableView::setTable(QList<ReportTableColumn> columns, ReportTableRows rows, int visibleRows)
{
    m_model->setTable(std::move(columns), std::move(rows));
    fitTable(visibleRows);
}

void ReportTableView::fitTable(int visibleRows)
{
    m_visibleRows = std::max(1, visibleRows);
    // The columns are sized when the table is first shown on screen.
    m_columnsFitted = false;
    // Section 0 exists only when there is a column, and Qt requires a valid section here.
    if (m_model->columnCount() > 0)
        horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // The first paint comes only once, so a table refilled after it is sized right away.
    if (m_painted)
        fitColumns();
    // A table of label and figure needs no heading line.
    bool titled = false;
    for (const ReportTableColumn &column : m_model->columns())
        titled = titled || !column.title.isEmpty();
    horizontalHeader()->setVisible(titled);
    const int headerHeight = titled ? horizontalHeader()->sizeHint().height() : 0;
    const int shown = std::min<int>(m_model->rowCount(), m_visibleRows);
    // With 20 rows, 12 of them visible and a heading of 30 px, this is 30 + 12 * 32 = 414 px, and
    // the scroll bar is allowed because 20 exceeds 12.
    setFixedHeight(headerHeight + shown * kRowHeight + 2 * frameWidth());
    setVerticalScrollBarPolicy(m_model->rowCount() > m_visibleRows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool ReportTableView::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::Paint || m_painted)
        return QTableView::viewportEvent(event);
    // Set before the sizing so that this branch is entered once. The columns are fitted before the
    // event is passed on, so the first picture already has its final widths.
    m_painted = true;
    fitColumns();
    const bool handled = QTableView::viewportEvent(event);
    // The window's other tables, out of view, once this one is on screen.
    QWidget *window = this->window();
    // Queued, so it runs from the event loop after this paint. With the window as context, Qt
    // drops the call if the window is destroyed first; tables already fitted return at once.
    QMetaObject::invokeMethod(
        window,
        [window] {
            for (ReportTableView *table : window->findChildren<ReportTableView *>())
                table->fitColumns();
        },
        Qt::QueuedConnection);
    return handled;
}

void ReportTableView::fitColumns()
{
    if (m_columnsFitted)
        return;
    // Set before the work so that a nested call returns early. A table without columns counts as
    // fitted too, until fitTable clears the flag.
    m_columnsFitted = true;
    QHeaderView *header = horizontalHeader();
    const int columnCount = m_model->columnCount();
    if (columnCount == 0)
        return;
    const QFontMetricsF headMetrics(header->font());
    // Only the likely widest texts are written and measured; the columns
    // after the first (which takes the width left) are ranked together.
    QList<int> fitted;
    for (int c = 1; c < columnCount; ++c)
        fitted.append(c);
    const QList<QList<int>> widest = m_model->widestRows(fitted, kMeasuredTexts);
    for (int c = 1; c < columnCount; ++c) {
        // In a table without rows this index is invalid and the font a default one; no cell is
        // measured then, and the heading alone sets the width.
        const QFontMetricsF cellMetrics(m_model->data(m_model->index(0, c), Qt::FontRole).value<QFont>());
        qreal width = headMetrics.horizontalAdvance(m_model->columns().at(c).title);
        // The list starts at column 1, hence c - 1. Several rows are measured because an extent is
        // only an estimate: three wide letters can take more pixels than four narrow ones.
        for (const int r : widest.at(c - 1))
            width = std::max(width, cellMetrics.horizontalAdvance(m_model->text(r, c)));
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        // Rounded up so that a fraction of a pixel does not cut the text: a width of 71.3 becomes
        // 72 + 16 = 88.
        header->resizeSection(c, int(std::ceil(width)) + kCellPadding);
    }
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

QList<ReportTableColumn> reportLineColumns(bool bold)
{
    const TextRole label = bold ? TextRole::Subtitle : TextRole::Body;
    const TextRole figure = bold ? TextRole::Money : TextRole::Subtitle;
    // Both titles are empty, which makes fitTable hide the heading line.
    return {{QString(), Qt::AlignLeft, label}, {QString(), Qt::AlignRight, figure}};
}

ReportTableView *reportLineTable(const QString &name, QList<QStringList> rows, bool bold, QWidget *parent)
{
    auto *table = new ReportTableView(name, parent);
    // Leaves visibleRows at its default of 12, so a longer list scrolls.
    table->setTable(reportLineColumns(bold), std::move(rows));
    return table;
}

} // namespace kivo
