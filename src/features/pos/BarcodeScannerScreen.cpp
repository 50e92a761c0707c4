/*
 * Builds a placeholder page titled "Scan barcode" and gives it an object name.
 */
#include "features/pos/BarcodeScannerScreen.h"

namespace kivo {

BarcodeScannerScreen::BarcodeScannerScreen(AppState &state, QWidget *parent)
    : PlaceholderPage(state, QStringLiteral("Scan barcode"), parent)
{
    setObjectName(QStringLiteral("barcodeScannerScreen"));
}

} // namespace kivo
