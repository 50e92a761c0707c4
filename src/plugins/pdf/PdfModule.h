#pragma once

// What the application and its PDF module (kivo-pdf.so) share. The module
// holds the PDF reader (Qt PDF, with the PDF engine and the image libraries
// it brings), which the application then loads with the first PDF it turns
// into an image, not at start. Both sides are built from this tree together;
// they share plain types of Qt Core and Qt Gui only.

#include <QByteArray>
#include <QImage>
#include <QSizeF>

namespace kivo::pdfmodule {

inline constexpr int kInterfaceVersion = 1;
inline constexpr const char kFileName[] = "kivo-pdf.so";
inline constexpr const char kEntryPoint[] = "kivo_pdf_module";

// A PDF read from its bytes; pages are drawn from it until it is closed.
struct Api {
    int interfaceVersion = kInterfaceVersion;
    // Reads the PDF: nullptr when it cannot be read or has no page.
    void *(*open)(const QByteArray &pdf) = nullptr;
    // The size of a page in points.
    QSizeF (*pagePointSize)(void *document, int page) = nullptr;
    // A page drawn at that size in pixels (null when it cannot be drawn).
    QImage (*render)(void *document, int page, const QSize &pixels) = nullptr;
    void (*close)(void *document) = nullptr;
};

// The module's entry point (kEntryPoint): gives its Api, which lives as long as the process.
using EntryPoint = const Api *(*)();

} // namespace kivo::pdfmodule
