#pragma once

#include <QColor>

namespace kivo::theme::document {

// The colours of a billing document as the customer receives it: the PDF
// and the preview that shows it on screen.
inline const QColor brand{0x08, 0x7F, 0x6D};
inline const QColor dark{0x17, 0x31, 0x3A};
inline const QColor infoBox{0xEE, 0xF7, 0xF5};
inline const QColor muted{0x75, 0x75, 0x75};
// Thin rules between table rows, and the quieter lines of the stamp.
inline const QColor light{0xE0, 0xE0, 0xE0};
inline const QColor stamp{0x3D, 0x42, 0x41};
inline const QColor onStamp{0xFF, 0xFF, 0xFF};
inline const QColor onBrand{0xFF, 0xFF, 0xFF};
inline const QColor qrInk{0x00, 0x00, 0x00};
// The contract documents (rent history, extension notice, tenancy status):
// their teal accent, their body text and the plain rule between sections.
inline const QColor contractAccent{0x00, 0x79, 0x6B};
inline const QColor contractText{0x00, 0x00, 0x00};
inline const QColor contractRule{0xBD, 0xBD, 0xBD};
// The tenancy status's value cells and the lines of its tables.
inline const QColor contractValueFill{0xE8, 0xF5, 0xF2};
inline const QColor contractTableLine{0xD9, 0xE5, 0xE2};

} // namespace kivo::theme::document
