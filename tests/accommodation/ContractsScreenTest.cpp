// The bookings and tenancies page as a person uses it, against a scripted
// server: filters and room view, the focus from the dashboard, a new tenancy
// or booking (also offline, with its payment) and a payment of a contract.

#include "accommodation/AccommodationTestSupport.h"
#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/JsonRows.h"
#include "core/Preferences.h"
#include "core/ProcessCaches.h"
#include "database/AppDatabase.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/ContractRules.h"
#include "sync/OfflineKit.h"
#include "support/FakeTransport.h"
#include "support/ScreenFixture.h"
#include "transport/TransportTestSupport.h"
#include "ui/AppForm.h"
#include "ui/Chip.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

using namespace kivo;
using namespace kivo::test;

namespace {

const QString kContracts = QStringLiteral("/api/v1/accommodation/contracts");
const QString kScreenUnits = QStringLiteral("/api/v1/accommodation/units");
const QString kPayments = QStringLiteral("/api/v1/accommodation/payments");
const QString kSettings = QStringLiteral("/api/v1/business/settings");

QJsonObject unitRow(const QString &id, const QString &propertyId, const QString &propertyName, const QString &name,
                    bool hotel, const QString &status = QStringLiteral("available"))
{
    return QJsonObject{{"id", id},
                       {"property_id", propertyId},
                       {"property_name", propertyName},
                       {"property_type", hotel ? "hotel" : "rental_property"},
                       {"name", name},
                       {"monthly_rate", hotel ? 0 : 400},
                       {"nightly_rate", hotel ? 60000 : 0},
                       {"status", status}};
}

QJsonObject contractRow(const QString &id, const QString &name, const QString &unitId, const QString &status, bool hotel)
{
    // The names the units below bear.
    const QHash<QString, QString> unitNames{{"u1", "A1"}, {"u2", "A2"}, {"u3", "M1"}};
    return QJsonObject{{"id", id},           {"occupant_name", name}, {"unit_id", unitId},
                       {"property_id", "p1"}, {"property_name", "Block A"}, {"unit_name", unitNames.value(unitId, unitId)},
                       {"status", status},    {"mode", hotel ? "hotel" : "rental"}, {"rate", 400},
                       {"start_date", "2024-01-01"}, {"end_date", "2024-12-31"}, {"balance", 0}};
}

QJsonObject bodyOf(const TransportRequest &request) { return QJsonDocument::fromJson(request.body).object(); }

QStringList titles(const ListPage *page)
{
    QStringList shown;
    for (int i = 0; i < page->shownRowCount(); ++i)
        shown << page->shownTileAt(i).title;
    return shown;
}

void confirm(ScreenFixture &f, AppForm *form)
{
    QTest::mouseClick(form->findChild<QPushButton *>("dialogConfirmButton"), Qt::LeftButton);
    f.settle();
}

QWidget *resultDialog(ScreenFixture &f)
{
    return f.window.findChild<QWidget *>("contractResultDialog");
}

struct ContractsFixture {
    ScreenFixture f;
    AccommodationContractsScreen *page = nullptr;
    int statusOpened = 0;

    ContractsFixture(bool hotel, QJsonArray contracts, QJsonArray units, QString focus = {}, QString search = {})
    {
        f.state().currencyProvider.setForBusiness("TZS", "b1");
        f.clock().setNow(localTime(2024, 3, 6, 10));
        f.http().on("GET", kContracts, FakeAnswer::json(200, contracts));
        f.http().on("GET", kScreenUnits, FakeAnswer::json(200, units));
        f.http().on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));
        page = new AccommodationContractsScreen(f.state(), hotel, {}, focus, search);
        ContractCardHooks hooks;
        hooks.showTenancyStatus = [this](QJsonObject) -> QCoro::Task<void> {
            ++statusOpened;
            co_return;
        };
        page->setCardHooks(hooks);
        f.show(page);
        f.settle();
    }
    ~ContractsFixture() { f.closePages(); }
};

const QJsonArray kRentalUnits = {unitRow("u1", "p1", "Block A", "A1", false), unitRow("u2", "p1", "Block A", "A2", false, "occupied"),
                                 unitRow("u3", "p2", "Mikocheni", "M1", false)};

} // namespace

TEST(ContractsScreen, StatusChipsAndSearchNarrowTheCards)
{
    ContractsFixture c(true, {contractRow("c1", "Asha", "u1", "active", true), contractRow("c2", "Baraka", "u2", "ended", true),
                              contractRow("c3", "Chausiku", "u1", "upcoming", true),
                              contractRow("r1", "Rental", "u1", "active", false)},
                       {unitRow("u1", "p1", "Lake", "101", true)});
    EXPECT_EQ(titles(c.page), (QStringList{"Asha", "Chausiku"}));
    c.f.click("contractStatus_inactive");
    EXPECT_EQ(titles(c.page), (QStringList{"Baraka"}));
    c.f.click("contractStatus_all");
    EXPECT_EQ(titles(c.page), (QStringList{"Asha", "Baraka", "Chausiku"}));
    QTest::keyClicks(c.f.window.findChild<QLineEdit *>("contractSearch"), "zzz");
    EXPECT_EQ(c.page->shownRowCount(), 0);
    EXPECT_EQ(c.page->listEmptyText(), "No matching bookings.");
    c.f.click("contractSearchClear");
    EXPECT_EQ(c.page->shownRowCount(), 3);
}

TEST(ContractsScreen, NothingAtAllShowsThePageWideText)
{
    ContractsFixture c(false, {}, {});
    EXPECT_EQ(c.page->view(), ShellPage::View::Empty);
    EXPECT_EQ(c.page->emptyText(), "No rental contracts yet.");
}

// The room picker shows only while a house is chosen, right under the house
// picker and next after it for the keyboard; choosing houses again and again
// keeps the one picker.
TEST(ContractsScreen, RoomPickerFollowsTheHousePickerWhileAHouseIsChosen)
{
    ContractsFixture c(false, {contractRow("c1", "Asha", "u1", "active", false)}, kRentalUnits);
    auto *houses = c.f.window.findChild<QComboBox *>("contractHouseFilter");
    ASSERT_NE(houses, nullptr);
    const auto roomShown = [&c] {
        const auto *rooms = c.f.window.findChild<QComboBox *>("contractRoomFilter");
        return rooms && rooms->isVisibleTo(&c.f.window);
    };
    EXPECT_FALSE(roomShown());

    const struct Step {
        const char *house;
        bool roomShown;
        int roomItems; // "all rooms" and the house's rooms
    } steps[] = {{"p1", true, 3}, {"all", false, 0}, {"p2", true, 2}, {"p1", true, 3}};
    for (const Step &step : steps) {
        c.page->setHouseFilter(step.house);
        c.f.settle();
        EXPECT_EQ(roomShown(), step.roomShown) << step.house;
        const QList<QComboBox *> rooms = c.f.window.findChildren<QComboBox *>("contractRoomFilter");
        ASSERT_EQ(rooms.size(), 1) << step.house;
        EXPECT_EQ(rooms.first()->count(), step.roomItems) << step.house;
        if (!step.roomShown)
            continue;
        // Tab from the house picker lands on the room picker.
        QWidget *next = houses->nextInFocusChain();
        while (next != houses && (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(&c.f.window)))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, rooms.first()) << step.house;
        // The room row lies under the house row.
        EXPECT_GT(rooms.first()->mapTo(&c.f.window, QPoint()).y(), houses->mapTo(&c.f.window, QPoint()).y()) << step.house;
    }
}

// The house and room choices narrow the cards by each contract's own house,
// or by its room's house when it names none, however often they change.
TEST(ContractsScreen, HouseAndRoomChoicesNarrowTheCards)
{
    QJsonObject anna = contractRow("c2", "Anna", "u3", "active", false);
    anna.insert("property_id", "p2");
    QJsonObject amani = contractRow("c3", "Amani", "u3", "active", false);
    amani.remove("property_id");
    ContractsFixture c(false, {contractRow("c1", "Asha", "u1", "active", false), anna, amani}, kRentalUnits);
    // A search keeps the cards (not the room view) while a house is chosen.
    c.page->setSearchText("a");
    const struct Step {
        const char *house;
        const char *room;
        QStringList shown;
    } steps[] = {
        {"p2", "all", {"Anna", "Amani"}}, {"p1", "all", {"Asha"}}, {"p2", "u3", {"Anna", "Amani"}},
        {"p1", "u1", {"Asha"}},           {"all", "all", {"Asha", "Anna", "Amani"}},
    };
    for (const Step &step : steps) {
        c.page->setHouseFilter(step.house);
        c.page->setRoomFilter(step.room);
        c.f.settle();
        EXPECT_EQ(titles(c.page), step.shown) << step.house << " " << step.room;
    }
}

TEST(ContractsScreen, RoomViewShowsEachRoomAndAVacantRoomOpensTheCreateDialog)
{
    ContractsFixture c(false, {contractRow("c1", "Asha", "u1", "ended", false), contractRow("c2", "Baraka", "u2", "active", false)},
                       kRentalUnits);
    c.page->setStatusFilter("all");
    c.page->setHouseFilter("p1");
    ASSERT_EQ(c.page->shownRowCount(), 2);
    EXPECT_EQ(c.page->shownTileAt(0).title, "A1");
    EXPECT_EQ(c.page->shownTileAt(0).subtitle, "Vacant · tap to create a tenancy");
    EXPECT_EQ(c.page->shownTileAt(1).title, "Baraka");
    auto *rooms = c.f.window.findChild<QComboBox *>("contractRoomFilter");
    ASSERT_NE(rooms, nullptr);
    EXPECT_EQ(rooms->itemText(2), "A2  • occupied");

    // A search leaves the room view.
    c.page->setSearchText("asha");
    EXPECT_EQ(titles(c.page), (QStringList{"Asha"}));
    c.page->setSearchText("");

    const QModelIndex vacant = c.page->listView()->model()->index(0, 0);
    QTest::mouseClick(c.page->listView()->viewport(), Qt::LeftButton, {}, c.page->listView()->visualRect(vacant).center());
    c.f.settle();
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QComboBox *>("contractFormRoom")->currentData().toString(), "u1");
}

TEST(ContractsScreen, FocusPutsTheContractFirstAndOpensItsStatusOnce)
{
    ContractsFixture c(false, {contractRow("c1", "Asha", "u1", "active", false), contractRow("c2", "Baraka", "u2", "ended", false)},
                       kRentalUnits, "c2");
    EXPECT_EQ(c.page->filters().status, "all");
    EXPECT_EQ(c.page->filters().search, "Baraka");
    ASSERT_GE(c.page->shownRowCount(), 1);
    EXPECT_EQ(c.page->shownTileAt(0).title, "Baraka");
    EXPECT_EQ(c.page->shownTileAt(0).chips.value(0).text, "Opened from Needs attention");
    EXPECT_EQ(c.statusOpened, 1);
    c.f.click("pageRefresh");
    EXPECT_EQ(c.statusOpened, 1);
}

TEST(ContractsScreen, AFocusThatMatchesNothingOpensNothing)
{
    ContractsFixture c(false, {contractRow("c1", "Asha", "u1", "active", false)}, kRentalUnits, "gone");
    EXPECT_EQ(c.statusOpened, 0);
    EXPECT_EQ(c.page->filters().status, "all");
    EXPECT_EQ(titles(c.page), (QStringList{"Asha"}));
    EXPECT_FALSE(c.page->shownTileAt(0).highlighted);
}

TEST(ContractsScreen, NewTenancyNeedsANameAndIsSentWithItsDates)
{
    ContractsFixture c(false, {}, kRentalUnits);
    c.f.http().on("POST", kContracts, FakeAnswer::json(201, QJsonObject{{"id", "c9"}, {"mode", "rental"}}));
    c.f.click("newContractButton");
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    typeInto(form, "contractName", "J");
    typeInto(form, "contractMonths", "-2");
    EXPECT_EQ(form->findChild<QLabel *>("contractSummaryFigure")->text(), "1 month");
    confirm(c.f, form);
    EXPECT_EQ(form->formError(), "Enter the tenant’s full name.");
    EXPECT_TRUE(c.f.http().requestsTo("POST", kContracts).empty());

    typeInto(form, "contractName", "Juma Ali");
    typeInto(form, "contractMonths", "3");
    form->setDate("contractStart", QDate(2024, 3, 6));
    confirm(c.f, form);
    const auto posts = c.f.http().requestsTo("POST", kContracts);
    ASSERT_EQ(posts.size(), 1u);
    const QJsonObject sent = bodyOf(posts.back());
    EXPECT_EQ(sent.value("occupant_name").toString(), "Juma Ali");
    EXPECT_EQ(sent.value("unit_id").toString(), "u1");
    EXPECT_EQ(sent.value("start_date").toString(), "2024-03-06");
    EXPECT_EQ(sent.value("end_date").toString(), "2024-06-06");
    EXPECT_EQ(sent.value("deposit").toDouble(), 0);
    EXPECT_EQ(c.f.snackText(), "Tenancy created.");
}

TEST(ContractsScreen, HotelCheckInOnTheCheckOutMovesTheCheckOut)
{
    ContractsFixture c(true, {}, {unitRow("r1", "p1", "Lake", "101", true)});
    c.f.click("newContractButton");
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QLineEdit *>("contractAmountNow")->text(), "60,000");
    form->setDate("contractEnd", QDate(2024, 3, 9));
    // Nights count elapsed time: 10:00 on the 6th to the 9th is two nights.
    EXPECT_EQ(form->findChild<QLineEdit *>("contractAmountNow")->text(), "120,000");
    form->setDate("contractStart", QDate(2024, 3, 9));
    EXPECT_EQ(form->date("contractEnd"), QDate(2024, 3, 10));
    EXPECT_EQ(form->findChild<QLineEdit *>("contractAmountNow")->text(), "60,000");
    QTest::mouseClick(form->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
    c.f.settle();
}

TEST(ContractsScreen, OfflineBookingQueuesItsPaymentUnderTheDeviceId)
{
    ContractsFixture c(true, {}, {unitRow("r1", "p1", "Lake", "101", true)});
    c.f.http().on("POST", kContracts, FakeAnswer::fail(FakeFailure::refused));
    c.f.http().on("POST", kPayments, FakeAnswer::fail(FakeFailure::refused));
    c.f.click("newContractButton");
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    typeInto(form, "contractName", "Guest One");
    confirm(c.f, form);
    ASSERT_NE(resultDialog(c.f), nullptr);
    // Kept on the device: no receipt is claimed or offered.
    EXPECT_EQ(c.f.window.findChild<QLabel *>("contractResultMessage")->text(),
              "TZS 60,000\n\nSaved on this device. It will go to the server when it answers.");
    EXPECT_EQ(c.f.window.findChild<QPushButton *>("contractResultReceipt"), nullptr);

    const std::vector<SyncQueueData> queued = c.f.state().database().pendingOperationsFor("b1", "u1");
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].entityType, "accommodation_contract");
    EXPECT_EQ(queued[1].entityType, "accommodation_payment");
    const QJsonObject payment = QJsonDocument::fromJson(queued[1].payloadJson.toUtf8()).object();
    EXPECT_EQ(payment.value("contract_id").toString(), queued[0].entityId);
    EXPECT_EQ(payment.value("amount").toDouble(), 60000);
    EXPECT_FALSE(payment.value("extend_contract").toBool());
    QTest::mouseClick(c.f.window.findChild<QPushButton *>("contractResultDone"), Qt::LeftButton);
    c.f.settle();
    // The card tells the payment kept on the device at once.
    ASSERT_EQ(c.page->shownRowCount(), 1);
    const RecordTile card = c.page->shownTileAt(0);
    QStringList lines;
    for (const auto &line : card.lines)
        lines << line.text;
    EXPECT_TRUE(lines.contains("Paid TZS 60,000")) << lines.join(" | ").toStdString();
    EXPECT_EQ(card.trailing, "Amount remaining TZS 0");
}

// The payment confirmed with a booking is part of that one confirmation: the
// road sends it after the booking, on the booking the server made and under
// the booking's business, whatever happened to the page meanwhile (another
// business opened, or the page and the form over it closed).
TEST(ContractsScreen, ABookingsPaymentGoesWhateverThePageDidMeanwhile)
{
    struct Case {
        const char *name;
        bool closePage; // else another business opens
    };
    const Case cases[] = {{"the business changed", false}, {"the page closed", true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        ContractsFixture c(true, {}, {unitRow("r1", "p1", "Lake", "101", true)});
        c.f.http().on("POST", kContracts, FakeAnswer::json(201, QJsonObject{{"id", "c1"}, {"mode", "hotel"}}).after(1000));
        c.f.http().on("POST", kPayments, FakeAnswer::json(201, QJsonObject{{"id", "pay1"}, {"amount", 60000}}));
        c.f.click("newContractButton");
        AppForm *form = openForm(c.f.window);
        ASSERT_NE(form, nullptr);
        typeInto(form, "contractName", "Guest One");
        confirm(c.f, form);
        if (k.closePage)
            c.f.closePages();
        else
            c.f.signIn("b2");
        c.f.advance(1000);
        EXPECT_EQ(c.f.http().requestsTo("POST", kContracts).size(), 1u);
        const auto payments = c.f.http().requestsTo("POST", kPayments);
        ASSERT_EQ(payments.size(), 1u);
        EXPECT_EQ(bodyOf(payments[0]).value("contract_id").toString(), "c1");
        EXPECT_EQ(headerValue(payments[0].headers, "X-Business-ID"), "b1");
    }
}

TEST(ContractsScreen, BookingWithoutAmountSavesNoPayment)
{
    ContractsFixture c(true, {}, {unitRow("r1", "p1", "Lake", "101", true)});
    c.f.http().on("POST", kContracts, FakeAnswer::json(201, QJsonObject{{"id", "c1"}, {"mode", "hotel"}}));
    c.f.click("newContractButton");
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    typeInto(form, "contractName", "Guest One");
    typeInto(form, "contractAmountNow", "0");
    confirm(c.f, form);
    EXPECT_TRUE(c.f.http().requestsTo("POST", kPayments).empty());
    EXPECT_EQ(c.f.snackText(), "Booking created. Payment can be recorded later.");
}

TEST(ContractsScreen, ABookingPaymentRefusedAfterTheBookingSaysSo)
{
    ContractsFixture c(true, {}, {unitRow("r1", "p1", "Lake", "101", true)});
    c.f.http().on("POST", kContracts, FakeAnswer::json(201, QJsonObject{{"id", "c1"}, {"mode", "hotel"}}));
    c.f.http().on("POST", kPayments, FakeAnswer::json(422, QJsonObject{{"detail", "Till closed"}}));
    c.f.click("newContractButton");
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    typeInto(form, "contractName", "Guest One");
    confirm(c.f, form);
    EXPECT_EQ(c.f.snackText(), "Booking created, but the payment was not recorded: Till closed");
    EXPECT_EQ(bodyOf(c.f.http().requestsTo("POST", kPayments).back()).value("contract_id").toString(), "c1");
}

TEST(ContractsScreen, RentPaymentWorksOutMonthsAndOffersTheReceipt)
{
    QJsonObject tenancy = contractRow("c1", "Asha", "u1", "active", false);
    tenancy.insert("next_rent_month", "2024-04-01");
    ContractsFixture c(false, {tenancy}, kRentalUnits);
    c.f.http().on("POST", kPayments,
                  FakeAnswer::json(201, QJsonObject{{"id", "pay1"}, {"amount", 1000}, {"document_id", "d1"}}));
    ASSERT_EQ(c.page->shownRowCount(), 1);
    const QRect button = c.page->listView()->buttonRect(c.page->listView()->model()->index(0, 0));
    ASSERT_FALSE(button.isEmpty());
    QTest::mouseClick(c.page->listView()->viewport(), Qt::LeftButton, {}, button.center());
    c.f.settle();
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    typeInto(form, "paymentAmount", "1000");
    EXPECT_EQ(form->findChild<QLineEdit *>("paymentMonths")->text(), "2");
    EXPECT_EQ(form->findChild<QLabel *>("paymentCoverageHint")->text(), "2 full months + TZS 200 toward the next month");
    typeInto(form, "paymentMonths", "3");
    EXPECT_EQ(form->findChild<QLineEdit *>("paymentAmount")->text(), "1,200");
    form->setDate("paymentFirstMonth", QDate(2024, 5, 20));
    EXPECT_EQ(form->date("paymentFirstMonth"), QDate(2024, 5, 1));
    confirm(c.f, form);
    const QJsonObject sent = bodyOf(c.f.http().requestsTo("POST", kPayments).back());
    EXPECT_EQ(sent.value("amount").toDouble(), 1200);
    EXPECT_EQ(sent.value("rent_start_month").toString(), "2024-05-01");
    EXPECT_TRUE(sent.value("extend_contract").toBool());
    ASSERT_NE(resultDialog(c.f), nullptr);
    EXPECT_EQ(c.f.window.findChild<QLabel *>("contractResultMessage")->text(), "TZS 1,000\n\nThe payment is saved.");
    ASSERT_NE(c.f.window.findChild<QPushButton *>("contractResultReceipt"), nullptr);
    QTest::mouseClick(c.f.window.findChild<QPushButton *>("contractResultDone"), Qt::LeftButton);
    c.f.settle();
}

// The card and the Pay rent form name the same next unpaid month (the
// agreement's months begin on its 18th; the form sends the month's 1st, as
// the server expects), and rent no tenancy could be paid is refused in the
// form with its reason, before anything is sent.
TEST(ContractsScreen, ThePayRentFormNamesTheCardsMonthAndRefusesImpossibleRent)
{
    QJsonObject tenancy = contractRow("c1", "Asha", "u1", "active", false);
    tenancy.insert("rate", 300000);
    tenancy.insert("start_date", "2026-03-18");
    tenancy.insert("end_date", "2027-03-17");
    tenancy.insert("full_months_paid", 7);
    tenancy.insert("paid_through_date", "2026-10-17");
    tenancy.insert("next_rent_month", "2026-10-18");
    ContractsFixture c(false, {tenancy}, kRentalUnits);
    c.f.http().on("POST", kPayments, FakeAnswer::json(201, QJsonObject{{"id", "pay1"}, {"amount", 300000}}));
    ASSERT_EQ(c.page->shownRowCount(), 1);
    QStringList card;
    for (const TileLine &line : c.page->shownTileAt(0).lines)
        card << line.text;
    EXPECT_TRUE(card.join('|').contains("Next unpaid month 2026-10-18")) << card.join('|').toStdString();
    runAction(c.page, c.page->recordPayment(tenancy));
    c.f.settle();
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->findChild<QPushButton *>("paymentFirstMonth")->text(), "October 2026");

    const struct {
        const char *typed;
        const char *error;
    } refusals[] = {
        {"999999999999", "No rent is paid more than 100 years ahead. Enter the amount received."},
        {"1000000000000000", "Enter a valid amount"},
    };
    for (const auto &r : refusals) {
        typeInto(form, "paymentAmount", r.typed);
        EXPECT_FALSE(form->confirmButton()->isEnabled()) << r.typed;
        EXPECT_EQ(form->field("paymentAmount")->error(), r.error) << r.typed;
        confirm(c.f, form);
    }
    EXPECT_TRUE(c.f.http().requestsTo("POST", kPayments).empty());

    typeInto(form, "paymentAmount", "300000");
    EXPECT_TRUE(form->confirmButton()->isEnabled());
    confirm(c.f, form);
    ASSERT_EQ(c.f.http().requestsTo("POST", kPayments).size(), 1u);
    EXPECT_EQ(bodyOf(c.f.http().requestsTo("POST", kPayments).back()).value("rent_start_month").toString(), "2026-10-01");
}

TEST(ContractsScreen, ARefusedPaymentKeepsTheDialogWithTheReason)
{
    QJsonObject tenancy = contractRow("c1", "Asha", "u1", "active", false);
    ContractsFixture c(false, {tenancy}, kRentalUnits);
    c.f.http().on("POST", kPayments, FakeAnswer::json(422, QJsonObject{}));
    runAction(c.page, c.page->recordPayment(tenancy));
    c.f.settle();
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    typeInto(form, "paymentAmount", "400");
    confirm(c.f, form);
    EXPECT_EQ(form->formError(), "Could not record the payment.");
    QTest::mouseClick(form->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
    c.f.settle();
}

TEST(ContractsScreen, ADepositClearsMonthsAndUnticksExtend)
{
    QJsonObject tenancy = contractRow("c1", "Asha", "u1", "active", false);
    tenancy.insert("deposit", 800);
    ContractsFixture c(false, {tenancy}, kRentalUnits);
    runAction(c.page, c.page->recordPayment(tenancy));
    c.f.settle();
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    typeInto(form, "paymentAmount", "800");
    EXPECT_EQ(form->findChild<QLineEdit *>("paymentMonths")->text(), "2");
    // The form is as tall as it was for rent: its rows' heights are kept.
    AppDecoratedField *dateField = form->field("paymentDate");
    ASSERT_NE(dateField, nullptr);
    const int dateHeight = dateField->height();
    form->setPickerValue("paymentType", "deposit");
    c.f.settle();
    EXPECT_EQ(form->findChild<QLineEdit *>("paymentMonths")->text(), "");
    EXPECT_FALSE(form->findChild<QCheckBox *>("paymentExtend")->isChecked());
    // The rows of rent hide; those left are not stretched into the room.
    EXPECT_EQ(form->field("paymentDate")->height(), dateHeight);
    EXPECT_EQ(form->field("paymentType")->height(), form->field("paymentType")->sizeHint().height());
    QTest::mouseClick(form->findChild<QPushButton *>("dialogCancelButton"), Qt::LeftButton);
    c.f.settle();
}

TEST(ContractsScreen, ANewBookingStartsOnAFreeRoomAndAnOverlapIsAskedAbout)
{
    QJsonObject stay = contractRow("c1", "Amina", "r2", "active", true);
    stay.insert("start_date", "2024-03-05");
    stay.insert("end_date", "2024-03-08");
    ContractsFixture c(true, {stay},
                       {unitRow("r1", "p1", "Lake", "101", true, "occupied"), unitRow("r2", "p1", "Lake", "102", true),
                        unitRow("r3", "p1", "Lake", "103", true)});
    c.f.http().on("POST", kContracts, FakeAnswer::json(201, QJsonObject{{"id", "c9"}, {"mode", "hotel"}}));
    c.f.click("newContractButton");
    AppForm *form = openForm(c.f.window);
    ASSERT_NE(form, nullptr);
    auto *room = form->findChild<QComboBox *>("contractFormRoom");
    ASSERT_NE(room, nullptr);
    // 101 is occupied and 102 is booked over tonight: 103 is offered first.
    EXPECT_EQ(room->currentData().toString(), "r3");

    // Chosen anyway, a stay over Amina's is asked about before anything is sent.
    room->setCurrentIndex(room->findData("r2"));
    emit room->activated(room->currentIndex());
    typeInto(form, "contractName", "Guest One");
    typeInto(form, "contractAmountNow", "0");
    c.f.dialogs->answerConfirm(false);
    confirm(c.f, form);
    ASSERT_FALSE(c.f.dialogs->calls.empty());
    EXPECT_EQ(c.f.dialogs->calls.back().kind, "confirm");
    EXPECT_EQ(c.f.dialogs->lastConfirm.message,
              "102 is already booked by Amina from 5 Mar 2024 to 8 Mar 2024. Save this booking anyway?");
    EXPECT_TRUE(c.f.http().requestsTo("POST", kContracts).empty());
    ASSERT_EQ(openForm(c.f.window), form) << "a no keeps the form with what was typed";
    EXPECT_EQ(form->text("contractName"), "Guest One");

    // Yes: the server decides.
    c.f.dialogs->answerConfirm(true);
    confirm(c.f, form);
    ASSERT_EQ(c.f.http().requestsTo("POST", kContracts).size(), 1u);
    EXPECT_EQ(bodyOf(c.f.http().requestsTo("POST", kContracts).back()).value("unit_id").toString(), "r2");
}

namespace {

// The contracts list's delegate, which counts the rows it measured.
RecordTileDelegate *contractTiles(AccommodationContractsScreen *page)
{
    return qobject_cast<RecordTileDelegate *>(page->listView()->itemDelegate());
}

// Scrolls the page's list a half screen at a time to its end (showing, and
// so measuring, every row) and back to the top.
void scrollThrough(ScreenFixture &f, AccommodationContractsScreen *page)
{
    QScrollBar *bar = page->listView()->verticalScrollBar();
    for (int at = 0; at <= bar->maximum(); at += std::max(1, page->listView()->viewport()->height() / 2)) {
        bar->setValue(at);
        f.settle();
    }
    bar->setValue(0);
    f.settle();
}

} // namespace

// A card's height is measured once for its contract and the list's width:
// the page opened again measures no card, nor does a search that narrows
// and then widens the match again.
TEST(ContractsScreen, ASecondOpenAndAWideningSearchMeasureNoCardAgain)
{
    clearProcessCaches();
    QJsonArray contracts;
    const QStringList names{"Asha", "Baraka", "Neema", "Juma", "Rehema", "Musa"};
    for (int i = 0; i < 60; ++i) {
        QJsonObject row = contractRow(QStringLiteral("c%1").arg(i), QStringLiteral("%1 %2").arg(names.at(i % names.size())).arg(i),
                                      "u1", "active", false);
        QJsonArray history;
        for (int p = 0; p < i % 4; ++p)
            history.append(QJsonObject{{"payment_date", "2024-02-01"}, {"amount", 400}, {"method", "cash"}});
        row.insert("payment_history", history);
        contracts.append(row);
    }
    ContractsFixture c(false, contracts, kRentalUnits);
    c.f.window.resize(900, 600);
    c.f.settle();
    scrollThrough(c.f, c.page);
    ASSERT_EQ(c.page->shownRowCount(), 60);
    ASSERT_GE(contractTiles(c.page)->measuredRows(), 60);

    c.f.closePages();
    auto *again = c.f.show(new AccommodationContractsScreen(c.f.state(), false));
    c.page = again;
    c.f.settle();
    ASSERT_EQ(again->shownRowCount(), 60);
    scrollThrough(c.f, again);
    EXPECT_EQ(contractTiles(again)->measuredRows(), 0);

    again->setSearchText("asha");
    c.f.settle();
    ASSERT_EQ(again->shownRowCount(), 10);
    again->setSearchText("a");
    c.f.settle();
    scrollThrough(c.f, again);
    EXPECT_GT(again->shownRowCount(), 10);
    EXPECT_EQ(contractTiles(again)->measuredRows(), 0);
}

// A long list is read in place, from the answer and from the copy the device
// kept: the page decodes the contracts it shows, not the others, yet shows
// every contract of its choices in the server's order, and a search finds a
// contract it had not decoded.
TEST(ContractsScreen, ALongListDecodesOnlyTheContractsItShows)
{
    clearProcessCaches();
    QJsonArray contracts;
    for (int i = 0; i < 600; ++i)
        contracts.append(contractRow(QStringLiteral("c%1").arg(i), QStringLiteral("Tenant %1").arg(i), "u1",
                                     i % 3 == 0 ? "ended" : "active", false));
    ContractsFixture c(false, contracts, kRentalUnits);
    c.f.window.resize(900, 600);
    const auto decodedRows = [](const AccommodationContractsScreen *page) {
        int decoded = 0;
        for (qsizetype i = 0; i < page->loadedRows().size(); ++i)
            decoded += page->loadedRows().isDecoded(i) ? 1 : 0;
        return decoded;
    };
    for (const bool kept : {false, true}) {
        if (kept) {
            // The server is gone: the page opens again from the kept copy.
            c.f.closePages();
            c.f.http().on("GET", kContracts, FakeAnswer::fail(FakeFailure::refused));
            c.page = c.f.show(new AccommodationContractsScreen(c.f.state(), false));
        }
        c.f.settle();
        AccommodationContractsScreen *page = c.page;
        ASSERT_EQ(page->loadedRows().size(), 600) << kept;
        EXPECT_EQ(page->shownRowCount(), 400) << kept; // the active ones
        EXPECT_LT(decodedRows(page), 60) << kept;
        EXPECT_EQ(page->shownRowAt(0), contracts.at(1).toObject()) << kept;
        EXPECT_EQ(page->shownRowAt(399), contracts.at(599).toObject()) << kept;

        page->setSearchText("tenant 598");
        c.f.settle();
        ASSERT_EQ(page->shownRowCount(), 1) << kept;
        EXPECT_EQ(page->shownRowAt(0).value("id").toString(), "c598") << kept;
        EXPECT_LT(decodedRows(page), 60) << kept; // the search read the contracts in place
        page->setSearchText({});
        c.f.settle();
    }
}

namespace {

// The ids a list page shows.
QStringList shownIds(const ListPage *page)
{
    QStringList ids;
    for (int i = 0; i < page->shownRowCount(); ++i)
        ids << page->shownRowAt(i).value("id").toString();
    return ids;
}

// Shows the page and settles until its first load has ended (a long list
// is indexed on a worker thread meanwhile).
void showLoaded(ScreenFixture &f, ShellPage *page)
{
    QSignalSpy loaded(page, &ShellPage::loadFinished);
    f.show(page);
    EXPECT_TRUE(QTest::qWaitFor([&loaded] { return !loaded.isEmpty(); }, 10000));
    f.settle();
}

// 4,000 contracts of room u1 with long notes (over 8 MiB in all), each
// active or, where `status` says otherwise, of that status.
QJsonArray longContractList(const std::function<QString(int)> &status = {})
{
    QJsonArray contracts;
    for (int i = 0; i < 4000; ++i) {
        QJsonObject row = contractRow(QStringLiteral("c%1").arg(i), QStringLiteral("Tenant %1").arg(i), "u1",
                                      status ? status(i) : QStringLiteral("active"), false);
        row.insert("notes", QString(2200, u'x'));
        contracts.append(row);
    }
    return contracts;
}

} // namespace

// A long list shows its first contracts (chosen and ordered as the whole
// list's, the device's waiting contract among them) while the rest is read,
// from the answer and from the kept copy; then every contract.
TEST(ContractsScreen, ALongListShowsItsFirstContractsBeforeTheWholeList)
{
    clearProcessCaches();
    const QJsonArray contracts = longContractList([](int i) { return QString::fromLatin1(i % 3 == 0 ? "ended" : "active"); });
    ASSERT_GT(QJsonDocument(contracts).toJson(QJsonDocument::Compact).size(), 8 * 1024 * 1024);
    ScreenFixture f;
    f.state().currencyProvider.setForBusiness("TZS", "b1");
    f.clock().setNow(localTime(2024, 3, 6, 10));
    f.http().on("GET", kContracts, FakeAnswer::json(200, contracts));
    f.http().on("GET", kScreenUnits, FakeAnswer::json(200, kRentalUnits));
    f.http().on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));
    const QJsonObject waiting = contractRow("offline_c1", "Waiting tenant", "u1", "active", false);
    enqueueOfflineMutation(f.state(), "create", "offline_c1", kAccommodationContractKind, waiting, kAccommodationContractKind,
                           waiting);
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "from the kept copy" : "from the answer");
        if (kept) {
            // After a restart, the copy kept of the answer is in its file only.
            f.startAgain();
            f.http().on("GET", kContracts, FakeAnswer::fail(FakeFailure::refused));
        }
        auto *page = new AccommodationContractsScreen(f.state(), false);
        QList<QStringList> whileLoading;
        // Where the list lay and whether the kept-copy notice showed once the first contracts were shown.
        std::optional<std::pair<int, bool>> placedFirst;
        QObject::connect(page->model(), &QAbstractItemModel::modelReset, page, [&, page] {
            if (!page->isLoading())
                return;
            whileLoading.append(shownIds(page));
            QTimer::singleShot(0, page, [&, page] {
                if (!placedFirst)
                    placedFirst = {page->listView()->mapTo(&f.window, QPoint()).y(), f.shows("pageKeptCopyNotice")};
            });
        });
        showLoaded(f, page);
        const QStringList all = shownIds(page);
        // The server cannot be reached while the kept contracts show: the
        // notice says so with the first of them, and the list does not move
        // down when the rest comes.
        EXPECT_EQ(f.shows("pageKeptCopyNotice"), kept);
        ASSERT_TRUE(placedFirst);
        EXPECT_EQ(placedFirst->second, kept);
        EXPECT_EQ(placedFirst->first, page->listView()->mapTo(&f.window, QPoint()).y());
        ASSERT_EQ(all.size(), 2666 + 1); // the active ones and the waiting one
        EXPECT_EQ(all.last(), "offline_c1");
        // The first contracts, then the whole list as the load ends.
        ASSERT_EQ(whileLoading.size(), 2);
        EXPECT_EQ(whileLoading.last(), all);
        QStringList first = whileLoading.first();
        ASSERT_TRUE(first.removeOne("offline_c1")) << "the device's waiting contract shows at once";
        ASSERT_FALSE(first.isEmpty());
        EXPECT_LT(first.size(), all.size() / 2);
        EXPECT_EQ(first, all.mid(0, first.size()));
        EXPECT_EQ(page->view(), ShellPage::View::Content);
        f.closePages();
    }
}

// A page left right after it showed its first contracts, whose answer then
// turns out not to be JSON, stops quietly; a page opened again ends as the
// answer's whole reading does, with no contract.
TEST(ContractsScreen, APageLeftAfterItsFirstContractsOfABrokenAnswerStopsQuietly)
{
    clearProcessCaches();
    QByteArray body = QJsonDocument(longContractList()).toJson(QJsonDocument::Compact);
    body.chop(1);
    body += ",{\"id\": oops]";
    ASSERT_GT(body.size(), 8 * 1024 * 1024);
    ScreenFixture f;
    f.http().on("GET", kContracts, FakeAnswer::text(200, QString::fromUtf8(body), "application/json"));
    f.http().on("GET", kScreenUnits, FakeAnswer::json(200, kRentalUnits));
    f.http().on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));
    ASSERT_TRUE(f.leaveAtFirstRows(new AccommodationContractsScreen(f.state(), false)));

    auto *again = new AccommodationContractsScreen(f.state(), false);
    showLoaded(f, again);
    EXPECT_FALSE(again->isLoading());
    EXPECT_EQ(again->shownRowCount(), 0);
}

// After a restart, a page left as soon as the first contracts of the kept
// copy show (the server asked meanwhile, the rest still read) stops
// quietly; a page opened again shows every contract.
TEST(ContractsScreen, APageLeftAtItsFirstKeptContractsAfterARestartStopsQuietly)
{
    clearProcessCaches();
    ScreenFixture f;
    f.http().on("GET", kContracts, FakeAnswer::json(200, longContractList()));
    f.http().on("GET", kScreenUnits, FakeAnswer::json(200, kRentalUnits));
    f.http().on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));
    showLoaded(f, new AccommodationContractsScreen(f.state(), false));
    f.startAgain();
    f.http().on("GET", kContracts, FakeAnswer::fail(FakeFailure::refused));
    ASSERT_TRUE(f.leaveAtFirstRows(new AccommodationContractsScreen(f.state(), false)));

    auto *again = new AccommodationContractsScreen(f.state(), false);
    showLoaded(f, again);
    EXPECT_EQ(again->shownRowCount(), 4000);
    EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
}

// A long kept list read after a restart shows every contract from the index
// kept beside the copy, and just as well beside an index that does not fit
// the copy (made with the keys in another order, not an index at all) or
// with none.
TEST(ContractsScreen, AKeptListAfterARestartShowsEveryContractWhateverIndexLiesBesideIt)
{
    clearProcessCaches();
    ScreenFixture f;
    f.state().currencyProvider.setForBusiness("TZS", "b1");
    f.clock().setNow(localTime(2024, 3, 6, 10));
    f.http().on("GET", kContracts,
                FakeAnswer::json(200, longContractList([](int i) { return QString::fromLatin1(i % 3 == 0 ? "ended" : "active"); })));
    f.http().on("GET", kScreenUnits, FakeAnswer::json(200, kRentalUnits));
    f.http().on("GET", kSettings, FakeAnswer::json(200, QJsonObject{}));
    auto *answered = new AccommodationContractsScreen(f.state(), false);
    showLoaded(f, answered);
    const QStringList all = shownIds(answered);
    ASSERT_EQ(all.size(), 2666);
    f.startAgain();

    // The copy kept in a file of its own, its index beside it.
    const QString folder = f.state().prefs().filePath() + "-values/";
    const QStringList indexes = QDir(folder).entryList({"*.index"}, QDir::Files);
    ASSERT_EQ(indexes.size(), 1);
    QFile indexFile(folder + indexes.first());
    ASSERT_TRUE(indexFile.open(QIODevice::ReadOnly));
    const QByteArray kept = indexFile.readAll();
    indexFile.close();
    std::optional<Preferences::FileReader::TextWithCompanion> copy;
    for (const QString &key : f.state().prefs().keys()) {
        if (f.state().prefs().fileTextSize(key).value_or(0) >= Preferences::kOwnFileBytes)
            copy = f.state().prefs().fileReader()->utf8WithCompanion(key);
    }
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->companion, kept);
    QList<QLatin1StringView> reversed = contractFactKeys() + accommodationContractSearchKeys();
    std::reverse(reversed.begin(), reversed.end());
    const std::optional<JsonRows> otherOrder = JsonRows::fromJsonList(copy->utf8, reversed);
    ASSERT_TRUE(otherOrder);

    const std::pair<const char *, std::optional<QByteArray>> cases[] = {
        {"the index kept", kept},
        {"an index of the keys in another order", otherOrder->savedIndex()},
        {"not an index", QByteArray(4096, 'k')},
        {"no index", std::nullopt},
    };
    for (const auto &[name, index] : cases) {
        SCOPED_TRACE(name);
        QFile::remove(folder + indexes.first());
        if (index) {
            ASSERT_TRUE(indexFile.open(QIODevice::WriteOnly));
            indexFile.write(*index);
            indexFile.close();
        }
        f.startAgain();
        f.http().on("GET", kContracts, FakeAnswer::fail(FakeFailure::refused));
        auto *page = new AccommodationContractsScreen(f.state(), false);
        showLoaded(f, page);
        EXPECT_EQ(shownIds(page), all);
        EXPECT_TRUE(f.shows("pageKeptCopyNotice"));
        f.closePages();
    }
}
