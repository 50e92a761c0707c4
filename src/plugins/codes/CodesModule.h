#pragma once

// What the application and its codes module (kivo-codes.so) share. The module
// holds the QR code writer and the barcode reader (zxing-cpp), which the
// application then loads with the first code it makes or reads, not at
// start. Both sides are built from this tree together; they share plain
// types of Qt Core, Qt Gui and the standard library only.

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

namespace kivo::codesmodule {

inline constexpr int kInterfaceVersion = 1;
inline constexpr const char kFileName[] = "kivo-codes.so";
inline constexpr const char kEntryPoint[] = "kivo_codes_module";

// A QR code's modules, row by row (true for dark), without a quiet zone.
struct QrModules {
    int size = 0;
    std::vector<bool> dark;
};

struct Api {
    int interfaceVersion = kInterfaceVersion;
    // The QR code of the text at the writer's error correction grade (0 to
    // 8), the text marked as UTF-8 when utf8 is set. False, with the
    // writer's reason in *error, when the text cannot be written.
    bool (*encodeQr)(const QString &text, int eccLevel, bool utf8, QrModules *code, QString *error) = nullptr;
    // The texts of the barcodes and QR codes found in a grey image, in the
    // reader's order.
    QStringList (*readCodes)(const QImage &gray) = nullptr;
};

// The module's entry point (kEntryPoint): gives its Api, which lives as long as the process.
using EntryPoint = const Api *(*)();

} // namespace kivo::codesmodule
