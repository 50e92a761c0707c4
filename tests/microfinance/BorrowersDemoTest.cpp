// The borrower register against the demo server through the real HTTP
// client: a registration sent as one multipart request, and an offline
// registration holding three 2 MiB files that the sync push delivers.

#include "features/microfinance/BorrowersScreen.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "database/AppDatabase.h"
#include "net/CurlTransport.h"
#include "net/HttpClient.h"
#include "server/DemoApiServer.h"
#include "support/DemoSignIn.h"
#include "support/FakeFilePicker.h"
#include "support/Loopback.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kMikopo = QStringLiteral("b_demo_mikopo");
// Serves both as the request path and as the key under which the local copy of the list is looked
// up.
const QString kDemoBorrowers = QStringLiteral("/api/v1/finance/borrowers");
const QString kDemoRegister = QStringLiteral("/api/v1/finance/borrowers/with-documents");

// The real transport, except that registrations never reach the server
// (as when the connection is down at that moment), and that nothing does
// once the device goes offline.
class NoRegistrationTransport final : public HttpTransport {
public:
    NoRegistrationTransport(std::shared_ptr<HttpTransport> real, bool registrationsFail)
        : m_real(std::move(real)), m_registrationsFail(registrationsFail)
    {
    }
    bool offline = false;
    // Not a coroutine itself: the error is thrown at the call, before any task exists and before
    // the real transport sees the request. The registration is matched by the end of its URL, so
    // the demo server's host and port do not matter, and reads still pass while registrations
    // fail.
    QCoro::Task<TransportResponse> send(TransportRequest request) override
    {
        if (offline || (m_registrationsFail && request.method == "POST" && request.url.endsWith(kDemoRegister)))
            throw TransportError(ApiErrorKind::connectionError, false, ApiErrorCause::socket, QStringLiteral("refused"),
                                 QStringLiteral("Connection refused"));
        return m_real->send(std::move(request));
    }

private:
    std::shared_ptr<HttpTransport> m_real;
    bool m_registrationsFail = false;
};

// The sign-in's transport: the real one wrapped, so that registrations can
// fail and the device can go offline; `made` receives the wrapper.
DemoSignInOptions mikopoOwner(bool registrationsFail, std::shared_ptr<NoRegistrationTransport> *made)
{
    DemoSignInOptions options{.businessId = kMikopo, .windowSize = QSize(900, 900)};
    // The lambda keeps the plain pointer `made`, so what it points to must still exist when the
    // sign-in runs it. The wrapper is then shared: the client sends through it while the test
    // flips `offline` on the same object.
    options.wrapTransport = [registrationsFail, made](std::shared_ptr<HttpTransport> real) {
        *made = std::make_shared<NoRegistrationTransport>(std::move(real), registrationsFail);
        return *made;
    };
    return options;
}

// The member order matters. `transport` comes before `demo` because the sign-in writes to it;
// declared later, its own initialisation would wipe the pointer again. `server` comes first so
// that it outlives the signed-in app, and the references after `demo` need it built.
struct DemoFixture {
    DemoApiServer server;
    std::shared_ptr<NoRegistrationTransport> transport; // set while `demo` signs in
    DemoSignIn demo;
    TestApp &app = demo.app;
    QWidget &window = demo.window;
    SnackBarHost *snacks = demo.snacks;
    FakeFilePicker *picker = nullptr;
    BorrowersScreen *page = nullptr;

    // keptBefore: the lists are read once before the page opens (as the
    // background sync does); without it the page opens on a fresh install.
    explicit DemoFixture(bool registrationsFail, bool keptBefore = true)
        : demo(server, mikopoOwner(registrationsFail, &transport))
    {
        // A constructor cannot use ASSERT, which returns from the function. A failed sign-in is
        // recorded and leaves `picker` and `page` null, so each test has to check for failures
        // before it touches them.
        EXPECT_TRUE(demo.signedIn) << demo.signInError.toStdString();
        if (!demo.signedIn)
            return;
        // Reading the three lists stores them on the device, so the page then opens with a local
        // copy at hand.
        if (keptBefore) {
            for (const char *path : {"/api/v1/finance/borrowers", "/api/v1/finance/loans", "/api/v1/finance/locations"})
                await(fetchOfflineList(*app.state, QString::fromLatin1(path), kMikopo, QueryParams()));
        }
        picker = new FakeFilePicker(&window);
        page = demo.show(new BorrowersScreen(*app.state));
    }

    // Looks the widget up by object name on each call and gives null if it is not there, which the
    // waits below use to notice that a dialog has opened.
    template<typename T = QWidget>
    T *find(const char *name) { return window.findChild<T *>(QString::fromLatin1(name)); }
    void click(const char *name)
    {
        // The ASSERT leaves only this helper, so a missing button fails the test but the caller
        // carries on with its next step.
        auto *button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // Registers a borrower at the Mwenge branch with the three files.
    void registerBorrower(const QString &name, const QByteArray &photo, const QByteArray &id, const QByteArray &guarantorId)
    {
        ASSERT_TRUE(waitUntil([&] { return page->view() == ShellPage::View::Content; }));
        click("registerBorrowerButton");
        ASSERT_TRUE(waitUntil([&] { return find<QComboBox>("borrowerBranchPicker") != nullptr; }));
        auto *branches = find<QComboBox>("borrowerBranchPicker");
        // The branch is chosen by its id, not its label. findData gives -1 for an unknown id,
        // which would leave the picker without a selection.
        branches->setCurrentIndex(branches->findData("loc_mwenge"));
        click("branchContinueButton");
        ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>("borrowerNameField") != nullptr; }));
        const std::pair<const char *, QString> texts[] = {
            {"borrowerNameField", name},           {"borrowerPhoneField", "+255713200001"},
            {"borrowerIdNumberField", "TZ-19-001"}, {"guarantorNameField", "Mama Amina"},
            {"guarantorPhoneField", "+255713200002"}, {"guarantorIdNumberField", "TZ-19-002"},
            {"borrowerAmountField", "150000"}};
        for (const auto &[field, text] : texts)
            find<QLineEdit>(field)->setText(text);
        // Each answer is handed to the picker before its button is clicked, so that the file is
        // ready when the click asks for one.
        picker->answer(PickedFile{"face.jpg", photo.size(), photo});
        click("photoChooseButton");
        picker->answer(PickedFile{"id.pdf", id.size(), id});
        click("borrowerIdChooseButton");
        picker->answer(PickedFile{"guarantor.png", guarantorId.size(), guarantorId});
        click("guarantorIdChooseButton");
        // Confirm stays disabled until the texts and all three files are in, and a mouse click on
        // a disabled button does nothing. The button is looked up again on each try instead of
        // being held.
        ASSERT_TRUE(waitUntil([&] {
            auto *confirm = find<QPushButton>("dialogConfirmButton");
            return confirm && confirm->isEnabled();
        }));
        click("dialogConfirmButton");
    }

    // This is more than a read: the fetch also updates the list kept on the device, which the last
    // test relies on.
    QList<QJsonObject> serverBorrowers()
    {
        return await(fetchOfflineList(*app.state, kDemoBorrowers, kMikopo, QueryParams()));
    }

    // The photo is an image and not JSON, so the raw body is requested and can be compared byte
    // for byte.
    QByteArray serverPhoto(const QString &id)
    {
        RequestOptions raw;
        raw.rawBytes = true;
        return await(app.state->api().get(kDemoBorrowers + "/" + id + "/photo", QueryParams(), raw)).raw;
    }
};

// Gives an empty object when no row has the name, so callers check isEmpty() before reading
// fields.
QJsonObject named(const QList<QJsonObject> &rows, const QString &name)
{
    for (const QJsonObject &row : rows)
        if (row.value("name").toString() == name)
            return row;
    return {};
}

} // namespace

// Names come in the order shown, so comparing two results also compares the sorting.
QStringList shownNames(const BorrowersScreen *page)
{
    QStringList names;
    for (const BorrowerRow &row : page->shownRows())
        names << row.borrower.value("name").toString();
    return names;
}

// A fresh install signed in to the lender, before any background sync: the
// page reads the borrowers from the server and keeps them, so they are
// listed again offline, by a Refresh and by a page opened anew.
TEST(BorrowersDemo, AFreshInstallListsTheBorrowersAndKeepsThemForOffline)
{
    DemoFixture t(false, false);
    // The fixture's constructor cannot stop the test itself; going on after a failed sign-in would
    // dereference a null page.
    if (::testing::Test::HasFailure())
        return;
    // Content alone is not enough, since the page may show rows while still loading; the names are
    // taken once both conditions hold.
    ASSERT_TRUE(waitUntil([&] { return t.page->view() == ShellPage::View::Content && !t.page->isLoading(); }));
    const QStringList online = shownNames(t.page);
    EXPECT_EQ(online.size(), 6) << online.join(", ").toStdString();

    // From here every request fails in the wrapper, so whatever the page still lists must come
    // from the device.
    t.transport->offline = true;
    t.click("pageRefresh");
    ASSERT_TRUE(waitUntil([&] { return !t.page->isLoading(); }));
    EXPECT_EQ(shownNames(t.page), online);
    EXPECT_TRUE(t.page->showsKeptCopy());

    // A new page has no rows of its own in memory, so this shows that the list was stored and not
    // just left on the first page. Adding it to the layout gives it the window as parent, which
    // deletes it later.
    auto *again = new BorrowersScreen(*t.app.state);
    t.window.layout()->addWidget(again);
    ASSERT_TRUE(waitUntil([&] { return again->view() == ShellPage::View::Content && !again->isLoading(); }));
    EXPECT_EQ(shownNames(again), online);
}

TEST(BorrowersDemo, ARegistrationIsOneMultipartRequest)
{
    DemoFixture t(false);
    if (::testing::Test::HasFailure())
        return;
    const QByteArray photo(4000, 'p');
    t.registerBorrower("Halima Omari", photo, "%PDF-1.4 borrower", "guarantor png");
    // The message tells the two outcomes apart: a registration kept on the device gets a different
    // text.
    ASSERT_TRUE(waitUntil([&] { return t.snacks->currentText() == "Borrower registered. You can now select them for a loan."; }))
        << t.snacks->currentText().toStdString();

    const QJsonObject saved = named(t.serverBorrowers(), "Halima Omari");
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_EQ(saved.value("location_id").toString(), "loc_mwenge");
    EXPECT_EQ(saved.value("requested_amount").toDouble(), 150000);
    EXPECT_TRUE(saved.value("has_photo").toBool() && saved.value("has_borrower_id").toBool() &&
                saved.value("has_guarantor_id").toBool());
    EXPECT_EQ(t.serverPhoto(saved.value("id").toString()), photo);
    // An empty queue shows that the registration was not queued as well, which would send the same
    // borrower again at the next push.
    EXPECT_TRUE(t.app.state->database().syncQueue.select().empty());
}

TEST(BorrowersDemo, AnOfflineRegistrationWithThreeLargeFilesIsPushed)
{
    DemoFixture t(true);
    if (::testing::Test::HasFailure())
        return;
    // Each file is exactly 2 MiB, the largest size the form accepts, and has its own fill letter
    // so that swapped files could be told apart.
    const QByteArray photo(2097152, 'p');
    const QByteArray id(2097152, 'i');
    const QByteArray guarantorId(2097152, 'g');
    t.registerBorrower("Upendo Mushi", photo, id, guarantorId);
    ASSERT_TRUE(waitUntil([&] {
        return t.snacks->currentText() == "Saved on this device. It will go to the server when it answers.";
    })) << t.snacks->currentText().toStdString();
    const auto queued = t.app.state->database().syncQueue.select();
    ASSERT_EQ(queued.size(), 1u);
    // Base64 turns every 3 bytes into 4 characters: 2097152 bytes become 2796204, and three files
    // make 8388612. A payload above 8,000,000 therefore has to hold all three.
    EXPECT_GT(queued[0].payloadJson.size(), 8'000'000);
    ASSERT_TRUE(waitUntil([&] {
        const auto rows = t.page->shownRows();
        return std::any_of(rows.begin(), rows.end(), [](const BorrowerRow &row) {
            return row.borrower.value("id").toString().startsWith("offline_borrower_");
        });
    }));

    // The transport still refuses the registration path at this point, so the push has to deliver
    // the borrower by another request. The entry stays in the queue, marked as applied.
    EXPECT_EQ(await(t.app.state->sync().pushPending()), 1);
    EXPECT_EQ(t.app.state->database().syncQueue.select().front().status, "applied");

    // This fetch has to come before the local list is read below, because it is what replaces the
    // offline row.
    const QList<QJsonObject> rows = t.serverBorrowers();
    const QJsonObject saved = named(rows, "Upendo Mushi");
    ASSERT_FALSE(saved.isEmpty());
    // The server gives the borrower an id of its own, so the record is found by name and not by
    // the local id.
    EXPECT_FALSE(saved.value("id").toString().startsWith("offline_"));
    EXPECT_TRUE(saved.value("has_guarantor_id").toBool());
    EXPECT_EQ(t.serverPhoto(saved.value("id").toString()), photo);
    // The fetch put the server's record in place of the local one.
    const QList<QJsonObject> kept = loadLocalFinanceList(*t.app.state, kDemoBorrowers);
    EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [](const QJsonObject &row) {
        return row.value("id").toString().startsWith("offline_");
    }));
    // none_of is also true for an empty list, so this makes sure the borrower was replaced and not
    // simply lost.
    EXPECT_FALSE(named(kept, "Upendo Mushi").isEmpty());
}
