// The rental overview's parts: the month's money, each house, the
// agreements ending, the partly paid months and who still owes rent.
#include "features/accommodation/AccommodationDashboard.h"
#include "features/accommodation/AccommodationDashboardParts.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/PluralText.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationDashboardRules.h"

#include <QLabel>

namespace kivo {


// The figures are worked out once here and handed to the parts, so the hero boxes and the lists
// below them show the same amounts. The three boxes are filled by position: cash in, expected
// rent, total unpaid. The labels must therefore already stand in m_heroStats, which buildHero
// fills in rental mode, so this must not run for a hotel page.
void AccommodationDashboard::showRental(const QJsonObject &summary)
{
    const DashboardFigures f = dashboardFigures(summary);
    const QString month = dashboardMonthLabel(appState().clock().now().date(), screenLanguage(this));
    const QString code = currency();
    m_heroStats[0]->setText(formatMoney(code, QJsonValue(f.cashIn)));
    m_heroStats[1]->setText(formatMoney(code, QJsonValue(f.expectedRent)));
    m_heroStats[2]->setText(formatMoney(code, QJsonValue(f.unpaidTotal)));
    showRentalMoney(f, month);
    showHouses(summary, month);
    showEndingCounts(summary, f, month);
    showPartialRent(summary);
    showUnpaidRent(summary, f);
}

// Builds the seven money rows from figures that are already worked out; nothing is calculated
// here. The rows go from the cash received, through the rent that counts and what is still owed,
// to the expenses and what they leave, and the list shows them in the order given.
void AccommodationDashboard::showRentalMoney(const DashboardFigures &f, const QString &month)
{
    AppState &state = appState();
    const QString code = currency();
    const TrParams monthParam{{QStringLiteral("month"), month}};
    const auto text = [&state](const char *key) { return kivo::tr(state, QLatin1String(key)); };
    const auto money = [&code](double amount) { return formatMoney(code, QJsonValue(amount)); };
    m_money.heading->setText(kivo::tr(state, QStringLiteral("money_month"), monthParam));
    m_money.note->setText(text("cash_in_and_rent_that_counts_note"));
    // Turns one figure into a list row. The amount is formatted here, in the page's currency, so
    // the row carries finished text and a change of currency needs the rows built again.
    const auto moneyRow = [&](const char *name, const char *icon, const char *tone, const QString &title,
                              const QString &help, double amount, bool emphasize, const char *link) {
        QJsonObject row = accdash::item(QStringLiteral("money"), title, help, money(amount));
        row.insert("name", QLatin1String(name));
        row.insert("icon", QLatin1String(icon));
        row.insert("tone", QLatin1String(tone));
        row.insert("emphasize", emphasize);
        // A null link leaves the key out instead of storing an empty text. The "stillDue" row is
        // the one that passes null, so it names no page to open.
        if (link)
            row.insert("link", QLatin1String(link));
        return row;
    };
    // Expenses not read yet are no figure: the two rows that stand on them
    // show a dash and say why, never 0.
    const auto unknownOnExpenses = [&](QJsonObject row) {
        // f.expenses and f.cashLeft are plain doubles, so they hold a number even when the
        // expenses are unknown. With 500 collected and no expenses read, cash left would come out
        // as 500, as if nothing had been spent. Inserting under the same keys replaces the amount
        // and help text that moneyRow has just set, while the icon, tone and link stay.
        if (!f.expensesKnown) {
            row.insert("trailing", QStringLiteral("\u2014"));
            row.insert("subtitle", text("expenses_not_read_yet_server_has_not_answered"));
        }
        return row;
    };
    setSectionRows(m_money,
                   {moneyRow("cashIn", "payments", "success", text("cash_collected_from_all_houses"),
                             text("rental_received_this_month_help"), f.cashIn, true, "payments"),
                    moneyRow("expectedRent", "event_repeat", "primary", text("rent_that_counts_this_month"),
                             kivo::tr(state, QStringLiteral("monthly_rate_for_every_occupied_room_month"), monthParam),
                             f.expectedRent, false, "contracts"),
                    moneyRow("covered", "task_alt", "success", text("already_covered_for_this_month"),
                             text("how_much_of_this_months_rent_is_already_paid"), f.covered, false, "reports"),
                    moneyRow("stillDue", "hourglass_bottom", "warning", text("still_needed_for_this_month"),
                             text("this_months_rent_not_yet_covered"), f.stillDue, false, nullptr),
                    moneyRow("unpaidTotal", "warning", "danger", text("total_unpaid_rent_all_months"),
                             text("arrears_across_all_tenants_right_now"), f.unpaidTotal, true, "contracts"),
                    unknownOnExpenses(moneyRow("expenses", "receipt_long", "warning", text("rental_expenses_this_month"),
                                               kivo::tr(state, QStringLiteral("costs_recorded_in_month"), monthParam),
                                               f.expenses, false, "expenses")),
                    unknownOnExpenses(moneyRow("cashLeft", "savings", "indigo", text("cash_left_after_expenses"),
                                               text("cash_collected_this_month_minus_expenses"), f.cashLeft, true,
                                               "reports"))});
}

// Makes one row for each entry of the summary's "by_house" list, in the order it came: the
// expected rent stands at the end of the row and the money received on its own line. When that
// list gives no rows, a single info row takes their place, so the section is not left blank.
void AccommodationDashboard::showHouses(const QJsonObject &summary, const QString &month)
{
    AppState &state = appState();
    const QString code = currency();
    const TrParams monthParam{{QStringLiteral("month"), month}};
    const auto text = [&state](const char *key) { return kivo::tr(state, QLatin1String(key)); };
    m_houses.heading->setText(kivo::tr(state, QStringLiteral("by_house_month"), monthParam));
    m_houses.note->setText(text("cash_received_and_rent_expected_from_each_house"));
    QList<QJsonObject> houses;
    for (const QJsonObject &house : asRows(summary.value(QStringLiteral("by_house")))) {
        // Gives a count of this house as text. "unit_count" is used twice below, once to choose
        // the plural form and once as the number put into the sentence.
        const auto figure = [&house](const char *key) { return figureText(house.value(QLatin1String(key))); };
        QJsonObject row = accdash::item(QStringLiteral("house"), valueText(house.value(QStringLiteral("property_name"))),
                               trCount(state, QStringLiteral("house_occupied_rooms_line"), figure("unit_count"),
                                       {{QStringLiteral("occupied"), figure("occupied_count")},
                                        {QStringLiteral("units"), figure("unit_count")}}),
                               kivo::tr(state, QStringLiteral("expected_amount"),
                                        {{QStringLiteral("amount"),
                                          formatMoney(code, house.value(QStringLiteral("expected_this_month")))}}));
        row.insert("line", kivo::tr(state, QStringLiteral("received_amount"),
                                    {{QStringLiteral("amount"),
                                      formatMoney(code, house.value(QStringLiteral("received_this_month")))}}));
        houses.append(row);
    }
    // An empty list has two meanings, told apart by "property_count". With a count of 3 the houses
    // exist and just their money by house is absent; with 0, or a count that is missing or not a
    // number, the row invites the user to add a property.
    if (houses.isEmpty()) {
        const bool hasProperties = valueNumberStrict(summary.value(QStringLiteral("property_count"))).value_or(0) > 0;
        QJsonObject row = hasProperties ? accdash::item(QStringLiteral("info"), text("per_house_money_needs_the_latest_server_update"),
                                               text("totals_by_house_appear_after_the_api_is_updated"))
                                        : accdash::item(QStringLiteral("info"), text("no_houses_yet"),
                                               text("add_a_property_to_see_money_by_house"));
        row.insert("icon", hasProperties ? "cloud_sync" : "home_work");
        row.insert("tone", "muted");
        houses.append(row);
    }
    setSectionRows(m_houses, houses);
}

// Shows how many rental agreements end this month and next, each count being the size of a list
// from dashboardAgreements. Both rows are shown even when the count is 0. Passing false for the
// mode keeps hotel stays out of the numbers.
void AccommodationDashboard::showEndingCounts(const QJsonObject &summary, const DashboardFigures &f, const QString &month)
{
    AppState &state = appState();
    const QString code = currency();
    const QDate today = state.clock().now().date();
    const auto text = [&state](const char *key) { return kivo::tr(state, QLatin1String(key)); };
    const auto money = [&code](double amount) { return formatMoney(code, QJsonValue(amount)); };
    const DashboardAgreements lists = dashboardAgreements(summary, false, state.clock().now());
    // The label is made from the first day of next month, the same boundary dashboardAgreements
    // uses when it picks next month's rows from the 30-day list, so the name and the count speak
    // of the same month.
    const QString nextMonth = dashboardMonthLabel(firstOfNextMonth(today), screenLanguage(this));
    QList<QJsonObject> counts;
    QJsonObject thisRow = accdash::item(QStringLiteral("count"), text("ending_this_month"), month,
                               QString::number(lists.thisMonth.size()));
    thisRow.insert("icon", "event");
    thisRow.insert("tone", "warning");
    thisRow.insert("link", "contracts");
    QJsonObject nextRow = accdash::item(QStringLiteral("count"), text("ending_next_month"), nextMonth,
                               QString::number(lists.nextMonth.size()));
    nextRow.insert("icon", "event");
    nextRow.insert("tone", "indigo");
    nextRow.insert("link", "contracts");
    counts << thisRow << nextRow;
    // Sales are optional on this page: a missing figure is read as 0 and then the row is left out.
    // The row is of kind "money" because its trailing text is an amount, unlike the bare counts
    // above it.
    if (f.productSales > 0) {
        QJsonObject sold = accdash::item(QStringLiteral("money"), text("items_services_sold"), text("extra_income_outside_rent"),
                                money(f.productSales));
        sold.insert("icon", "shopping_bag");
        sold.insert("tone", "primary");
        sold.insert("link", "sell");
        counts << sold;
    }
    setSectionRows(m_endingCounts, counts);
}

// Partly paid months, in the server's order.
void AccommodationDashboard::showPartialRent(const QJsonObject &summary)
{
    AppState &state = appState();
    const QString code = currency();
    const auto text = [&state](const char *key) { return kivo::tr(state, QLatin1String(key)); };
    const QList<QJsonObject> partial = asRows(summary.value(QStringLiteral("partial_rent_credits")));
    QList<QJsonObject> partialRows;
    for (const QJsonObject &credit : partial) {
        // The amount at the end of the row is what remains for the month; what has been paid goes
        // into the line below. With 300 paid and 200 remaining, the row ends in 200 and its line
        // names 300.
        QJsonObject row = accdash::item(QStringLiteral("partial"), valueText(credit.value(QStringLiteral("occupant_name"))),
                               accdash::joined(credit, " • "), formatMoney(code, credit.value(QStringLiteral("remaining_for_month"))));
        row.insert("line", kivo::tr(state, QStringLiteral("partial_credit_line"),
                                    {{QStringLiteral("month"), valueText(credit.value(QStringLiteral("month")))},
                                     {QStringLiteral("amount"), formatMoney(code, credit.value(QStringLiteral("partial_paid")))}}));
        row.insert("caption", text("still_needed"));
        row.insert("sheet", "partial");
        // The whole server entry travels with the row, because the detail sheet reads fields that
        // are not displayed here, such as the phone numbers and the dates.
        row.insert("row", credit);
        partialRows.append(row);
    }
    // The whole section disappears when nobody has paid in part, unlike the unpaid list, which
    // then shows a message. The rows are still set below when the list is empty, so those of an
    // earlier answer do not stay in the model.
    m_partial.box->setVisible(!partialRows.isEmpty());
    m_partial.heading->setText(text("partly_paid_rent"));
    m_partial.note->setText(text("saved_credits_that_will_be_topped_up_by_the_next_payment"));
    setSectionRows(m_partial, partialRows);
}

// Who still owes rent.
void AccommodationDashboard::showUnpaidRent(const QJsonObject &summary, const DashboardFigures &f)
{
    AppState &state = appState();
    const QString code = currency();
    const auto text = [&state](const char *key) { return kivo::tr(state, QLatin1String(key)); };
    const auto money = [&code](double amount) { return formatMoney(code, QJsonValue(amount)); };
    m_unpaid.heading->setText(text("who_still_owes_rent"));
    // The note names the total only when it is above 0. The total comes from the figures and not
    // from the rows below, so a total given by the server is the one shown.
    m_unpaid.note->setText(f.unpaidTotal > 0 ? kivo::tr(state, QStringLiteral("total_unpaid_amount"),
                                                         {{QStringLiteral("amount"), money(f.unpaidTotal)}})
                                             : text("all_tenants_who_currently_have_rent_due"));
    QList<QJsonObject> unpaidRows;
    for (const QJsonObject &tenant : asRows(summary.value(QStringLiteral("unpaid_rents")))) {
        // Arrears that are missing or not a number count as 0. The tenant is still listed, but
        // without an amount and without the "unpaid" caption, so the row never claims a debt of 0.
        const double arrears = valueNumberStrict(tenant.value(QStringLiteral("arrears"))).value_or(0);
        QJsonObject row = accdash::item(QStringLiteral("agreement"), valueText(tenant.value(QStringLiteral("occupant_name"))),
                               accdash::joined(tenant, " • "), arrears > 0 ? money(arrears) : QString());
        row.insert("line", kivo::tr(state, QStringLiteral("paid_of_due_line"),
                                    {{QStringLiteral("paid"), formatMoney(code, tenant.value(QStringLiteral("rent_paid")))},
                                     {QStringLiteral("due"), formatMoney(code, tenant.value(QStringLiteral("rent_due")))}}));
        row.insert("caption", arrears > 0 ? text("unpaid") : QString());
        row.insert("tone", "warning");
        row.insert("sheet", "unpaid");
        row.insert("row", tenant);
        unpaidRows.append(row);
    }
    // With no tenant listed, one info row says that everyone has paid. It carries neither "sheet"
    // nor "row", since there is no person behind it.
    if (unpaidRows.isEmpty()) {
        QJsonObject row = accdash::item(QStringLiteral("info"), text("everyone_is_fully_paid"),
                               text("no_tenant_currently_has_unpaid_rent"));
        row.insert("icon", "verified");
        row.insert("tone", "success");
        unpaidRows.append(row);
    }
    setSectionRows(m_unpaid, unpaidRows);
}

} // namespace kivo
