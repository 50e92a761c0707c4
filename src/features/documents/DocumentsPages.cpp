#include "features/documents/BillingDocumentsScreen.h"
#include "features/shell/PageRegistry.h"

namespace kivo {

// The billing documents as the shell's "Documents" tab; the pushed form
// opens through openPushedBillingDocuments.
void registerDocumentsPages(PageRegistry &pages)
{
    pages.add(QStringLiteral("BillingDocumentsScreen"), [](const PageRequest &r) {
        return new BillingDocumentsScreen(r.state, r.spec.flag.value_or(false));
    });
}

} // namespace kivo
