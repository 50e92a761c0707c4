#pragma once

// Pieces the lending screens share: the server's refusal text, the kept
// finance lists, and a bottom sheet that lets the user pick one of a few
// painted rows.

#include "ui/RecordList.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace kivo {

class AppState;

// The server's "detail" text of a refused request, else the fallback.
QString serverDetailOr(std::exception_ptr failure, const QString &fallback);

// A finance list as the lending screens read it: the kept list at once
// (refreshed in the background), or the server's when nothing is kept.
QCoro::Task<QList<QJsonObject>> loadLendingList(AppState &state, QString path);

// A bottom sheet titled with the text, listing the tiles in a list view of
// that object name; the index of the tile tapped, -1 when dismissed.
QCoro::Task<int> pickTileSheet(QWidget *context, QString title, QString listName, QList<RecordTile> tiles);

} // namespace kivo
