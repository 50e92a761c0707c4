#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The overview of a transport business. Not built yet: shows its title.
class TransportDashboard : public PlaceholderPage {
    Q_OBJECT
public:
    TransportDashboard(AppState &state, const QString &businessType, QWidget *parent = nullptr);
    const QString &businessType() const { return m_businessType; }

private:
    QString m_businessType;
};

} // namespace kivo
