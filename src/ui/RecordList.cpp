#include "ui/RecordList.h"
#include "core/SyncRefusal.h"

#include "core/BidiText.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "ui/Icons.h"
#include "ui/KeyedRows.h"
#include "ui/TileText.h"
#include "ui/UserAction.h"

#include <QLineEdit>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kivo {
// ---- RecordListModel

RecordListModel::RecordListModel(RecordPresenter presenter, QObject *parent)
    : QAbstractListModel(parent), m_presenter(std::move(presenter))
{
    // Any change of the rows, or of what their tiles show, asks again.
    const auto forget = [this] { m_enabled.clear(); };
    connect(this, &QAbstractItemModel::modelReset, this, forget);
    connect(this, &QAbstractItemModel::rowsInserted, this, forget);
    connect(this, &QAbstractItemModel::rowsRemoved, this, forget);
    connect(this, &QAbstractItemModel::rowsMoved, this, forget);
    connect(this, &QAbstractItemModel::layoutChanged, this, forget);
    connect(this, &QAbstractItemModel::dataChanged, this, forget);
}

void RecordListModel::setRows(JsonRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void RecordListModel::updateRows(QList<QJsonObject> rows, const QString &keyField)
{
    // The rows shown, as a plain list that the steps change; the model takes
    // each change between its begin and end.
    QList<QJsonObject> shown = m_rows.toList();
    struct Steps {
        RecordListModel *model;
        QList<QJsonObject> *shown;
        void reset(QList<QJsonObject> rows) { model->setRows(std::move(rows)); }
        void remove(int first, int last, const std::function<void()> &apply)
        {
            model->beginRemoveRows(QModelIndex(), first, last);
            apply();
            model->m_rows = *shown;
            model->endRemoveRows();
        }
        void insert(int first, int last, const std::function<void()> &apply)
        {
            model->beginInsertRows(QModelIndex(), first, last);
            apply();
            model->m_rows = *shown;
            model->endInsertRows();
        }
        void changed(int first, int last)
        {
            model->m_rows = *shown;
            model->emitChanged(first, last);
        }
    };
    takeKeyedRows(shown, std::move(rows), [&keyField](const QJsonObject &row) { return valueText(row.value(keyField)); },
                  Steps{this, &shown});
}

void RecordListModel::emitChanged(int first, int last)
{
    if (first <= last)
        Q_EMIT dataChanged(index(first), index(last));
}

void RecordListModel::refreshTiles() { emitChanged(0, int(m_rows.size()) - 1); }

void RecordListModel::refreshRow(int row)
{
    if (row >= 0 && row < m_rows.size())
        emitChanged(row, row);
}

QJsonObject RecordListModel::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : QJsonObject();
}

RecordTile RecordListModel::tileAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || !m_presenter)
        return {};
    const QJsonObject &record = m_rows.at(row);
    RecordTile tile = m_presenter(record);
    tile.refusal = syncRefusalOf(record);
    return tile;
}

int RecordListModel::rowOfId(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (valueText(m_rows.field(i, QLatin1StringView("id"))) == id)
            return i;
    }
    return -1;
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    if (m_enabled.size() != m_rows.size())
        m_enabled = QList<qint8>(m_rows.size(), -1);
    qint8 &enabled = m_enabled[index.row()];
    if (enabled < 0)
        enabled = tileAt(index.row()).disabled ? 0 : 1;
    if (!enabled)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return tileAt(index.row()).title;
    case Qt::ToolTipRole: {
        // A refused record tells the server's words on hover.
        const QString refusal = syncRefusalOf(m_rows.at(index.row()));
        return refusal.isEmpty() ? QVariant() : QVariant(refusal);
    }
    case RecordRole:
        return m_rows.at(index.row());
    case DecodedRole:
        return m_rows.isDecoded(index.row());
    case TileRole:
        return QVariant::fromValue(tileAt(index.row()));
    default:
        return {};
    }
}

bool tileMatchesSearch(const RecordTile &tile, const QString &search)
{
    const QString needle = search.trimmed();
    if (needle.isEmpty())
        return true;
    return tile.title.contains(needle, Qt::CaseInsensitive) || tile.subtitle.contains(needle, Qt::CaseInsensitive);
}

// ---- RecordTileDelegate

namespace {

// The key that holds a row while an action of its button runs, and that
// tells a row from the others: its record's (rowActionKey); for a model
// without records, the key it names for the row, else the texts its tile
// shows. Never the row's number: another row moves into that place when
// the list changes.
QString tileRowKey(const QModelIndex &index)
{
    const QJsonObject record = index.data(RecordListModel::RecordRole).toJsonObject();
    if (!record.isEmpty())
        return rowActionKey(record);
    const QString named = index.data(RecordListModel::RowKeyRole).toString();
    if (!named.isEmpty())
        return QLatin1Char('=') + named;
    const RecordTile tile = index.data(RecordListModel::TileRole).value<RecordTile>();
    return QLatin1Char('#') + tile.title + QLatin1Char('\n') + tile.subtitle;
}

} // namespace


void RecordTileDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const RecordTile tile = index.data(RecordListModel::TileRole).value<RecordTile>();
    // A row whose action still runs shows its buttons working.
    const bool running = (tile.button.shown() || tile.secondButton.shown())
        && rowActionRunning(option.widget, tileRowKey(index));
    paintRecordTile(painter, tile, option, running);
}

QString RecordTileDelegate::heightKey(const QJsonObject &record)
{
    const QJsonValue id = record.value(QLatin1String("id"));
    if (id.isString() || id.isDouble())
        return valueText(id);
    // Rows without an id of their own (a vacant room standing in a list of
    // contracts) are few: their whole text is their key.
    return QLatin1Char('#') + jsonToText(record);
}

void RecordTileDelegate::forgetHeights()
{
    for (const WidthHeights &kept : std::as_const(m_widths))
        kept.rows->clear();
    m_widths.clear();
    if (m_listNamed && !m_listName.isEmpty())
        forgetTileHeights(m_listName);
}

void RecordTileDelegate::forgetHeight(const QJsonObject &record)
{
    const QString key = heightKey(record);
    for (WidthHeights &kept : m_widths)
        kept.rows->forget(key);
}

QString RecordTileDelegate::listName(const QWidget *view) const
{
    const QString objectName = view ? view->objectName() : QString();
    if (m_listNamed && objectName == m_listNameOf)
        return m_listName;
    m_listNamed = true;
    m_listNameOf = objectName;
    m_listName.clear();
    if (!objectName.isEmpty()) {
        // The same records show other texts (of other heights) in another
        // language or direction.
        AppState *state = appStateOf(view);
        m_listName = objectName + QLatin1Char('|') + (state ? state->languageProvider().state() : QString())
                     + (view->layoutDirection() == Qt::RightToLeft ? QLatin1String("|rtl") : QLatin1String("|ltr"));
    }
    return m_listName;
}

RecordTileDelegate::WidthHeights &RecordTileDelegate::heightsAt(int width, const QFont &font, const QWidget *view) const
{
    // The list's name is needed only for the heights of a width not kept
    // yet: a layout asks here once per row.
    if (font != m_heightsFont) {
        m_widths.clear();
        m_heightsFont = font;
    }
    if (m_widths.isEmpty() || m_widths.last().width != width) {
        const auto found = std::find_if(m_widths.begin(), m_widths.end(),
                                        [width](const WidthHeights &kept) { return kept.width == width; });
        if (found != m_widths.end()) {
            WidthHeights kept = std::move(*found);
            m_widths.erase(found);
            m_widths.append(std::move(kept));
        } else {
            if (m_widths.size() >= kKeptWidths)
                m_widths.removeFirst();
            m_widths.append(WidthHeights{width, tileHeightFamily(listName(view), font, width), {}, 0});
        }
    }
    return m_widths.last();
}

void RecordTileDelegate::watchRowSource(const QAbstractItemModel *source) const
{
    if (source == m_rowSource)
        return;
    auto *self = const_cast<RecordTileDelegate *>(this);
    if (m_rowSource)
        QObject::disconnect(m_rowSource, nullptr, self, nullptr);
    m_rowSource = source;
    forgetSourceRows(0, -1);
    const auto moved = [self] { self->forgetSourceRows(0, -1); };
    connect(source, &QObject::destroyed, self, [self] { self->m_rowSource = nullptr; });
    connect(source, &QAbstractItemModel::modelReset, self, moved);
    connect(source, &QAbstractItemModel::layoutChanged, self, moved);
    connect(source, &QAbstractItemModel::rowsInserted, self, moved);
    connect(source, &QAbstractItemModel::rowsRemoved, self, moved);
    connect(source, &QAbstractItemModel::rowsMoved, self, moved);
    connect(source, &QAbstractItemModel::dataChanged, self,
            [self](const QModelIndex &first, const QModelIndex &last) { self->forgetSourceRows(first.row(), last.row()); });
}

// Forgets the heights by row from first to last; last below first: every row.
void RecordTileDelegate::forgetSourceRows(int first, int last) const
{
    for (WidthHeights &kept : m_widths) {
        if (last < first) {
            kept.bySourceRow.clear();
            kept.known = 0;
            continue;
        }
        for (int row = qMax(0, first); row <= last && row < kept.bySourceRow.size(); ++row) {
            if (kept.bySourceRow.at(row))
                --kept.known;
            kept.bySourceRow[row] = 0;
        }
    }
}

bool RecordTileDelegate::knowsEveryHeight(int width, const QFont &font, int sourceRows) const
{
    if (font != m_heightsFont)
        return false;
    for (const WidthHeights &kept : m_widths) {
        if (kept.width == width)
            return kept.bySourceRow.size() == sourceRows && kept.known == sourceRows;
    }
    return false;
}

namespace {

// The index in the record model under the view's proxies (a search's filter).
QModelIndex tileRecordIndex(const QModelIndex &index)
{
    QModelIndex source = index;
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    return qobject_cast<const RecordListModel *>(source.model()) ? source : QModelIndex();
}

} // namespace

RecordTileDelegate::LayoutPass::LayoutPass(const RecordTileDelegate *delegate, const QAbstractItemView *view)
    : m_delegate(delegate)
{
    if (!m_delegate)
        return;
    m_outer = m_delegate->m_pass;
    m_wasEstimating = m_delegate->m_estimating;
    m_delegate->m_estimating = true;
    m_delegate->m_pass = nullptr;
    if (!view || !view->model() || view->viewport()->width() <= 0)
        return;
    // The proxies down to the records; each a record filter (which keeps
    // the rows' order) showing as many rows as the one under it: then none
    // hides a row either.
    const QAbstractItemModel *model = view->model();
    m_sameRows = true;
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(model)) {
        if (!qobject_cast<const RecordFilterModel *>(proxy) || !proxy->sourceModel()
            || proxy->rowCount() != proxy->sourceModel()->rowCount())
            m_sameRows = false;
        m_proxies.append(proxy);
        model = proxy->sourceModel();
    }
    m_records = qobject_cast<const RecordListModel *>(model);
    if (!m_records)
        return;
    m_view = view;
    m_viewport = view->viewport();
    m_width = m_viewport->width();
    m_delegate->followRows(m_delegate->heightsAt(m_width, view->font(), view), m_records);
    m_delegate->m_pass = this;
}

RecordTileDelegate::LayoutPass::~LayoutPass()
{
    if (!m_delegate)
        return;
    m_delegate->m_pass = m_outer;
    m_delegate->m_estimating = m_wasEstimating;
}

int RecordTileDelegate::LayoutPass::recordRow(const QModelIndex &index) const
{
    if (m_sameRows)
        return index.row();
    QModelIndex source = index;
    for (const QAbstractProxyModel *proxy : m_proxies)
        source = proxy->mapToSource(source);
    return source.isValid() ? source.row() : -1;
}

const RecordTileDelegate::LayoutPass *RecordTileDelegate::layoutPass(const QStyleOptionViewItem &option) const
{
    // A pass holds while the view keeps the width it began at.
    if (!m_pass || option.widget != m_pass->m_view || m_pass->m_viewport->width() != m_pass->m_width)
        return nullptr;
    return m_pass;
}

int RecordTileDelegate::rowWidth(const QStyleOptionViewItem &option) const
{
    if (const LayoutPass *pass = layoutPass(option))
        return pass->m_width;
    int width = option.rect.width() > 0 ? option.rect.width() : 320;
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    if (view && view->viewport()->width() > 0)
        width = view->viewport()->width();
    return width;
}

int RecordTileDelegate::recordRow(const QModelIndex &index) const
{
    if (m_pass && index.model() == m_pass->m_view->model())
        return m_pass->recordRow(index);
    const QModelIndex source = tileRecordIndex(index);
    return source.isValid() ? source.row() : -1;
}

int RecordTileDelegate::heightInPass(const LayoutPass &pass, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // What the pass looked up holds while the heights it found are the
    // newest kept (sizeHint keeps them so) and the records are watched.
    if (m_widths.isEmpty() || m_widths.constLast().width != pass.m_width || option.font != m_heightsFont
        || m_rowSource != pass.m_records)
        return 0;
    WidthHeights &kept = m_widths.last();
    const int row = pass.recordRow(index);
    if (row < 0 || row >= kept.bySourceRow.size())
        return 0;
    int &entry = kept.bySourceRow[row];
    if (entry == 0) {
        // A decoded record may have been measured in another view of the
        // list: found by its record. One still read in place is not decoded
        // to find out.
        const JsonRows &rows = pass.m_records->rows();
        if (rows.isDecoded(row)) {
            const QJsonObject &record = rows.at(row);
            const QString key = heightKey(record);
            if (key.isNull())
                return 0; // measured each time (sizeHint)
            entry = kept.rows->find(key, record);
        }
        if (entry == 0)
            entry = kEstimated;
        ++kept.known;
    }
    return entry > 0 ? entry : kept.rows->estimate(kTileHeight);
}

QSize RecordTileDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (const LayoutPass *pass = m_estimating ? layoutPass(option) : nullptr) {
        if (const int height = heightInPass(*pass, option, index))
            return QSize(0, height);
    }
    // The height at the width the list shows rows now; the width asked for
    // is none, as the list stretches rows to its viewport.
    const int width = rowWidth(option);
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // Only a RecordTileView tells its delegate when tiles change beyond their
    // records: elsewhere every row is measured when asked.
    if (!qobject_cast<const RecordTileView *>(view)) {
        const RecordTile tile = index.data(RecordListModel::TileRole).value<RecordTile>();
        ++m_measured;
        return QSize(0, layoutRecordTile(tile, QRect(0, 0, width, kTileHeight), option.font, false).height);
    }
    WidthHeights &kept = heightsAt(width, option.font, view);
    const QModelIndex source = tileRecordIndex(index);
    if (source.isValid())
        followRows(kept, source.model());
    const int row = source.isValid() ? source.row() : -1;
    // Notes a row's height by its place in the record model.
    const auto noteByRow = [&kept, row](int height) {
        if (row < 0)
            return;
        int &entry = kept.bySourceRow[row];
        if (entry == 0 && height != 0)
            ++kept.known;
        entry = height;
    };
    if (row >= 0) {
        const int entry = kept.bySourceRow.at(row);
        if (entry > 0)
            return QSize(0, entry);
        // Looked up before and measured nowhere: estimated again at once.
        if (entry < 0 && m_estimating)
            return QSize(0, kept.rows->estimate(kTileHeight));
        // A record still read in place was measured nowhere: it is not decoded to find out.
        if (m_estimating && !static_cast<const RecordListModel *>(source.model())->rows().isDecoded(row)) {
            noteByRow(kEstimated);
            return QSize(0, kept.rows->estimate(kTileHeight));
        }
    }
    const QVariant value = source.isValid() ? source.data(RecordListModel::RecordRole) : index.data(RecordListModel::RecordRole);
    QJsonObject record;
    QString key;
    if (value.typeId() == QMetaType::QJsonObject) {
        record = value.toJsonObject();
        key = heightKey(record);
        if (const int height = kept.rows->find(key, record)) {
            noteByRow(height);
            return QSize(0, height);
        }
    }
    // Beyond the screen, a row is not measured before scrolling shows it
    // (a row without a record to keep its height by is measured each time).
    if (m_estimating && !key.isNull()) {
        noteByRow(kEstimated);
        return QSize(0, kept.rows->estimate(kTileHeight));
    }
    const RecordTile tile = index.data(RecordListModel::TileRole).value<RecordTile>();
    const int height = layoutRecordTile(tile, QRect(0, 0, width, kTileHeight), option.font, false).height;
    ++m_measured;
    if (!key.isNull())
        kept.rows->note(key, record, height);
    noteByRow(height);
    return QSize(0, height);
}

void RecordTileDelegate::followRows(WidthHeights &kept, const QAbstractItemModel *records) const
{
    watchRowSource(records);
    const int rows = records->rowCount();
    if (kept.bySourceRow.size() != rows) {
        kept.bySourceRow = QList<int>(rows, 0);
        kept.known = 0;
    }
}

QWidget *RecordTileDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const RecordTile tile = index.data(RecordListModel::TileRole).value<RecordTile>();
    if (!tile.field.shown() || !tile.field.editable || !(index.flags() & Qt::ItemIsEditable))
        return nullptr;
    auto *editor = new QLineEdit(parent);
    editor->setObjectName(tile.field.editorName);
    editor->setPlaceholderText(tile.field.hint);
    editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Every keystroke reaches the model: a save pressed while typing sends it.
    auto *self = const_cast<RecordTileDelegate *>(this);
    connect(editor, &QLineEdit::textEdited, self, [self, editor] { Q_EMIT self->commitData(editor); });
    return editor;
}

void RecordTileDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    if (line && line->text() != text)
        line->setText(text);
}

void RecordTileDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void RecordTileDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &index) const
{
    // Widgets a list places over its rows (index widgets) are laid out here too: they take the whole row.
    const RecordTile tile = index.data(RecordListModel::TileRole).value<RecordTile>();
    if (!tile.field.shown()) {
        QStyledItemDelegate::updateEditorGeometry(editor, option, index);
        return;
    }
    editor->setGeometry(
        layoutRecordTile(tile, option.rect, option.font, option.direction == Qt::RightToLeft).field.toAlignedRect());
}

// ---- RecordTileView

RecordTileView::RecordTileView(QWidget *parent) : QListView(parent) {}

std::optional<TileGeometry> RecordTileView::geometryOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return std::nullopt;
    const QVariant tile = index.data(RecordListModel::TileRole);
    if (!tile.canConvert<RecordTile>())
        return std::nullopt;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return layoutRecordTile(tile.value<RecordTile>(), visualRect(index), option.font,
                            layoutDirection() == Qt::RightToLeft);
}

bool RecordTileView::rowBusy(const QModelIndex &index) const
{
    return rowActionRunning(this, tileRowKey(index));
}

QRect RecordTileView::buttonRect(const QModelIndex &index) const
{
    const std::optional<TileGeometry> g = geometryOf(index);
    return g ? g->button.toAlignedRect() : QRect();
}

QRect RecordTileView::secondButtonRect(const QModelIndex &index) const
{
    const std::optional<TileGeometry> g = geometryOf(index);
    return g ? g->secondButton.toAlignedRect() : QRect();
}

QRect RecordTileView::lineRect(const QModelIndex &index, int line) const
{
    const std::optional<TileGeometry> g = geometryOf(index);
    return g && line >= 0 && line < g->lines.size() ? g->lines.at(line).toAlignedRect() : QRect();
}

void RecordTileView::setVaryingHeights()
{
    m_varyingHeights = true;
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    setLayoutMode(QListView::Batched);
    setBatchSize(kLayoutBatch);
}

bool RecordTileView::knowsEveryHeight() const
{
    const auto *delegate = qobject_cast<const RecordTileDelegate *>(itemDelegate());
    const QModelIndex records = tileRecordIndex(model() ? model()->index(0, modelColumn(), rootIndex()) : QModelIndex());
    return delegate && records.isValid()
        && delegate->knowsEveryHeight(viewport()->width(), font(), records.model()->rowCount());
}

RecordTileDelegate *RecordTileView::tileDelegate() const
{
    return qobject_cast<RecordTileDelegate *>(itemDelegate());
}

namespace {

// Has a delegate measure the rows it is asked for, for a while, as it was after.
class Measuring {
public:
    explicit Measuring(const RecordTileDelegate *delegate)
        : m_delegate(delegate), m_was(delegate && delegate->estimating())
    {
        if (m_delegate)
            m_delegate->setEstimating(false);
    }
    ~Measuring()
    {
        if (m_delegate)
            m_delegate->setEstimating(m_was);
    }
    Measuring(const Measuring &) = delete;
    Measuring &operator=(const Measuring &) = delete;

private:
    const RecordTileDelegate *m_delegate;
    bool m_was;
};

} // namespace

void RecordTileView::measureFirstScreen()
{
    RecordTileDelegate *delegate = tileDelegate();
    if (!delegate || !model())
        return;
    const Measuring measuring(delegate);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, viewport()->width(), RecordTileDelegate::kTileHeight);
    const int rows = model()->rowCount(rootIndex());
    const int bottom = std::max(viewport()->height(), 1);
    int y = spacing();
    for (int row = 0; row < rows && y < bottom; ++row)
        y += delegate->sizeHint(option, model()->index(row, modelColumn(), rootIndex())).height() + 2 * spacing();
}

bool RecordTileView::measureShownRows()
{
    RecordTileDelegate *delegate = tileDelegate();
    if (!delegate || !model())
        return false;
    const int rows = model()->rowCount(rootIndex());
    const int batchedSoFar = rowsLaidOutSoFar();
    const int laidOut = batchedSoFar > 0 ? batchedSoFar : rows;
    if (laidOut == 0 || rectForIndex(model()->index(0, modelColumn(), rootIndex())).isEmpty())
        return false;
    const Measuring measuring(delegate);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    bool moved = false;
    const int bottom = viewport()->height();
    for (int row = firstRowEndingBelow(0, laidOut); row < laidOut; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        const QRect rect = visualRect(index);
        if (rect.top() >= bottom)
            break;
        option.rect = rect;
        if (delegate->sizeHint(option, index).height() != rect.height())
            moved = true;
    }
    return moved;
}

void RecordTileView::layOutIfMeasured()
{
    if (m_varyingHeights && isVisible())
        doItemsLayout();
}

void RecordTileView::doItemsLayout()
{
    if (!m_varyingHeights || m_layingOut) {
        QListView::doItemsLayout();
        return;
    }
    m_layingOut = true;
    measureFirstScreen();
    // A long list at its top that shows no rows yet is laid out in
    // batches: the first one holds the first screen, painted before the
    // rest is laid out. So is one too long for a single pass. Any other
    // list takes one quick pass, the rows beyond its first screen at their
    // known or estimated heights, and is painted once after it: a list that
    // shows rows already (its first rows before the rest came, the rows
    // before a search) keeps them on the screen meanwhile, and a first
    // screen that stayed as it was is not painted again after each batch.
    // So is a list of rows looked up before (a search's relayout), one
    // scrolled down, or one of no more rows than a later batch takes.
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    const bool shownRows = m_rowsShown && rows <= kOnePassRows;
    const bool batched = !shownRows && verticalOffset() == 0 && rows > kLaterBatch && !knowsEveryHeight();
    setLayoutMode(batched ? QListView::Batched : QListView::SinglePass);
    if (batched)
        m_batchesBeforePaint = 0;
    {
        const RecordTileDelegate::LayoutPass pass(tileDelegate(), this);
        setBatchSize(kLayoutBatch);
        QListView::doItemsLayout();
    }
    // The rows a scrolled list shows are measured, and laid out again when
    // their estimates were wrong (a few times at most: each pass measures
    // the rows that came onto the screen).
    for (int again = 0; again < 3 && verticalOffset() > 0 && measureShownRows(); ++again) {
        const RecordTileDelegate::LayoutPass pass(tileDelegate(), this);
        setLayoutMode(QListView::SinglePass);
        QListView::doItemsLayout();
    }
    m_layingOut = false;
    // A batched layout repaints only after its last batch: the first screen
    // is shown as soon as its rows are laid out.
    if (layoutMode() == QListView::Batched)
        viewport()->update();
}

void RecordTileView::timerEvent(QTimerEvent *event)
{
    if (!m_varyingHeights) {
        QListView::timerEvent(event);
        return;
    }
    // Rows given anew while a batched layout still runs: the layout they
    // asked for (which measures their first screen) comes first. Otherwise
    // the old layout's next batch, whose turn comes before it, would lay the
    // new rows' first screen out at estimated heights, and the screen would
    // show them overlapping until the batch after.
    if (layoutMode() == QListView::Batched)
        executeDelayedItemsLayout();
    const RecordTileDelegate::LayoutPass pass(tileDelegate(), this);
    // The first batch held the first screen: the rest, known or estimated
    // heights only, goes in larger ones once that screen is painted (a batch
    // can come before the paint: it would hold the paint back).
    if (layoutMode() == QListView::Batched) {
        const bool small = !m_rowsShown && m_batchesBeforePaint < kSmallBatchesBeforePaint;
        if (small)
            ++m_batchesBeforePaint;
        setBatchSize(small ? kLayoutBatch : kLaterBatch);
    }
    QListView::timerEvent(event);
}

void RecordTileView::resizeEvent(QResizeEvent *event)
{
    // Rows one under the other keep their places when the list only grows
    // shorter (a notice or bar shown above it): a list would lay every row
    // out again. A taller list is laid out again, as it shows rows that may
    // have been laid out at estimated heights.
    const bool shorterOnly = event->oldSize().width() == event->size().width()
        && event->size().height() < event->oldSize().height();
    if (!m_varyingHeights || !shorterOnly || isWrapping() || flow() != QListView::TopToBottom) {
        QListView::resizeEvent(event);
        return;
    }
    QAbstractItemView::resizeEvent(event);
}

void RecordTileView::hideEvent(QHideEvent *event)
{
    m_rowsShown = false;
    QListView::hideEvent(event);
}

void RecordTileView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    if (m_varyingHeights && dy != 0 && !m_layingOut && measureShownRows())
        doItemsLayout();
}

// Qt's batched layout finds no row (to paint, or under the mouse) before its
// last batch: the rows it laid out so far are found here by their places,
// which lie one below the other from the first row on.
int RecordTileView::rowsLaidOutSoFar() const
{
    if (layoutMode() != QListView::Batched || isWrapping() || !model())
        return 0;
    const int rows = model()->rowCount(rootIndex());
    // Whether a row is laid out does not depend on its height: a row not
    // measured yet (most of those the search below looks at, far below the
    // screen) is not measured to find out.
    const RecordTileDelegate::LayoutPass pass(tileDelegate(), this);
    const auto laidOut = [this](int row) {
        return !rectForIndex(model()->index(row, modelColumn(), rootIndex())).isEmpty();
    };
    if (rows == 0 || laidOut(rows - 1))
        return 0;
    // Each look-up of a row's place asks the delegate for its size: the
    // count found last is tried first, and the search goes on from it while
    // later batches lay out more rows.
    int low = 0;
    int high = rows - 1; // not laid out
    if (m_laidOutHint > 0 && m_laidOutHint < high) {
        if (laidOut(m_laidOutHint - 1)) {
            if (!laidOut(m_laidOutHint))
                return m_laidOutHint;
            low = m_laidOutHint + 1;
        } else {
            high = m_laidOutHint - 1;
        }
    }
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (laidOut(middle))
            low = middle + 1;
        else
            high = middle;
    }
    m_laidOutHint = low;
    return low;
}

int RecordTileView::firstRowEndingBelow(int y, int laidOut) const
{
    // A list at its top (a first paint) needs no search: each look-up of a
    // row's place asks the delegate for its size.
    if (laidOut > 0 && visualRect(model()->index(0, modelColumn(), rootIndex())).bottom() >= y)
        return 0;
    int low = 0;
    int high = laidOut;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (visualRect(model()->index(middle, modelColumn(), rootIndex())).bottom() < y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

QModelIndex RecordTileView::indexAt(const QPoint &point) const
{
    const QModelIndex found = QListView::indexAt(point);
    if (found.isValid())
        return found;
    const int laidOut = rowsLaidOutSoFar();
    const int row = firstRowEndingBelow(point.y(), laidOut);
    if (row >= laidOut)
        return found;
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    return visualRect(index).contains(point) ? index : found;
}

void RecordTileView::paintEvent(QPaintEvent *event)
{
    m_rowsShown = model() && model()->rowCount(rootIndex()) > 0;
    QListView::paintEvent(event);
    const int laidOut = rowsLaidOutSoFar();
    if (laidOut == 0)
        return;
    // As the list paints its rows once it has laid them all out.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QStyle::State state = option.state;
    const bool enabled = state & QStyle::State_Enabled;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QModelIndex hover = viewport()->underMouse() ? indexAt(viewport()->mapFromGlobal(QCursor::pos())) : QModelIndex();
    const int widest = qMax(viewport()->width(), contentsSize().width()) - 2 * spacing();
    QPainter painter(viewport());
    const QRect area = event->rect();
    for (int row = firstRowEndingBelow(area.top(), laidOut); row < laidOut; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        if (option.rect.top() > area.bottom())
            break;
        option.rect.setWidth(qMin(widest, option.rect.width()));
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (enabled) {
            const bool rowEnabled = model()->flags(index) & Qt::ItemIsEnabled;
            option.state.setFlag(QStyle::State_Enabled, rowEnabled);
            option.palette.setCurrentColorGroup(rowEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && current == index) {
            option.state |= QStyle::State_HasFocus;
            if (this->state() == EditingState)
                option.state |= QStyle::State_Editing;
        }
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void RecordTileView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // A changed row is measured again; many changed rows (what the tiles
    // read beyond their records changed) forget every height.
    auto *delegate = qobject_cast<RecordTileDelegate *>(itemDelegate());
    if (delegate && topLeft.isValid() && bottomRight.isValid()) {
        const int first = topLeft.row();
        const int last = bottomRight.row();
        if (last - first >= 32) {
            delegate->forgetHeights();
        } else {
            for (int row = first; row <= last; ++row) {
                const QVariant value = model()->index(row, 0, topLeft.parent()).data(RecordListModel::RecordRole);
                if (value.typeId() == QMetaType::QJsonObject)
                    delegate->forgetHeight(value.toJsonObject());
                else
                    delegate->forgetHeights();
            }
        }
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
    // A list lays its rows out again only when told: rows of varying heights
    // take their new heights (the unchanged ones from what was measured).
    if (!uniformItemSizes())
        scheduleDelayedItemsLayout();
}

void RecordTileView::fitRows(int atMost)
{
    const int rows = model() ? std::min(model()->rowCount(), atMost) : 0;
    setFixedHeight(rows * RecordTileDelegate::kTileHeight + 2 * frameWidth() + 4);
}

std::optional<RecordTileView::Hit> RecordTileView::hitAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    const std::optional<TileGeometry> g = geometryOf(index);
    if (!g)
        return std::nullopt;
    const RecordTile tile = index.data(RecordListModel::TileRole).value<RecordTile>();
    const bool rowEnabled = index.flags() & Qt::ItemIsEnabled;
    if (tile.button.shown() && g->button.contains(pos))
        return Hit{index, -1, rowEnabled && tile.button.enabled && !rowBusy(index)};
    if (tile.secondButton.shown() && g->secondButton.contains(pos))
        return Hit{index, -2, rowEnabled && tile.secondButton.enabled && !rowBusy(index)};
    for (int i = 0; i < tile.lines.size() && i < g->lines.size(); ++i) {
        if (tile.lines.at(i).check != TileCheck::None && g->lines.at(i).contains(pos))
            return Hit{index, i, rowEnabled};
    }
    return std::nullopt;
}

void RecordTileView::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_modelWatch))
        disconnect(connection);
    m_modelWatch.clear();
    ++m_generation;
    m_lastPress.reset();
    QListView::setModel(model);
    if (!model)
        return;
    // A rebuilt or reordered list: a press before it belongs to no row now.
    const auto rebuilt = [this] { ++m_generation; };
    m_modelWatch = {
        connect(model, &QAbstractItemModel::modelReset, this, rebuilt),
        connect(model, &QAbstractItemModel::layoutChanged, this, rebuilt),
        connect(model, &QAbstractItemModel::rowsMoved, this, rebuilt),
    };
}

void RecordTileView::notePress(const QPoint &pos, const std::optional<Hit> &hit)
{
    const QModelIndex index = indexAt(pos);
    LastPress press;
    press.index = index;
    press.onRow = index.isValid();
    if (press.onRow) {
        press.key = tileRowKey(index);
        press.rect = visualRect(index);
    }
    press.generation = m_generation;
    press.line = hit ? hit->line : kRowItself;
    m_lastPress = press;
}

bool RecordTileView::continuesLastPress(const QPoint &pos, const std::optional<Hit> &hit) const
{
    if (!m_lastPress || m_lastPress->generation != m_generation)
        return false;
    const QModelIndex index = indexAt(pos);
    if (!m_lastPress->onRow)
        return !index.isValid();
    return m_lastPress->index.isValid() && index == m_lastPress->index && tileRowKey(index) == m_lastPress->key
        && visualRect(index) == m_lastPress->rect && (hit ? hit->line : kRowItself) == m_lastPress->line;
}

void RecordTileView::mousePressEvent(QMouseEvent *event)
{
    // The third press of a triple click comes as a plain press: like the
    // second, it belongs to the row and button of the first.
    if (m_gesture.press(*event) && refuseLaterPress(event))
        return;
    takePress(event);
}

void RecordTileView::takePress(QMouseEvent *event)
{
    m_pressed.reset();
    m_refuseRelease = false;
    m_lastPress.reset();
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        const std::optional<Hit> hit = hitAt(pos);
        notePress(pos, hit);
        if (hit) {
            m_pressed = hit;
            event->accept();
            return;
        }
    }
    QListView::mousePressEvent(event);
}

bool RecordTileView::refuseLaterPress(QMouseEvent *event)
{
    // A later press of the gesture where the pointer is on another row now
    // (the list reloaded after the first press's action, a row went, rows
    // moved) does nothing, and its release neither.
    const QPoint pos = event->position().toPoint();
    if (event->button() != Qt::LeftButton || continuesLastPress(pos, hitAt(pos)))
        return false;
    m_pressed.reset();
    m_refuseRelease = true;
    event->accept();
    return true;
}

void RecordTileView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The platform sends the second press of a double click as this event,
    // with no press before it. It belongs to the row and button of the first
    // press (see refuseLaterPress).
    m_gesture.press(*event);
    if (event->button() == Qt::LeftButton) {
        if (refuseLaterPress(event))
            return;
        // A second press on a button or a tick box is another press of it,
        // not a double click on the row.
        if (hitAt(event->position().toPoint())) {
            takePress(event);
            return;
        }
    }
    QListView::mouseDoubleClickEvent(event);
}

void RecordTileView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_refuseRelease) {
        m_refuseRelease = false;
        event->accept();
        return;
    }
    if (!m_pressed) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const Hit pressed = *m_pressed;
    m_pressed.reset();
    event->accept();
    const std::optional<Hit> released = hitAt(event->position().toPoint());
    if (!released || released->index != pressed.index || released->line != pressed.line || !pressed.enabled)
        return;
    // After the event: the handler may open a dialog or close the list.
    const QPersistentModelIndex index = pressed.index;
    const int line = pressed.line;
    QTimer::singleShot(0, this, [this, index, line] {
        if (!index.isValid())
            return;
        if (line < 0) {
            // One press, one action: the row stays held while what the
            // press started runs (runAction), and a press queued meanwhile
            // does nothing.
            if (rowBusy(index))
                return;
            const PressedRow pressed(this, tileRowKey(index));
            if (line == -2)
                Q_EMIT secondButtonClicked(index);
            else
                Q_EMIT buttonClicked(index);
        } else
            Q_EMIT lineToggled(index, line);
    });
}

RecordTileView *makeRecordTileView(QAbstractItemModel *model, const QString &objectName, QWidget *parent,
                                   QAbstractItemView::SelectionMode selection)
{
    auto *view = new RecordTileView(parent);
    view->setObjectName(objectName);
    view->setModel(model);
    view->setItemDelegate(new RecordTileDelegate(view));
    view->setUniformItemSizes(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tiles take the width they are given: laid out again when it changes,
    // never scrolled sideways.
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setResizeMode(QListView::Adjust);
    view->setSelectionMode(selection);
    view->setMouseTracking(true);
    view->viewport()->setAutoFillBackground(false);
    return view;
}

} // namespace kivo
