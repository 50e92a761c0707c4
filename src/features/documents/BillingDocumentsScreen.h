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

    // Opens the document of that number once the list shows it (the receipt
    // of the sale just made), with the keyboard on its row. Asked before the
    // first load; a list without it gets the keyboard on its first row.
    void openWhenListed(const QString &documentNumber);

protected:
    QCoro::Task<void> load() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showRows();
    void placeCreateButton();
    void closePage();
    void focusListedRow();
    QCoro::Task<void> previewThenList(QJsonObject document);

    bool m_pushedPage = false;
    QList<QJsonObject> m_rows;
    RecordListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_create = nullptr;
    QString m_openNumber;       // the document to open when it is listed
    bool m_focusAfterLoad = false; // the pushed page gives its list the keyboard once loaded
};

// Opens the pushed form of the documents over the page stack the context
// is shown in (the one way the point of sale, purchases and accommodation
// open it) and completes when it is closed. Outside a page stack nothing
// opens. With a document number, that document opens once listed.
QCoro::Task<void> openPushedBillingDocuments(QWidget *context, AppState &state, QString documentNumber = {});

} // namespace kivo
