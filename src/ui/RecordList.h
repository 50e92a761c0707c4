#pragma once

#include "ui/PressRules.h"
#include "ui/RecordFilterModel.h"
#include "ui/Theme.h"
#include "core/JsonRows.h"
#include "ui/TileHeights.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QRectF>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>
#include <optional>

namespace kivo {

// A tick box painted before a line of a tile; a click on the line toggles it.
enum class TileCheck { None, Unchecked, Checked };

// One more line of a tile, under its title and subtitle.
struct TileLine {
    QString text;
    TextRole role = TextRole::Caption;
    QColor color;           // the role's colour when invalid
    bool strong = false;    // semi-bold
    bool ruleAbove = false; // a divider across the text column above the line
    QString caption;        // a smaller, muted second line under it (empty: none)
    TileCheck check = TileCheck::None;
};

// A small rounded label after the title, its text in the tone on the tone's pale fill.
struct TileChip {
    QString text;
    QColor tone;
};

// The one button a tile may hold at its end. A click on it is the button's,
// never the row's: the view emits buttonClicked instead of clicked.
struct TileButton {
    enum class Look { Filled, Tonal, Outlined };
    QString label;    // empty with an icon: an icon button
    QString iconName; // a Material icon before the label, or the icon of an icon button
    Look look = Look::Filled;
    // The colour of the label, icon and outline (a refusal in red); invalid:
    // the theme's primary colour.
    QColor ink;
    bool enabled = true;
    bool shown() const { return !label.isEmpty() || !iconName.isEmpty(); }
};

// A text input a tile may hold at its end: painted with its text (or hint)
// until the view opens its editor over it, a line edit named editorName that
// reads and writes the row's Qt::EditRole.
struct TileField {
    QString label;
    QString text;
    QString hint;
    QString editorName;
    bool editable = true;
    bool shown() const { return !editorName.isEmpty(); }
};

// What one record tile shows: a round badge (a photo, a Material icon, a short
// text, or the first letter of the title), the title with its chips over a
// subtitle and more lines, and at the end a figure (usually money) over a
// caption, a progress ring, a text input, a button and an icon. A pending record (saved on
// this device and waiting for the sync push) shows an upload mark, one the
// server refused at the push a red mark; a
// highlighted one (the current choice) is tinted; a disabled one cannot be
// chosen; a dimmed one (hidden, inactive) is drawn faint.
struct RecordTile {
    QString title;
    QString subtitle;
    QString trailing;
    QString trailingCaption;
    QString trailingIcon;
    QString iconName;
    QColor accent;
    // The colour of the figure (and of the icon) at the end; the normal colour when invalid.
    QColor trailingColor;
    bool pending = false;
    // The server refused the record's last change at the push: its words.
    // The tile then shows a refused mark where the upload mark would be.
    // Set by the list model from the row's refused mark (core/SyncRefusal.h).
    QString refusal;
    bool highlighted = false;
    bool disabled = false; // read once per row until the row changes (or refreshRow/refreshTiles)

    QList<TileLine> lines;
    QList<TileChip> chips;
    TileButton button;
    // A second button before the first (a refusal beside an approval); the
    // view emits secondButtonClicked for it.
    TileButton secondButton;
    TileField field;
    QString badgeText; // a short text (a number) in the badge instead of the letter
    QPixmap photo;     // a photo in the badge, cut to its circle
    bool badge = true; // false: no badge, the text starts at the tile's edge
    QColor tint;       // the card on a pale fill of this colour (an overdue record)
    bool dimmed = false;
    // The title, subtitle and lines wrap instead of being cut: the tile grows
    // to its text (the view must not take every row as tall as the first).
    bool wrap = false;
    // Room kept free at the end for widgets the list places over the row.
    int endSpace = 0;
    // A small ring at the end filled to this share (held between 0 and 1);
    // below 0: no ring.
    qreal progress = -1;

    // Appends a line and returns it for more settings.
    TileLine &addLine(const QString &text, TextRole role = TextRole::Caption, const QColor &color = {});
};

using RecordPresenter = std::function<RecordTile(const QJsonObject &)>;

// Where the parts of a tile lie within its row's rectangle (mirrored for
// right-to-left), worked out once for painting and for telling what a click hit.
struct TileGeometry {
    QRectF card;
    QRectF badge;
    QRectF title;
    QList<QRectF> chips;
    QRectF subtitle;
    QList<QRectF> lines; // each line with its caption
    QRectF pending;
    QRectF trailing;
    QRectF trailingIcon;
    QRectF button;
    QRectF secondButton;
    QRectF ring;
    QRectF field;
    // The height the tile needs at this width.
    int height = 0;
};
TileGeometry layoutRecordTile(const RecordTile &tile, const QRect &itemRect, const QFont &font, bool rightToLeft);
// Paints the tile in the item's rectangle, in the view's font and direction;
// running: the row's action still runs, so its buttons show it working.
void paintRecordTile(QPainter *painter, const RecordTile &tile, const QStyleOptionViewItem &option, bool running);

// The rows of a growing list, for a QListView: one JSON record per row, shown
// through a presenter. Rows are never widgets.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        RecordRole = Qt::UserRole + 1, // the row's QJsonObject
        // The row's RecordTile (as QVariant). Other models answer it too, so
        // it lies far from the roles models number from Qt::UserRole.
        TileRole = Qt::UserRole + 1000,
        // What identifies a row of a model without records (a table's id):
        // a press holds the row by it, never by its place in the list.
        RowKeyRole = Qt::UserRole + 1001,
        // Whether the row's record is decoded (false for a record still
        // read in place from an answer's bytes): a row beyond the screen
        // that is not takes an estimated height without being decoded.
        DecodedRole = Qt::UserRole + 1002,
    };

    explicit RecordListModel(RecordPresenter presenter, QObject *parent = nullptr);

    // The rows, decoded or read in place from an answer's bytes (a row is
    // decoded when a view or the page asks for it).
    void setRows(JsonRows rows);
    // Takes the rows of a newer answer and tells the views only what changed:
    // rows whose key (the text of keyField) went are removed, new ones are
    // inserted and changed ones updated, each alone; rows equal to those
    // shown change nothing and emit nothing. Rows that swapped places (or
    // keys that repeat) reset the list.
    void updateRows(QList<QJsonObject> rows, const QString &keyField);
    const JsonRows &rows() const { return m_rows; }
    QJsonObject rowAt(int row) const;
    RecordTile tileAt(int row) const;
    // The first row whose id text is the given one, or -1.
    int rowOfId(const QString &id) const;
    // Shows the rows again after what their tiles read outside the rows changed.
    void refreshTiles();
    void refreshRow(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void emitChanged(int first, int last);

    RecordPresenter m_presenter;
    JsonRows m_rows;
    // Whether each row's tile is enabled (-1: not asked yet), read from its
    // tile once while the row stays as it is: a view asks at every paint.
    mutable QList<qint8> m_enabled;
};

// Paints a record tile (the row's TileRole): the application's list tile
// look, drawn for the visible rows only, in the theme's text roles. A tile
// with a field gets its editor from here.
class RecordTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kTileHeight = 68;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // In a RecordTileView, each row is measured once per width and font (the
    // last few widths kept): a row keeps its height while its record
    // (RecordListModel::RecordRole) is the same, also through a reset to
    // another selection of the same records (a search), until the view says
    // its tiles changed. The heights are kept with the list's rows, not with
    // this delegate: a view of the same list (its object name, in the same
    // language) made later, such as the page opened again, finds them.
    // While the view lays out the rows beyond its first screen, a row not
    // measured yet takes an estimate (see RecordTileView::doItemsLayout).
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Forgets the measured heights (of every row, or of one record).
    void forgetHeights();
    void forgetHeight(const QJsonObject &record);
    // How many rows were measured (shaped) since the view was made.
    int measuredRows() const { return m_measured; }
    // Whether every row of the record model under the view is measured at
    // that width and font, or was found not measured and estimated (its
    // height is then told without reading its record).
    bool knowsEveryHeight(int width, const QFont &font, int sourceRows) const;
    // While set, a row not measured yet is not measured: it takes the mean
    // height of the rows measured so far.
    void setEstimating(bool estimating) const { m_estimating = estimating; }
    bool estimating() const { return m_estimating; }

    // While it lives, the delegate estimates (see setEstimating) the rows of
    // one layout pass of a view, which asks for every row's size in turn:
    // what every row shares (the view's width and font, the heights kept at
    // that width, the proxies between the view and its records) is looked
    // up once, as the pass begins, not once per row. Passes nest: the one
    // before holds again when a pass ends.
    class LayoutPass {
    public:
        LayoutPass(const RecordTileDelegate *delegate, const QAbstractItemView *view);
        ~LayoutPass();
        LayoutPass(const LayoutPass &) = delete;
        LayoutPass &operator=(const LayoutPass &) = delete;

    private:
        friend class RecordTileDelegate;
        // The row of the record model under the view's proxies, or -1.
        int recordRow(const QModelIndex &index) const;

        const RecordTileDelegate *m_delegate;
        const LayoutPass *m_outer = nullptr;
        bool m_wasEstimating = false;
        const QAbstractItemView *m_view = nullptr;
        const QWidget *m_viewport = nullptr;
        int m_width = 0;
        const RecordListModel *m_records = nullptr;
        QList<const QAbstractProxyModel *> m_proxies; // from the view's model inwards
        // Every proxy shows every row of the one under it, in its order: a
        // row of the view is the same row of the records.
        bool m_sameRows = false;
    };

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    // The width a row is measured at: that of the view's viewport (a row
    // never keeps the width of an earlier, wider list).
    int rowWidth(const QStyleOptionViewItem &option) const;
    // The row of the record model under the view's proxies (a search's
    // filter) that a row of the view shows, or -1.
    int recordRow(const QModelIndex &index) const;

private:
    // The layout pass the delegate estimates rows for now, if any (for the
    // option's view).
    const LayoutPass *layoutPass(const QStyleOptionViewItem &option) const;
    // The heights measured at one width: those of the list (shared with
    // every view of it), and by row of the record model under the view's
    // proxies (0: not looked up here yet; kEstimated: looked up and not
    // measured), so that rows a search hides and shows again are found
    // without reading their records.
    struct WidthHeights {
        int width = 0;
        std::shared_ptr<TileHeightFamily> rows;
        QList<int> bySourceRow;
        int known = 0; // entries of bySourceRow that are not 0
    };
    static constexpr int kEstimated = -1;
    // A list's width takes few values (with and without its scroll bar, a
    // window made wider and back): the heights of the last few are kept.
    static constexpr int kKeptWidths = 3;
    static QString heightKey(const QJsonObject &record);
    WidthHeights &heightsAt(int width, const QFont &font, const QWidget *view) const;
    // The name the list's heights are kept under: the view's object name
    // and the language it shows (empty: the view's own heights).
    QString listName(const QWidget *view) const;
    // Follows the record model's changes (the heights by row go with its
    // rows' places; a changed row is measured again).
    void watchRowSource(const QAbstractItemModel *source) const;
    void forgetSourceRows(int first, int last) const;
    // Watches the record model and sizes the heights by row to its rows.
    void followRows(WidthHeights &kept, const QAbstractItemModel *records) const;
    // A row's height within a layout pass when it is told without reading
    // the row's record (known by its place, or estimated); 0 otherwise.
    int heightInPass(const LayoutPass &pass, const QStyleOptionViewItem &option, const QModelIndex &index) const;

    mutable QList<WidthHeights> m_widths; // the most recently used last
    mutable QFont m_heightsFont;
    mutable QString m_listName;
    mutable QString m_listNameOf; // the object name m_listName was made of
    mutable bool m_listNamed = false;
    mutable int m_measured = 0;
    mutable bool m_estimating = false;
    mutable const QAbstractItemModel *m_rowSource = nullptr;
    mutable const LayoutPass *m_pass = nullptr;
};

// A list view of record tiles. A click on a tile's button emits buttonClicked
// and one on a line with a tick box lineToggled; neither is a click on the row
// (no clicked, no activated, no selection change).
class RecordTileView : public QListView {
    Q_OBJECT
public:
    explicit RecordTileView(QWidget *parent = nullptr);

    // Where a row's button, or one of its lines, lies in the viewport (empty when it has none).
    QRect buttonRect(const QModelIndex &index) const;
    QRect secondButtonRect(const QModelIndex &index) const;
    QRect lineRect(const QModelIndex &index, int line) const;
    // Rows of different heights (lines that vary, text that wraps): each row
    // is measured once per width (see RecordTileDelegate::sizeHint) and the
    // rows are laid out again when the width changes. Only the rows on the
    // screen are measured: the rest take an estimate until scrolling shows
    // them. A long list at its top that shows no rows yet is laid out in
    // batches (each more than a tall screen of the smallest tiles): the
    // first screen is painted after the first batch and the rest follows
    // while the event loop runs.
    void setVaryingHeights();
    static constexpr int kLayoutBatch = 30;
    static constexpr int kLaterBatch = 1000;
    // Batches before the first paint stay small (at most this many of them).
    static constexpr int kSmallBatchesBeforePaint = 4;
    // A list that shows rows already is laid out in one pass up to this
    // many rows: a few milliseconds (a decoded record not measured yet is
    // looked up by its key, some tenths of a microsecond each). A longer
    // one goes in batches, so as not to hold the event loop longer.
    static constexpr int kOnePassRows = 50000;
    // Lays the rows out: the rows of the first screen (and, in a scrolled
    // list, those it shows) measured, the others at their known or
    // estimated heights; a long list at its top that shows no rows yet in
    // batches, painting what is laid out without waiting for the last batch.
    void doItemsLayout() override;
    // Lays the rows out now, instead of at the list's next turn of the event
    // loop (rows a search hid or showed): the next paint shows the new rows,
    // never the old layout first.
    void layOutIfMeasured();
    // For a list inside a page that lists other things too: as tall as its
    // rows up to atMost of them (rows of one height); it scrolls beyond.
    void fitRows(int atMost);
    // Whether an action a press on the row's button started still runs: its
    // button is painted working and takes no press until it ends.
    bool rowBusy(const QModelIndex &index) const;
    // The row at a point, also among the rows laid out so far while a long
    // list of varying heights is still laid out.
    QModelIndex indexAt(const QPoint &point) const override;
    // Watches the model for a rebuilt or reordered list (see mouseDoubleClickEvent).
    void setModel(QAbstractItemModel *model) override;

Q_SIGNALS:
    void buttonClicked(const QModelIndex &index);
    void secondButtonClicked(const QModelIndex &index);
    void lineToggled(const QModelIndex &index, int line);

protected:
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // Paints the rows; while a long list of varying heights is still laid
    // out, the rows laid out so far (the list alone shows none of them
    // before its last batch).
    void paintEvent(QPaintEvent *event) override;
    // Rows that scrolling brings onto the screen are measured (and the list
    // laid out again when one was taller or shorter than its estimate).
    void scrollContentsBy(int dx, int dy) override;
    // A list that only grows shorter lays no row out again.
    void resizeEvent(QResizeEvent *event) override;
    // A list shown again is laid out as one that shows no rows yet.
    void hideEvent(QHideEvent *event) override;
    // The later batches of a layout, like the first, estimate the rows
    // beyond the screen.
    void timerEvent(QTimerEvent *event) override;

private:
    struct Hit {
        QPersistentModelIndex index;
        int line = -1; // -1: the button, -2: the second button
        bool enabled = true;
    };
    std::optional<Hit> hitAt(const QPoint &pos) const;
    std::optional<TileGeometry> geometryOf(const QModelIndex &index) const;
    // How many rows a batched layout that has not ended has laid out (they
    // are the first ones); 0 when none runs.
    int rowsLaidOutSoFar() const;
    // Whether every row under the view is measured at its width and font.
    bool knowsEveryHeight() const;
    // Of those rows, the first whose rectangle ends below a height of the
    // viewport.
    int firstRowEndingBelow(int y, int laidOut) const;
    RecordTileDelegate *tileDelegate() const;
    // Measures the rows from the first down to the bottom of the first
    // screen.
    void measureFirstScreen();
    // Measures the rows laid out on the screen; true when one of them now
    // has another height than it was laid out with.
    bool measureShownRows();

    // The row the last press went to, as it was then: the second press of a
    // double click belongs to it, and does nothing when that row is gone,
    // moved or the list was rebuilt meanwhile.
    static constexpr int kRowItself = -3;
    struct LastPress {
        QPersistentModelIndex index;
        bool onRow = false; // false: the press was on no row
        QString key;        // the row's key (as a press holds it)
        QRect rect;         // where the row was
        quint64 generation = 0;
        int line = kRowItself; // as Hit::line; kRowItself: the row, not a button or tick box
    };
    void notePress(const QPoint &pos, const std::optional<Hit> &hit);
    // Whether a second press at pos is on what the last press was on, with
    // the row where it was and the list not rebuilt since.
    bool continuesLastPress(const QPoint &pos, const std::optional<Hit> &hit) const;
    // A press of the user's own: noted, and taken by the button or row under it.
    void takePress(QMouseEvent *event);
    // A later press of a double or triple click that is not on what the
    // first press was on: refused (true) with its release.
    bool refuseLaterPress(QMouseEvent *event);
    ClickGesture m_gesture;
    QList<QMetaObject::Connection> m_modelWatch;
    std::optional<LastPress> m_lastPress;
    // The release that ends a refused second press is refused with it.
    bool m_refuseRelease = false;
    // Goes up whenever the rows are rebuilt, inserted, removed or moved.
    quint64 m_generation = 0;
    std::optional<Hit> m_pressed;
    bool m_varyingHeights = false;
    bool m_layingOut = false;
    // The last count rowsLaidOutSoFar found: the next search starts there.
    mutable int m_laidOutHint = 0;
    // Whether the viewport shows rows: it was painted with rows since it
    // was last shown or painted empty. And how many small batches a
    // batched layout has taken before its first paint.
    bool m_rowsShown = false;
    int m_batchesBeforePaint = 0;
};

// A list view that paints the model's rows as record tiles: rows of one
// height, no frame, smooth scrolling, hover tracking and the page's
// background showing through, with the given selection mode.
RecordTileView *makeRecordTileView(QAbstractItemModel *model, const QString &objectName, QWidget *parent,
                                   QAbstractItemView::SelectionMode selection = QAbstractItemView::NoSelection);

// Whether the tile's title or subtitle contains the search text (ignoring
// case and surrounding spaces); an empty search matches everything.
bool tileMatchesSearch(const RecordTile &tile, const QString &search);

} // namespace kivo

Q_DECLARE_METATYPE(kivo::RecordTile)
