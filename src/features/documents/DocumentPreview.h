#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

class QWidget;

namespace kivo {

class AppState;

// Opens a billing document (a record as the server or the local store gives
// it, see core/BillingDocument.h) for the user to read and share, over the
// context's window; completes when it is closed. Every place that opens a
// document goes through here.
//
// The preview ("documentPreview", at most 520 × 720) shows the document as
// the customer will see it: the business, kind and number with the verify QR
// code ("documentPreviewQr"), the customer, the rent period of a rent
// invoice, the lines, the notes, the totals and the tilted stamp badge;
// "Download / Share" ("documentPreviewShareButton") runs shareDocument and
// leaves the preview open; "Close" ("documentPreviewCloseButton") closes it.
QCoro::Task<void> showPreview(QWidget *context, AppState &state, QJsonObject document);

// Hands the document to the export and share flow of the context's window:
// the number as file base name, its PDF (documentPdf), the share text and
// subject, and the customer's WhatsApp number when there is one. The flow
// reports every outcome itself, failures included; completes when it ends.
QCoro::Task<void> shareDocument(QWidget *context, AppState &state, QJsonObject document);

// The business named for the document: its own, else the active business's
// name as the kept list of businesses gives it, else "Kivo Business".
QString previewBusinessName(AppState &state, const QJsonObject &document);

} // namespace kivo
