#pragma once

#include <QByteArray>
#include <QString>

namespace kivo {

// The letters a shaped glyph stands for, as typed: an Arabic letter drawn in
// its initial, middle, final or alone form (and a lam-alef drawn as one
// glyph) maps back to the plain letters (U+0628, U+0644 U+0627), and a
// Latin ligature to its letters ("fi" for U+FB01); other text is left as it
// is.
QString typedLetters(const QString &text);

// The PDF with the text maps of its fonts (what a viewer gives back when
// text is searched, selected or copied) naming the letters typed instead of
// the shaped forms drawn, so that a search for an Arabic word finds it. The
// file is otherwise unchanged (its cross-reference table follows the new
// lengths). A file it cannot read comes back as it was.
QByteArray pdfWithTypedLetters(const QByteArray &pdf);

} // namespace kivo
