// The PDF module: PDF pages drawn through Qt PDF (see PdfModule.h).

#include "plugins/pdf/PdfModule.h"

#include <QBuffer>
#include <QPdfDocument>

namespace kivo::pdfmodule {

namespace {

// The document reads from its buffer for as long as it is open.
struct OpenPdf {
    QByteArray bytes;
    QBuffer buffer;
    QPdfDocument document;
};

void *open(const QByteArray &pdf)
{
    auto *opened = new OpenPdf;
    opened->bytes = pdf;
    opened->buffer.setBuffer(&opened->bytes);
    opened->buffer.open(QIODevice::ReadOnly);
    opened->document.load(&opened->buffer);
    if (opened->document.status() != QPdfDocument::Status::Ready || opened->document.pageCount() < 1) {
        delete opened;
        return nullptr;
    }
    return opened;
}

QSizeF pagePointSize(void *document, int page)
{
    return static_cast<OpenPdf *>(document)->document.pagePointSize(page);
}

QImage render(void *document, int page, const QSize &pixels)
{
    return static_cast<OpenPdf *>(document)->document.render(page, pixels);
}

void close(void *document)
{
    delete static_cast<OpenPdf *>(document);
}

} // namespace

} // namespace kivo::pdfmodule

extern "C" Q_DECL_EXPORT const kivo::pdfmodule::Api *kivo_pdf_module()
{
    static const kivo::pdfmodule::Api api{kivo::pdfmodule::kInterfaceVersion, &kivo::pdfmodule::open,
                                          &kivo::pdfmodule::pagePointSize, &kivo::pdfmodule::render, &kivo::pdfmodule::close};
    return &api;
}
