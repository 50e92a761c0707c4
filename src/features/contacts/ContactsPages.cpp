#include "features/contacts/ContactsScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

// The customers and suppliers directories: one page class, the menu's
// argument naming the kind.
void registerContactsPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("ContactsScreen"),
              [](const PageRequest &r) { return new ContactsScreen(r.state, r.spec.argument); });
}

} // namespace kivo
