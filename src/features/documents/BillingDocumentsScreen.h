#pragma once

#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>

class QListView;
class QPushButton;
class QToolButton;

namespace kivo {

class RecordListModel;

// The business's quotations, invoices and receipts: the documents made on
// this device first, then the server's; a guide card above them, a Create
// button that opens the create dialog, and a tap on a document opens it.
// The list reloads when the sync revision changes, keeping the screen.
//
// Two forms: the shell's "Documents" tab (pushedPage false), and the page
// pushed over another screen right after a sale, a purchase or a payment
// (pushedPage true), whose top bar ("documentsBackButton") and bottom bar
// ("documentsBackToMenus") close it.
//
// Object names: "documentsCreateButton", "documentsGuideCard",
// "documentsList", "documentsEmptyCard".
class BillingDocumentsScreen : public ShellPage {
    Q_OBJECT
public:
    BillingDocumentsScreen(AppState &state, bool pushedPage, QWidget *parent = nullptr);
    ~BillingDocumentsScreen() override;

    bool isPushedPage() const { return m_pushedPage; }
    // The documents shown, in order.
    const QList<QJsonObject> &documents() const { return m_rows; }
    RecordListModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }

    // Prepares and opens the create dialog; after a document was created,
    // reloads the list, says so and opens the new document.
    QCoro::Task<void> create();

protected:
    QCoro::Task<void> load() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showRows();
    void placeCreateButton();
    void closePage();

    bool m_pushedPage = false;
    QList<QJsonObject> m_rows;
    RecordListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_create = nullptr;
};

// Opens the pushed form of the documents over the page stack the context
// is shown in (the one way the point of sale, purchases and accommodation
// open it) and completes when it is closed. Outside a page stack nothing
// opens.
QCoro::Task<void> openPushedBillingDocuments(QWidget *context, AppState &state);

} // namespace kivo
