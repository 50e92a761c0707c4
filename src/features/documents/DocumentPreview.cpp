#include "features/documents/DocumentPreview.h"

#include "core/AppState.h"
#include "core/BillingDocument.h"
#include "core/TextLookup.h"
#include "ui/AppComponents.h"
#include "ui/Theme.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kivo {

QCoro::Task<void> showPreview(QWidget *context, AppState &state, QJsonObject document)
{
    if (!context)
        co_return;
    const BillingDocument record = BillingDocument::fromJson(document);
    auto *body = new QWidget();
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel *number = roleLabel(record.documentNumber, TextRole::Title, body);
    number->setObjectName(QStringLiteral("documentPreviewNumber"));
    number->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(number);
    QLabel *customer = roleLabel(record.customerName, TextRole::Body, body);
    customer->setObjectName(QStringLiteral("documentPreviewCustomer"));
    layout->addWidget(customer);

    auto *dialog = new AppFormDialog(kivo::tr(state, record.documentType), documentIconName(record.documentType), body,
                                     context);
    dialog->setObjectName(QStringLiteral("documentPreview"));
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("close")));
    co_await dialog->run();
}

} // namespace kivo
