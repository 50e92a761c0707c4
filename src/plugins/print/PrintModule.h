#pragma once

// What the application and its print module (kivo-print.so) share. The module
// holds the printer and the system's print dialog (Qt Print Support), which
// the application then loads with the first print, not at start. Both sides
// are built from this tree together; they share plain types of Qt Core,
// Qt Gui and Qt Widgets only.

#include <QPageSize>
#include <QString>

class QDialog;
class QPagedPaintDevice;
class QWidget;

namespace kivo::printmodule {

inline constexpr int kInterfaceVersion = 2;
inline constexpr const char kFileName[] = "kivo-print.so";
inline constexpr const char kEntryPoint[] = "kivo_print_module";

struct Api {
    int interfaceVersion = kInterfaceVersion;
    // A high-resolution printer for a document of that name and page size;
    // the caller deletes it.
    QPagedPaintDevice *(*newPrinter)(const QString &documentName, const QPageSize &pageSize) = nullptr;
    // The system's print dialog for a printer made by newPrinter, over the
    // parent, not yet shown.
    QDialog *(*printDialog)(QPagedPaintDevice *printer, QWidget *parent) = nullptr;
    // The file a printer made by newPrinter writes as PDF ("print to file"),
    // or empty when it prints to a printer.
    QString (*pdfOutputFile)(QPagedPaintDevice *printer) = nullptr;
};

// The module's entry point (kEntryPoint): gives its Api, which lives as long as the process.
using EntryPoint = const Api *(*)();

} // namespace kivo::printmodule
