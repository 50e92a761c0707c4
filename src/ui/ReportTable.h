#pragma once

#include "ui/Theme.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTableView>

#include <functional>

namespace kivo {

// One column of a report table: its heading, where its texts sit (numbers
// at the end) and the text role of its cells.
struct ReportTableColumn {
    QString title;
    Qt::Alignment align = Qt::AlignLeft;
    TextRole role = TextRole::Body;
};

// The rows of a report table written on demand: how many there are and the
// texts of one row, one per column, written the first time a view asks for
// that row. extent tells how wide a cell's text grows, read from the raw
// record without writing the text (a figure's size, a name's length): the
// cells of a column ranked highest are the ones measured to size it. Without
// it the first rows stand for the column. The columns are ranked together,
// row after row, every ranked column of a row in turn: a source may keep the
// record it read last.
struct ReportTableRows {
    int count = 0;
    std::function<QStringList(int row)> cells;
    std::function<double(int row, int column)> extent;
};

// The rows of a report table, one text per column: any number of rows,
// never a widget per row. A row's texts are written when first asked for
// and kept.
class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Rows already written.
    void setTable(QList<ReportTableColumn> columns, QList<QStringList> rows);
    void setTable(QList<ReportTableColumn> columns, ReportTableRows rows);
    const QList<ReportTableColumn> &columns() const { return m_columns; }
    // The font of a column's cells (its text role's).
    const QFont &columnFont(int column) const { return m_fonts.at(column); }
    // The text of a cell ("" outside the table); writes its row if need be.
    QString text(int row, int column) const;
    // Whether a row's texts have been written.
    bool isRowWritten(int row) const;
    // The rows whose texts in that column are likely the widest, at most
    // that many: ranked by the rows' extent, or by the length of the first
    // rows' texts when there is none.
    QList<int> widestRows(int column, int count) const { return widestRows(QList<int>{column}, count).value(0); }
    // The same for each of those columns, ranked in one pass over the rows.
    QList<QList<int>> widestRows(const QList<int> &columns, int count) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // written: every row's texts already made, or empty.
    void resetTable(QList<ReportTableColumn> columns, ReportTableRows source, QList<QStringList> written);

    QList<ReportTableColumn> m_columns;
    QList<QFont> m_fonts; // each column's text role
    ReportTableRows m_source;
    // Every row, when they were written all at once; else empty, and the
    // rows written so far are kept by row number (a few screens of a list of
    // any length).
    QList<QStringList> m_rows;
    mutable QHash<int, QStringList> m_written;
};

// A read-only table of report rows in rows of one height: it lays out and
// paints only the rows in view. The first column takes the width left; the
// others are as wide as their heading or their widest texts. The table is
// as tall as its rows up to visibleRows of them and scrolls beyond.
//
// Its height needs nothing of its rows, so a table is laid out at once; its
// columns are sized when it is first painted, and the tables of its window
// that are out of view (further down a sheet) right after the first of them
// was painted: what is on screen is painted first.
class ReportTableView : public QTableView {
    Q_OBJECT
public:
    explicit ReportTableView(const QString &objectName, QWidget *parent = nullptr);

    void setTable(QList<ReportTableColumn> columns, QList<QStringList> rows, int visibleRows = 12);
    void setTable(QList<ReportTableColumn> columns, ReportTableRows rows, int visibleRows = 12);
    ReportTableModel *tableModel() const { return m_model; }
    // Sizes the columns now if they are not yet.
    void fitColumns();
    bool columnsFitted() const { return m_columnsFitted; }

    static constexpr int kRowHeight = 32;

protected:
    bool viewportEvent(QEvent *event) override;

private:
    void fitTable(int visibleRows);

    ReportTableModel *m_model = nullptr;
    int m_visibleRows = 12;
    bool m_columnsFitted = false;
    bool m_painted = false;
};

// Label and figure lines as one table of any length, in the looks of
// reportLine (ui/ReportWidgets.h): a bold line has a subtitle label and a
// money figure, a plain one a body label and a subtitle figure.
ReportTableView *reportLineTable(const QString &name, QList<QStringList> rows, bool bold, QWidget *parent);
// The two columns of those lines.
QList<ReportTableColumn> reportLineColumns(bool bold);

} // namespace kivo
