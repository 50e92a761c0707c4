#pragma once

#include <QString>
#include <optional>

namespace kivo {

// The one-line hint shown under the app bar for the open menu. The label is
// the canonical menu label (not the owner's display name), compared trimmed
// and in lower case. Tips are fixed English texts in every language.
std::optional<QString> moduleTipFor(const QString &label);

} // namespace kivo
