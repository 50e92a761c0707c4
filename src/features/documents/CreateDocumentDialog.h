#pragma once

#include "features/documents/DocumentRules.h"
#include "ui/AppForm.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kivo {

class AppState;
class DocumentLineCard;

// What a new document can be made from in the signed-in business.
struct DocumentItems {
    DocumentItemsMode mode = DocumentItemsMode::Products;
    // Products in stock, or active contracts (documentPickList).
    QList<QJsonObject> pickList;
};

// Asks the server (through the shared HTTP client, so an earlier answer
// stands in offline) for the business type and then its products or its
// contracts of the business's mode. Throws when a request fails or an
// answer is not of the expected shape.
QCoro::Task<DocumentItems> loadDocumentItems(AppState &state);

// The dialog in which the user prepares a quotation, invoice or receipt and
// sends it to the server, which numbers it and computes its totals. Online
// only: nothing is kept on the device.
//
// Object names: "documentType" (drop-down), "customerName", "customerPhone",
// "phoneUsesWhatsApp" (check box), "whatsappNumber", "customerAddress",
// "customerTaxNumber", "issueDate" and "dueDate" (date tiles), per line
// "documentLineItem<n>", "documentLineQuantity<n>", "documentLinePrice<n>",
// "documentLineRemove<n>" (n counted from 1), "documentAddLine",
// "documentNoItems" (the line shown when nothing can be picked),
// "discountAmount", "taxAmount", "amountPaid", "documentNotes", and the
// form's "dialogConfirmButton" (Create document) and "dialogCancelButton".
class CreateDocumentDialog : public AppForm {
    Q_OBJECT
public:
    CreateDocumentDialog(AppState &state, DocumentItems items, QWidget *parent);
    ~CreateDocumentDialog() override;

    // Opens the dialog and completes when it has closed: with the stored
    // document the server answered, or nothing (cancelled, or held for the
    // owner's approval, whose notice has been shown). A refused create keeps
    // the dialog open with what was typed and the reason above the fields.
    QCoro::Task<std::optional<QJsonObject>> runCreate();

    // What the dialog holds now.
    DocumentDraft draft() const;
    DocumentItemsMode mode() const { return m_items.mode; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }

private:
    // Issue and due dates, side by side.
    void addDateFields();
    // The lines, with a way to add another and a note when there is nothing to pick.
    void addLineFields();
    void addLine();
    void removeLine(DocumentLineCard *card);
    void renumberLines();
    void itemChosen(DocumentLineCard *card);
    void showTypeExplanation();
    void showDates();
    void scrollToEnd();
    QCoro::Task<void> pickIssueDate();
    QCoro::Task<void> pickDueDate();
    QString checkDraft();
    QCoro::Task<FormOutcome> submit(std::shared_ptr<std::optional<QJsonObject>> created);
    QLineEdit *lineEdit(const QString &name) const;

    AppState &m_state;
    ScreenGuard m_guard; // tickets of the date pickers: the dialog may close while one is open
    QString m_language;
    DocumentItems m_items;
    QComboBox *m_type = nullptr;
    QLabel *m_typeExplanation = nullptr;
    QCheckBox *m_usesWhatsApp = nullptr;
    QPushButton *m_issueButton = nullptr;
    QPushButton *m_dueButton = nullptr;
    QDate m_issueDate;
    QDate m_dueDate;
    QWidget *m_linesBox = nullptr;
    QVBoxLayout *m_linesLayout = nullptr;
    std::vector<DocumentLineCard *> m_lines;
    QPushButton *m_addLine = nullptr;
    bool m_pickingDate = false;
};

} // namespace kivo
