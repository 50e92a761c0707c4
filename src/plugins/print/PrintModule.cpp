// The print module: the printer and the print dialog of Qt Print Support (see PrintModule.h).

#include "plugins/print/PrintModule.h"

#include <QPrintDialog>
#include <QPrinter>

namespace kivo::printmodule {

namespace {

// Makes a printer, builds a dialog for it and tells where its PDF goes. The printer travels as a
// QPagedPaintDevice and is cast back to QPrinter without a check, so the other two functions
// accept only one made by newPrinter.
QPagedPaintDevice *newPrinter(const QString &documentName, const QPageSize &pageSize)
{
    auto *printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(documentName);
    printer->setPageSize(pageSize);
    return printer;
}

QDialog *printDialog(QPagedPaintDevice *printer, QWidget *parent)
{
    return new QPrintDialog(static_cast<QPrinter *>(printer), parent);
}

QString pdfOutputFile(QPagedPaintDevice *printer)
{
    const auto *p = static_cast<QPrinter *>(printer);
    // The format decides first: a printer not set to PDF gives an empty string whatever its file
    // name.
    return p->outputFormat() == QPrinter::PdfFormat ? p->outputFileName() : QString();
}

} // namespace

} // namespace kivo::printmodule

extern "C" Q_DECL_EXPORT const kivo::printmodule::Api *kivo_print_module()
{
    static const kivo::printmodule::Api api{kivo::printmodule::kInterfaceVersion, &kivo::printmodule::newPrinter,
                                            &kivo::printmodule::printDialog, &kivo::printmodule::pdfOutputFile};
    return &api;
}
