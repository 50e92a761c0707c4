// The rules of the bookings and tenancies page: filters, room view, focus,
// the contract card, the status text and the figures of the dialogs.

#include "core/Accommodation.h"
#include "core/JsonRows.h"
#include "features/accommodation/ContractRules.h"
#include "net/ApiError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <gtest/gtest.h>

using namespace kivo;

namespace {

const QString kEn = QStringLiteral("en");

// The house id follows the unit: "u3" lies in "p2" and any other unit in "p1". The two names stay
// "Block A" and "A1" whatever the unit is, so a test that depends on names has to set them itself.
QJsonObject contract(const QString &id, const QString &status, const QString &unitId = QStringLiteral("u1"),
                     const QString &name = QStringLiteral("Mary"))
{
    return QJsonObject{{"id", id},           {"occupant_name", name},  {"unit_id", unitId},
                       {"property_id", unitId == QLatin1String("u3") ? "p2" : "p1"},
                       {"property_name", "Block A"}, {"unit_name", "A1"}, {"status", status}, {"mode", "rental"}};
}

// Order counts here: tests that fall back to the first unit, or to the first of a house, expect
// "u1" for "p1" and "u3" for "p2".
const QList<QJsonObject> kUnits = {
    QJsonObject{{"id", "u1"}, {"property_id", "p1"}, {"property_name", "Block A"}, {"name", "A1"}},
    QJsonObject{{"id", "u2"}, {"property_id", "p1"}, {"property_name", "Block A"}, {"name", "A2"}},
    QJsonObject{{"id", "u3"}, {"property_id", "p2"}, {"property_name", "Mikocheni"}, {"name", "M1"}},
};

// Comparing ids in their order checks both which rows came through and how they are sorted.
QStringList idsOf(const QList<QJsonObject> &rows)
{
    QStringList ids;
    for (const QJsonObject &row : rows)
        ids << row.value("id").toString();
    return ids;
}

// Captions, the trailing text, chips and the button are not part of these lines, so tests look at
// those on the tile itself.
QStringList lineTexts(const RecordTile &tile)
{
    QStringList texts;
    for (const TileLine &line : tile.lines)
        texts << line.text;
    return texts;
}

} // namespace

TEST(ContractFilters, StatusHouseRoomAndSearchNarrowTheList)
{
    // One contract for each kind of status. The empty status of "c5" and "upcoming" both count as
    // active below, while "ended" and "completed" are the inactive ones.
    const QList<QJsonObject> contracts = {contract("c1", "active"), contract("c2", "upcoming", "u2"),
                                          contract("c3", "ended"), contract("c4", "completed", "u3", "Juma"),
                                          contract("c5", "", "u3", "Neema")};
    struct Case {
        ContractFilters filters;
        QStringList shown;
    };
    // The fields are status, house, room and search text, and a row must pass all of them. The
    // search drops outer spaces and ignores case, so " NEEMA " finds "Neema".
    const Case cases[] = {
        {{"active", "all", "all", ""}, {"c1", "c2", "c5"}},
        {{"inactive", "all", "all", ""}, {"c3", "c4"}},
        {{"all", "all", "all", ""}, {"c1", "c2", "c3", "c4", "c5"}},
        {{"all", "p2", "all", ""}, {"c4", "c5"}},
        {{"all", "p1", "u2", ""}, {"c2"}},
        {{"all", "all", "all", " NEEMA "}, {"c5"}},
        {{"active", "all", "all", "zzz"}, {}},
    };
    // The same with the search texts made beforehand.
    const QStringList texts = contractSearchTexts(contracts);
    for (const Case &c : cases) {
        EXPECT_EQ(idsOf(visibleContracts(contracts, c.filters, kUnits)), c.shown) << c.filters.status.toStdString()
                                                                               << c.filters.house.toStdString();
        // The texts are matched to the contracts by position, so they must be made from the same
        // list in the same order. The empty argument before them is the id of a contract to focus.
        EXPECT_EQ(idsOf(visibleContracts(contracts, c.filters, kUnits, {}, texts)), c.shown);
    }
}

// A contract's search text read where it lies in the answer is the one of
// the decoded contract: escaped and non-Latin texts, numbers, null and
// missing fields, a contract already decoded.
TEST(ContractSearch, TheSearchTextReadInPlaceIsTheDecodedContracts)
{
    // A raw string passes the backslashes on unchanged, so the escapes are left for the JSON
    // reader to resolve. In an ordinary literal the C++ compiler would have turned them into
    // characters first.
    const QByteArray answer = R"([
        {"id":"c1","occupant_name":"Asha Juma","property_name":"Block 1","unit_name":"Unit 4","occupant_phone":"+255712000001",
         "status":"active","start_date":"2026-01-15","end_date":"2027-01-15"},
        {"id":"c2","occupant_name":"Mama \"Neema\" \u00c9lise","property_name":"\u0628\u064a\u062a","unit_name":7,
         "occupant_phone":null,"status":"UPCOMING"},
        {"id":"c3","occupant_whatsapp_phone":"+255 754 000","start_date":"2026-02-01","occupant_name":"\u00c7a\u011f\u0131"},
        {"id":"c4"}])";
    const std::optional<JsonRows> rows = JsonRows::fromJsonList(answer, accommodationContractSearchKeys());
    // Without this check a refused answer would be dereferenced in the next lines.
    ASSERT_TRUE(rows);
    const QJsonArray decoded = QJsonDocument::fromJson(answer).array();
    ASSERT_EQ(rows->size(), decoded.size());
    (void)rows->at(3);
    // The row at index 3 has just been decoded, so the loop compares three rows read from the
    // bytes with one read from its object.
    for (qsizetype i = 0; i < rows->size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(accommodationContractSearchText(*rows, i), accommodationContractSearchText(decoded.at(i).toObject()));
    }
    // Equality alone would also hold if both ways made the same mistake, for instance two empty
    // texts. This fixes the start of one text: lower case, with the quotes and the accented letter
    // resolved.
    EXPECT_TRUE(accommodationContractSearchText(*rows, 1).startsWith(QString::fromUtf8("mama \"neema\" élise ")));
}

TEST(ContractFacts, StatusHouseAndRoomOfRowsOfSeveralShapes)
{
    struct Case {
        QJsonObject row;
        bool closed;
        QString houseId;
        QString roomId;
    };
    // A contract is closed on the exact lower-case words "ended" and "completed"; "ENDED", a
    // number or no status at all reads as open. Missing ids come out as empty text, so callers can
    // test for emptiness without looking at the JSON type.
    const Case cases[] = {
        {{{"status", "active"}, {"property_id", "p1"}, {"unit_id", "u1"}}, false, "p1", "u1"},
        // Ids sent as numbers read as their text; a house id is trimmed.
        {{{"status", "ended"}, {"property_id", 7}, {"unit_id", 12}}, true, "7", "12"},
        {{{"status", "completed"}, {"property_id", " p2 "}, {"unit_id", "u3"}}, true, "p2", "u3"},
        // No house of its own: missing, null, or the text "null".
        {{{"status", "upcoming"}, {"unit_id", "u2"}}, false, "", "u2"},
        {{{"status", "ENDED"}, {"property_id", QJsonValue::Null}}, false, "", ""},
        {{{"property_id", "null"}, {"unit_id", 3.5}}, false, "", "3.5"},
        {{{"status", 1}}, false, "", ""},
    };
    for (const Case &c : cases) {
        const ContractFacts facts = contractFacts(c.row);
        EXPECT_EQ(facts.closed, c.closed) << QJsonDocument(c.row).toJson().toStdString();
        EXPECT_EQ(facts.houseId, c.houseId) << QJsonDocument(c.row).toJson().toStdString();
        EXPECT_EQ(facts.roomId, c.roomId) << QJsonDocument(c.row).toJson().toStdString();
    }
}

TEST(ContractFacts, TheModePassKeepsEachRowWithItsFactsAndAgreesWithTheFilter)
{
    // The hotel row stands first so that leaving it out shifts the positions. Among the rentals,
    // index 2 is "c4", index 3 is "c6" and index 4 is "c7", and the checks below rely on that.
    QJsonObject hotel = contract("h1", "active");
    hotel.insert("mode", "hotel");
    QJsonObject noHouse = contract("c6", "active", "u3");
    noHouse.remove("property_id"); // its room's house decides
    QJsonObject byName = contract("c7", "ended", "gone");
    byName.insert("property_id", "null");
    byName.insert("property_name", "Mikocheni"); // neither own house nor known room: the name decides
    const QList<QJsonObject> all = {hotel, contract("c1", "active"), contract("c2", "upcoming", "u2"),
                                    contract("c4", "completed", "u3", "Juma"), noHouse, byName};

    // The same whether the contracts are decoded or read in place from an answer's bytes.
    QJsonArray list;
    for (const QJsonObject &row : all)
        list.append(row);
    const QByteArray answer = QJsonDocument(list).toJson();
    // The same checks run on decoded rows and on rows still lying in an answer's bytes, because
    // the filter must not depend on how a list was read.
    for (const JsonRows &given : {JsonRows(all), *JsonRows::fromJsonList(answer)}) {
        ContractRows rental = contractRowsOfMode(given, false);
        EXPECT_EQ(idsOf(rental.rows.toList()), (QStringList{"c1", "c2", "c4", "c6", "c7"}));
        // Facts and rows are joined by position alone. Any step that moves or drops a row has to
        // do the same to its facts, or a contract would be judged by its neighbour's status and
        // house.
        ASSERT_EQ(rental.facts.size(), rental.rows.size());
        // The house and room are looked up through the rows when they are asked for, which is why
        // withPlace() takes them as an argument. The closed mark needs no rows.
        EXPECT_EQ(rental.facts.withPlace(3, rental.rows).roomId, "u3");
        EXPECT_TRUE(rental.facts.closed(2));
        EXPECT_EQ(idsOf(contractRowsOfMode(given, true).rows.toList()), (QStringList{"h1"}));

        // Focus moves a row and its facts together.
        ContractRows focused = contractRowsFocusedFirst(rental, " c4 ");
        // The id is matched without its outer spaces, and the other rows keep their order behind
        // the moved one. Index 0 is then the completed "c4", and "c1" with its room "u1" follows.
        EXPECT_EQ(idsOf(focused.rows.toList()), (QStringList{"c4", "c1", "c2", "c6", "c7"}));
        EXPECT_TRUE(focused.facts.closed(0));
        EXPECT_EQ(focused.facts.withPlace(1, focused.rows).roomId, "u1");

        // The choices cover status, house and room, alone and in pairs. For each one the answer
        // taken from the facts must equal that of the filter that reads the whole row.
        const ContractFilters choices[] = {
            {"active", "all", "all", ""}, {"inactive", "all", "all", ""}, {"all", "p2", "all", ""},
            {"all", "p1", "u2", ""},      {"all", "all", "u3", ""},       {"inactive", "p2", "all", ""},
        };
        for (const ContractFilters &filters : choices) {
            const QString houseName = contractHouseName(accommodationHousesFromUnits(kUnits), filters.house);
            // Facts whose house and room are not read yet, and read before.
            ContractRows fresh = contractRowsOfMode(given, false);
            for (qsizetype i = 0; i < rental.rows.size(); ++i) {
                const QJsonObject &row = rental.rows.at(i);
                EXPECT_EQ(contractFactsShown(fresh.facts, fresh.rows, i, filters, houseName, kUnits),
                          contractVisible(row, filters, houseName, kUnits))
                    << row.value("id").toString().toStdString() << " " << filters.status.toStdString() << " "
                    << filters.house.toStdString() << " " << filters.room.toStdString();
                EXPECT_EQ(contractFactsShown(rental.facts, rental.rows, i, filters, houseName, kUnits),
                          contractVisible(row, filters, houseName, kUnits))
                    << row.value("id").toString().toStdString() << " " << filters.status.toStdString() << " "
                    << filters.house.toStdString() << " " << filters.room.toStdString();
            }
        }
        // The rows without a house id of their own still follow the house choice.
        const ContractFilters p2{"all", "p2", "all", ""};
        // "c6" has no house id, but its room "u3" is listed under "p2". "c7" has neither a usable
        // id nor a listed room, so its property name is compared with the house name passed in.
        EXPECT_TRUE(contractFactsShown(rental.facts, rental.rows, 3, p2, "Mikocheni", kUnits));
        EXPECT_TRUE(contractFactsShown(rental.facts, rental.rows, 4, p2, "Mikocheni", kUnits));
    }
}

TEST(ContractFacts, ALongListGivenAgainGivesTheRowsAndFactsOfWhatItHoldsNow)
{
    QList<QJsonObject> contracts;
    // Three cycles of different length mix the fields: a third of the rows are ended, a fifth are
    // hotel bookings (120 of 600, which leaves 480 rentals), and the rooms run from u0 to u3.
    for (int i = 0; i < 600; ++i) {
        QJsonObject row = contract(QStringLiteral("c%1").arg(i), i % 3 == 0 ? "ended" : "active",
                                   QStringLiteral("u%1").arg(i % 4));
        if (i % 5 == 0)
            row.insert("mode", "hotel");
        contracts.append(row);
    }
    // The expected rows are picked by a plain loop and their facts read from each row alone.
    // Anything left over from an earlier call on another list or mode would show up as a
    // difference.
    const auto sameAsFresh = [](const QList<QJsonObject> &list, bool hotel) {
        ContractRows rows = contractRowsOfMode(list, hotel);
        QList<QJsonObject> expected;
        for (const QJsonObject &row : list) {
            if (row.value("mode").toString() == (hotel ? "hotel" : "rental"))
                expected.append(row);
        }
        EXPECT_EQ(idsOf(rows.rows.toList()), idsOf(expected));
        // The sizes must agree before the loop uses one index for both. A failure here leaves the
        // lambda, and the calls after it still run.
        ASSERT_EQ(rows.facts.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const ContractFacts fresh = contractFacts(expected.at(i));
            EXPECT_EQ(rows.facts.closed(i), fresh.closed) << i;
            const ContractFacts &placed = rows.facts.withPlace(i, rows.rows);
            EXPECT_EQ(placed.houseId, fresh.houseId) << i;
            EXPECT_EQ(placed.roomId, fresh.roomId) << i;
        }
    };
    sameAsFresh(contracts, false);
    // The same list again, in the other mode and back.
    sameAsFresh(contracts, false);
    // Switching the mode on an unchanged list must give the 120 hotel rows, and the next call the
    // 480 rentals again. A result remembered without its mode would fail here.
    sameAsFresh(contracts, true);
    sameAsFresh(contracts, false);
    // A list changed since (a contract ended, another moved to another room,
    // one of another mode now) is read as it is now.
    QList<QJsonObject> changed = contracts;
    changed[1].insert("status", "ended");
    changed[2].insert("unit_id", "u9");
    changed[4].insert("mode", "hotel");
    sameAsFresh(changed, false);
    // Going back to the first list must bring back its old values: the changes made to the copy
    // may neither reach the original nor stay behind in what is returned for it.
    sameAsFresh(contracts, false);
    // Rows kept by a caller stay as they were when the list changes.
    const ContractRows before = contractRowsOfMode(contracts, false);
    QList<QJsonObject> grown = contracts;
    grown.append(contract("c600", "active"));
    sameAsFresh(grown, false);
    EXPECT_EQ(before.rows.size(), contractRowsOfMode(contracts, false).rows.size());
}

TEST(ContractFilters, TheFocusContractComesFirst)
{
    const QList<QJsonObject> contracts = {contract("c1", "active"), contract("c2", "active"), contract("c3", "active")};
    // The default filters let all three active contracts through, and focusing then changes the
    // order alone: "c3" comes first and the others keep their places.
    EXPECT_EQ(idsOf(visibleContracts(contracts, {}, kUnits, " c3 ")), (QStringList{"c3", "c1", "c2"}));

    // Found among all contracts; an id that matches none focuses nothing.
    EXPECT_EQ(contractToFocus(contracts, "c3")->value("id").toString(), "c3");
    // An unknown id and an empty one both give no value, so callers must test the result before
    // reading from it.
    EXPECT_FALSE(contractToFocus(contracts, "gone").has_value());
    EXPECT_FALSE(contractToFocus(contracts, "").has_value());
}

TEST(ContractFilters, EmptyTextFollowsTheFirstChoiceThatExplainsIt)
{
    struct Case {
        ContractFilters filters;
        bool hotel;
        QString key;
    };
    // The search text is looked at first, then the room, the house and the inactive status. The
    // first case sets the search, room and house together, and the search explains the empty list.
    // With nothing narrowing it, the text about no active contracts remains, even for the status
    // "all".
    const Case cases[] = {
        {{"active", "p1", "u1", "zzz"}, true, "no_matching_bookings"},
        {{"active", "p1", "u1", ""}, false, "this_room_has_no_tenancy_tap_new_contract_to_add_one"},
        {{"active", "p1", "all", ""}, true, "no_bookings_in_this_hotel_yet"},
        {{"inactive", "all", "all", ""}, false, "no_inactive_or_moved_out_tenancies_yet"},
        {{"inactive", "all", "all", ""}, true, "no_completed_bookings_yet"},
        {{"all", "all", "all", ""}, false, "no_active_tenancies_yet"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(contractsEmptyTextKey(c.filters, c.hotel), c.key);
    // The checks above compare keys. This one makes sure that such a key also leads to a readable
    // text.
    EXPECT_EQ(tr(kEn, contractsEmptyTextKey({"active", "all", "all", "zzz"}, true)), "No matching bookings.");
}

TEST(ContractRoomView, EachRoomWithItsOpenContractOrVacant)
{
    // "u1" has just an ended contract and must read as vacant. "u2" has two open ones, of which
    // the first in the list is shown.
    const QList<QJsonObject> contracts = {contract("old", "ended", "u1"), contract("c2", "active", "u2"),
                                          contract("c2b", "active", "u2")};
    ContractFilters filters{"all", "p1", "all", ""};
    ASSERT_TRUE(contractsShowRoomView(filters));
    const QList<ContractRoomEntry> entries = contractRoomEntries(contracts, kUnits, filters, "Block A");
    // Two entries, not three: "u3" belongs to another house. The order follows the units, and a
    // room without contracts keeps its place in the list.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].room.value("id").toString(), "u1");
    EXPECT_FALSE(entries[0].contract.has_value()); // only closed contracts: vacant
    ASSERT_TRUE(entries[1].contract.has_value());
    EXPECT_EQ(entries[1].contract->value("id").toString(), "c2");

    // A search, a room, "inactive" or no house leave the room view.
    for (const ContractFilters &other : {ContractFilters{"all", "p1", "all", "mary"}, ContractFilters{"all", "p1", "u1", ""},
                                         ContractFilters{"inactive", "p1", "all", ""}, ContractFilters{}})
        EXPECT_FALSE(contractsShowRoomView(other));
}

TEST(ContractCard, HotelPaymentButtonFollowsTheBalance)
{
    struct Case {
        QJsonValue balance;
        QString status;
        QString label;
        bool paymentEnabled;
        bool extendEnabled;
    };
    // Zero or less means paid. A balance that is missing or no number is not taken for zero, since
    // that would stop a guest who still owes from paying. Once the booking is closed, it takes a
    // known debt to keep the button enabled, so an unknown balance shows "Payment" but disabled.
    const Case cases[] = {
        {0, "active", "Paid in full", false, true},
        {-5, "active", "Paid in full", false, true},
        {1200, "active", "Payment", true, true},
        {QJsonValue(), "active", "Payment", true, true},       // unknown balance
        {QJsonValue("n/a"), "active", "Payment", true, true},  // unreadable balance
        // Checked out still owing: the debt stays payable, nothing else.
        {1200, "ended", "Payment", true, false},
        {1200, "completed", "Payment", true, false},
        {0, "ended", "Paid in full", false, false},
        {QJsonValue(), "ended", "Payment", false, false},
    };
    for (const Case &c : cases) {
        QJsonObject booking = contract("b1", c.status);
        booking.insert("mode", "hotel");
        // A null in the table stands for a row without the field, so nothing is inserted for it.
        if (!c.balance.isNull())
            booking.insert("balance", c.balance);
        const RecordTile tile = contractCardTile(booking, true, "TZS", {}, kEn);
        const ContractCardControls controls = contractCardControls(booking, true);
        EXPECT_EQ(tile.button.label, c.label);
        EXPECT_EQ(tile.button.enabled, c.paymentEnabled);
        // The extend button stays in place on a closed booking and is merely disabled, so being
        // shown and being enabled are checked apart.
        EXPECT_TRUE(controls.extendButton);
        EXPECT_EQ(controls.extendEnabled, c.extendEnabled);
    }
}

TEST(ContractCard, MenuOfOpenAndClosedContracts)
{
    // The order is the order of the menu. Closing a rental takes away everything but its ledger
    // and adds the "closed" entry. A hotel booking has neither ledger nor invoice, so its closed
    // menu is that one entry.
    EXPECT_EQ(contractCardControls(contract("c", "active"), false).menu,
              (QStringList{"ledger", "invoice", "edit", "extend", "end"}));
    EXPECT_EQ(contractCardControls(contract("c", "completed"), false).menu, (QStringList{"ledger", "closed"}));
    EXPECT_EQ(contractCardControls(contract("c", "ended"), true).menu, (QStringList{"closed"}));
    EXPECT_EQ(contractCardControls(contract("c", "active"), true).menu, (QStringList{"edit", "extend", "end"}));
    // The same entry value reads differently by mode: "end" checks a guest out of a hotel. The
    // value names the action and the text is chosen separately.
    EXPECT_EQ(tr(kEn, contractMenuTextKey("end", true)), "Check out guest");
    EXPECT_EQ(tr(kEn, contractMenuTextKey("extend", false)), "Extend by months");
}

TEST(ContractCard, TheMenuListsEachEntryOnce)
{
    QJsonObject paying = contract("t1", "active");
    paying.insert("payment_history", QJsonArray{QJsonObject{{"amount", 400}, {"method", "cash"}, {"payment_date", "2024-02-01"}}});
    QJsonObject booking = contract("b1", "active");
    booking.insert("mode", "hotel");
    QJsonObject closedBooking = booking;
    closedBooking.insert("status", "ended");
    struct Case {
        const char *what;
        QJsonObject contract;
        bool hotel;
        QStringList values;
    };
    // The menu also takes in what the card's buttons do, such as the payment and the status. An
    // open booking already lists "extend", so "extend_days" is dropped. On the checked-out booking
    // "extend" is gone, and "extend_days" is listed instead.
    const Case cases[] = {
        {"tenancy with payments", paying, false,
         {"ledger", "invoice", "edit", "extend", "end", "payment", "tenancy_status"}},
        // "Extend by days" and "Extend days" open one dialog: listed once.
        {"hotel booking", booking, true, {"edit", "extend", "end", "payment"}},
        {"checked-out booking", closedBooking, true, {"closed", "payment", "extend_days"}},
    };
    for (const Case &c : cases) {
        // A rental must really have its cash block here, because the block is the second place the
        // history could come from. Otherwise the later count of one history entry would prove
        // nothing.
        ASSERT_TRUE(c.hotel || contractCardControls(c.contract, c.hotel).cashBlock) << c.what;
        const QList<ContractMenuEntry> entries = contractMenuEntries(contractCardControls(c.contract, c.hotel), c.hotel);
        QStringList values;
        QStringList texts;
        for (const ContractMenuEntry &entry : entries) {
            values << entry.value;
            texts << tr(kEn, entry.textKey);
        }
        EXPECT_EQ(values, c.values) << c.what;
        EXPECT_EQ(texts.filter("View cash / rent history").size(), c.hotel ? 0 : 1) << c.what;
        // removeDuplicates() returns how many texts it took out, so 0 means that no text was
        // repeated. It changes the list and therefore comes after the other checks on it.
        EXPECT_EQ(texts.removeDuplicates(), 0) << c.what;
    }
}

TEST(ContractCard, RentalCardShowsCashPaidSavingsAndDeposit)
{
    QJsonObject tenancy = contract("t1", "active");
    QJsonArray payments;
    // Nine payments are one more than the card lists. The date pattern writes a fixed 0 before the
    // number, so it holds for single digits alone.
    for (int i = 1; i <= 9; ++i)
        payments.append(QJsonObject{{"payment_date", QStringLiteral("2024-03-0%1").arg(i)}, {"amount", 400}, {"method", "cash"}});
    tenancy.insert("payment_history", payments);
    tenancy.insert("rate", 400);
    tenancy.insert("partial_next_month", 150);
    tenancy.insert("next_rent_month", "2024-04-01");
    tenancy.insert("full_months_paid", 2);
    tenancy.insert("paid_through_date", "2024-03-31");
    tenancy.insert("start_date", "2024-01-01");
    tenancy.insert("rent_due_now", 250);
    tenancy.insert("paid", 3600);
    tenancy.insert("deposit", 800);
    tenancy.insert("deposit_remaining", 300);
    const RecordTile tile = contractCardTile(tenancy, false, "TZS", "t1", kEn);
    const QStringList lines = lineTexts(tile);
    EXPECT_TRUE(lines.contains("Started 2024-01-01 • Paid through 2024-03-31"));
    EXPECT_TRUE(lines.contains("Next unpaid month 2024-04-01 • Active"));
    EXPECT_TRUE(lines.contains("Paid so far TZS 3,600"));
    EXPECT_EQ(tile.trailing, "Rent due now TZS 250");
    EXPECT_TRUE(lines.contains("Cash paid (9)"));
    // Eight payments get a line and the ninth is covered by "+ 1 more…". The heading still counts
    // all nine.
    EXPECT_EQ(lines.filter(QStringLiteral("• TZS 400")).size(), 8);
    EXPECT_TRUE(lines.contains("• TZS 400 · 1 Mar 2024 · Cash"));
    EXPECT_TRUE(lines.contains("+ 1 more…"));
    EXPECT_TRUE(lines.contains("TZS 150 saved toward 2024-04-01"));
    EXPECT_TRUE(lines.contains("Security deposit still needed: TZS 300"));
    // The amount still needed, 400 − 150 = 250, is the caption of a line and not its text, so it
    // has to be searched for apart from the collected texts.
    bool stillNeeded = false;
    for (const TileLine &line : tile.lines)
        stillNeeded = stillNeeded || line.caption == "TZS 250 still needed";
    EXPECT_TRUE(stillNeeded);
    EXPECT_EQ(tile.button.label, "Pay & extend");
    ASSERT_FALSE(tile.chips.isEmpty());
    // The chip appears because the id passed to the tile, "t1", is this contract's own. The later
    // call passes an empty id.
    EXPECT_EQ(tile.chips.first().text, "Opened from Needs attention");

    // Eight payments: eight lines and no more-line.
    payments.removeLast();
    tenancy.insert("payment_history", payments);
    EXPECT_FALSE(lineTexts(contractCardTile(tenancy, false, "TZS", {}, kEn)).filter("more…").size() > 0);
}

TEST(ContractCard, TheDepositIsCountedApartFromRentAndLeftOutOfRentPaid)
{
    // The server's paid counts rent and deposit; the card's "Paid so far" is
    // the rent, as the overview's "Paid ... of ..." is.
    QJsonObject tenancy = contract("t1", "active");
    tenancy.insert("rate", 350000);
    // 200,000 of this is the deposit, so the rent paid is 1,050,000 − 200,000 = 850,000.
    tenancy.insert("paid", 1050000);
    tenancy.insert("deposit", 200000);
    tenancy.insert("deposit_paid", 200000);
    tenancy.insert("deposit_remaining", 0);
    // The deposit comes first here, yet the card lists rent first. The payment type decides which
    // heading a payment goes under, whatever its place in the history.
    tenancy.insert("payment_history",
                   QJsonArray{QJsonObject{{"payment_date", "2026-07-17"}, {"amount", 200000}, {"method", "bank:CRDB"},
                                          {"payment_type", "deposit"}},
                              QJsonObject{{"payment_date", "2026-07-17"}, {"amount", 850000}, {"method", "cash"},
                                          {"payment_type", "rent"}}});
    const QStringList lines = lineTexts(contractCardTile(tenancy, false, "TZS", {}, kEn));
    EXPECT_TRUE(lines.contains("Paid so far TZS 850,000")) << lines.join('|').toStdString();
    // One rent payment under "Cash paid", the deposit under its own heading.
    const qsizetype rent = lines.indexOf("Cash paid (1)");
    const qsizetype deposit = lines.indexOf("Security deposit paid (1)");
    // indexOf() gives −1 for a missing heading, and adding 1 would then read the card's first
    // line. These checks stop the test before that can happen.
    ASSERT_GE(rent, 0) << lines.join('|').toStdString();
    ASSERT_GT(deposit, rent) << lines.join('|').toStdString();
    EXPECT_EQ(lines.at(rent + 1), "• TZS 850,000 · 17 Jul 2026 · Cash");
    // The stored method holds a category and a provider joined by a colon, and the card splits
    // them and writes the category as a word.
    EXPECT_EQ(lines.at(deposit + 1), "• TZS 200,000 · 17 Jul 2026 · Bank · CRDB");
    EXPECT_TRUE(lines.contains("Security deposit fully paid"));

    // A deposit kept on the device joins the list named as one, and stays out
    // of the rent paid.
    QJsonObject fresh = contract("t2", "active");
    // No payment and no rent figure is on this row, so whatever the card shows as paid must come
    // from the kept payment merged below.
    fresh.insert("deposit", 200000);
    fresh.insert("deposit_remaining", 200000);
    const QJsonObject kept{{"contract_id", "t2"}, {"amount", 200000}, {"payment_type", "deposit"}, {"method", "cash"},
                           {"payment_date", "2026-07-18"}, {"pending_offline", true}};
    const QList<QJsonObject> merged = contractsWithKeptPayments(QList<QJsonObject>{fresh}, {kept}).toList();
    ASSERT_EQ(merged.size(), 1);
    // A kept deposit raises the total paid as well, so the rent comes out as 0 because the
    // deposit's share is taken off again.
    EXPECT_EQ(contractRentPaid(merged.first()), 0);
    const QStringList keptLines = lineTexts(contractCardTile(merged.first(), false, "TZS", {}, kEn));
    EXPECT_TRUE(keptLines.contains("Paid so far TZS 0")) << keptLines.join('|').toStdString();
    // The history isn't empty, as it holds the deposit, so the text for no payments would be
    // wrong. The heading for rent is left out too when there is no rent to list under it.
    EXPECT_FALSE(keptLines.contains("Cash history: no payments yet"));
    EXPECT_FALSE(keptLines.join('|').contains("Cash paid"));
    const qsizetype keptDeposit = keptLines.indexOf("Security deposit paid (1)");
    ASSERT_GE(keptDeposit, 0) << keptLines.join('|').toStdString();
    EXPECT_EQ(keptLines.at(keptDeposit + 1), "• TZS 200,000 · 18 Jul 2026 · Cash");
}

TEST(ContractCard, CharityTenancyHasNoMoneyRowCashBlockOrPayment)
{
    QJsonObject tenancy = contract("t1", "active");
    // The mark outweighs the payment added below: although the row has a history, the card shows
    // no cash block and offers no payment.
    tenancy.insert("is_charity", true);
    tenancy.insert("deposit", 100);
    tenancy.insert("payment_history", QJsonArray{QJsonObject{{"amount", 5}}});
    const RecordTile tile = contractCardTile(tenancy, false, "TZS", {}, kEn);
    const QStringList lines = lineTexts(tile);
    EXPECT_TRUE(lines.contains("Charity stay • No rent required • Excluded from income and unpaid rent"));
    // The row gives a deposit but no remaining amount, and a missing remainder reads as nothing
    // left to pay.
    EXPECT_TRUE(lines.contains("Security deposit fully paid"));
    // The filter respects case, so this looks for the capitalised "Paid" of the money row.
    // "Security deposit fully paid" does not match and may stay.
    EXPECT_TRUE(lines.filter("Paid").isEmpty());
    EXPECT_TRUE(lines.filter("Cash").isEmpty());
    EXPECT_TRUE(tile.trailing.isEmpty());
    EXPECT_FALSE(tile.button.shown());
    const ContractCardControls controls = contractCardControls(tenancy, false);
    EXPECT_TRUE(controls.statusButton);
    EXPECT_FALSE(controls.cashBlock);
    EXPECT_FALSE(controls.paymentButton);
}

TEST(ContractStatusText, EndedDaysLeftTodayAndPassed)
{
    const QDate today(2024, 3, 10);
    struct Case {
        QString status;
        QString end;
        QString text;
    };
    // "ended" is answered before the dates are looked at, so an agreement end still ahead doesn't
    // matter. "completed" goes by the days like an active contract: from 10 to 11 March is one day
    // remaining. An end that is no date leaves the status itself, in capitals.
    const Case cases[] = {
        {"ended", "2024-03-20", "Tenant moved out"},
        {"active", "2024-03-09", "Agreement end date passed 1 day ago"},
        {"active", "2024-03-10", "Agreement ends today"},
        {"completed", "2024-03-11", "1 day remaining until agreement end"},
        {"active", "soon", "ACTIVE"},
    };
    for (const Case &c : cases) {
        QJsonObject row = contract("c", c.status);
        row.insert("end_date", c.end);
        EXPECT_EQ(contractStatusText(row, today, kEn), c.text);
    }
}

TEST(ContractCreate, MonthsDatesNameAndStatus)
{
    // A contract lasts at least one month, so zero, negative, unreadable and empty input all
    // become 1.
    for (const char *text : {"0", "-2", "x", ""})
        EXPECT_EQ(contractMonths(text), 1) << text;
    EXPECT_EQ(contractMonths(" 6 "), 6);
    const QDateTime jan31(QDate(2024, 1, 31), QTime(0, 0));
    // Adding a month to 31 January lands on a day that February lacks, and the result is cut to
    // its last day, the 29th in 2024.
    EXPECT_EQ(contractDefaultEnd(jan31, false, contractMonths("1")).date(), QDate(2024, 2, 29));
    // In a hotel the months are ignored: despite the 12 the end is one day later, at the same time
    // of day.
    EXPECT_EQ(contractDefaultEnd(QDateTime(QDate(2024, 1, 31), QTime(15, 30)), true, 12),
              QDateTime(QDate(2024, 2, 1), QTime(15, 30)));
    EXPECT_FALSE(contractNameValid(" J "));
    EXPECT_TRUE(contractNameValid("Jo"));
    // Eleven in the morning separates the two readings of today. A start at midnight has passed
    // and one at this very moment has come, so both are active, and tomorrow's midnight is still
    // upcoming.
    const QDateTime now(QDate(2024, 3, 10), QTime(11, 0));
    EXPECT_EQ(newContractStatus(QDate(2024, 3, 10).startOfDay(), now), "active");
    EXPECT_EQ(newContractStatus(now, now), "active");
    EXPECT_EQ(newContractStatus(QDate(2024, 3, 11).startOfDay(), now), "upcoming");
}

TEST(ContractCreate, BodyAndLocalRow)
{
    ContractEntry entry;
    // The scheduled price of 450 begins on the same day as this contract, which tests the
    // boundary: the new price must already hold on its first day.
    entry.unit = QJsonObject{{"id", "u1"}, {"property_id", "p1"}, {"property_name", "Block A"}, {"name", "A1"},
                             {"monthly_rate", 400}, {"next_rate", 450}, {"next_rate_date", "2024-04-01"}};
    entry.name = "  Mary Ann ";
    entry.phone = " 0712 ";
    // With this off, the second number is used for messages in place of the phone. Names and
    // numbers carry outer spaces, and the deposit its separator, to show that the body is sent
    // without them.
    entry.sameWhatsApp = false;
    entry.whatsApp = " 0755 ";
    entry.useDeposit = true;
    entry.depositText = "1,500";
    entry.start = QDate(2024, 4, 1).startOfDay();
    entry.end = QDate(2025, 4, 1).startOfDay();
    const QJsonObject rental = contractCreateBody(entry, false);
    // Comparing whole objects also catches a field too many. The rent, for instance, is not part
    // of what is sent.
    EXPECT_EQ(rental, (QJsonObject{{"unit_id", "u1"}, {"occupant_name", "Mary Ann"}, {"occupant_phone", "0712"},
                                   {"occupant_whatsapp_phone", "0755"}, {"mode", "rental"}, {"start_date", "2024-04-01"},
                                   {"end_date", "2025-04-01"}, {"deposit", 1500}}));
    // The entry still asks for a deposit here, so the hotel mode alone is what drops it.
    EXPECT_EQ(contractCreateBody(entry, true).value("deposit").toDouble(), 0); // never in a hotel
    // The local row adds what the body lacks, the names, the rent and the status, so that the
    // contract can be shown from this row alone. Seen from 1 March, a start on 1 April is
    // upcoming.
    const QJsonObject row = contractLocalRow(rental, "dev-1", entry, false, QDate(2024, 3, 1).startOfDay());
    EXPECT_EQ(row.value("id").toString(), "dev-1");
    EXPECT_EQ(row.value("rate").toDouble(), 450); // the scheduled price applies from its day
    EXPECT_EQ(row.value("status").toString(), "upcoming");
    EXPECT_EQ(row.value("unit_name").toString(), "A1");
    EXPECT_EQ(row.value("property_name").toString(), "Block A");
}

TEST(ContractCreate, TheUnitTheDialogStartsOn)
{
    struct Case {
        QString preferredUnit;
        QString preferredHouse;
        QString initialUnit;
        QString unit;
    };
    // The preferred unit wins if it exists, even when it lies in another house than the preferred
    // one. Next comes the first unit of the preferred house, then the initial unit, then the first
    // of the list. "all" and an unknown house count as no preference.
    const Case cases[] = {
        {"u2", "p2", "u3", "u2"}, {"gone", "", "", "u1"}, {"", "p2", "u1", "u3"},
        {"", "all", "u3", "u3"},  {"", "p9", "u2", "u2"}, {"", "", "", "u1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firstContractUnit(kUnits, c.preferredUnit, c.preferredHouse, c.initialUnit).value("id").toString(), c.unit);
}

TEST(ContractCreate, AStayOverlappingAnotherInTheSameRoomIsFound)
{
    const auto stay = [](const QString &id, const QString &unit, const QString &start, const QString &end,
                         const QString &status = QStringLiteral("active")) {
        return QJsonObject{{"id", id}, {"unit_id", unit}, {"start_date", start}, {"end_date", end}, {"status", status}};
    };
    // The ended stay covers days that a case below asks for, and "c3" covers all of March in
    // another room. A search that ignored the status or the room would report them.
    const QList<QJsonObject> stays = {
        stay("c1", "u1", "2024-03-05", "2024-03-08"),
        stay("c2", "u1", "2024-03-20", "2024-03-22", "ended"),
        stay("c3", "u2", "2024-03-01", "2024-04-01"),
        stay("c4", "u1", "2024-04-01", "soon"),
    };
    struct Case {
        const char *what;
        QString unit;
        QDate start;
        QDate end;
        QStringList clashes;
    };
    // Two stays clash when each starts before the other ends. "c1" runs from 5 to 8 March: a stay
    // from the 8th starts on its last day and one up to the 5th ends on its first, so neither
    // shares a night with it.
    const Case cases[] = {
        {"inside another stay", "u1", QDate(2024, 3, 6), QDate(2024, 3, 7), {"c1"}},
        {"covering another stay", "u1", QDate(2024, 3, 1), QDate(2024, 3, 10), {"c1"}},
        {"starting on its check-out day", "u1", QDate(2024, 3, 8), QDate(2024, 3, 9), {}},
        {"ending on its check-in day", "u1", QDate(2024, 3, 4), QDate(2024, 3, 5), {}},
        {"over an ended stay", "u1", QDate(2024, 3, 20), QDate(2024, 3, 21), {}},
        {"another room's days", "u2", QDate(2024, 3, 6), QDate(2024, 3, 7), {"c3"}},
        {"a room without stays", "u3", QDate(2024, 3, 6), QDate(2024, 3, 7), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(idsOf(overlappingStays(stays, c.unit, c.start, c.end)), c.clashes) << c.what;
}

TEST(ContractCreate, ANewStayStartsOnAFreeRoom)
{
    QList<QJsonObject> units = kUnits;
    // The room's status says occupied without any dates, so "u1" is passed over for later days as
    // well, while "u2" is taken only for the days of its booking.
    units[0].insert("status", "occupied");
    const QList<QJsonObject> stays = {
        QJsonObject{{"id", "c1"}, {"unit_id", "u2"}, {"start_date", "2024-03-05"}, {"end_date", "2024-03-08"}, {"status", "active"}}};
    const QDate today(2024, 3, 6);
    struct Case {
        QString preferredUnit;
        QString preferredHouse;
        QString initialUnit;
        QDate start;
        QString unit;
    };
    // A suggestion looks for a free room, but a choice is kept: "u1" and "u2" stay when they are
    // passed in, occupied or booked. Within a preferred house without a free room the first of
    // that house is given, not the free "u3" of another one.
    const Case cases[] = {
        {"", "", "", today, "u3"},               // u1 occupied, u2 booked over these days
        {"", "", "", today.addDays(5), "u2"},    // u2's stay has ended by then
        {"", "p1", "", today, "u1"},             // no free room in the house: its first room
        {"", "p1", "", today.addDays(5), "u2"},
        {"u1", "", "", today, "u1"},             // a room the user chose stays chosen
        {"", "", "u2", today, "u2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(firstContractUnit(units, c.preferredUnit, c.preferredHouse, c.initialUnit, stays, c.start,
                                    c.start.addDays(1))
                      .value("id")
                      .toString(),
                  c.unit)
            << c.preferredHouse.toStdString() << " " << c.start.toString().toStdString();
}

TEST(ContractPayment, HugeAmountsOverTinyRatesStayWholeAndPositive)
{
    struct Case {
        QString amount;
        double rate;
        QString months;
    };
    // The second amount is one more than a signed 64-bit number can hold, and the first is larger
    // still. Both end at a fixed ceiling of 10^15 months, where a plain conversion could overflow
    // and turn negative.
    const Case cases[] = {
        {"99,999,999,999,999,999,999", 0.01, "1000000000000000"},
        {"9,223,372,036,854,775,808", 1, "1000000000000000"},
        {"1,000", 400, "2"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(monthsForAmount(c.amount, c.rate), c.months) << c.amount.toStdString();
        const QString hint = paymentCoverageHint(c.amount, c.rate, "TZS", kEn);
        // The hint has to begin with the same count that the months field shows, so the two can't
        // contradict each other on the form.
        EXPECT_TRUE(hint.startsWith(c.months + " ")) << hint.toStdString();
        EXPECT_FALSE(hint.contains('-')) << hint.toStdString();
    }
}

TEST(ContractPayment, APaymentKeptOnTheDeviceShowsOnItsContractAtOnce)
{
    // The figures already include all that the server knows: 800 paid, 600 due and a balance of
    // 4000. A kept payment is added on top of them.
    const QJsonObject tenancy{{"id", "c1"}, {"mode", "rental"}, {"rate", 400}, {"paid", 800}, {"rent_due_now", 600},
                              {"balance", 4000}, {"deposit_paid", 0}, {"deposit_remaining", 500}};
    const QJsonObject booking{{"id", "b1"}, {"mode", "hotel"}, {"rate", 60000}, {"paid", 0},
                              {"start_date", "2024-03-06"}, {"end_date", "2024-03-09"}, {"pending_offline", true}};
    // Rent that has not reached the server is the default. The last argument set to false makes a
    // payment that the server already counts.
    const auto kept = [](const char *contract, double amount, const char *type = "rent", bool pending = true) {
        return QJsonObject{{"contract_id", contract}, {"amount", amount},      {"payment_type", type},
                           {"method", "cash"},         {"payment_date", "2024-03-06"}, {"pending_offline", pending}};
    };
    struct Case {
        const char *what;
        QList<QJsonObject> payments;
        double paid, dueNow, balance, depositRemaining;
        int history;
    };
    // A payment of 250 gives 800 + 250 paid, 600 − 250 due and 4000 − 250 of balance. Paying 1000
    // stops the amount due at 0 instead of going to −400. A deposit of 200 lowers the balance and
    // the open deposit, to 3800 and 300, but leaves the rent due at 600.
    const Case cases[] = {
        {"rent paid offline", {kept("c1", 250)}, 1050, 350, 3750, 500, 1},
        {"more than is due", {kept("c1", 1000)}, 1800, 0, 3000, 500, 1},
        {"a deposit", {kept("c1", 200, "deposit")}, 1000, 600, 3800, 300, 1},
        {"the server has it already", {kept("c1", 250, "rent", false)}, 800, 600, 4000, 500, 0},
        {"another contract's", {kept("c9", 250)}, 800, 600, 4000, 500, 0},
    };
    for (const Case &c : cases) {
        const QJsonObject shown = contractsWithKeptPayments(QList<QJsonObject>{tenancy}, c.payments).at(0);
        EXPECT_EQ(shown.value("paid").toDouble(), c.paid) << c.what;
        EXPECT_EQ(shown.value("rent_due_now").toDouble(), c.dueNow) << c.what;
        EXPECT_EQ(shown.value("balance").toDouble(), c.balance) << c.what;
        EXPECT_EQ(shown.value("deposit_remaining").toDouble(), c.depositRemaining) << c.what;
        EXPECT_EQ(shown.value("payment_history").toArray().size(), c.history) << c.what;
    }
    // A payment whose request may have left may be held by the server
    // already: it counts once, in the server's figures, when the history
    // holds a payment like it that no other kept payment matched.
    QJsonObject held = tenancy;
    held.insert("payment_history", QJsonArray{QJsonObject{{"payment_date", "2024-03-06"}, {"method", "cash"},
                                                          {"amount", 250}, {"payment_type", "rent"}}});
    // Marks a payment whose request was started but not answered. The mark alone makes it eligible
    // for a match with the server's history; one without it was not sent and must be counted.
    const auto mayHaveLeft = [&kept](double amount, const char *date = "2024-03-06") {
        QJsonObject payment = kept("c1", amount);
        payment.insert("payment_date", date);
        payment.insert(kPaymentMayHaveLeft, true);
        return payment;
    };
    // A match needs the same day and the same amount, and a held payment can answer for one kept
    // payment. Of two sent alike with one held, the first is taken as known and the second adds
    // its 250: 800 becomes 1050, and the history has 2 entries.
    const Case heldCases[] = {
        {"sent, and the server holds it", {mayHaveLeft(250)}, 800, 600, 4000, 500, 1},
        {"sent, the server holds another day's", {mayHaveLeft(250, "2024-03-07")}, 1050, 350, 3750, 500, 2},
        {"sent, the server holds another amount", {mayHaveLeft(300)}, 1100, 300, 3700, 500, 2},
        {"never sent, one like it held before", {kept("c1", 250)}, 1050, 350, 3750, 500, 2},
        {"two sent, one held", {mayHaveLeft(250), mayHaveLeft(250)}, 1050, 350, 3750, 500, 2},
    };
    for (const Case &c : heldCases) {
        const QJsonObject shown = contractsWithKeptPayments(QList<QJsonObject>{held}, c.payments).at(0);
        EXPECT_EQ(shown.value("paid").toDouble(), c.paid) << c.what;
        EXPECT_EQ(shown.value("rent_due_now").toDouble(), c.dueNow) << c.what;
        EXPECT_EQ(shown.value("payment_history").toArray().size(), c.history) << c.what;
    }
    // A booking made on this device: its balance is the stay's price less what was paid.
    const QJsonObject paidBooking = contractsWithKeptPayments(QList<QJsonObject>{booking}, {kept("b1", 60000)}).at(0);
    EXPECT_EQ(paidBooking.value("paid").toDouble(), 60000);
    EXPECT_EQ(paidBooking.value("balance").toDouble(), 120000);
    const RecordTile tile = contractCardTile(paidBooking, true, "TZS", {}, kEn);
    EXPECT_TRUE(lineTexts(tile).contains("Paid TZS 60,000")) << lineTexts(tile).join(" | ").toStdString();
    EXPECT_EQ(tile.trailing, "Amount remaining TZS 120,000");
}

// Rent kept on a silent server moves the tenancy's months as the server
// would: the money saved toward the next month and the rent fill whole
// months, and the rest is saved toward the month after them.
TEST(ContractPayment, RentKeptOnTheDeviceMovesTheMonthsItPays)
{
    // Started on the 18th at 300,000 a month: seven months paid, 200,000 saved.
    const QJsonObject tenancy{{"id", "c1"},
                              {"mode", "rental"},
                              {"rate", 300000},
                              {"start_date", "2026-03-18"},
                              {"paid", 2300000},
                              {"full_months_paid", 7},
                              {"paid_through_date", "2026-10-17"},
                              {"next_rent_month", "2026-10-18"},
                              {"partial_next_month", 200000}};
    // All kept payments share one contract and date, so the cases differ just in amounts and type.
    const auto kept = [](double amount, const char *type = "rent") {
        return QJsonObject{{"contract_id", "c1"}, {"amount", amount}, {"payment_type", type}, {"method", "cash"},
                           {"payment_date", "2026-10-20"}, {"pending_offline", true}};
    };
    struct Case {
        const char *what;
        QList<QJsonObject> payments;
        int months;
        QString paidThrough, next;
        double saved;
    };
    // Savings and payment are added first: 200,000 + 100,000 make one month of 300,000 with
    // nothing over. In the third case 200,000 + 500,000 + 50,000 make two months and 150,000.
    // Months run from the 18th, the day the tenancy began, and the date paid through is the day
    // before the next one starts.
    const Case cases[] = {
        {"completes the month", {kept(100000)}, 8, "2026-11-17", "2026-11-18", 0},
        {"less than the month", {kept(50000)}, 7, "2026-10-17", "2026-10-18", 250000},
        {"two months and some", {kept(500000), kept(50000)}, 9, "2026-12-17", "2026-12-18", 150000},
        {"a deposit pays no month", {kept(300000, "deposit")}, 7, "2026-10-17", "2026-10-18", 200000},
    };
    for (const Case &c : cases) {
        const QJsonObject shown = contractsWithKeptPayments(QList<QJsonObject>{tenancy}, c.payments).at(0);
        EXPECT_EQ(shown.value("full_months_paid").toInt(), c.months) << c.what;
        EXPECT_EQ(shown.value("paid_through_date").toString(), c.paidThrough) << c.what;
        EXPECT_EQ(shown.value("next_rent_month").toString(), c.next) << c.what;
        EXPECT_EQ(shown.value("partial_next_month").toDouble(), c.saved) << c.what;
    }
    // The card says what the payment completed.
    const QStringList lines =
        lineTexts(contractCardTile(contractsWithKeptPayments(QList<QJsonObject>{tenancy}, {kept(100000)}).at(0), false,
                                   "TZS", {}, kEn));
    // With nothing saved the line about savings has to go, or the card would go on showing the
    // 200,000 that the payment has used up.
    EXPECT_FALSE(lines.join('|').contains("saved toward")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.join('|').contains("Paid through 2026-11-17")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.join('|').contains("Next unpaid month 2026-11-18")) << lines.join('|').toStdString();
}

// A contract keeps the names it was made with: the cards read the names its
// unit and house bear now.
TEST(ContractCard, ARenamedHouseOrRoomReadsItsNewName)
{
    // Each contract below was made with "Block A" and "A1". For "u1" the house has a new name, for
    // "u2" the house and the room do, and "u9" is not listed at all.
    const QList<QJsonObject> units{
        QJsonObject{{"id", "u1"}, {"property_id", "p1"}, {"property_name", "Jengo Jipya"}, {"name", "A1"}},
        QJsonObject{{"id", "u2"}, {"property_id", "p1"}, {"property_name", "Jengo Jipya"}, {"name", "Chumba 2"}}};
    const QList<QJsonObject> contracts{contract("c1", "active", "u1"), contract("c2", "ended", "u2"),
                                       contract("c3", "active", "u9")};
    // The same contracts decoded and read in place from an answer's bytes.
    const QByteArray answer = QJsonDocument(QJsonArray{contracts[0], contracts[1], contracts[2]}).toJson(QJsonDocument::Compact);
    // The keys name the fields to be found in the bytes without decoding a row. They cover both
    // the facts and the search, as both are read from the same list.
    const JsonRows readInPlace = *JsonRows::fromJsonList(answer, contractFactKeys() + accommodationContractSearchKeys());
    for (const JsonRows &listed : {JsonRows(contracts), readInPlace}) {
        const QList<QJsonObject> named = contractsWithCurrentPlaceNames(listed, units).toList();
        ASSERT_EQ(named.size(), 3);
        const std::pair<QString, QString> expected[] = {
            {"Jengo Jipya", "A1"}, {"Jengo Jipya", "Chumba 2"}, {"Block A", "A1"}}; // u9 is not listed: as it was
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(named[i].value("property_name").toString(), expected[i].first) << i;
            EXPECT_EQ(named[i].value("unit_name").toString(), expected[i].second) << i;
        }
        // The card makes its subtitle from the row's names, so renaming the row is all that is
        // needed for the tile to follow.
        EXPECT_EQ(contractCardTile(named[0], false, "TZS", {}, kEn).subtitle, "Jengo Jipya • A1");
    }
    // A contract that bears the current names is left as it was read.
    const QList<QJsonObject> current{
        QJsonObject{{"id", "u1"}, {"property_id", "p1"}, {"property_name", "Block A"}, {"name", "A1"}}};
    // The answer is read again because rows from the pass above may have been decoded already, and
    // isDecoded() would then say nothing about this call.
    const JsonRows fresh = *JsonRows::fromJsonList(answer, contractFactKeys() + accommodationContractSearchKeys());
    const JsonRows unchanged = contractsWithCurrentPlaceNames(fresh, current);
    for (qsizetype i = 0; i < unchanged.size(); ++i)
        EXPECT_FALSE(unchanged.isDecoded(i)) << i;
    // Contracts whose names are current are left undecoded.
    EXPECT_EQ(contractsWithCurrentPlaceNames(contracts, {}).toList(), contracts);
}

// Among many rooms, their ids short and long (some written alike but for
// their last bytes), each contract reads the names of its own room; a room
// listed twice reads as its last listing; a room with an id of a number
// reads as its text.
TEST(ContractCard, EachContractReadsTheNamesOfItsOwnRoomAmongMany)
{
    // Odd numbers give short ids and even ones long ids that differ only at the end. Comparing
    // just a beginning or a length would mix up the long ones.
    const auto unitId = [](int i) {
        return i % 2 ? QStringLiteral("u%1").arg(i) : QStringLiteral("a-room-of-a-long-id-%1").arg(i);
    };
    QList<QJsonObject> units;
    for (int i = 0; i < 300; ++i)
        units.append(QJsonObject{{"id", unitId(i)}, {"property_name", QStringLiteral("House %1").arg(i)},
                                 {"name", QStringLiteral("Room %1").arg(i)}});
    // Lists room 8 a second time under other names. The later entry has to win, and the contract
    // "c8" below checks it.
    units.append(QJsonObject{{"id", unitId(8)}, {"property_name", "House 8 again"}, {"name", "Room 8 again"}});
    // This id is a JSON number while the contract holds the text "77777". They must count as the
    // same room.
    units.append(QJsonObject{{"id", 77777}, {"property_name", "Numbered"}, {"name", "N"}});
    QList<QJsonObject> contracts;
    // Steps of seven take odd and even rooms in turn, so both kinds of id are looked up. Room 8 is
    // not among them, and its contract is added separately.
    for (int i = 0; i < 300; i += 7)
        contracts.append(contract(QStringLiteral("c%1").arg(i), "active", unitId(i)));
    contracts.append(contract("c8", "active", unitId(8)));
    contracts.append(contract("cn", "active", "77777"));
    contracts.append(contract("cx", "active", "u301"));
    QJsonArray array;
    for (const QJsonObject &c : contracts)
        array.append(c);
    const QByteArray answer = QJsonDocument(array).toJson(QJsonDocument::Compact);
    const JsonRows readInPlace = *JsonRows::fromJsonList(answer, contractFactKeys() + accommodationContractSearchKeys());
    for (const JsonRows &listed : {JsonRows(contracts), readInPlace}) {
        const QList<QJsonObject> named = contractsWithCurrentPlaceNames(listed, units).toList();
        ASSERT_EQ(named.size(), contracts.size());
        for (qsizetype at = 0; at < named.size(); ++at) {
            const QString id = named[at].value("id").toString();
            // The number in the contract's id leads back to its room. For "cn" and "cx" the
            // conversion gives 0, which isn't used because both are named in the choice below.
            const int i = id.mid(1).toInt();
            const auto [house, room] = id == "c8"   ? std::pair<QString, QString>("House 8 again", "Room 8 again")
                                       : id == "cn" ? std::pair<QString, QString>("Numbered", "N")
                                       : id == "cx" ? std::pair<QString, QString>("Block A", "A1") // no such room: as it was
                                                    : std::pair(QStringLiteral("House %1").arg(i), QStringLiteral("Room %1").arg(i));
            EXPECT_EQ(named[at].value("property_name").toString(), house) << id.toStdString();
            EXPECT_EQ(named[at].value("unit_name").toString(), room) << id.toStdString();
        }
    }
}

// Rent that no tenancy could be paid is refused before it is sent, with its
// reason; an ordinary amount, a deposit-sized one and no rate pass.
TEST(ContractPayment, RentOfMoreThanACenturyIsRefused)
{
    const QString refused = "No rent is paid more than 100 years ahead. Enter the amount received.";
    const struct {
        QString amount;
        double rate;
        QString refusal;
    } cases[] = {
        {"999,999,999,999", 300000, refused},
        {"1,000,000,000,000,000", 300000, refused},
        {"360,000,000", 300000, ""},  // 1,200 months: a century exactly
        {"360,300,000", 300000, refused},
        {"12,950,000", 350000, ""},   // warned of, not refused
        {"999,999,999,999", 0, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(rentAmountRefusal(c.amount, c.rate, kEn), c.refusal) << c.amount.toStdString();
}

TEST(ContractCreate, RefusalTexts)
{
    // Wraps the error as an exception pointer, the form in which the text functions take a
    // failure, so no request is needed to test them.
    const auto refusal = [](int status, QJsonValue body) {
        ApiError error(ApiErrorKind::badResponse, ApiRequest{});
        error.status = status;
        error.body = body;
        return std::make_exception_ptr(error);
    };
    // The texts go from the particular to the general: the server's detail if it gave one, a plain
    // refusal for a 422 without it, and advice to check the connection for a 500.
    EXPECT_EQ(contractSaveFailureText(refusal(422, QJsonObject{{"detail", "Room taken"}}), kEn), "Room taken");
    EXPECT_EQ(contractSaveFailureText(refusal(422, QJsonObject{}), kEn), "Could not create the tenancy.");
    EXPECT_EQ(contractSaveFailureText(refusal(500, QJsonValue("oops")), kEn),
              "Could not create the tenancy. Check your connection and try again.");
    EXPECT_EQ(paymentSaveFailureText(refusal(422, QJsonObject{{"detail", "Closed"}}), kEn), "Closed");
    // A body that is an array has no detail to look up and must lead to the general text.
    EXPECT_EQ(paymentSaveFailureText(refusal(422, QJsonArray{}), kEn), "Could not record the payment.");
}

TEST(ContractPayment, MonthsAndAmountFollowEachOther)
{
    EXPECT_EQ(monthsForAmount("1,000", 400), QString("2"));
    EXPECT_EQ(monthsForAmount("1,250", 500), QString("2"));
    // Without a rent there is no value at all, so the months field can be left alone. The hint is
    // different: it always gives a text and counts 0 months.
    EXPECT_FALSE(monthsForAmount("1,000", 0).has_value());
    EXPECT_EQ(amountForMonths("3", 400), "1,200");
    // Whole months are required. A fraction is not rounded but gives "0", the same as a word or an
    // empty field.
    for (const char *text : {"2.5", "two", ""})
        EXPECT_EQ(amountForMonths(text, 500), "0") << text;
    struct Case {
        QString amount;
        double rate;
        QString hint;
    };
    // The rest is what the full months leave: 1,000 − 2 × 400 = 200. With no rate the whole amount
    // is the rest, so 300 goes toward the next month and nothing is divided by zero.
    const Case cases[] = {
        {"1,000", 400, "2 full months + TZS 200 toward the next month"},
        {"1,500", 500, "3 full months covered"},
        {"", 500, "0 full months covered"},
        {"300", 0, "0 full months + TZS 300 toward the next month"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(paymentCoverageHint(c.amount, c.rate, "TZS", kEn), c.hint);
}

TEST(ContractPayment, TheHintIsExactForEveryAmountTheFieldTakesAndWarnsOfYearsAhead)
{
    const QString warning = "This amount pays more than 3 years of rent. Check it before saving.";
    struct Case {
        QString amount;
        double rate;
        QString months;
        QString hint;
    };
    // 2,857,142,857,142 × 350,000 is 999,999,999,999,700,000, which leaves 299,999. At 0.75 the
    // number of months is larger than a signed 64-bit number can hold, and the rest is still exact
    // at 0.25. The warning starts above 36 months: 12,600,000 at 350,000 is exactly 36 and passes,
    // one month more brings it.
    const Case cases[] = {
        // A double would make the rest 300,032: the exact rest is 299,999.
        {"999,999,999,999,999,999", 350000, "2857142857142",
         "2857142857142 full months + TZS 299,999 toward the next month\n" + warning},
        {"9,223,372,036,854,775,807", 0.75, "12297829382473034409",
         "12297829382473034409 full months + TZS 0.25 toward the next month\n" + warning},
        {"3,500,000,000", 350000, "10000", "10000 full months covered\n" + warning},
        {"12,600,000.00", 350000, "36", "36 full months covered"},
        {"12,950,000", 350000, "37", "37 full months covered\n" + warning},
        {"700,000.75", 350000, "2", "2 full months + TZS 0.75 toward the next month"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(monthsForAmount(c.amount, c.rate), c.months) << c.amount.toStdString();
        EXPECT_EQ(paymentCoverageHint(c.amount, c.rate, "TZS", kEn), c.hint) << c.amount.toStdString();
        // The form can show the warning by itself or as the end of the hint, and both must decide
        // alike.
        EXPECT_EQ(paymentCoverageWarning(c.amount, c.rate, kEn).has_value(), c.hint.endsWith(warning))
            << c.amount.toStdString();
    }
    // No rate means no months, so even a large amount can't be said to reach years ahead.
    EXPECT_FALSE(paymentCoverageWarning("999,999,999", 0, kEn).has_value());
}

TEST(ContractPayment, BodiesOfHotelRentAndDeposit)
{
    PaymentEntry entry;
    entry.amountText = "1,200";
    entry.category = "mobile_money";
    entry.provider = "M-Pesa";
    entry.paymentDate = QDate(2024, 3, 20);
    // The 20th is given on purpose: the body must name the first day of that month, 1 April.
    entry.firstRentMonth = QDate(2024, 4, 20);
    const QJsonObject rent = contractPaymentBody(QJsonValue("c1"), entry, false);
    // Category and provider are joined with a colon into one method. Rent of a tenancy asks for
    // the extension, and the amount is sent as a number without its separator.
    EXPECT_EQ(rent, (QJsonObject{{"contract_id", "c1"}, {"amount", 1200}, {"payment_date", "2024-03-20"},
                                 {"method", "mobile_money:M-Pesa"}, {"payment_type", "rent"}, {"extend_contract", true},
                                 {"rent_start_month", "2024-04-01"}}));
    entry.paymentType = "deposit";
    // A deposit pays for no month, so it must not lengthen the agreement. The first rent month is
    // still sent along.
    const QJsonObject deposit = contractPaymentBody(QJsonValue("c1"), entry, false);
    EXPECT_FALSE(deposit.value("extend_contract").toBool());
    EXPECT_EQ(deposit.value("rent_start_month").toString(), "2024-04-01");
    // The entry still says "deposit" from the step before, but a hotel takes none, so the payment
    // goes out as rent. The id was passed as a number and stays one.
    const QJsonObject hotel = contractPaymentBody(QJsonValue(7), entry, true);
    EXPECT_EQ(hotel.value("payment_type").toString(), "rent");
    EXPECT_FALSE(hotel.value("extend_contract").toBool());
    EXPECT_FALSE(hotel.contains("rent_start_month"));
    EXPECT_EQ(hotel.value("contract_id").toInt(), 7);

    // The contract's own next unpaid month comes first, and the date passed in stands in when the
    // row has none. Either one is moved back to the first of its month.
    EXPECT_EQ(paymentFirstRentMonth(QJsonObject{{"next_rent_month", "2024-05-15"}}, QDate(2024, 3, 9)), QDate(2024, 5, 1));
    EXPECT_EQ(paymentFirstRentMonth(QJsonObject{}, QDate(2024, 3, 9)), QDate(2024, 3, 1));
}

TEST(ContractPayment, TheResultNamesAnExtensionOnlyWhenTheEndMoves)
{
    // Rent 350,000 from 1 Jan; 850,000 rent and a 200,000 deposit paid (two
    // full months, to 1 Mar); the agreement ends on 1 Apr.
    QJsonObject tenancy = contract("t1", "active");
    tenancy.insert("rate", 350000);
    tenancy.insert("start_date", "2026-01-01");
    tenancy.insert("end_date", "2026-04-01");
    tenancy.insert("paid", 1050000);
    tenancy.insert("deposit_paid", 200000);
    // Builds just the three fields of a payment body that the title depends on.
    const auto pay = [](double amount, const char *type, bool extend) {
        return QJsonObject{{"amount", amount}, {"payment_type", type}, {"extend_contract", extend}};
    };
    struct Case {
        const char *what;
        QJsonObject body;
        bool hotel;
        QString title;
    };
    // The rent so far is 1,050,000 − 200,000 = 850,000. With 200,000 more it is three months and
    // reaches 1 April, exactly the end, which doesn't move. With 550,000 it is 1,400,000, four
    // months up to 1 May, and the end has to follow. The remaining cases use that same amount to
    // show that the request, the payment type and the hotel mode can each rule an extension out.
    const Case cases[] = {
        {"a part of a month", pay(100000, "rent", true), false, "Payment Recorded"},
        {"months inside the agreement", pay(200000, "rent", true), false, "Payment Recorded"},
        {"months past the end", pay(550000, "rent", true), false, "Payment and extension saved"},
        {"past the end, no extension asked", pay(550000, "rent", false), false, "Payment Recorded"},
        {"a deposit", pay(550000, "deposit", true), false, "Payment Recorded"},
        {"a hotel payment", pay(550000, "rent", true), true, "Payment Recorded"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tr(kEn, paymentResultTitleKey(tenancy, c.body, c.hotel)), c.title) << c.what;
}

TEST(ContractPayment, ResultTextSaysWhereThePaymentIs)
{
    // The row itself tells where the payment lies: without the offline mark it counts as saved,
    // and with it the text must not claim that the server has it.
    EXPECT_EQ(paymentResultText(QJsonObject{{"amount", 800}}, "TZS", kEn), "TZS 800\n\nThe payment is saved.");
    EXPECT_EQ(paymentResultText(QJsonObject{{"amount", 800}, {"pending_offline", true}}, "TZS", kEn),
              "TZS 800\n\nSaved on this device. It will go to the server when it answers.");
}
