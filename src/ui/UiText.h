#pragma once

#include "core/TextLookup.h"

#include <QString>

class QObject;

namespace kivo {

// The language the texts of a widget are shown in: the "kivoLanguage"
// property of the widget, of one of its ancestors or of the application
// object, else "en".
QString uiLanguage(const QObject *context);

// The text of a key (or of an English text) in the language of the widget,
// for the toolkit's own texts ("Cancel", "Back", ...).
QString uiText(const QObject *context, const QString &key, const TrParams &params = {});

} // namespace kivo
