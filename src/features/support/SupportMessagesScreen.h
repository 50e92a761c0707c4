#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The support inbox. Not built yet: shows its title.
class SupportMessagesScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit SupportMessagesScreen(AppState &state, QWidget *parent = nullptr);
};

} // namespace kivo
