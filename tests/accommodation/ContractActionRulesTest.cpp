// The rules of a contract card's actions: the cash history's ledger copy and
// tiles, the rent history and extension notice documents, the bodies of an
// edit, an end and an extension, and the dates they move.

#include "features/accommodation/ContractActionRules.h"
#include "features/accommodation/ContractLedger.h"

#include "export/ExportTestSupport.h"
#include "net/ApiError.h"

#include <QJsonArray>
#include <QTimeZone>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace kivo;
using kivo::test::OpenedPdf;

namespace {

// Tests the functions behind a contract card's actions by passing in JSON objects and fixed dates
// and comparing the texts, dates and request bodies that come back. Documents are examined at two
// stages: as a list of elements, read through textsOf and tableOf, and as finished PDF bytes,
// reopened with OpenedPdf. ledgerRow is the common sample, and ledgerForContract fills a ledger's
// gaps from its contract before the history functions use it. The present moment is handed in as a
// parameter, here and as now or today below, so results do not depend on the day of the run.
const QDateTime kGenerated(QDate(2024, 3, 6), QTime(14, 5));

// The amounts agree with each other: the first payment's 500 is split 400 and 100 over January and
// February, and with the deposit of 150 makes the 650 received. The second payment has no id, date
// or rent months on purpose, which several tests rely on.
QJsonObject ledgerRow()
{
    return QJsonObject{
        {"business_name", "Demo Nyumba"},
        {"occupant_name", "Neema Juma"},
        {"property_name", "Block A"},
        {"unit_name", "A2"},
        {"start_date", "2024-01-15"},
        {"end_date", "2024-12-15"},
        {"total_received", 650},
        {"months", QJsonArray{QJsonObject{{"month", "2024-01-01"}, {"paid", 400}, {"due", 400}, {"status", "paid"}},
                              QJsonObject{{"month", "2024-02-01"}, {"paid", 100}, {"due", 400}, {"status", "partial"}}}},
        {"payments", QJsonArray{QJsonObject{{"id", "p1"}, {"amount", 500}, {"method", "mobile_money:M-Pesa"},
                                            {"payment_type", "rent"}, {"payment_date", "2024-01-15"},
                                            {"rent_months", QJsonArray{QJsonObject{{"month", "2024-01-01"}, {"amount", 400}},
                                                                       QJsonObject{{"month", "2024-02-01"}, {"amount", 100}}}}},
                                QJsonObject{{"amount", 150}, {"method", "cash"}, {"payment_type", "deposit"}}}}};
}

// Keeps the texts in document order and skips other kinds. Tables and message boxes therefore
// never appear in the expected lists and are looked up on their own.
QStringList textsOf(const std::vector<ContractDocElement> &elements)
{
    QStringList texts;
    for (const ContractDocElement &e : elements) {
        if (e.kind == ContractDocElement::Kind::Text)
            texts << e.text;
    }
    return texts;
}

// Returns the first table as a pointer into the caller's vector, so that vector must outlive the
// pointer; nullptr means the document has no table.
const ContractDocElement *tableOf(const std::vector<ContractDocElement> &elements)
{
    for (const ContractDocElement &e : elements) {
        if (e.kind == ContractDocElement::Kind::Table)
            return &e;
    }
    return nullptr;
}

// Reopens the bytes as a reader would and returns the lines of text. The check is an EXPECT
// because gtest's fatal ASSERT cannot be used in a function that returns a value.
QStringList pdfLines(const QByteArray &bytes, int *pages = nullptr)
{
    OpenedPdf pdf(bytes);
    EXPECT_TRUE(pdf.ready());
    if (pages)
        *pages = pdf.pageCount();
    return pdf.lines();
}

} // namespace

// ---- Cash history

TEST(ContractActionRules, LedgerTakesMissingDatesAndABlankWhatsAppFromTheContract)
{
    // The blanks around the number are deliberate: the merged ledger must hold it trimmed.
    const QJsonObject contract{{"start_date", "2024-01-15"}, {"end_date", "2024-12-15"}, {"occupant_whatsapp_phone", " +255712000111 "}};
    struct Case {
        const char *name;
        QJsonObject ledger;
        QString start;
        QString whatsApp;
    };
    // Null counts as missing for the date and blanks count as missing for the number, so both fall
    // back to the contract. A value the ledger really has wins, as the third case shows with 1
    // February against the contract's 15 January.
    const std::vector<Case> cases = {
        {"missing", QJsonObject{}, "2024-01-15", "+255712000111"},
        {"null and blank", QJsonObject{{"start_date", QJsonValue()}, {"occupant_whatsapp_phone", "  "}}, "2024-01-15", "+255712000111"},
        {"its own", QJsonObject{{"start_date", "2024-02-01"}, {"occupant_whatsapp_phone", "+255700000000"}}, "2024-02-01",
         "+255700000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject shown = ledgerForContract(c.ledger, contract);
        EXPECT_EQ(shown.value("start_date").toString(), c.start);
        // None of the ledgers above has an end date, so in each case it comes from the contract.
        EXPECT_EQ(shown.value("end_date").toString(), "2024-12-15");
        EXPECT_EQ(shown.value("occupant_whatsapp_phone").toString(), c.whatsApp);
    }
    // A contract without a number leaves the ledger's blank.
    EXPECT_EQ(mergeLedgerWhatsApp(QJsonObject{{"occupant_whatsapp_phone", ""}}, QJsonObject{}).value("occupant_whatsapp_phone").toString(),
              "");
}

TEST(ContractActionRules, PaymentCardsShowTheirLinesAndOnlyPaymentsWithAnIdCanBeDeleted)
{
    const QJsonArray payments = ledgerRow().value("payments").toArray();
    const RecordTile rent = ledgerPaymentTile(payments[0].toObject(), "TZS", "en");
    EXPECT_EQ(rent.title, "TZS 500");
    EXPECT_EQ(rent.subtitle, "15 Jan 2024");
    QStringList lines;
    for (const TileLine &line : rent.lines)
        lines << line.text;
    // The method is split at its colon into a readable kind and the provider:
    // "mobile_money:M-Pesa" becomes "Mobile Money · M-Pesa". The last line lists each month with
    // its own share of the 500.
    EXPECT_EQ(lines, (QStringList{"Mobile Money · M-Pesa", "Rent", "Applied to Jan 2024 (TZS 400), Feb 2024 (TZS 100)"}));
    EXPECT_TRUE(rent.button.shown());

    const RecordTile deposit = ledgerPaymentTile(payments[1].toObject(), "TZS", "en");
    // Without a payment date the method moves up into the subtitle, so the first line below it is
    // the payment type and "Cash" is not shown twice.
    EXPECT_EQ(deposit.subtitle, "Cash");
    EXPECT_EQ(deposit.lines.value(0).text, "Security deposit");
    EXPECT_FALSE(deposit.button.shown());
}

TEST(ContractActionRules, AppliedToUsesThePaymentsAmountForRowsWithoutOneAndSkipsRowsWithoutMonth)
{
    // Four rows, each lacking something: a month without an amount, an empty month, an amount
    // without a month, and a month that is not a date.
    const QJsonObject payment{{"amount", 250},
                              {"rent_months", QJsonArray{QJsonObject{{"month", "2024-03-01"}}, QJsonObject{{"month", ""}},
                                                         QJsonObject{{"amount", 5}}, QJsonObject{{"month", "March"}}}}};
    // The first row borrows the payment's 250. The two rows without a month are dropped, and
    // "March", which cannot be read as a date, is printed as sent, also with 250.
    EXPECT_EQ(ledgerAppliedTo(payment, "TZS", "en"), "Applied to Mar 2024 (TZS 250), March (TZS 250)");
    // When no row survives, the whole line is empty, with no "Applied to" left standing alone.
    EXPECT_EQ(ledgerAppliedTo(QJsonObject{{"amount", 1}, {"rent_months", QJsonArray{QJsonObject{{"month", " "}}}}}, "TZS", "en"), "");
}

TEST(ContractActionRules, MonthLinesTakeTheirLookFromTheStatusAsSent)
{
    // The status is matched exactly as sent. "Paid" with a capital gets the same neutral clock as
    // an empty status, not the check mark.
    const std::vector<std::pair<QString, QString>> cases = {
        {"paid", "check_circle"}, {"partial", "timelapse"}, {"unpaid", "error"}, {"Paid", "schedule"}, {"", "schedule"}};
    for (const auto &[status, icon] : cases) {
        SCOPED_TRACE(status.toStdString());
        EXPECT_EQ(ledgerMonthLook(status).icon, icon);
    }
    // The second argument is the contract's start, whose day sets where each rent month begins. A
    // start on the 15th makes February run from 15/02 to 15/03, although the row itself says
    // 2024-02-01.
    const RecordTile month = ledgerMonthTile(QJsonObject{{"month", "2024-02-01"}, {"paid", 100}, {"due", 400}, {"status", "partial"}},
                                             QJsonValue("2024-01-15"), "TZS", "en");
    EXPECT_EQ(month.title, "February 2024 (15/02/2024 – 15/03/2024)");
    EXPECT_EQ(month.subtitle, "Covered TZS 100 of TZS 400");
    EXPECT_EQ(month.trailing, "PARTIAL");
}

TEST(ContractActionRules, TotalLineCountsPaymentsOnlyWhenThereAreSome)
{
    EXPECT_EQ(ledgerTotalText(ledgerRow(), "TZS", "en"), "Total cash received: TZS 650 · 2 payments");
    // An empty ledger reads as a total of 0 and drops the count together with its separating dot.
    EXPECT_EQ(ledgerTotalText(QJsonObject{}, "TZS", "en"), "Total cash received: TZS 0");
}

TEST(ContractActionRules, AReversedPaymentLeavesTheShownCopy)
{
    // Removing p1 takes its 500 off the total as well, so 650 becomes 150, the deposit that
    // remains. List and total have to change together or the shown copy would contradict itself.
    const QJsonObject left = ledgerWithoutPayment(ledgerRow(), "p1");
    EXPECT_EQ(left.value("payments").toArray().size(), 1);
    EXPECT_EQ(left.value("total_received").toDouble(), 150);
    // The sample's second payment has no id, which reads as an empty string. An empty id to remove
    // must still match nothing, or that payment would vanish.
    EXPECT_EQ(ledgerWithoutPayment(ledgerRow(), "").value("payments").toArray().size(), 2);
}

TEST(ContractActionRules, RentHistoryExportNamesTheOccupantOrTenant)
{
    // The sample ledger has no WhatsApp number, so the one expected below shows that the merge ran
    // before the export read it.
    ContractExportTexts named = rentHistoryExport(ledgerForContract(ledgerRow(), QJsonObject{{"occupant_whatsapp_phone", "+255712000111"}}), "en");
    EXPECT_EQ(named.baseName, "rent-history-Neema Juma");
    EXPECT_EQ(named.text, "Rent history for Neema Juma");
    EXPECT_EQ(named.subject, "Rent history • Neema Juma");
    EXPECT_EQ(named.whatsAppPhone, "+255712000111");
    // Without an occupant the file name and subject fall back to "tenant", and the number stays
    // empty.
    const ContractExportTexts nameless = rentHistoryExport(QJsonObject{}, "en");
    EXPECT_EQ(nameless.baseName, "rent-history-tenant");
    EXPECT_EQ(nameless.subject, "Rent history • tenant");
    EXPECT_EQ(nameless.whatsAppPhone, "");
}

TEST(ContractActionRules, RentHistoryElementsFollowTheDocumentsOrder)
{
    // The list fixes the order as well as the words. The table stands between these texts but is
    // not among them, since textsOf leaves it out.
    const std::vector<ContractDocElement> elements = rentHistoryElements(ledgerRow(), "TZS", "en", kGenerated);
    EXPECT_EQ(textsOf(elements), (QStringList{"Demo Nyumba", "RENT HISTORY", "Tenant: Neema Juma", "Property Unit: Block A / A2",
                                              "Start date: 15 January 2024", "End date: 15 December 2024",
                                              "MONTH COVERAGE (TOTALS)", "How much of each month is covered after combining payments.",
                                              "Generated 6 Mar 2024, 14:05", "Kivo Revaz and Inventory APP"}));
    EXPECT_TRUE(elements.front().accent && elements.front().bold);
    EXPECT_EQ(elements.front().size, 13);
    const ContractDocElement *table = tableOf(elements);
    ASSERT_NE(table, nullptr);
    // One header row and the sample's two months. The size check is fatal because the rows are
    // indexed right after it.
    ASSERT_EQ(table->rows.size(), 3u);
    EXPECT_EQ(table->rows[0], (QStringList{"Month", "Paid", "Due", "Status"}));
    EXPECT_EQ(table->rows[2], (QStringList{"February 2024 (15/02/2024 – 15/03/2024)", "TZS 100", "TZS 400", "PARTIAL"}));

    // Nothing known: dashes, the fallback business and the empty-months text instead of a table.
    const std::vector<ContractDocElement> bare = rentHistoryElements(QJsonObject{}, "TZS", "en", kGenerated);
    // Every field is missing here, so each label must still be printed with a dash rather than be
    // dropped.
    const QStringList texts = textsOf(bare);
    EXPECT_EQ(texts.value(0), "Kivo Business");
    EXPECT_TRUE(texts.contains("Tenant: -"));
    EXPECT_TRUE(texts.contains("Property Unit: - / -"));
    EXPECT_TRUE(texts.contains("Start date: -"));
    EXPECT_TRUE(texts.contains("No Rent Months Recorded Yet"));
    EXPECT_EQ(tableOf(bare), nullptr);
}

TEST(ContractActionRules, RentHistoryMonthsAreLabelledFromTheContractStartWhenTheLedgerHasNone)
{
    // The sample starts on the 15th and the contract below on the 10th. With the ledger's own date
    // removed, a label running from the 10th can only have come from the contract.
    QJsonObject ledger = ledgerRow();
    ledger.remove("start_date");
    const std::vector<ContractDocElement> elements =
        rentHistoryElements(ledgerForContract(ledger, QJsonObject{{"start_date", "2024-01-10"}}), "TZS", "en", kGenerated);
    ASSERT_NE(tableOf(elements), nullptr);
    // Row 0 is the header, so the first month is row 1.
    EXPECT_EQ(tableOf(elements)->rows[1].value(0), "January 2024 (10/01/2024 – 10/02/2024)");
}

TEST(ContractActionRules, RentHistoryPdfFlowsOverPagesWithItsTable)
{
    QJsonObject ledger = ledgerRow();
    QJsonArray months;
    // Sixty months, from January 2020 to December 2024, are more rows than one page holds, which
    // forces the table to break.
    for (int i = 0; i < 60; ++i)
        months.append(QJsonObject{{"month", QDate(2020, 1, 1).addMonths(i).toString(Qt::ISODate)}, {"paid", 400}, {"due", 400},
                                  {"status", "paid"}});
    ledger.insert("months", months);
    int pages = 0;
    const QStringList lines = pdfLines(buildRentHistoryPdf(ledger, "TZS", "en", kGenerated), &pages);
    EXPECT_GT(pages, 1);
    // The first and last lines of the whole file pin the business name to the top of the first
    // page and the foot to the end of the last.
    EXPECT_EQ(lines.value(0), "Demo Nyumba");
    EXPECT_EQ(lines.last(), "Kivo Revaz and Inventory APP");
    EXPECT_TRUE(lines.contains("RENT HISTORY"));
    EXPECT_FALSE(lines.contains("VIEW RENT HISTORY"));
}

// Eight months fit one page in every language: Arabic took two, the second
// holding only the repeated header and one row.
TEST(ContractActionRules, RentHistoryOfEightMonthsFitsOnePageInEveryLanguage)
{
    QJsonObject ledger = ledgerRow();
    QJsonArray months;
    // Months 0, 3 and 6 are partial and the other five paid, so both status words take part in the
    // layout.
    for (int i = 0; i < 8; ++i)
        months.append(QJsonObject{{"month", QDate(2024, 1, 1).addMonths(i).toString(Qt::ISODate)}, {"paid", 400},
                                  {"due", 400}, {"status", i % 3 == 0 ? "partial" : "paid"}});
    ledger.insert("months", months);
    for (const char *language : {"ar", "sw", "en"}) {
        SCOPED_TRACE(language);
        // Counts pages on the laid-out document, without writing and reopening a PDF.
        EXPECT_EQ(contractDocument(rentHistoryElements(ledger, "TZS", QLatin1String(language), kGenerated)).pageCount(), 1);
    }
}

// ---- Editing and ending

TEST(ContractActionRules, EditStartsFromTheContract)
{
    struct Case {
        const char *name;
        QJsonObject contract;
        bool same;
        bool deposit;
    };
    // The WhatsApp switch starts on only if both numbers are there and equal once outer blanks are
    // ignored; a missing number does not count as the same. The deposit switch needs an amount
    // above zero, so both 0 and the unreadable "x" leave it off.
    const std::vector<Case> cases = {
        {"same number apart from blanks", QJsonObject{{"occupant_phone", "+255 712"}, {"occupant_whatsapp_phone", " +255 712 "}, {"deposit", 300}},
         true, true},
        {"no WhatsApp number", QJsonObject{{"occupant_phone", "+255712"}, {"deposit", 0}}, false, false},
        {"another number", QJsonObject{{"occupant_phone", "+255712"}, {"occupant_whatsapp_phone", "+255713"}, {"deposit", "x"}}, false, false},
    };
    // Taken by value because the dates shared by all cases are added to the contract inside the
    // loop.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        c.contract.insert("start_date", "2024-01-01");
        c.contract.insert("end_date", "2024-12-31");
        const std::optional<ContractEditValues> values = contractEditValues(c.contract);
        ASSERT_TRUE(values);
        EXPECT_EQ(values->sameWhatsApp, c.same);
        EXPECT_EQ(values->useDeposit, c.deposit);
        EXPECT_EQ(values->start, QDate(2024, 1, 1));
    }
    // One unreadable date is enough to return no values at all, so an edit cannot begin with half
    // of its period.
    EXPECT_FALSE(contractEditValues(QJsonObject{{"start_date", "2024-01-01"}, {"end_date", "soon"}}));
}

TEST(ContractActionRules, EditBodyKeepsTypedTextTheRateAndABookingsDepositAtZero)
{
    ContractEditValues values;
    values.name = " Juma Ali ";
    values.phone = " +255712 ";
    values.whatsApp = "ignored";
    values.sameWhatsApp = true;
    values.useDeposit = true;
    values.depositText = "1,500";
    values.start = QDate(2024, 4, 1);
    values.end = QDate(2024, 4, 3);
    // The rate is text with a trailing zero. It must go back exactly so, since reading it as a
    // number and writing it again would lose the zero.
    const QJsonObject contract{{"rate", "60000.50"}};
    // The last argument tells a booking from a tenancy; false is the tenancy, which may carry a
    // deposit. The name and phone keep their outer blanks here, unlike the exported phone numbers
    // elsewhere in these tests.
    const QJsonObject rental = contractEditBody(contract, values, false);
    EXPECT_EQ(rental.value("occupant_name").toString(), " Juma Ali ");
    EXPECT_EQ(rental.value("occupant_phone").toString(), " +255712 ");
    // While the switch is on, the phone is copied over whatever the WhatsApp field holds, so
    // "ignored" must not be sent.
    EXPECT_EQ(rental.value("occupant_whatsapp_phone").toString(), " +255712 ");
    EXPECT_EQ(rental.value("start_date").toString(), "2024-04-01");
    EXPECT_EQ(rental.value("end_date").toString(), "2024-04-03");
    EXPECT_EQ(rental.value("rate"), QJsonValue("60000.50"));
    // The grouping comma is accepted: "1,500" is sent as 1500.
    EXPECT_EQ(rental.value("deposit").toDouble(), 1500);
    // The same values sent for a booking give a deposit of 0, although the switch is on and an
    // amount is typed.
    EXPECT_EQ(contractEditBody(contract, values, true).value("deposit").toDouble(), 0);
    // Both switches go off while the typed texts stay. The deposit becomes 0 in spite of "1,500",
    // and the WhatsApp field's own text is now used.
    values.useDeposit = false;
    values.sameWhatsApp = false;
    const QJsonObject off = contractEditBody(contract, values, false);
    EXPECT_EQ(off.value("deposit").toDouble(), 0);
    EXPECT_EQ(off.value("occupant_whatsapp_phone").toString(), "ignored");
}

TEST(ContractActionRules, AStartMovedOntoOrPastTheEndTakesTheEndToTheNextDay)
{
    const QDate end(2024, 5, 10);
    // A start on 9 May leaves the end on the 10th, since one day still lies between them. A start
    // on the 10th itself pushes the end to the 11th, and 1 June pushes it to 2 June, so the end
    // stays after the start.
    const std::vector<std::pair<QDate, QDate>> cases = {
        {QDate(2024, 5, 1), end}, {QDate(2024, 5, 9), end}, {QDate(2024, 5, 10), QDate(2024, 5, 11)}, {QDate(2024, 6, 1), QDate(2024, 6, 2)}};
    for (const auto &[start, expected] : cases)
        EXPECT_EQ(editEndAfterStartMoved(start, end), expected) << start.toString(Qt::ISODate).toStdString();
}

TEST(ContractActionRules, EndPickerOpensOnTheStartOfAComingStayElseToday)
{
    const QDate today(2024, 3, 6);
    // The later of the start and today is used: a stay starting on 13 March opens the picker
    // there, while one begun in January opens it on 6 March.
    EXPECT_EQ(contractEndPickerStart(QDate(2024, 3, 13), today), QDate(2024, 3, 13));
    EXPECT_EQ(contractEndPickerStart(QDate(2024, 1, 1), today), today);
    EXPECT_EQ(contractEndPickerStart(today, today), today);
    // The flag changes only the note; the date is sent in ISO form in either case.
    EXPECT_EQ(contractEndBody(QDate(2024, 3, 7), true),
              (QJsonObject{{"end_date", "2024-03-07"}, {"note", "Guest checked out"}}));
    EXPECT_EQ(contractEndBody(QDate(2024, 3, 7), false).value("note").toString(), "Tenancy ended");
}

TEST(ContractActionRules, RefusalsShowTheServersDetailOrTheAgreementText)
{
    // Wraps an answer in an exception pointer, the form in which the text function receives a
    // failure.
    const auto refused = [](int status, const QJsonValue &body) {
        ApiError error(ApiErrorKind::badResponse, ApiRequest{});
        error.status = status;
        error.body = body;
        return std::make_exception_ptr(error);
    };
    EXPECT_EQ(agreementUpdateFailureText(refused(422, QJsonObject{{"detail", "This agreement is closed"}}), "en"),
              "This agreement is closed");
    // An error answer without a detail falls back to the general sentence.
    EXPECT_EQ(agreementUpdateFailureText(refused(500, QJsonObject{}), "en"), "Could not update this agreement.");
    // An exception that is no ApiError must be handled too and gives the same general sentence,
    // without showing its own text.
    EXPECT_EQ(agreementUpdateFailureText(std::make_exception_ptr(std::runtime_error("x")), "en"), "Could not update this agreement.");
}

// ---- Extending

TEST(ContractActionRules, ExtensionCountMustBeAWholeNumberOfAtLeastOne)
{
    // Outer blanks are allowed, so " 3 " is 3. "2.5" is refused rather than rounded, and zero,
    // negative and empty input give no count, so an extension cannot leave the end where it was or
    // move it back.
    const std::vector<std::pair<QString, std::optional<int>>> cases = {
        {"1", 1}, {" 3 ", 3}, {"0", std::nullopt}, {"-2", std::nullopt}, {"x", std::nullopt}, {"", std::nullopt}, {"2.5", std::nullopt}};
    for (const auto &[text, count] : cases)
        EXPECT_EQ(extensionCount(text), count) << text.toStdString();
    // Both keys are sent in either case, with the unused unit at 0: days for a hotel stay, months
    // for a tenancy.
    EXPECT_EQ(extensionBody(2, true), (QJsonObject{{"months", 0}, {"days", 2}}));
    EXPECT_EQ(extensionBody(3, false), (QJsonObject{{"months", 3}, {"days", 0}}));
}

TEST(ContractActionRules, NewEndAddsCalendarDaysOrWholeMonths)
{
    struct Case {
        QDate previous;
        int count;
        bool hotel;
        QDate expected;
    };
    // A month step keeps the day of the month if it exists and otherwise takes the month's last
    // day. One month after 31 January is 29 February in 2024 but 28 February in 2023, and three
    // months after 30 November 2024 land on 28 February 2025, across the year.
    const std::vector<Case> cases = {
        {QDate(2024, 4, 20), 2, true, QDate(2024, 4, 22)},
        {QDate(2024, 3, 10), 3, true, QDate(2024, 3, 13)},
        {QDate(2024, 1, 31), 1, false, QDate(2024, 2, 29)},
        {QDate(2023, 1, 31), 1, false, QDate(2023, 2, 28)},
        {QDate(2024, 11, 30), 3, false, QDate(2025, 2, 28)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.previous.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(extensionNewEnd(QDateTime(c.previous, QTime(0, 0)), c.count, c.hotel).date(), c.expected);
    }
    // Calendar days across a change of clocks keep the time of day.
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime beforeSpring(QDate(2024, 3, 30), QTime(0, 0), berlin);
    const QDateTime after = extensionNewEnd(beforeSpring, 1, true);
    EXPECT_EQ(after.date(), QDate(2024, 3, 31));
    EXPECT_EQ(after.time(), QTime(0, 0));
}

TEST(ContractActionRules, ExtensionStartsFromTheEndOrNowAndShowsTheServersEnd)
{
    const QDateTime now(QDate(2024, 3, 6), QTime(10, 0));
    EXPECT_EQ(extensionPreviousEnd(QJsonObject{{"end_date", "2024-04-20"}}, now).date(), QDate(2024, 4, 20));
    // An end date that cannot be read makes the extension count from now, with the time of day
    // kept.
    EXPECT_EQ(extensionPreviousEnd(QJsonObject{{"end_date", "later"}}, now), now);
    const QDateTime computed(QDate(2024, 4, 22), QTime(0, 0));
    // The server's answer beats the date worked out locally: 25 April is shown although 22 April
    // was computed. The computed date serves when the answer has none.
    EXPECT_EQ(extensionShownEnd(QJsonObject{{"end_date", "2024-04-25"}}, computed).date(), QDate(2024, 4, 25));
    EXPECT_EQ(extensionShownEnd(QJsonObject{}, computed), computed);
    // A message of blanks counts as none and is replaced by the standard sentence, which the last
    // argument picks for a tenancy or a stay. A typed message is used with its outer blanks
    // removed.
    EXPECT_EQ(extensionMessageText("   ", "en", false), "Your tenancy agreement has been extended.");
    EXPECT_EQ(extensionMessageText("   ", "en", true), "Your stay has been extended.");
    EXPECT_EQ(extensionMessageText(" Karibu tena ", "en", true), "Karibu tena");
}

TEST(ContractActionRules, ExtensionNoticeStartsWithTheBusinessNameAndEndsAtThePagesFoot)
{
    const QJsonObject contract{{"occupant_name", "Amina Hassan"}, {"property_name", "Lake View Hotel"}, {"unit_name", "101"},
                               {"occupant_whatsapp_phone", " +255712000111 "}};
    // Mind the order of the two dates: the new end comes first and the previous end second. Both
    // are plain dates, so swapping them would compile and print the notice the wrong way round.
    const std::vector<ContractDocElement> elements = extensionNoticeElements(
        contract, QDateTime(QDate(2024, 4, 22), QTime()), QDateTime(QDate(2024, 4, 20), QTime()), " ", "en", kGenerated,
        "Nyumba Bora Rentals");
    // The business name is printed in capitals. The extension's start date repeats the previous
    // end, 20 April, since the new period follows on directly. The owner's message is missing from
    // this list because it is an element of its own kind.
    EXPECT_EQ(textsOf(elements),
              (QStringList{"NYUMBA BORA RENTALS", "TENANCY EXTENSION NOTICE", "To: Amina Hassan", "Property: Lake View Hotel",
                           "Unit / room: 101", "Previous agreement end date", "20 April 2024", "Extension start date",
                           "20 April 2024", "New agreement end date", "22 April 2024", "Generated 6 Mar 2024, 14:05",
                           "Kivo Revaz and Inventory APP"}));
    const auto box = std::find_if(elements.begin(), elements.end(),
                                  [](const ContractDocElement &e) { return e.kind == ContractDocElement::Kind::Message; });
    ASSERT_NE(box, elements.end());
    EXPECT_EQ(box->title, "MESSAGE FROM THE OWNER");
    // The message passed in was a single blank, so the standard sentence fills the box.
    EXPECT_EQ(box->text, "Your tenancy agreement has been extended.");

    // The same notice again as a real PDF, this time with a typed message, to show that the text
    // survives the drawing.
    int pages = 0;
    const QStringList lines = pdfLines(buildExtensionPdf(contract, QDateTime(QDate(2024, 4, 22), QTime()),
                                                         QDateTime(QDate(2024, 4, 20), QTime()), "Karibu", "en", kGenerated,
                                                         "Nyumba Bora Rentals"),
                                       &pages);
    EXPECT_EQ(pages, 1);
    EXPECT_LT(lines.indexOf("NYUMBA BORA RENTALS"), lines.indexOf("TENANCY EXTENSION NOTICE"));
    // indexOf gives -1 for a line that is not there, and -1 would also pass the comparison above,
    // so the name has to be proved present.
    EXPECT_GE(lines.indexOf("NYUMBA BORA RENTALS"), 0);
    EXPECT_FALSE(lines.contains("KIVO REVAZ"));
    // A business not known (nothing kept on the device) leaves the product's name.
    EXPECT_EQ(textsOf(extensionNoticeElements(contract, QDateTime(QDate(2024, 4, 22), QTime()),
                                              QDateTime(QDate(2024, 4, 20), QTime()), " ", "en", kGenerated))
                  .first(),
              "KIVO REVAZ");
    EXPECT_TRUE(lines.contains("Karibu"));
    EXPECT_TRUE(lines.contains("Kivo Revaz and Inventory APP"));

    // The contract has no mode, so the agreement wording is used even though its property is
    // called a hotel. The number is exported without its outer blanks.
    const ContractExportTexts texts = extensionExport(contract, "en");
    EXPECT_EQ(texts.baseName, "contract-extension-Amina Hassan");
    EXPECT_EQ(texts.text, "Agreement extension for Amina Hassan · Lake View Hotel / 101");
    EXPECT_EQ(texts.subject, "Contract extension • Amina Hassan");
    EXPECT_EQ(texts.whatsAppPhone, "+255712000111");
    EXPECT_EQ(extensionWhatsAppMessage(contract, "en"), "Your agreement extension for Lake View Hotel / 101 is ready.");
}

TEST(ContractActionRules, AnOwnersLongMessageContinuesOnTheNextPagesWholeAndAboveTheFoot)
{
    const QJsonObject contract{{"occupant_name", "Amina Hassan"}, {"property_name", "Lake View"}, {"unit_name", "101"}};
    // About 5,000 characters in numbered sentences.
    QStringList sentences;
    // Each sentence is 66 characters long and one blank joins it to the next, so the loop stops at
    // 75 sentences with 5,024 characters. The numbers are padded to three digits so that a search
    // for one cannot hit the beginning of another, as "Rule1" would in "Rule10".
    for (int i = 1; sentences.join(' ').size() < 5000; ++i)
        sentences << QStringLiteral("Rule%1 of the owner's message about the house rules and the rent.").arg(i, 3, 10, QLatin1Char('0'));
    const QByteArray bytes = buildExtensionPdf(contract, QDateTime(QDate(2024, 4, 22), QTime()), QDateTime(QDate(2024, 4, 20), QTime()),
                                               sentences.join(' '), "en", kGenerated, "Nyumba Bora Rentals");
    OpenedPdf pdf(bytes);
    ASSERT_TRUE(pdf.ready());
    ASSERT_GE(pdf.pageCount(), 2);
    const QString brand = QStringLiteral("Kivo Revaz and Inventory APP");
    for (int i = 1; i <= sentences.size(); ++i) {
        const QString number = QStringLiteral("Rule%1").arg(i, 3, 10, QLatin1Char('0'));
        int page = -1;
        QRectF where;
        // The search ends at the first page that has the number. Testing page in the loop's
        // condition also keeps where from being overwritten by a later page's empty result.
        for (int p = 0; p < pdf.pageCount() && page < 0; ++p) {
            where = pdf.boundsOf(p, number);
            if (!where.isEmpty())
                page = p;
        }
        ASSERT_GE(page, 0) << number.toStdString() << " is missing";
        // Drawn above the page's foot, inside the page.
        const QRectF foot = pdf.boundsOf(page, brand);
        ASSERT_FALSE(foot.isEmpty()) << "page " << page + 1 << " has no foot";
        // Vertical positions grow downwards here, so a bottom edge smaller than the foot's top
        // means the sentence ends above it.
        EXPECT_LT(where.bottom(), foot.top()) << number.toStdString();
    }
    // Finding the last sentence on the last page rules out a trailing page that holds nothing but
    // the foot.
    const QString last = QStringLiteral("Rule%1").arg(sentences.size(), 3, 10, QLatin1Char('0'));
    EXPECT_FALSE(pdf.boundsOf(pdf.pageCount() - 1, last).isEmpty()) << "the message ends on the last page";
}

TEST(ContractActionRules, AHotelStaysExtensionSpeaksOfTheStayAndItsCheckOut)
{
    // The wording follows the contract's mode, not a separate flag. Apart from this key and the
    // phone number, the contract matches the one that gave a tenancy notice above.
    const QJsonObject stay{{"occupant_name", "Amina Hassan"}, {"property_name", "Lake View Hotel"}, {"unit_name", "101"},
                           {"mode", "hotel"}};
    const std::vector<ContractDocElement> elements = extensionNoticeElements(
        stay, QDateTime(QDate(2024, 4, 22), QTime()), QDateTime(QDate(2024, 4, 20), QTime()), " ", "en", kGenerated,
        "Lake View Hotel");
    const QStringList texts = textsOf(elements);
    EXPECT_TRUE(texts.contains("STAY EXTENSION NOTICE")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Previous check-out date"));
    EXPECT_TRUE(texts.contains("New check-out date"));
    // filter matches parts of a text, so this catches the word inside a longer line as well, where
    // contains would look for a whole line. The next check does the same for "agreement", in small
    // letters.
    EXPECT_TRUE(texts.filter("TENANCY").isEmpty());
    EXPECT_TRUE(texts.filter("agreement").isEmpty());
    const auto box = std::find_if(elements.begin(), elements.end(),
                                  [](const ContractDocElement &e) { return e.kind == ContractDocElement::Kind::Message; });
    ASSERT_NE(box, elements.end());
    EXPECT_EQ(box->title, "MESSAGE FROM THE HOTEL");
    EXPECT_EQ(box->text, "Your stay has been extended.");
    const QStringList lines = pdfLines(buildExtensionPdf(stay, QDateTime(QDate(2024, 4, 22), QTime()),
                                                         QDateTime(QDate(2024, 4, 20), QTime()), " ", "en", kGenerated,
                                                         "Lake View Hotel"));
    EXPECT_TRUE(lines.contains("STAY EXTENSION NOTICE"));
    EXPECT_FALSE(lines.contains("TENANCY EXTENSION NOTICE"));

    // The mode reaches the file name, share text and subject too, so a guest is not sent a file
    // named after a contract.
    const ContractExportTexts exported = extensionExport(stay, "en");
    EXPECT_EQ(exported.baseName, "stay-extension-Amina Hassan");
    EXPECT_EQ(exported.text, "Stay extension for Amina Hassan · Lake View Hotel / 101");
    EXPECT_EQ(exported.subject, "Stay extension • Amina Hassan");
    EXPECT_EQ(extensionWhatsAppMessage(stay, "en"), "Your stay extension for Lake View Hotel / 101 is ready.");
}

TEST(ContractActionRules, CheckOutNeedsOneNightAndTellsTheMoneyStillOwed)
{
    // A hotel check-out may fall on the next day at the earliest, while a tenancy may end on the
    // given day itself.
    EXPECT_EQ(contractEndFirstDay(QDate(2024, 3, 6), true), QDate(2024, 3, 7));
    EXPECT_EQ(contractEndFirstDay(QDate(2024, 3, 6), false), QDate(2024, 3, 6));
    // Three nights at 20,000 make 60,000, and with 20,000 paid 40,000 is left, which is also the
    // stored balance. The cases below change one thing at a time to show which of the two figures
    // is used.
    const QJsonObject booking{{"start_date", "2024-03-06"}, {"end_date", "2024-03-09"}, {"rate", 20000},
                              {"paid", 20000}, {"balance", 40000}, {"mode", "hotel"},
                              {"occupant_name", "Amina Hassan"}, {"unit_name", "101"}};
    // The confirmation names whom it checks out, from which room, on which day.
    const QString named = "Amina Hassan, room 101, checks out on 9 Mar 2024.\n\n";
    const QString available = "The room becomes available after checkout. The booking and payment history will be kept.";
    const QString owes = "This guest still owes TZS 40,000 for the stay. After check-out the booking keeps the amount "
                         "owed, and its payment can still be recorded from the booking's card.";
    struct Case {
        const char *what;
        QJsonObject booking;
        QDate day;
        double owed;
        QString text;
    };
    // Only the paid amount changes; the stored balance still says 40,000. Owing nothing therefore
    // shows that the sum is worked out from the rate and the nights.
    QJsonObject paidUp = booking;
    paidUp.insert("paid", 60000);
    // Without a rate the nights cannot be priced, so the stored balance of 40,000 is the answer.
    QJsonObject noRate = booking;
    noRate.remove("rate");
    QJsonObject charity = booking;
    charity.insert("is_charity", true);
    // Leaving on 8 March counts two nights: 40,000 less the 20,000 paid leaves 20,000, whatever
    // the balance says. A stay paid in full says that nothing is owed, but a charity stay has no
    // money paragraph at all, even though its rate and balance are still there.
    const Case cases[] = {
        {"on the booked day", booking, QDate(2024, 3, 9), 40000, named + owes + "\n\n" + available},
        {"a night early", booking, QDate(2024, 3, 8), 20000,
         "Amina Hassan, room 101, checks out on 8 Mar 2024.\n\nThis guest still owes TZS 20,000 for the stay. After "
         "check-out the booking keeps the amount owed, and its payment can still be recorded from the booking's "
         "card.\n\n" + available},
        {"paid in full", paidUp, QDate(2024, 3, 9), 0,
         named + "Nothing is owed for the stay up to this day.\n\n" + available},
        {"no rate: the balance", noRate, QDate(2024, 3, 9), 40000, named + owes + "\n\n" + available},
        {"charity stay", charity, QDate(2024, 3, 9), 0, named + available},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(checkOutMoneyOwed(c.booking, c.day), c.owed) << c.what;
        EXPECT_EQ(checkOutConfirmationText(c.booking, c.day, "TZS", "en"), c.text) << c.what;
    }
    // A tenancy names the unit without the word "room" and says "moves out" instead of "checks
    // out".
    EXPECT_EQ(contractEndNamedText(QJsonObject{{"occupant_name", "Neema Juma"}, {"unit_name", "A2"}}, QDate(2024, 3, 9),
                                   false, "en"),
              "Neema Juma, A2, moves out on 9 Mar 2024.");
}
