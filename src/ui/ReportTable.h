#pragma once

#include "ui/Theme.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QTableView>

namespace kivo {

// One column of a report table: its heading, where its texts sit (numbers
// at the end) and the text role of its cells.
struct ReportTableColumn {
    QString title;
    Qt::Alignment align = Qt::AlignLeft;
    TextRole role = TextRole::Body;
};

// The rows of a report table as prepared texts, one per column: any number
// of rows, never a widget per row.
class ReportTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setTable(QList<ReportTableColumn> columns, QList<QStringList> rows);
    const QList<ReportTableColumn> &columns() const { return m_columns; }
    // The text of a cell ("" outside the table).
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<ReportTableColumn> m_columns;
    QList<QFont> m_fonts; // each column's text role
    QList<QStringList> m_rows;
};

// A read-only table of report rows in rows of one height: it lays out and
// paints only the rows in view. The first column takes the width left; the
// others are as wide as their heading or their longest texts. The table is
// as tall as its rows up to visibleRows of them and scrolls beyond.
class ReportTableView : public QTableView {
    Q_OBJECT
public:
    explicit ReportTableView(const QString &objectName, QWidget *parent = nullptr);

    void setTable(QList<ReportTableColumn> columns, QList<QStringList> rows, int visibleRows = 12);
    ReportTableModel *tableModel() const { return m_model; }

    static constexpr int kRowHeight = 32;

private:
    void fitColumns();

    ReportTableModel *m_model = nullptr;
    int m_visibleRows = 12;
};

// Label and figure lines as one table of any length, in the looks of
// reportLine (ui/ReportWidgets.h): a bold line has a subtitle label and a
// money figure, a plain one a body label and a subtitle figure.
ReportTableView *reportLineTable(const QString &name, QList<QStringList> rows, bool bold, QWidget *parent);

} // namespace kivo
