#pragma once

#include "core/TextLookup.h"

#include <QString>

namespace kivo {

// The plural form a language gives to a whole count: "one" or "other" in
// English, Kiswahili and Spanish (one only for 1), French and Portuguese
// (one for 0 and 1), and Arabic's six forms "zero", "one", "two", "few"
// (3-10, also 103-110 …), "many" (11-99, also 111-199 …) and "other" (100,
// 101, 102 …). A negative count takes the form of its size.
QString pluralForm(const QString &language, qint64 count);

// Looks up the text of a count: the key with "_" and the language's form
// ("sale_items_count_one") where that language has it, else the key itself,
// which holds the "other" form. "{count}" is filled with the count unless the
// params give it (a formatted figure); the other placeholders as given.
QString trCount(const QString &language, const QString &key, qint64 count, const TrParams &params = {});
// The same for a count shown as given ("3", "1.5", "-"): a whole number
// takes its form, anything else the key itself.
QString trCount(const QString &language, const QString &key, const QString &countText, const TrParams &params = {});
// The same in the application's current language.
QString trCount(const AppState &state, const QString &key, qint64 count, const TrParams &params = {});
QString trCount(const AppState &state, const QString &key, const QString &countText, const TrParams &params = {});
// The same in the language of the application state the object belongs to
// (see trContext).
QString trCountContext(const QObject *context, const QString &key, qint64 count, const TrParams &params = {});

} // namespace kivo
