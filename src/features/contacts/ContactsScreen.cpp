/*
 * Runs the directory page for one kind of contact: it lists the rows, opens the add and edit
 * dialog and removes contacts. The kind is settled once in the constructor and then decides the
 * words, the icons, the list query and the local record kind. Buttons and menu entries start the
 * coroutines editContact and deleteContact through runAction; each takes a page ticket before its
 * first wait and checks it afterwards, before touching the page again. Form values pass through
 * contactWrite and contactBody into a ConfirmedWrite for openForm, while a removal goes straight
 * to the write service and reloads the list itself.
 */
#include "features/contacts/ContactsScreen.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "features/contacts/ContactRules.h"
#include "net/ApiError.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/ApprovalAlerts.h"
#include "ui/DialogService.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The contact's write read from its form: an edit is sent (it needs the
// server); a new contact without a connection is kept on the device, the
// local record and the queued add in one transaction (the queued body
// carries no id; the entity id names it). A blank name closes the form:
// nothing is saved and nothing is said.
std::optional<ConfirmedWrite> contactWrite(AppForm *form, const std::optional<QJsonObject> &contact, const QString &kind)
{
    ContactInputs inputs;
    inputs.name = form->text(QStringLiteral("contactNameField"));
    inputs.phone = form->text(QStringLiteral("contactPhoneField"));
    inputs.whatsapp = form->text(QStringLiteral("contactWhatsappField"));
    inputs.alternatePhone = form->text(QStringLiteral("contactAlternatePhoneField"));
    inputs.email = form->text(QStringLiteral("contactEmailField"));
    // If the box is not found the flag stays false, and the WhatsApp field alone decides the
    // number.
    if (const auto *check = form->findChild<QCheckBox *>(QStringLiteral("contactWhatsappCheck")))
        inputs.phoneIsWhatsapp = check->isChecked();
    if (inputs.name.trimmed().isEmpty()) {
        form->closeUnchanged();
        return std::nullopt;
    }
    // Built before the split, so an add and an edit send the same six fields. A field cleared in
    // the form travels as null instead of being left out.
    const QJsonObject body = contactBody(kind, inputs);
    if (!contact)
        return newContactWrite(kind, body);
    // An edit sets no keep step, unlike newContactWrite, so this write carries nothing to store on
    // the device.
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.method = QStringLiteral("PUT");
    // Relies on the contact having the server's id; editContact has turned away device-only
    // contacts before the form opens.
    write.path = contactPath(valueText(contact->value(QStringLiteral("id"))));
    write.body = ApiBody(body);
    return write;
}

} // namespace

// m_kind must be set in the initialiser list, because title() and singular() read it while the
// labels below are built.
ContactsScreen::ContactsScreen(AppState &state, QString kind, QWidget *parent)
    : ListPage(state, parent), m_kind(contactKindOf(kind))
{
    setObjectName(QStringLiteral("ContactsScreen"));

    m_heading = roleLabel(kivo::tr(state, QStringLiteral("named_directory"), {{QStringLiteral("title"), title()}}),
                          TextRole::Subtitle, contentArea());
    m_heading->setObjectName(QStringLiteral("contactsHeading"));
    auto *headingRow = new QWidget(contentArea());
    auto *headingLayout = new QVBoxLayout(headingRow);
    headingLayout->setContentsMargins(16, 4, 16, 0);
    headingLayout->addWidget(m_heading);
    // Position 0 puts the heading above whatever the content layout already holds.
    contentLayout()->insertWidget(0, headingRow);

    m_add = makeFilledButton(kivo::tr(state, QStringLiteral("add_singular"), {{QStringLiteral("singular"), singular()}}),
                             this, QStringLiteral("person_add"));
    m_add->setObjectName(QStringLiteral("contactAddButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { runAction(this, editContact()); });
    addToolbarWidget(m_add);

    setFailureTexts(QString(), kivo::tr(state, QStringLiteral("retry_named"), {{QStringLiteral("plural"), title()}}));
    setEmptyTexts(kivo::tr(state, QStringLiteral("no_named_yet"), {{QStringLiteral("title"), title()}})
                  + QLatin1Char('\n')
                  + kivo::tr(state, QStringLiteral("add_a_singular_record_for_faster_transactions"),
                             {{QStringLiteral("singular"), singular()}}));

    listView()->setSpacing(4);
    listView()->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area such as QListView, Qt reports this position in viewport coordinates. That
    // is why it goes to indexAt unchanged and is mapped to the screen through the viewport, not
    // the view. A click beside the rows gives an invalid index and opens no menu.
    connect(listView(), &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = listView()->indexAt(pos);
        if (index.isValid())
            openRowMenu(index.data(RecordListModel::RecordRole).toJsonObject(), listView()->viewport()->mapToGlobal(pos));
    });
    connect(this, &ListPage::rowActivated, this, [this](const QJsonObject &row) { runAction(this, editContact(row)); });

    // Set up before the push below starts, so that a revision raised by that push finds the page
    // already listening.
    watchRevision(state.syncRevisionProvider);
    // Sends what waits in the queue; the list follows through the sync revision.
    runInBackground(this, syncOfflineRecords(state), "contacts screen push");
}

ContactsScreen::~ContactsScreen() = default;

QString ContactsScreen::singular() const
{
    return kivo::tr(appState(), m_kind == QLatin1String("supplier") ? QStringLiteral("contact_kind_supplier")
                                                                    : QStringLiteral("contact_kind_customer"));
}

QString ContactsScreen::title() const
{
    return kivo::tr(appState(), m_kind == QLatin1String("supplier") ? QStringLiteral("suppliers")
                                                                    : QStringLiteral("customers"));
}

QCoro::Task<QList<QJsonObject>> ContactsScreen::loadRows()
{
    // Must stay equal to the query in newContactWrite's alsoListedIn, or a newly saved contact
    // would be put into a different kept list from the one read here.
    const QueryParams query{{QStringLiteral("kind"), m_kind}};
    // The device's own contacts (added offline, not yet applied) first, then
    // the server's; without a connection the device's alone.
    co_return co_await loadCachedList(appState(), contactLocalKind(m_kind), kContactsPath, query);
}

RecordTile ContactsScreen::present(const QJsonObject &row) const
{
    RecordTile tile;
    tile.title = jsonText(row, QStringLiteral("name"));
    AppState &state = appState();
    // The lambda may hold state by reference because it is only used while contactSubtitle runs.
    tile.subtitle = contactSubtitle(
        row,
        [&state](const QString &number) {
            return kivo::tr(state, QStringLiteral("whatsapp_number_line"), {{QStringLiteral("number"), number}});
        },
        kivo::tr(state, QStringLiteral("no_contact_details")));
    tile.iconName = m_kind == QLatin1String("supplier") ? QStringLiteral("local_shipping") : QStringLiteral("person");
    tile.accent = theme::seed;
    // The tile's mark follows the row's flag alone; refuseDeviceOnly uses the wider test of
    // contactOnlyOnDevice, which also looks at the id.
    tile.pending = row.value(QStringLiteral("pending_offline")).toBool();
    return tile;
}

QMenu *ContactsScreen::openRowMenu(const QJsonObject &contact, const QPoint &globalPos)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contactRowMenu"));
    // The menu deletes itself once closed, so a caller must not hold the returned pointer beyond
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *edit = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("edit"))));
    edit->setObjectName(QStringLiteral("contactEditAction"));
    QAction *remove = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("remove"))));
    remove->setObjectName(QStringLiteral("contactRemoveAction"));
    // Both actions capture a copy of the contact: the list may reload while the menu is open, and
    // the choice must still apply to the row that was clicked.
    connect(edit, &QAction::triggered, this, [this, contact] { runAction(this, editContact(contact)); });
    connect(remove, &QAction::triggered, this, [this, contact] { runAction(this, deleteContact(contact)); });
    // popup returns at once, unlike exec, so the caller receives a menu that is still open.
    menu->popup(globalPos);
    return menu;
}

// Gives true when the contact was refused and the user has been told; the caller then stops
// without a message of its own.
bool ContactsScreen::refuseDeviceOnly(const QJsonObject &contact)
{
    if (!contactOnlyOnDevice(contact))
        return false;
    showSnackBar(this, kivo::tr(appState(), QStringLiteral("contact_still_waiting_to_sync")));
    return true;
}

// The contact is taken by value so that it lives in the coroutine's frame. A reference to the
// caller's row could dangle after the first co_await.
QCoro::Task<void> ContactsScreen::editContact(std::optional<QJsonObject> contact)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool editing = contact.has_value();
    // Checked before the form is claimed, so a refused contact never takes the claim.
    if (editing && refuseDeviceOnly(*contact))
        co_return;
    FormClaim claim = claimForm();
    if (!claim)
        co_return;

    // For a new contact the empty object gives empty fields and an unticked box, so adding and
    // editing share the code below.
    const ContactInputs start = contactInputsOf(contact.value_or(QJsonObject()));
    const QString titleKey = editing ? QStringLiteral("edit_singular") : QStringLiteral("add_singular");
    auto *form = new AppForm(kivo::tr(state, titleKey, {{QStringLiteral("singular"), singular()}}),
                             m_kind == QLatin1String("supplier") ? QStringLiteral("local_shipping")
                                                                 : QStringLiteral("person_add"),
                             this, kivo::tr(state, QStringLiteral("save")));
    form->setObjectName(QStringLiteral("contactForm"));
    // m_dialog is a QPointer, so contactDialog() turns to nullptr by itself once the form is
    // destroyed.
    m_dialog = form;
    AppDecoratedField *name =
        form->addText(QStringLiteral("contactNameField"), kivo::tr(state, QStringLiteral("full_name_or_business_name")),
                      start.name);
    if (auto *line = qobject_cast<QLineEdit *>(name->editor()))
        line->setInputMethodHints(Qt::ImhNone);
    form->addText(QStringLiteral("contactPhoneField"), kivo::tr(state, QStringLiteral("phone_number_optional")),
                  start.phone);
    auto *usesWhatsapp = new QCheckBox(buttonText(kivo::tr(state, QStringLiteral("this_number_uses_whatsapp"))));
    usesWhatsapp->setObjectName(QStringLiteral("contactWhatsappCheck"));
    usesWhatsapp->setToolTip(kivo::tr(state, QStringLiteral("use_it_as_the_default_number_for_document_sharing")));
    usesWhatsapp->setChecked(start.phoneIsWhatsapp);
    form->addWidget(usesWhatsapp);
    QLabel *usesNote = roleLabel(kivo::tr(state, QStringLiteral("use_it_as_the_default_number_for_document_sharing")),
                                 TextRole::Caption, nullptr);
    usesNote->setWordWrap(true);
    form->addWidget(usesNote);
    FieldRules whatsappRules;
    whatsappRules.helper = kivo::tr(state, QStringLiteral("for_direct_whatsapp_sharing_include_country_code"));
    AppDecoratedField *whatsapp = form->addText(QStringLiteral("contactWhatsappField"),
                                                kivo::tr(state, QStringLiteral("whatsapp_number_optional")),
                                                start.whatsapp, whatsappRules);
    // Set by hand because the box was ticked before the toggled signal was connected. The field is
    // hidden, not cleared, and contactWrite still reads it: with the box ticked, an empty phone
    // and "0711" in the hidden field, contactBody sends "0711" as the WhatsApp number.
    whatsapp->setVisible(!start.phoneIsWhatsapp);
    connect(usesWhatsapp, &QCheckBox::toggled, form, [whatsapp](bool on) { whatsapp->setVisible(!on); });
    form->addText(QStringLiteral("contactAlternatePhoneField"),
                  kivo::tr(state, QStringLiteral("second_phone_number_optional")), start.alternatePhone);
    form->addText(QStringLiteral("contactEmailField"), kivo::tr(state, QStringLiteral("email_optional")), start.email);

    // The kind and the title are copied for the two closures, so neither has to reach back into
    // the page while the form runs.
    const QString kind = m_kind;
    const QString titleText = title();
    FormWriteBuild build = [form, contact, kind]() -> std::optional<ConfirmedWrite> {
        return contactWrite(form, contact, kind);
    };
    AppState *statePtr = &state;
    FormRefusalText refused = [statePtr, titleText](std::exception_ptr failure) {
        // Edits need the server; one whose answer was lost may have been saved.
        if (isConnectionFailure(failure) && !mayHaveBeenSaved(failure))
            return kivo::tr(*statePtr, QStringLiteral("contact_changes_need_a_live_connection"));
        return refusalText(failure, kivo::tr(*statePtr, QStringLiteral("could_not_save_named"),
                                             {{QStringLiteral("title"), titleText}}));
    };
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, std::move(build), std::move(refused));
    // The wait lasts as long as the dialog, and the page may be gone when it ends. The ticket is
    // therefore tested before this or any member is used, and an outcome without a value means
    // that no write was made.
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // The page reloaded when the contact was saved or kept.
    if (!ticket || !outcome)
        co_return;
    // Only a sent write gets the "saved" message; any other outcome, such as a contact kept on the
    // device, is worded by showFormWrite.
    if (outcome->sent())
        showSnackBar(this, kivo::tr(state, QStringLiteral("named_saved"), {{QStringLiteral("title"), titleText}}));
    else
        showFormWrite(this, *outcome);
}

QCoro::Task<void> ContactsScreen::deleteContact(QJsonObject contact)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (refuseDeviceOnly(contact))
        co_return;
    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("remove_contact_confirm"),
                         {{QStringLiteral("name"), jsonText(contact, QStringLiteral("name"))}});
    ask.message = kivo::tr(
        state, QStringLiteral("this_contact_will_be_removed_from_future_selections_previous_transactions_remain_unchanged"));
    ask.confirmLabel = kivo::tr(state, QStringLiteral("remove"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    // The question can stay open for long, so the ticket is checked along with the answer before
    // anything is sent.
    const bool sure = co_await DialogService::of(this).confirm(this, ask);
    if (!ticket || !sure)
        co_return;

    // Only the server removes a contact: nothing is kept on the device.
    ConfirmedWrite write;
    write.method = QStringLiteral("DELETE");
    // The path names the contact to remove, and the request has no body.
    write.path = contactPath(valueText(contact.value(QStringLiteral("id"))));
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    // The ticket comes first, so no notice is shown for a page that is gone. A true answer from
    // showHeldNotice ends the work here, before the outcome is read as sent or failed.
    if (!ticket || showHeldNotice(this, outcome))
        co_return;
    if (outcome.sent()) {
        // This write did not pass through openForm, so the page reloads itself; otherwise the
        // removed contact would stay in the list.
        reload();
        co_return;
    }
    // A missing connection is told as such; other failures go to refusalText together with the
    // sentence about who may remove contacts, so a network fault is not presented as a matter of
    // rights.
    showSnackBar(this, isConnectionFailure(outcome.failure)
                           ? writeRefusedText(this, outcome)
                           : refusalText(outcome.failure,
                                         kivo::tr(state, QStringLiteral("only_an_owner_or_manager_can_remove_contacts"))));
}

} // namespace kivo
