#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The camera scanner page; its result is the scanned text or nothing. Not built yet: shows its title.
class BarcodeScannerScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit BarcodeScannerScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
