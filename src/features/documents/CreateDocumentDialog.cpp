/*
 * Loads the products or contracts a billing document can list, then runs the form that turns them
 * into a saved document. The loaded items go into the dialog's constructor, whose line cards fill
 * their drop-downs from them. An item chosen on a card is looked up again by its id and fills that
 * card's price and, for a booking or tenancy, the customer. When the form is submitted, draft()
 * gathers the controls into one DocumentDraft, which checkDraft() judges and submit() sends. The
 * coroutines that belong to the dialog take a ticket before they wait and test it before they
 * touch a member again, because the dialog can be gone by then.
 */
#include "features/documents/CreateDocumentDialog.h"
#include "core/ShownError.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/BillingDocument.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/JsonTypeError.h"
#include "core/MemberAccess.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/ApiTypes.h"
#include "net/HttpClient.h"
#include "ui/ComboFit.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace kivo {

namespace {

// The range the date pickers offer.
const QDate kFirstIssueDate(2020, 1, 1);
// Both pickers end here, but only the issue date picker starts at kFirstIssueDate; the due date
// picker starts at the chosen issue date.
const QDate kLastDate(2100, 1, 1);

QString shownDate(const QObject *context, const QDate &date)
{
    return dateTextContext(context, date, QStringLiteral("d MMM yyyy"));
}

// Joins a base name and a 1-based position: "documentLineItem" and 2 give "documentLineItem2".
QString lineName(const QString &base, int position)
{
    return base + QString::number(position);
}

} // namespace

// Throws before any request when the business profile is unknown, and lets a failed request's
// exception through to the caller, so the dialog is only built from a list that was really read.
// An empty list is a normal result here: the dialog opens with it and says that there is nothing
// to pick.
QCoro::Task<DocumentItems> loadDocumentItems(AppState &state)
{
    // The business type decides what a line is made of: products, or the
    // contracts of a hotel or a rental property.
    const MemberAccess access = memberAccess(state);
    // The mode chosen below decides which path is asked, so without a known business type there is
    // no right list to load.
    if (!access.known)
        throw ShownText(kivo::tr(state, QStringLiteral("business_profile_not_known_yet")));
    DocumentItems items;
    items.mode = documentItemsModeFor(access.businessType);
    if (isAccommodationMode(items.mode)) {
        // Hotels and rentals share one path; the query tells which of the two kinds of contract is
        // wanted.
        const QueryParams query{{QStringLiteral("mode"), contractsModeQuery(items.mode)}};
        const ApiResponse contracts = co_await state.api().get(kAccommodationContractsPath, query);
        items.pickList = documentPickList(items.mode, billingRows(contracts.data));
    } else {
        const ApiResponse products = co_await state.api().get(kProductsPath);
        items.pickList = documentPickList(items.mode, billingRows(products.data));
    }
    co_return items;
}

// One line of the dialog: the item drop-down, the quantity, the unit price
// filled from the chosen item, and a remove button while there are two or
// more lines.
class DocumentLineCard : public Surface {
public:
    // The pick list is only read here to fill the drop-down. The card keeps no copy, which is why
    // the dialog looks the chosen item up and hands it to choose().
    DocumentLineCard(const QList<QJsonObject> &pickList, DocumentItemsMode mode, const QString &language, QWidget *parent)
        : Surface(parent), m_mode(mode), m_language(language)
    {
        setRadius(theme::listTileRadius);
        setFill(colorScheme().surface);
        setBorder(theme::cardBorder);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);

        auto *top = new QHBoxLayout();
        top->setSpacing(6);
        auto *itemColumn = new QVBoxLayout();
        itemColumn->setSpacing(4);
        m_itemLabel = roleLabel(QString(), TextRole::Caption);
        itemColumn->addWidget(m_itemLabel);
        m_item = new QComboBox();
        m_item->setPlaceholderText(QString());
        keepComboInPlace(m_item);
        for (const QJsonObject &item : pickList)
            m_item->addItem(documentChoiceLabel(item, mode, language), jsonText(item, QStringLiteral("id")));
        // QComboBox can make the first added item current by itself. Setting -1 leaves a new line
        // without an item, so that picking even the first entry changes the index and reaches
        // itemChosen().
        m_item->setCurrentIndex(-1);
        itemColumn->addWidget(m_item);
        QLabel *hint = roleLabel(itemHint(), TextRole::Caption);
        setTextColor(hint, colorScheme().resolvedOnSurfaceVariant());
        itemColumn->addWidget(hint);
        top->addLayout(itemColumn, 1);
        m_remove = new QToolButton();
        m_remove->setAutoRaise(true);
        m_remove->setIcon(materialIcon(QStringLiteral("remove_circle"), colorScheme().error, 24));
        m_remove->setIconSize(QSize(24, 24));
        m_remove->setToolTip(kivo::tr(language, QStringLiteral("remove")));
        top->addWidget(m_remove, 0, Qt::AlignTop);
        layout->addLayout(top);

        auto *numbers = new QHBoxLayout();
        numbers->setSpacing(10);
        m_quantity = new QLineEdit(QStringLiteral("1"));
        m_quantity->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // No item is chosen yet, hence the null item; choose() replaces this hint with the one for
        // the chosen item.
        m_quantityField = appFieldDecoration(m_quantity, kivo::tr(language, QStringLiteral("quantity")),
                                             FieldDecoration{documentQuantityHint(nullptr, mode, language), {}, nullptr});
        numbers->addWidget(m_quantityField, 1);
        m_price = new QLineEdit();
        // The price comes from the chosen item through choose() and cannot be typed.
        m_price->setReadOnly(true);
        m_priceField = appFieldDecoration(m_price, priceLabel(), FieldDecoration{priceHint(), {}, nullptr});
        numbers->addWidget(m_priceField, 1);
        layout->addLayout(numbers);
    }

    QComboBox *itemBox() const { return m_item; }
    QToolButton *removeButton() const { return m_remove; }

    // Names the line's controls and labels its drop-down by its position.
    void setPosition(int position)
    {
        // Names follow the position and not the card, so they are set anew after a removal: with
        // the first of three lines gone, "documentLineItem2" becomes "documentLineItem1". Code
        // that looks a control up by name must do so after the renumbering.
        m_item->setObjectName(lineName(QStringLiteral("documentLineItem"), position));
        m_quantity->setObjectName(lineName(QStringLiteral("documentLineQuantity"), position));
        m_price->setObjectName(lineName(QStringLiteral("documentLinePrice"), position));
        m_remove->setObjectName(lineName(QStringLiteral("documentLineRemove"), position));
        setObjectName(lineName(QStringLiteral("documentLine"), position));
        QString label;
        switch (m_mode) {
        case DocumentItemsMode::Products: {
            const TrParams params{{QStringLiteral("number"), QString::number(position)}};
            label = kivo::tr(m_language, QStringLiteral("product_line_number"), params);
            break;
        }
        // No number in this label or the rental one: only a products dialog has the button that
        // adds lines, so these documents keep their single line.
        case DocumentItemsMode::Hotel:
            label = kivo::tr(m_language, QStringLiteral("guest_room"));
            break;
        case DocumentItemsMode::Rental:
            label = kivo::tr(m_language, QStringLiteral("tenant_unit"));
            break;
        }
        m_itemLabel->setText(label);
        m_item->setAccessibleName(label);
    }

    // Fills the line from the chosen item of the pick list.
    void choose(const QJsonObject &item)
    {
        // The draft has to be filled first, since the price shown on the next line is read from
        // it. A quantity already typed stays in its field; only the hint under it changes with the
        // item.
        chooseLineItem(m_draft, item, m_mode);
        m_price->setText(m_draft.unitPrice);
        m_quantityField->setHelper(documentQuantityHint(&item, m_mode, m_language));
    }

    DocumentLineDraft draft() const
    {
        // Starts from the stored draft to keep whatever chooseLineItem() put there, then
        // overwrites the id, quantity and price with what the controls hold now. A line with no
        // item chosen gets an empty id.
        DocumentLineDraft line = m_draft;
        line.itemId = m_item->currentIndex() >= 0 ? m_item->currentData().toString() : QString();
        line.quantity = m_quantity->text();
        line.unitPrice = m_price->text();
        return line;
    }

private:
    QString itemHint() const
    {
        return textForMode(QStringLiteral("choose_an_active_booking"), QStringLiteral("choose_an_active_tenancy"),
                           QStringLiteral("only_products_currently_in_stock"));
    }
    QString priceLabel() const
    {
        return textForMode(QStringLiteral("nightly_rate"), QStringLiteral("monthly_rent"),
                           QStringLiteral("selling_price"));
    }
    // The text of the key that belongs to the document's kind of items.
    QString textForMode(const QString &hotelKey, const QString &rentalKey, const QString &productsKey) const
    {
        // There is no default case, so a compiler that checks enum switches can point out a mode
        // added later. Products leaves the switch and takes the return below it, which also gives
        // the function a value on every path.
        switch (m_mode) {
        case DocumentItemsMode::Hotel:
            return kivo::tr(m_language, hotelKey);
        case DocumentItemsMode::Rental:
            return kivo::tr(m_language, rentalKey);
        case DocumentItemsMode::Products:
            break;
        }
        return kivo::tr(m_language, productsKey);
    }
    QString priceHint() const
    {
        return kivo::tr(m_language, isAccommodationMode(m_mode) ? QStringLiteral("filled_from_the_agreement")
                                                                : QStringLiteral("filled_from_product"));
    }

    DocumentItemsMode m_mode;
    QString m_language;
    // Filled by choose(). Its item id, quantity and unit price are not current between calls; read
    // the line through draft(), which takes those three from the controls.
    DocumentLineDraft m_draft;
    QLabel *m_itemLabel = nullptr;
    QComboBox *m_item = nullptr;
    QToolButton *m_remove = nullptr;
    QLineEdit *m_quantity = nullptr;
    AppDecoratedField *m_quantityField = nullptr;
    QLineEdit *m_price = nullptr;
    AppDecoratedField *m_priceField = nullptr;
};

namespace {

// Needed as a function because the constructor asks for the language while building its base
// class, before m_language exists.
QString languageOf(AppState &state)
{
    return state.languageProvider().state();
}

} // namespace

// The base class is built first, so the title can still read items.mode; after the move into
// m_items, only m_items may be used. The language is copied once, so the texts built from it stay
// in the language the dialog was opened in.
CreateDocumentDialog::CreateDocumentDialog(AppState &state, DocumentItems items, QWidget *parent)
    : AppForm(documentDialogTitle(items.mode, languageOf(state)), documentIconName(QStringLiteral("invoice")), parent,
              kivo::tr(state, QStringLiteral("create_document"))),
      m_state(state), m_guard(this), m_language(languageOf(state)), m_items(std::move(items))
{
    setObjectName(QStringLiteral("createDocumentDialog"));
    placeErrorLineFirst();
    const QString &lang = m_language;
    confirmButton()->setIcon(materialIcon(QStringLiteral("save"), colorScheme().onPrimary, 18));

    // Kind of document, and what it is for.
    m_type = new QComboBox();
    m_type->setObjectName(QStringLiteral("documentType"));
    // The second argument is the code that draft() and the explanation read back; only the first
    // is translated. The codes must stay as they are whatever the shown words become.
    m_type->addItem(kivo::tr(lang, QStringLiteral("invoice")), QStringLiteral("invoice"));
    m_type->addItem(kivo::tr(lang, QStringLiteral("receipt")), QStringLiteral("receipt"));
    m_type->addItem(kivo::tr(lang, QStringLiteral("quotation_estimate")), QStringLiteral("quotation"));
    m_type->setCurrentIndex(0);
    addWidget(appFieldDecoration(m_type, kivo::tr(lang, QStringLiteral("document_type"))));
    auto *explanationBox = new Surface();
    explanationBox->setRadius(12);
    explanationBox->setFill(withOpacity(colorScheme().primary, 0.08));
    auto *explanationLayout = new QVBoxLayout(explanationBox);
    explanationLayout->setContentsMargins(12, 10, 12, 10);
    m_typeExplanation = roleLabel(QString(), TextRole::Caption, explanationBox);
    m_typeExplanation->setObjectName(QStringLiteral("documentTypeExplanation"));
    m_typeExplanation->setWordWrap(true);
    explanationLayout->addWidget(m_typeExplanation);
    addWidget(explanationBox);
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { showTypeExplanation(); });
    // The signal reports later changes only, so the kind selected at the start needs this direct
    // call to get its explanation.
    showTypeExplanation();

    // Customer or payer.
    addText(QStringLiteral("customerName"), kivo::tr(lang, QStringLiteral("customer_payer_name")));
    addText(QStringLiteral("customerPhone"), kivo::tr(lang, QStringLiteral("phone_number_calls_sms")));
    lineEdit(QStringLiteral("customerPhone"))->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *whatsAppBox = new QWidget();
    auto *whatsAppLayout = new QVBoxLayout(whatsAppBox);
    whatsAppLayout->setContentsMargins(0, 0, 0, 0);
    whatsAppLayout->setSpacing(2);
    m_usesWhatsApp = new QCheckBox(buttonText(kivo::tr(lang, QStringLiteral("this_phone_number_uses_whatsapp"))), whatsAppBox);
    m_usesWhatsApp->setObjectName(QStringLiteral("phoneUsesWhatsApp"));
    m_usesWhatsApp->setChecked(true);
    whatsAppLayout->addWidget(m_usesWhatsApp);
    QLabel *whatsAppLine = roleLabel(kivo::tr(lang, QStringLiteral("used_for_sharing_this_document")), TextRole::Caption,
                                     whatsAppBox);
    setTextColor(whatsAppLine, colorScheme().resolvedOnSurfaceVariant());
    whatsAppLayout->addWidget(whatsAppLine);
    addWidget(whatsAppBox);
    FieldRules whatsAppRules;
    whatsAppRules.helper = kivo::tr(lang, QStringLiteral("enter_with_country_code_eg_255"));
    addText(QStringLiteral("whatsappNumber"), kivo::tr(lang, QStringLiteral("whatsapp_number")), {}, whatsAppRules);
    lineEdit(QStringLiteral("whatsappNumber"))->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Matches the ticked box above: the separate number is asked for only when the phone number
    // does not use WhatsApp.
    field(QStringLiteral("whatsappNumber"))->setVisible(false);
    // Hiding the field does not clear it. A number typed before the box is ticked again still goes
    // into draft(), together with phoneUsesWhatsApp set to true.
    connect(m_usesWhatsApp, &QCheckBox::toggled, this,
            [this](bool uses) { field(QStringLiteral("whatsappNumber"))->setVisible(!uses); });
    addText(QStringLiteral("customerAddress"), kivo::tr(lang, QStringLiteral("address_optional")));
    addText(QStringLiteral("customerTaxNumber"), kivo::tr(lang, QStringLiteral("tin_tax_number_optional")));
    // This is a hint to on-screen keyboards only; it does not change the text that is typed or
    // read.
    lineEdit(QStringLiteral("customerTaxNumber"))->setInputMethodHints(Qt::ImhPreferUppercase);

    addDateFields();
    addLineFields();
    // Amounts and notes.
    addMoney(QStringLiteral("discountAmount"), kivo::tr(lang, QStringLiteral("discount_amount")));
    addMoney(QStringLiteral("taxAmount"), kivo::tr(lang, QStringLiteral("tax_amount")));
    addMoney(QStringLiteral("amountPaid"), kivo::tr(lang, QStringLiteral("amount_already_paid")));
    addText(QStringLiteral("documentNotes"), kivo::tr(lang, QStringLiteral("notes_payment_terms")));

    // The lines are not one field: the refusal shows under them all.
    setFormCheck([this] { return FieldRefusal{QString(), checkDraft()}; });
}

// Issue and due dates, side by side.
void CreateDocumentDialog::addDateFields()
{
    const QString &lang = m_language;
    AppState &state = m_state;
    // The clock is read once so that both dates start from the same moment. The due date falls 14
    // days later: an issue date of 20 January gives 3 February.
    const QDateTime now = state.clock().now();
    m_issueDate = now.date();
    m_dueDate = now.addDays(14).date();
    auto *dates = new QWidget();
    auto *datesRow = new QHBoxLayout(dates);
    datesRow->setContentsMargins(0, 0, 0, 0);
    datesRow->setSpacing(10);
    m_issueButton = new QPushButton();
    m_issueButton->setObjectName(QStringLiteral("issueDate"));
    m_dueButton = new QPushButton();
    m_dueButton->setObjectName(QStringLiteral("dueDate"));
    for (QPushButton *tile : {m_issueButton, m_dueButton}) {
        tile->setFlat(true);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setIcon(materialIcon(QStringLiteral("calendar_today"), colorScheme().primary, 18));
    }
    datesRow->addWidget(appFieldDecoration(m_issueButton, kivo::tr(lang, QStringLiteral("issue_date"))), 1);
    datesRow->addWidget(appFieldDecoration(m_dueButton, kivo::tr(lang, QStringLiteral("due_date"))), 1);
    // A click handler cannot wait for a coroutine, so the picker runs detached; m_pickingDate
    // keeps a second click from opening another one.
    connect(m_issueButton, &QPushButton::clicked, this, [this] { runDetached(pickIssueDate()); });
    connect(m_dueButton, &QPushButton::clicked, this, [this] { runDetached(pickDueDate()); });
    addWidget(dates);
    showDates();
}

// The lines, with a way to add another and a note when there is nothing to pick.
void CreateDocumentDialog::addLineFields()
{
    const QString &lang = m_language;
    auto *divider = new QWidget();
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, theme::divider);
    divider->setPalette(dividerPalette);
    addWidget(divider);
    QLabel *itemsHeading = roleLabel(kivo::tr(lang, QStringLiteral("items")), TextRole::Subtitle);
    addWidget(itemsHeading);
    m_linesBox = new QWidget();
    m_linesBox->setObjectName(QStringLiteral("documentLines"));
    m_linesLayout = new QVBoxLayout(m_linesBox);
    m_linesLayout->setContentsMargins(0, 0, 0, 0);
    m_linesLayout->setSpacing(10);
    addWidget(m_linesBox);
    // The form starts with one line, and removeLine() never takes the last one, so m_lines is not
    // empty from here on.
    addLine();
    if (m_items.mode == DocumentItemsMode::Products) {
        m_addLine = makeTextButton(kivo::tr(lang, QStringLiteral("add_another_item")), nullptr, QStringLiteral("add"));
        m_addLine->setObjectName(QStringLiteral("documentAddLine"));
        // With nothing to pick, another line could not be filled either. The first line stays, and
        // the note below says why its drop-down is empty.
        m_addLine->setEnabled(!m_items.pickList.isEmpty());
        connect(m_addLine, &QPushButton::clicked, this, [this] { addLine(); });
        addWidget(m_addLine);
    }
    if (m_items.pickList.isEmpty()) {
        QLabel *none = roleLabel(emptyPickListText(m_items.mode, lang), TextRole::Body);
        none->setObjectName(QStringLiteral("documentNoItems"));
        none->setWordWrap(true);
        setTextColor(none, colorScheme().error);
        addWidget(none);
    }
}

CreateDocumentDialog::~CreateDocumentDialog() = default;

// Gives null when no field has that name or its editor is not a QLineEdit. The constructor,
// itemChosen() and draft() use the result untested, so the names they pass must match those given
// to addText() and addMoney(); rename a field in all these places together.
QLineEdit *CreateDocumentDialog::lineEdit(const QString &name) const
{
    AppDecoratedField *decorated = field(name);
    return decorated ? qobject_cast<QLineEdit *>(decorated->editor()) : nullptr;
}

void CreateDocumentDialog::showTypeExplanation()
{
    m_typeExplanation->setText(documentTypeExplanation(m_type->currentData().toString(), m_language));
}

// The dates live in m_issueDate and m_dueDate and the buttons only display them, so code that
// changes either date has to call this afterwards.
void CreateDocumentDialog::showDates()
{
    setButtonText(m_issueButton, shownDate(this, m_issueDate));
    setButtonText(m_dueButton, shownDate(this, m_dueDate));
}

void CreateDocumentDialog::addLine()
{
    // The card belongs to m_linesBox through Qt's parent rule; m_lines holds plain pointers that
    // set the order of the lines and own nothing.
    auto *card = new DocumentLineCard(m_items.pickList, m_items.mode, m_language, m_linesBox);
    m_linesLayout->addWidget(card);
    m_lines.push_back(card);
    connect(card->itemBox(), &QComboBox::currentIndexChanged, this, [this, card] { itemChosen(card); });
    connect(card->removeButton(), &QToolButton::clicked, this, [this, card] { removeLine(card); });
    renumberLines();
}

// Keeps at least one line, and leaves the lines alone while a submit is running.
void CreateDocumentDialog::removeLine(DocumentLineCard *card)
{
    if (m_lines.size() < 2 || isSubmitting())
        return;
    // A card that was already taken out is not found, so a further click on it before its deletion
    // does nothing.
    const auto found = std::find(m_lines.begin(), m_lines.end(), card);
    if (found == m_lines.end())
        return;
    // Taken out of m_lines first: the card object lives on until the event loop deletes it, and
    // neither draft() nor the renumbering may count it any more.
    m_lines.erase(found);
    m_linesLayout->removeWidget(card);
    card->hide();
    // Deleted once the click that removed it has returned.
    card->deleteLater();
    renumberLines();
}

// Has to follow every change to m_lines. Removing the second of three lines makes the third number
// 2; removing one of two hides the remaining line's remove button.
void CreateDocumentDialog::renumberLines()
{
    const bool removable = m_lines.size() >= 2;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        m_lines[i]->setPosition(static_cast<int>(i) + 1);
        m_lines[i]->removeButton()->setVisible(removable);
    }
}

// The drop-down holds only the item's id, so the full item is looked up in the list the drop-down
// was filled from. If no item matches, the line keeps what it had.
void CreateDocumentDialog::itemChosen(DocumentLineCard *card)
{
    const QJsonObject *item = findPickItem(m_items.pickList, card->itemBox()->currentData().toString());
    if (!item)
        return;
    card->choose(*item);
    // A contract names its occupant, so choosing one replaces whatever was typed as customer name
    // and phone. Edits made afterwards stay until another contract is chosen. Products leave the
    // customer fields alone.
    if (isAccommodationMode(m_items.mode)) {
        lineEdit(QStringLiteral("customerName"))->setText(jsonText(*item, QStringLiteral("occupant_name")));
        lineEdit(QStringLiteral("customerPhone"))->setText(jsonText(*item, QStringLiteral("occupant_phone")));
    }
}

QCoro::Task<void> CreateDocumentDialog::pickIssueDate()
{
    // The flag is shared with pickDueDate(), so only one of the two pickers can be open at a time.
    if (m_pickingDate || isSubmitting())
        co_return;
    m_pickingDate = true;
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    DatePickRequest request;
    request.title = kivo::tr(m_language, QStringLiteral("issue_date"));
    request.initial = m_issueDate;
    request.firstDate = kFirstIssueDate;
    request.lastDate = kLastDate;
    DialogService &dialogs = DialogService::of(this);
    const std::optional<QDate> picked = co_await dialogs.pickDate(this, request);
    // Nothing of the dialog may be touched before this test, not even m_pickingDate, since the
    // dialog may have been closed while the picker was open.
    if (!ticket)
        co_return;
    // Cleared whether a date was picked or not; otherwise a cancelled picker would block both date
    // buttons from then on.
    m_pickingDate = false;
    // Moving the issue date leaves the due date where it is.
    if (picked && picked->isValid())
        m_issueDate = *picked;
    showDates();
}

QCoro::Task<void> CreateDocumentDialog::pickDueDate()
{
    if (m_pickingDate || isSubmitting())
        co_return;
    m_pickingDate = true;
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    DatePickRequest request;
    request.title = kivo::tr(m_language, QStringLiteral("due_date"));
    // A due date left before a later issue date starts the picker at the issue date.
    request.initial = std::max(m_dueDate, m_issueDate);
    // Nothing before the issue date is offered. With a due date of 15 June and the issue date
    // moved to 20 June, the picker opens at 20 June; cancelling it leaves the due date at 15 June.
    request.firstDate = m_issueDate;
    request.lastDate = kLastDate;
    DialogService &dialogs = DialogService::of(this);
    const std::optional<QDate> picked = co_await dialogs.pickDate(this, request);
    if (!ticket)
        co_return;
    m_pickingDate = false;
    if (picked && picked->isValid())
        m_dueDate = *picked;
    showDates();
}

// Reads the controls anew at each call and stores nothing, so the check and the submit each work
// on what the form holds at that moment. The lines come out in the order shown.
DocumentDraft CreateDocumentDialog::draft() const
{
    DocumentDraft d;
    d.documentType = m_type->currentData().toString();
    // Raw texts: the rules trim them.
    d.customerName = lineEdit(QStringLiteral("customerName"))->text();
    d.customerPhone = lineEdit(QStringLiteral("customerPhone"))->text();
    d.phoneUsesWhatsApp = m_usesWhatsApp->isChecked();
    d.whatsappNumber = lineEdit(QStringLiteral("whatsappNumber"))->text();
    d.address = lineEdit(QStringLiteral("customerAddress"))->text();
    d.taxNumber = lineEdit(QStringLiteral("customerTaxNumber"))->text();
    d.issueDate = m_issueDate;
    d.dueDate = m_dueDate;
    d.discount = lineEdit(QStringLiteral("discountAmount"))->text();
    d.tax = lineEdit(QStringLiteral("taxAmount"))->text();
    d.amountPaid = lineEdit(QStringLiteral("amountPaid"))->text();
    d.notes = lineEdit(QStringLiteral("documentNotes"))->text();
    for (const DocumentLineCard *card : m_lines)
        d.lines.push_back(card->draft());
    return d;
}

// Besides returning the refusal's text, this can start a scroll, so calling it has a visible
// effect on the form.
QString CreateDocumentDialog::checkDraft()
{
    const DraftProblem problem = documentDraftProblem(draft(), m_items.mode, m_items.pickList);
    // The zero timer fires once control is back in the event loop. With the dialog as its context,
    // the call is dropped if the dialog is destroyed first.
    if (problem == DraftProblem::NoItem) {
        // Once the error is drawn, bring the lines (and the line about what
        // can be picked) into view.
        QTimer::singleShot(0, this, [this] { scrollToEnd(); });
    }
    return draftProblemText(problem, m_items.mode, m_language);
}

// The end position is read when the animation is made, so this must run after the error line has
// been laid out; a maximum read earlier could fall short of the real end.
void CreateDocumentDialog::scrollToEnd()
{
    auto *scroll = findChild<QScrollArea *>();
    if (!scroll)
        return;
    QScrollBar *bar = scroll->verticalScrollBar();
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(300);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(bar->maximum());
    // The animation deletes itself when it stops, so no pointer to it is kept and each call makes
    // a new one.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Not a coroutine itself: it passes back a task that does not depend on the dialog's own
// coroutines. The shared optional is filled only where submit() ends as Saved, so a cancelled,
// refused or held form leaves it empty.
QCoro::Task<std::optional<QJsonObject>> CreateDocumentDialog::runCreate()
{
    // Filled by the submit that the server answered with a document; kept
    // here because the dialog deletes itself once closed.
    auto created = std::make_shared<std::optional<QJsonObject>>();
    CreateDocumentDialog *dialog = this;
    std::function<QCoro::Task<FormOutcome>()> submitOnce = [dialog, created]() { return dialog->submit(created); };
    // The document is given once the dialog has closed (not by a coroutine
    // of the dialog, which is gone by then).
    return detail::entriesWhenClosed<QJsonObject>(run(std::move(submitOnce)), created);
}

// The shared pointer is taken by value, so this coroutine holds its own share of the result for as
// long as it runs.
QCoro::Task<FormOutcome> CreateDocumentDialog::submit(std::shared_ptr<std::optional<QJsonObject>> created)
{
    // The form stays open until the submit ends; its page may close meanwhile,
    // and the write runs to its end all the same.
    const QJsonObject body = documentRequestBody(draft());
    AppState &state = m_state;
    const QString language = m_language;
    const ScreenGuard::Ticket formTicket = ticket();
    // Shows that the write is under way; the caption has to be put back below, because a refused
    // form needs its usual button again.
    confirmButton()->setText(kivo::tr(language, QStringLiteral("creating")));
    ConfirmedWrite write;
    write.path = kDocumentsPath;
    write.body = ApiBody(body);
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(formTicket));
    const WriteOutcome outcome = co_await std::move(writing);
    // With the form gone there is nothing to show the outcome on. The write itself may have
    // succeeded, but its document is not handed back.
    if (!formTicket)
        co_return FormOutcome::Cancelled;
    confirmButton()->setText(kivo::tr(language, QStringLiteral("create_document")));
    if (outcome.refused()) {
        showFormError(documentCreateFailureText(outcome.failure, language));
        co_return FormOutcome::Refused;
    }
    // A held write has no document from the server yet, so the result stays empty and the
    // documents page opens no preview.
    if (showHeldNotice(this, outcome))
        co_return FormOutcome::Held;
    const ApiResponse &answer = outcome.response;
    // toObject() on any other kind of answer would give an empty object, which the caller would
    // then announce and preview as a new document. The mismatch is wrapped as an exception so that
    // it takes the same path to a message as a failed write.
    if (!answer.data.isObject()) {
        const std::exception_ptr notADocument =
            std::make_exception_ptr(JsonTypeError(QStringLiteral("answer"), QStringLiteral("Map<String, dynamic>")));
        showFormError(documentCreateFailureText(notADocument, language));
        co_return FormOutcome::Refused;
    }
    *created = answer.data.toObject();
    co_return FormOutcome::Saved;
}

} // namespace kivo
