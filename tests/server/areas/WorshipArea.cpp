// The general finance of a congregation: the church "Demo Kanisa" of the demo
// owner, with the demo cashier as its recorder. Two branches (the main church
// and an outstation), offerings, donations and other income with the
// congregation's spending over this and last month, and a finance setup with
// a monthly budget. The finance areas answer its ledger, approvals, reports,
// setup and branches as they answer every finance business.

#include "server/DemoRouter.h"

#include <QDate>
#include <QJsonArray>

namespace kivo::test::demo {

namespace {

const QString kKanisaId = QStringLiteral("b_demo_kanisa");

void seedKanisa(DemoStore &store)
{
    if (store.businessById(kKanisaId))
        return;
    Business &kanisa = store.addBusiness(kKanisaId, QStringLiteral("Demo Kanisa"), QStringLiteral("church"),
                                         QStringLiteral("TZS"), QStringLiteral("TZ"), QStringLiteral("Africa/Dar_es_Salaam"));
    kanisa.members.push_back({QString::fromLatin1(kDemoOwnerUserId), QStringLiteral("owner"), {QStringLiteral("*")}});
    kanisa.members.push_back({QString::fromLatin1(kDemoStaffUserId), QStringLiteral("staff"),
                              {QStringLiteral("dashboard"), QStringLiteral("transactions")}});
    kanisa.records[kLocations] = {QJsonObject{{"id", "loc_kanisa_kuu"}, {"name", "Kanisa Kuu"}, {"is_main", true}},
                                  QJsonObject{{"id", "loc_kanisa_kigamboni"}, {"name", "Kigamboni"}, {"is_main", false}}};
    kanisa.records[QStringLiteral("finance_setup")] = {
        QJsonObject{{"operating_capital", 1500000},
                    {"reserve_fund", 800000},
                    {"monthly_income", 2400000},
                    {"monthly_budget", 1800000},
                    {"entry_categories", QJsonArray{"Offering", "Donation", "Membership contribution", "Fundraising",
                                                    "Utilities", "Maintenance", "Staff", "Charity", "Events"}}}};

    struct Seed {
        const char *type;
        const char *category;
        double amount;
        const char *person;
    };
    // A month of a congregation: Sunday offerings, tithes and pledges, the
    // light bill, the caretaker and help for members in need.
    const Seed seeds[] = {
        {"donation", "Offering", 320000, ""},
        {"donation", "Membership contribution", 150000, "Yohana Mollel"},
        {"expense", "Utilities", 85000, ""},
        {"donation", "Offering", 295000, ""},
        {"income", "Fundraising", 400000, "Choir harambee"},
        {"expense", "Staff", 250000, "Caretaker"},
        {"donation", "Donation", 100000, "Maria Lyimo"},
        {"expense", "Charity", 60000, "Family of Mzee Kiwelu"},
        {"donation", "Offering", 310000, ""},
        {"expense", "Maintenance", 120000, "Roof gutters"},
        {"donation", "Membership contribution", 90000, "Petro Shirima"},
        {"expense", "Events", 75000, "Youth day"},
    };
    const QDate today = serverToday();
    const QDate thisMonth(today.year(), today.month(), 1);
    const QDate lastMonth = thisMonth.addMonths(-1);
    std::vector<QJsonObject> &entries = kanisa.records[kEntries];
    int n = 0;
    for (const QDate &month : {lastMonth, thisMonth}) {
        const int lastDay = month == thisMonth ? today.day() : month.daysInMonth();
        for (const Seed &seed : seeds) {
            const QDate day = month.addDays((n * 3) % lastDay);
            const QString branch = n % 4 == 3 ? QStringLiteral("loc_kanisa_kigamboni") : QStringLiteral("loc_kanisa_kuu");
            ++n;
            entries.push_back(QJsonObject{{"id", QStringLiteral("fe_kanisa_%1").arg(n)},
                                          {"entry_type", seed.type},
                                          {"category", seed.category},
                                          {"description", seed.category},
                                          {"amount", seed.amount},
                                          {"entry_date", dayText(day)},
                                          {"location_id", branch},
                                          {"person_name", *seed.person ? QJsonValue(QString::fromUtf8(seed.person))
                                                                       : QJsonValue(QJsonValue::Null)}});
        }
    }
}

} // namespace

void addWorshipArea(DemoRouter &router)
{
    router.seed(seedKanisa);
}

} // namespace kivo::test::demo
