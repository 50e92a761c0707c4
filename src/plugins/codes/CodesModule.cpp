// The codes module: QR codes written and barcodes read by zxing-cpp (see CodesModule.h).

// zxing gives its texts as UTF-8.
#define ZX_USE_UTF8
#include "plugins/codes/CodesModule.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <ZXing/ReadBarcode.h>

#include <exception>

namespace kivo::codesmodule {

namespace {

// The writer reports failure by throwing, and the catch turns that into false, with *code left as
// it was. True alone does not promise a code: a matrix that is not square gives true with size 0,
// so callers must check size too.
bool encodeQr(const QString &text, int eccLevel, bool utf8, QrModules *code, QString *error)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(0);
    writer.setEccLevel(eccLevel);
    if (utf8)
        writer.setEncoding(ZXing::CharacterSet::UTF8);
    ZXing::BitMatrix matrix;
    try {
        // Asking for 0 by 0 with no margin gives the smallest matrix, one cell for each module.
        matrix = writer.encode(text.toStdString(), 0, 0);
    } catch (const std::exception &failure) {
        *error = QString::fromUtf8(failure.what());
        return false;
    }
    // A matrix that is not square is not a QR code: no modules, no reason.
    code->size = matrix.width() > 0 && matrix.width() == matrix.height() ? matrix.width() : 0;
    code->dark.assign(static_cast<std::size_t>(code->size * code->size), false);
    // Cells go in row by row: with size 21, x = 2 and y = 1 land at index 23.
    for (int y = 0; y < code->size; ++y)
        for (int x = 0; x < code->size; ++x)
            code->dark[static_cast<std::size_t>(y * code->size + x)] = matrix.get(x, y);
    return true;
}

// The image must hold one grey byte a pixel. Its row stride is passed on because QImage pads rows
// to four bytes: a width of 101 takes 104.
QStringList readCodes(const QImage &gray)
{
    QStringList texts;
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (result.isValid())
            texts << QString::fromStdString(result.text());
    }
    return texts;
}

} // namespace

} // namespace kivo::codesmodule

// C linkage keeps the exported name unmangled, so it can be looked up as kEntryPoint.
extern "C" Q_DECL_EXPORT const kivo::codesmodule::Api *kivo_codes_module()
{
    static const kivo::codesmodule::Api api{kivo::codesmodule::kInterfaceVersion, &kivo::codesmodule::encodeQr,
                                            &kivo::codesmodule::readCodes};
    return &api;
}
