#pragma once

#include <QString>
#include <utility>
#include <vector>

class QWidget;

namespace kivo {

class AppState;

// Placeholder values in the order the caller gives them: {"name", "value"}.
using TrParams = std::vector<std::pair<QString, QString>>;

// Looks a text up by key (or by its English text) in the given language,
// then English, then the supplementary table; fills "{name}" placeholders.
QString tr(const QString &language, const QString &key, const TrParams &params = {});

// The same, in the current language of the application.
QString tr(const AppState &state, const QString &key, const TrParams &params = {});

} // namespace kivo
