#pragma once

// The building blocks of the finance report views (general and lender's):
// the saved-data banner, figure tiles, the two-figure bar chart, quick-report
// tiles and lists of report rows as painted tiles. The card of a section and
// its label-and-value lines are the business reports' (reportSection,
// reportLine).

#include "ui/RecordList.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

namespace kivo {

class AppState;

// The orange card "Using saved data on this device" with its line
// ("financeOfflineBanner").
QWidget *financeOfflineBanner(const AppState &state, QWidget *parent);

// A figure card of an equal share of its row, tinted with the colour: the
// icon, the label and the value (money text, or a count) in heavy type
// ("<name>", its value "<name>Value").
QWidget *financeMetricTile(const QString &name, const QString &label, const QString &value, const QString &icon,
                           const QColor &color, QWidget *parent);

// Two widgets side by side, equal shares.
QWidget *financePairRow(QWidget *first, QWidget *second, QWidget *parent);

// The bar chart of two figures per row (first teal, second orange): the first
// 14 rows as columns, scaled by every row; without rows the "appear here"
// text in a box 100 high ("financeTrendEmpty").
QWidget *financeTrendChart(const AppState &state, const QList<QJsonObject> &rows, const QString &firstKey,
                           const QString &secondKey, QWidget *parent);

// A quick-report tile: a tinted rounded button with a round badge holding the
// icon, the title over the subtitle ("<name>Subtitle") and a chevron.
QPushButton *financeReportChoice(const QString &name, const QColor &color, const QString &icon, const QString &title,
                                 const QString &subtitle, QWidget *parent);

// Report rows as painted tiles; the list is as tall as `shown` rows and
// scrolls beyond (0: it takes the height it is given).
RecordTileView *financeRowList(const QList<QJsonObject> &rows, RecordPresenter presenter, const QString &name,
                               QWidget *parent, int shown = 0);

// A muted line of text (an empty list's words).
QWidget *financeNote(const QString &text, const QString &name, QWidget *parent);

} // namespace kivo
