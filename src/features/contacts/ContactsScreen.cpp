#include "features/contacts/ContactsScreen.h"

namespace kivo {

ContactsScreen::ContactsScreen(AppState &state, const QString &kind, QWidget *parent)
    : PlaceholderPage(state, kind == QStringLiteral("supplier") ? QStringLiteral("Suppliers") : QStringLiteral("Customers"), parent), m_kind(kind)
{
    setObjectName(QStringLiteral("contactsScreen"));
}

} // namespace kivo
