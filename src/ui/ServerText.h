#pragma once

#include "core/ServerText.h"

class QLabel;

namespace kivo {

// Shows a text from the server in a label: cut before it is laid out
// (shortServerText), with the text as its tooltip when it was cut (itself
// cut to a length a tooltip can show).
void setServerText(QLabel *label, const QString &text, int maxChars = kServerTextMaxChars);

} // namespace kivo
