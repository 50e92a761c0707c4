// The customers and suppliers directory on the scripted transport: the
// WhatsApp rule of the dialog, adding online and offline, what needs a
// connection, and removing.

#include "features/contacts/ContactRules.h"
#include "features/contacts/ContactsScreen.h"

#include "core/Json.h"
#include "database/AppDatabase.h"
#include "net/ApiTypes.h"
#include "support/ScreenFixture.h"
#include "ui/AppForm.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>

using namespace kivo;
using namespace kivo::test;

namespace {

// The request goes out and no answer comes: after the client's receive
// time-out (12 s on the test clock) the write fails as a connection failure
// that may have reached the server.
const qint64 kReceiveTimeoutMs = 12000;

const QString kContacts = QStringLiteral("/api/v1/contacts");

// Phone and WhatsApp number are equal, so a dialog opened on this contact starts with the WhatsApp
// box ticked. Tests that need it unticked change one of the two.
QJsonObject amina()
{
    return QJsonObject{{"id", "c_amina"}, {"kind", "customer"}, {"name", "Amina Said"}, {"phone", "0712"},
                       {"whatsapp_phone", "0712"}, {"email", QJsonValue::Null}};
}

// Shows the contacts page for one kind, with a server list of one contact, and drives its dialog
// as a user would: open, type, confirm. Tests change the scripted answers through f, before the
// step that needs them.
struct ContactsFixture {
    explicit ContactsFixture(const QString &kind = QStringLiteral("customer"))
    {
        // Scripted before the page is made, so that its first load finds an answer.
        f.http().on("GET", kContacts, FakeAnswer::json(200, QJsonArray{amina()}));
        page = f.show(new ContactsScreen(f.state(), kind));
        f.settle();
    }

    // Without a contact this opens the dialog for adding, with one the dialog for editing. It
    // returns null when the page declines to open a dialog, as it does for a contact that still
    // waits to sync.
    AppForm *open(std::optional<QJsonObject> contact = std::nullopt)
    {
        runAction(page, page->editContact(contact));
        f.settle();
        return page->contactDialog();
    }

    // Clears the field first, because a dialog opened for editing comes filled in. The ASSERT
    // leaves just this helper, and the test that called it goes on.
    void type(AppForm *form, const QString &field, const QString &text)
    {
        auto *line = form->findChild<QLineEdit *>(field);
        ASSERT_NE(line, nullptr) << field.toStdString();
        line->clear();
        QTest::keyClicks(line, text);
    }

    // Settling does not wait for answers scripted with a delay; after those the form can still be
    // open with its write on the way.
    void confirm(AppForm *form)
    {
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
        f.settle();
    }

    // Reads the whole queue, whichever business is signed in, so that tests can check which one a
    // row was kept under.
    std::vector<SyncQueueData> queue() { return f.state().database().syncQueue.select(); }

    // The page pointer is not owned here. One test deletes the page midway, and after that just f
    // and queue() may be used.
    ScreenFixture f;
    ContactsScreen *page = nullptr;
};

} // namespace

// Checks the plain functions behind the dialog, without a page: the body that is sent, the state
// of the WhatsApp box, and the subtitle of a list row.
TEST(ContactRules, WhatsappNumberOfTheBody)
{
    // The third case is the easy one to break: a ticked box without a phone falls back to the
    // typed number, so " 0799 " gives "0799" and not null.
    const struct {
        const char *what;
        const char *phone;
        bool ticked;
        const char *whatsappField;
        QJsonValue expected;
    } cases[] = {
        {"ticked with a phone: the trimmed phone", " 0712 ", true, "", "0712"},
        {"ticked without a phone: null", "  ", true, "", QJsonValue::Null},
        {"ticked without a phone keeps a typed number", "", true, " 0799 ", "0799"},
        {"not ticked: the WhatsApp field", "0712", false, " +255799 ", "+255799"},
        {"not ticked and empty: null", "0712", false, "   ", QJsonValue::Null},
    };
    for (const auto &c : cases) {
        ContactInputs in;
        in.name = QStringLiteral("  Amina ");
        in.phone = QString::fromUtf8(c.phone);
        in.phoneIsWhatsapp = c.ticked;
        in.whatsapp = QString::fromUtf8(c.whatsappField);
        // The word "anything" is no known kind, and the body then says "customer".
        const QJsonObject body = contactBody(QStringLiteral("anything"), in);
        EXPECT_EQ(body.value("whatsapp_phone"), c.expected) << c.what;
        EXPECT_EQ(body.value("name"), QJsonValue("Amina")) << c.what;
        EXPECT_EQ(body.value("kind"), QJsonValue("customer")) << c.what;
        // An email left blank is sent as null, not as empty text, and a body built from the form
        // has no id key at all.
        EXPECT_TRUE(body.value("email").isNull()) << c.what;
        EXPECT_FALSE(body.contains("id")) << c.what;
    }
    // The flag opens on only when both numbers are the same, non-empty text.
    EXPECT_TRUE(contactInputsOf(amina()).phoneIsWhatsapp);
    EXPECT_FALSE(contactInputsOf(QJsonObject{{"phone", "0712"}, {"whatsapp_phone", "0799"}}).phoneIsWhatsapp);
    // The two texts are equal here, but both are empty: equality alone does not tick the box.
    EXPECT_FALSE(contactInputsOf(QJsonObject{{"phone", ""}, {"whatsapp_phone", ""}}).phoneIsWhatsapp);
    const auto line = [](const QString &n) { return "WhatsApp: " + n; };
    // The fallback text appears when no detail is there. Otherwise those present are joined by a
    // middle dot, and the WhatsApp number passes through the callback that words it.
    EXPECT_EQ(contactSubtitle(QJsonObject{{"phone", QJsonValue::Null}}, line, "No contact details"), "No contact details");
    EXPECT_EQ(contactSubtitle(QJsonObject{{"phone", "0712"}, {"whatsapp_phone", "0799"}, {"email", "a@b.c"}}, line, "-"),
              QString::fromUtf8("0712 · WhatsApp: 0799 · a@b.c"));
}

// Follows one add without a server through each place it shows up: the message, the queue row, the
// request headers and the list. It then checks what the page refuses to do with such a contact.
TEST(ContactsScreen, AddingOfflineListsTheContactFirstAndQueuesItWithoutId)
{
    ContactsFixture c;
    // Both requests fail: the POST so that the contact is queued, the GET so that a later load
    // finds no server either.
    c.f.http().on("POST", kContacts, FakeAnswer::fail(FakeFailure::refused));
    c.f.http().on("GET", kContacts, FakeAnswer::fail(FakeFailure::refused));
    AppForm *form = c.open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Add customer");
    c.type(form, "contactNameField", "  Juma Ali ");
    c.type(form, "contactPhoneField", " 0712 ");
    // With the box ticked, the typed " 0712 " becomes both the phone and the WhatsApp number,
    // trimmed, as the payload below shows.
    form->findChild<QCheckBox *>("contactWhatsappCheck")->setChecked(true);
    c.confirm(form);

    EXPECT_EQ(c.f.snackText(), "Saved on this device. It will go to the server when it answers.");
    const std::vector<SyncQueueData> queued = c.queue();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].action, "create");
    EXPECT_EQ(queued[0].entityType, "contact");
    const QJsonObject payload = QJsonDocument::fromJson(queued[0].payloadJson.toUtf8()).object();
    // The id made on the device lives in the queue row's entityId and in the listed contact; the
    // payload meant for the server leaves it out.
    EXPECT_FALSE(payload.contains("id"));
    EXPECT_EQ(payload.value("whatsapp_phone"), QJsonValue("0712"));
    // The online attempt and the queued operation are one write.
    // Every attempt the client made carries the key the queued operation keeps.
    const auto posts = c.f.http().requestsTo("POST", kContacts);
    ASSERT_FALSE(posts.empty());
    // The same key on the direct attempts and on the queued operation lets a server that did
    // receive one of them recognise the later push as a repeat.
    for (const TransportRequest &post : posts)
        EXPECT_EQ(QString::fromLatin1(headerValue(post.headers, "Idempotency-Key")), queued[0].operationId);

    // At least one, not exactly one: what matters is that the new contact stands first, whatever
    // else is listed.
    ASSERT_GE(c.page->model()->rows().size(), 1);
    const QJsonObject first = c.page->model()->rows().first();
    EXPECT_EQ(first.value("name"), QJsonValue("Juma Ali"));
    EXPECT_TRUE(first.value("pending_offline").toBool());
    EXPECT_EQ(valueText(first.value("id")), queued[0].entityId);

    // A contact that exists only here is neither edited nor removed.
    c.f.http().clearRequests();
    // Removes the message of the save, so that the text read next can come only from the refused
    // edit.
    c.f.snackBars->clear();
    EXPECT_EQ(c.open(first), nullptr);
    EXPECT_EQ(c.f.snackText(), "This contact is still waiting to sync.");
    runAction(c.page, c.page->deleteContact(first));
    c.f.settle();
    EXPECT_TRUE(c.f.http().requestsTo("DELETE", kContacts + "/" + queued[0].entityId).empty());
    // The queued add is still there, so the refused removal did not quietly drop it.
    EXPECT_EQ(c.queue().size(), 1u);
}

// A name of spaces closes the dialog without a request or a message; a real name is sent once and
// confirmed with the plural word.
TEST(ContactsScreen, OnlineSaveSaysThePluralAndBlankNameSavesNothing)
{
    ContactsFixture c;
    c.f.http().on("POST", kContacts, FakeAnswer::json(201, QJsonObject{{"id", "c_new"}}));
    AppForm *form = c.open();
    ASSERT_NE(form, nullptr);
    c.type(form, "contactNameField", "   ");
    c.confirm(form);
    EXPECT_EQ(c.page->contactDialog(), nullptr); // closed
    EXPECT_TRUE(c.f.http().requestsTo("POST", kContacts).empty());
    EXPECT_EQ(c.f.snackText(), "");

    // Opened anew because the blank save closed the first dialog, so the old pointer must not be
    // used again.
    form = c.open();
    ASSERT_NE(form, nullptr);
    c.type(form, "contactNameField", "Baraka");
    c.confirm(form);
    EXPECT_EQ(c.f.snackText(), "Customers saved");
    const auto posts = c.f.http().requestsTo("POST", kContacts);
    ASSERT_EQ(posts.size(), 1u);
    // The key is sent with a first, successful attempt too, since nobody knows beforehand whether
    // the answer will arrive.
    EXPECT_FALSE(headerValue(posts[0].headers, "Idempotency-Key").isEmpty());
    EXPECT_TRUE(c.queue().empty());
}

// Opens the dialog on equal and on differing numbers, then shows that an edit, unlike an add, is
// not kept for later when the server is away.
TEST(ContactsScreen, EditingOpensWithTheWhatsappBoxAndNeedsAConnection)
{
    ContactsFixture c;
    AppForm *form = c.open(amina());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->title(), "Edit customer");
    EXPECT_TRUE(form->findChild<QCheckBox *>("contactWhatsappCheck")->isChecked());
    // isVisibleTo asks whether the field would show along with the form, so the answer does not
    // depend on the form being on screen.
    EXPECT_FALSE(form->field("contactWhatsappField")->isVisibleTo(form));
    form->reject();
    c.f.settle();

    QJsonObject differs = amina();
    differs.insert("whatsapp_phone", "0799");
    form = c.open(differs);
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->findChild<QCheckBox *>("contactWhatsappCheck")->isChecked());
    EXPECT_TRUE(form->field("contactWhatsappField")->isVisibleTo(form));

    c.f.http().on("PUT", kContacts + "/c_amina", FakeAnswer::fail(FakeFailure::refused));
    c.confirm(form);
    // The error appears inside the form, which stays open with what was typed, and nothing goes
    // into the queue.
    EXPECT_EQ(form->formError(), "Contact changes need a live connection when editing an existing record.");
    EXPECT_TRUE(c.queue().empty());
    form->reject();
}

// The kind decides the heading, the button and the icon. Removing then runs through a refusal
// without a reason, one with a reason, and no connection.
TEST(ContactsScreen, SuppliersWordsAndRemoveFailures)
{
    ContactsFixture c(QStringLiteral("supplier"));
    EXPECT_EQ(c.f.textOf("contactsHeading"), "Suppliers directory");
    EXPECT_EQ(c.f.textOf("contactAddButton"), "Add supplier");
    EXPECT_EQ(c.page->model()->tileAt(0).iconName, "local_shipping");

    const struct {
        // A reason given by the server is shown as it is; the built-in sentence stands in when the
        // answer has none.
        const char *what;
        FakeAnswer answer;
        const char *shown;
    } cases[] = {
        {"refused without detail", FakeAnswer::json(403, QJsonObject()), "Only an owner or manager can remove contacts."},
        {"refused with detail", FakeAnswer::json(409, QJsonObject{{"detail", "Contact has open debts"}}), "Contact has open debts"},
    };
    for (const auto &r : cases) {
        c.f.http().on("DELETE", kContacts + "/c_amina", r.answer);
        // The answer to the question is laid ready first, because deleteContact asks it while it
        // runs.
        c.f.dialogs->answerConfirm(true);
        runAction(c.page, c.page->deleteContact(amina()));
        c.f.settle();
        EXPECT_EQ(c.f.snackText(), r.shown) << r.what;
        // Moves the test clock on between the rounds, so that the next message is read apart from
        // this one.
        c.f.advance(6000);
    }
    // Without a connection what that means, not the owner message nor the
    // transport's words.
    c.f.http().on("DELETE", kContacts + "/c_amina", FakeAnswer::fail(FakeFailure::refused));
    c.f.dialogs->answerConfirm(true);
    runAction(c.page, c.page->deleteContact(amina()));
    c.f.settle();
    // A connection failure has its own sentence, although the same confirmed removal led to it.
    EXPECT_EQ(c.f.snackText(), "The server is not answering. Try again when it answers.");
}

// A confirmed new contact is the write road's: closing the page, or opening
// another business, before the server's answer neither loses nor doubles it.
TEST(ContactsScreen, AConfirmedContactOutlivesItsPage)
{
    // Two ways of leaving the page and two kinds of server. The queue and the local records have
    // to end up the same whichever way the page was left.
    const struct Case {
        const char *name;
        bool switchBusiness;
        bool reachable;
    } cases[] = {
        {"page closed, server unreachable", false, false},
        {"business switched, server unreachable", true, false},
        {"page closed, server took it", false, true},
    };
    for (const Case &w : cases) {
        SCOPED_TRACE(w.name);
        ContactsFixture c;
        // The good answer comes after 500 ms and the bad one not at all, so in each case the write
        // is still on its way when the page goes.
        c.f.http().on("POST", kContacts,
                      w.reachable ? FakeAnswer::json(201, QJsonObject{{"id", "c_juma"}, {"name", "Juma Ali"}}).after(500)
                                  : FakeAnswer::fail(FakeFailure::noAnswer));
        AppForm *form = c.open();
        ASSERT_NE(form, nullptr);
        c.type(form, "contactNameField", "Juma Ali");
        c.confirm(form);
        // Signing in to b2 or deleting the page happens before the clock moves, that is before an
        // answer can have come.
        if (w.switchBusiness)
            c.f.signIn("b2");
        else
            delete c.page;
        // This covers both kinds of server: the answer due at 500 ms, and the end of the wait for
        // one that does not come.
        c.f.advance(kReceiveTimeoutMs);

        // One request even after the time-out: the write goes to the queue and is not sent again
        // at once.
        EXPECT_EQ(c.f.http().requestsTo("POST", kContacts).size(), 1u);
        EXPECT_EQ(c.f.state().writes().running(), 0);
        const std::vector<SyncQueueData> queued = c.queue();
        // Looked up under b1 even when b2 is open by now: the contact belongs to the business it
        // was confirmed in.
        const QList<QJsonObject> kept = c.f.state().database().localRecordsFor("b1", "contact_customer");
        // A contact the server took must leave no trace here, or it would be sent a second time.
        if (w.reachable) {
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(kept.isEmpty());
            continue;
        }
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].businessId, "b1");
        EXPECT_EQ(queued[0].entityType, "contact");
        ASSERT_EQ(kept.size(), 1);
        // The local record and the queue row carry the same id, which ties the listed contact to
        // the operation that will send it.
        EXPECT_EQ(kept[0].value("id").toString(), queued[0].entityId);
        EXPECT_EQ(kept[0].value("name").toString(), "Juma Ali");
    }
}

// One confirmation is one contact: the form's confirm stays disabled while the
// add is on its way, and pressing it again sends nothing.
TEST(ContactsScreen, ASecondPressWhileTheContactIsSavedSendsNothing)
{
    ContactsFixture c;
    // The delay keeps the first save on its way long enough for the second press to fall in
    // between.
    c.f.http().on("POST", kContacts, FakeAnswer::json(201, QJsonObject{{"id", "c_juma"}}).after(3000));
    AppForm *form = c.open();
    ASSERT_NE(form, nullptr);
    c.type(form, "contactNameField", "Juma Ali");
    c.confirm(form);
    EXPECT_FALSE(form->confirmButton()->isEnabled());
    c.confirm(form);
    // As long as the scripted delay, so the answer arrives now and the dialog closes.
    c.f.advance(3000);
    EXPECT_EQ(c.f.http().requestsTo("POST", kContacts).size(), 1u);
    EXPECT_EQ(c.page->contactDialog(), nullptr);
    EXPECT_EQ(c.f.snackText(), "Customers saved");
}
