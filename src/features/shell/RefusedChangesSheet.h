#pragma once

#include "sync/RefusedChanges.h"

#include <QCoroTask>
#include <QJsonObject>

class QWidget;

namespace kivo {

class AppState;

// One row of the refused changes' list: what the record is, the server's
// words and when the change was made (language: the screen's).
QJsonObject refusedChangeRow(const QString &language, const RefusedChange &change);

// The list of the changes the server refused ("refusedChangesSheet"): which
// record, the server's words, when. "Got it" marks them seen, so the badge
// stops counting them; the records stay marked on their pages.
QCoro::Task<void> showRefusedChanges(QWidget *context, AppState &state);

} // namespace kivo
