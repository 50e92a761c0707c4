#pragma once

// What the accommodation pages' forms share: the write of a form through the
// offline kit with the page's own refusal text, and the text of a field as
// typed.

#include "sync/OfflineKit.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>

namespace kivo {

class AppForm;
class AppState;
enum class FormOutcome;

// Saves the form's write on the offline kit's write road: answered → Saved;
// no connection → QueuedOffline (kept on the device); held for approval →
// Held with the held notice, nothing kept. A refusal keeps the form open and
// shows the server's "detail", else the fallback text.
QCoro::Task<FormOutcome> submitAccommodationWrite(AppForm *form, AppState &state, OfflineMutation mutation,
                                                  QString fallback);

// The text of one of two keys, by the mode: the hotel's or the rental's.
QString accommodationModeText(const AppState &state, bool hotelMode, const char *hotelKey, const char *rentalKey);

// Whether a record exists only on this device (made offline, its create still
// waiting in the sync queue): then it must not be changed through the server
// by its device id, and the page says so.
bool refuseWhileWaitingToSync(QWidget *page, AppState &state, const QString &kind, const QString &id);

// The text of a form's line edit exactly as typed (AppForm::text trims).
QString typedText(const AppForm *form, const QString &name);

// The write of one accommodation record; the operation id is made once per
// form, so a second confirm after a refusal sends the same write again.
OfflineMutation accommodationMutation(const QString &operationId, const QString &action, const QString &id, const QString &kind,
                                      const QString &listPath, const QString &path, const QJsonObject &localRow,
                                      const QJsonObject &body);

} // namespace kivo
