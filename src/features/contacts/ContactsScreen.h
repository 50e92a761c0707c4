#pragma once

#include "features/PlaceholderPage.h"

namespace kivo {

// The contacts of one kind: "customer" or "supplier". Not built yet: shows its title.
class ContactsScreen : public PlaceholderPage {
    Q_OBJECT
public:
    ContactsScreen(AppState &state, const QString &kind, QWidget *parent = nullptr);
    const QString &kind() const { return m_kind; }

private:
    QString m_kind;
};

} // namespace kivo
