#pragma once

// How tall the texts of a record tile are: the height of one line of a font,
// and of a text in a width, wrapped at words where it does not fit on one
// line (told, for most texts, without shaping them).

#include <QFont>
#include <QString>

namespace kivo::tiletext {

qreal lineHeight(const QFont &font);
qreal textHeight(const QFont &font, const QString &text, qreal width, bool wrap);

} // namespace kivo::tiletext
