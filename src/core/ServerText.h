#pragma once

#include <QString>

namespace kivo {

// Texts that come from the server (names, notes) are cut to a length a
// screen can lay out at once: a name of 200,000 characters would otherwise
// hold the page for seconds while it is measured and wrapped.
inline constexpr int kServerTextMaxChars = 160;

// The text cut to at most maxChars characters, with "…" in place of what
// was cut (a surrogate pair is never split); shorter texts as they are.
QString shortServerText(const QString &text, int maxChars = kServerTextMaxChars);

} // namespace kivo
