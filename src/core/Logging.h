#pragma once

#include <QLoggingCategory>
#include <QString>
#include <exception>

// One logging category per layer. Log through the category of the layer the
// code lives in (qCWarning(lcDb) << ...), so a layer's messages can be turned
// on or off with QT_LOGGING_RULES. Debug lines are off unless turned on (for
// example "kivo.sync.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcCore)   // "kivo.core": state, preferences, formatting
Q_DECLARE_LOGGING_CATEGORY(lcNet)    // "kivo.net": HTTP client, transports, API cache
Q_DECLARE_LOGGING_CATEGORY(lcSync)   // "kivo.sync": offline kit, sync push, background sync
Q_DECLARE_LOGGING_CATEGORY(lcDb)     // "kivo.db": local database
Q_DECLARE_LOGGING_CATEGORY(lcExport) // "kivo.export": document layout, save, print, share
Q_DECLARE_LOGGING_CATEGORY(lcUi)     // "kivo.ui": shared screen components and feature screens
Q_DECLARE_LOGGING_CATEGORY(lcApp)    // "kivo.app": application object, gates, error screen

namespace kivo {

// The text of a caught failure, for a log line or the error screen: what() of a
// standard exception, otherwise (and for an empty pointer) "Unknown error".
QString failureText(const std::exception_ptr &failure);

} // namespace kivo
