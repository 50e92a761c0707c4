// Every page the shell can open is left while its reads are held (the server
// is silent): it is destroyed, or the business is switched under it, or the
// user pressed Refresh just before; then the held answers arrive. Nothing of
// the page may run on a page that is gone: this program frees memory filled
// with a pattern (see CMakeLists.txt), so a page's code that resumes into a
// destroyed page reads garbage and crashes the program. The device must go on
// working: the same page opened again shows what it read.

#include "core/BusinessMenus.h"
#include "core/ShellPages.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/ContractRules.h"
#include "features/shell/AppShell.h"
#include "features/shell/PageRegistry.h"
#include "features/shell/RefusedChangesSheet.h"
#include "net/ApiPaths.h"
#include "net/OfflineApiCache.h"
#include "features/tabs/ServiceTabAddItemsScreen.h"
#include "features/tabs/ServiceTabDetailScreen.h"
#include "features/tabs/ServiceTabViewQrScreen.h"
#include "support/FormFill.h"
#include "support/MenuPages.h"
#include "support/ScreenFixture.h"
#include "support/TileClicks.h"
#include "ui/ApprovalAlerts.h"
#include "ui/ShellPage.h"
#include "ui/UserAction.h"

#include <QAbstractButton>
#include <QAction>
#include <QJsonArray>
#include <QMenu>
#include <QPointer>

#include <functional>
#include <vector>

using namespace kivo;
using namespace kivo::test;

namespace {

// Every read is still out when the page is left; the offline kit gives the
// kept copy meanwhile, and the answers come before the reads' time-out.
constexpr qint64 kHeldMs = 10'000;

// One page the shell can open, how it is built, and what the user does on
// it before leaving (nothing, or open a card's action and confirm a write).
struct OpenablePage {
    QString name;
    QString businessType;
    std::function<QWidget *(ScreenFixture &)> build;
    std::function<void(ScreenFixture &, QWidget *page)> act = {};
};

// A contract as the contracts page lists it: open, with a payment of its
// own (a tenancy's card then offers its cash history too).
QJsonObject openContract(bool hotel)
{
    QJsonObject contract{{"id", "c1"},           {"occupant_name", "Asha"},    {"unit_id", "u1"},
                         {"property_id", "p1"},  {"property_name", "Block A"}, {"unit_name", "A1"},
                         {"status", "active"},   {"mode", hotel ? "hotel" : "rental"},
                         {"rate", 400},          {"start_date", "2024-01-01"}, {"end_date", "2024-12-31"},
                         {"balance", hotel ? 400 : 0}};
    if (!hotel)
        contract.insert("payment_history", QJsonArray{QJsonObject{{"id", "pay1"}, {"amount", 400}, {"payment_type", "rent"}}});
    return contract;
}

// What the device kept of the contract's cash history: the card's sheets
// show it while the server is silent, so their code after the read runs.
void keepContractLedger(ScreenFixture &f)
{
    const QJsonObject payment{{"id", "pay1"}, {"amount", 400}, {"payment_type", "rent"}, {"payment_date", "2024-01-01"}};
    const QJsonObject ledger{{"contract_id", "c1"},
                             {"occupant_name", "Asha"},
                             {"total_received", 400},
                             {"payments", QJsonArray{payment}},
                             {"months", QJsonArray{QJsonObject{{"month", "2024-01"}, {"paid", 400}, {"due", 400}}}}};
    const std::optional<Session> &session = f.state().sessionProvider.state();
    writeOfflineApiCache(f.state(), f.state().apiBaseUrlProvider.url(), session->businessId, ledger,
                         accommodationContractLedgerPath(QStringLiteral("c1")), session->userId);
}

// Presses an entry of a contract's card menu on the contracts page.
void pressCardAction(ScreenFixture &f, QWidget *page, bool hotel, const QString &value)
{
    keepContractLedger(f);
    auto *contracts = qobject_cast<AccommodationContractsScreen *>(page);
    ASSERT_NE(contracts, nullptr);
    QMenu *menu = contracts->openCardMenu(openContract(hotel), QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    auto *entry = menu->findChild<QAction *>(QStringLiteral("contractAction_") + value);
    ASSERT_NE(entry, nullptr) << value.toStdString();
    entry->trigger();
    menu->close();
    f.settle();
}

// Every action of a contract's card (hotel and rental), each left while
// what it reads is held; and a payment confirmed, its write on its way.
void addContractCards(std::vector<OpenablePage> &pages)
{
    for (const bool hotel : {true, false}) {
        const QString type = hotel ? QStringLiteral("hotel") : QStringLiteral("rental");
        const auto build = [hotel](ScreenFixture &f) -> QWidget * { return new AccommodationContractsScreen(f.state(), hotel); };
        const ContractCardControls controls = contractCardControls(openContract(hotel), hotel);
        for (const ContractMenuEntry &entry : contractMenuEntries(controls, hotel)) {
            if (!entry.enabled)
                continue;
            const QString value = entry.value;
            pages.push_back({QStringLiteral("a contract's card (") + type + QStringLiteral("): ") + value, type, build,
                             [hotel, value](ScreenFixture &f, QWidget *page) { pressCardAction(f, page, hotel, value); }});
        }
        pages.push_back({QStringLiteral("a contract's card (") + type + QStringLiteral("): a payment on its way"), type, build,
                         [hotel](ScreenFixture &f, QWidget *page) {
                             pressCardAction(f, page, hotel, QStringLiteral("payment"));
                             // The form opens once the payment methods are read
                             // or the device's are taken.
                             for (int waited = 0; !shownForm(&f.window) && waited < 9000; waited += 500)
                                 f.advance(500);
                             const QString payments = kAccommodationPaymentsPath;
                             const std::size_t before = f.http().requestsTo(QStringLiteral("POST"), payments).size();
                             AppForm *form = typeIntoForm(&f.window, {{QStringLiteral("paymentAmount"), QStringLiteral("400")}});
                             ASSERT_NE(form, nullptr);
                             f.settle();
                             EXPECT_EQ(f.http().requestsTo(QStringLiteral("POST"), payments).size(), before + 1);
                         }});
        if (hotel)
            continue;
        pages.push_back({QStringLiteral("a contract's card (") + type + QStringLiteral("): a payment's reversal on its way"), type,
                         build, [hotel](ScreenFixture &f, QWidget *page) {
                             pressCardAction(f, page, hotel, QStringLiteral("ledger"));
                             for (int waited = 0; !f.shows(QStringLiteral("ledgerPayments")) && waited < 9000; waited += 500)
                                 f.advance(500);
                             ASSERT_TRUE(f.shows(QStringLiteral("ledgerPayments")));
                             const QString reversal = accommodationPaymentReversePath(QStringLiteral("pay1"));
                             const std::size_t before = f.http().requestsTo(QStringLiteral("POST"), reversal).size();
                             f.dialogs->answerConfirm(true);
                             clickTileButton(f, QStringLiteral("ledgerPayments"), 0);
                             EXPECT_EQ(f.http().requestsTo(QStringLiteral("POST"), reversal).size(), before + 1);
                         }});
    }
}

std::vector<OpenablePage> openablePages()
{
    std::vector<OpenablePage> pages;
    for (const MenuPage &menu : menuPages()) {
        pages.push_back({nameOf(menu), menu.type, [menu](ScreenFixture &f) {
                             return PageRegistry::standard().build(f.state(), menu.label, menu.type,
                                                                   businessNavFlagsFor(menu.type, {}),
                                                                   [](const QString &) {});
                         }});
    }
    // The pages and cards the menus' pages push or hold.
    const QString bar = QStringLiteral("bar");
    pages.push_back({QStringLiteral("a tab's detail"), bar, [](ScreenFixture &f) {
                         return new ServiceTabDetailScreen(f.state(), QStringLiteral("t1"), false, false);
                     }});
    pages.push_back({QStringLiteral("a tab at the counter"), bar, [](ScreenFixture &f) {
                         return new ServiceTabDetailScreen(f.state(), QStringLiteral("t1"), true, true);
                     }});
    pages.push_back({QStringLiteral("a tab's new items"), bar, [](ScreenFixture &f) {
                         return new ServiceTabAddItemsScreen(f.state(), QStringLiteral("t1"), false);
                     }});
    pages.push_back({QStringLiteral("a tab's code"), bar, [](ScreenFixture &f) {
                         return new ServiceTabViewQrScreen(f.state(), QStringLiteral("t1"), QStringLiteral("T1"));
                     }});
    for (const QString &module : {QStringLiteral("expenses"), QStringLiteral("purchases"), QStringLiteral("transactions")}) {
        pages.push_back({QStringLiteral("the approval card of ") + module, QStringLiteral("retail"), [module](ScreenFixture &f) {
                             return new ModuleApprovalAlerts(f.state(), module, [] {}, ApprovalBannerStyle::general);
                         }});
    }
    pages.push_back({QStringLiteral("the refused-changes sheet"), QStringLiteral("retail"), [](ScreenFixture &f) {
                         auto *host = new QWidget;
                         host->setObjectName(QStringLiteral("sheetHost"));
                         runAction(host, showRefusedChanges(host, f.state()));
                         return host;
                     }});
    addContractCards(pages);
    return pages;
}

enum class Leave { Destroy, RefreshThenDestroy, SwitchBusiness };

const char *leaveName(Leave leave)
{
    switch (leave) {
    case Leave::Destroy:
        return "closed";
    case Leave::RefreshThenDestroy:
        return "Refresh pressed, then closed";
    case Leave::SwitchBusiness:
        break;
    }
    return "another business opened";
}

// Opens the page with every read held, leaves it, then lets the answers come.
void leaveWhileReading(ScreenFixture &f, const OpenablePage &openable, Leave leave)
{
    f.http().otherwise(QStringLiteral("GET"), [](const QString &path) { return emptyBusinessAnswer(path).after(kHeldMs); });
    f.http().otherwise(QStringLiteral("POST"), [](const QString &) { return FakeAnswer::json(200, QJsonObject()).after(kHeldMs); });
    QWidget *page = f.show(openable.build(f));
    f.advance(100);
    if (openable.act)
        openable.act(f, page);
    if (leave == Leave::RefreshThenDestroy) {
        if (auto *refresh = page->findChild<QAbstractButton *>(QStringLiteral("pageRefresh")))
            refresh->click();
        f.advance(100);
    }
    if (leave == Leave::SwitchBusiness) {
        // The shell rebuilds its page for the new business once it is open:
        // the old page lives on while the switch is under way.
        f.signIn(QStringLiteral("b2"));
        f.advance(kHeldMs);
    }
    delete page;
    f.advance(kHeldMs);
    f.advance(kHeldMs);
    if (leave == Leave::SwitchBusiness)
        f.signIn(QStringLiteral("b1"));
}

} // namespace

TEST(LeavingPages, EveryPageLeftWhileItsReadsAreHeldStopsAndTheSamePageOpensAgain)
{
    const std::vector<Leave> leaves = {Leave::Destroy, Leave::RefreshThenDestroy, Leave::SwitchBusiness};
    int reopened = 0;
    for (const OpenablePage &openable : openablePages()) {
        SCOPED_TRACE(openable.name.toStdString());
        ScreenFixture f;
        for (const Leave leave : leaves) {
            SCOPED_TRACE(leaveName(leave));
            leaveWhileReading(f, openable, leave);
        }
        // The device goes on: the page opened again, its reads answered at
        // once, ends its load.
        f.http().otherwise(QStringLiteral("GET"), emptyBusinessAnswer);
        QWidget *again = f.show(openable.build(f));
        f.advance(5000);
        if (auto *shellPage = qobject_cast<ShellPage *>(again)) {
            EXPECT_FALSE(shellPage->isLoading());
            EXPECT_NE(shellPage->view(), ShellPage::View::Skeleton);
            ++reopened;
        }
        f.closePages();
    }
    EXPECT_GT(reopened, 60);
}

namespace {

QCoro::Task<QJsonObject> profileNow(QJsonObject profile)
{
    co_return profile;
}

QCoro::Task<QList<QJsonObject>> rowsNow(QList<QJsonObject> rows)
{
    co_return rows;
}

// A business of the user's list, which they own.
QJsonObject ownedBusiness(const QString &id, const QString &type)
{
    return QJsonObject{{"id", id}, {"name", QStringLiteral("Biashara ") + id}, {"business_type", type}, {"role", "owner"},
                       {"currency", "TZS"}};
}

} // namespace

// The shell's own switch, as the user makes it from the business switcher:
// every menu page of every business type is open in the shell, loading (its
// reads held, Refresh pressed), when the user opens another business; the
// shell puts the other business's page in its place, then the held answers
// arrive. Afterwards the first business opens again and shows its page.
TEST(LeavingPages, EveryMenuPageLeftByTheShellsBusinessSwitchWhileItsReadsAreHeldStops)
{
    QStringList types;
    QHash<QString, QStringList> labelsOf;
    for (const MenuPage &menu : menuPages()) {
        if (!types.contains(menu.type))
            types << menu.type;
        if (!labelsOf[menu.type].contains(menu.label))
            labelsOf[menu.type] << menu.label;
    }
    QStringList notInTheBar;
    for (const QString &type : types) {
        SCOPED_TRACE(type.toStdString());
        ScreenFixture f;
        const QString otherType = type == QLatin1String("bar") ? QStringLiteral("retail_shop") : QStringLiteral("bar");
        const QList<QJsonObject> rows = {ownedBusiness("b1", type), ownedBusiness("b2", otherType)};
        const auto profileOf = [rows](AppState &state) {
            const QString business = sessionBusinessIdOf(state);
            for (QJsonObject row : rows) {
                if (row.value("id").toString() == business) {
                    row.remove("currency");
                    row.insert("permissions", QJsonArray{"*"});
                    return profileNow(row);
                }
            }
            return profileNow(QJsonObject());
        };
        ShellServices services = ShellServices::defaults();
        services.loadProfileSafe = profileOf;
        services.loadProfileFresh = profileOf;
        services.loadBusinesses = [rows](AppState &) { return rowsNow(rows); };
        f.http().otherwise(QStringLiteral("GET"), [](const QString &path) { return emptyBusinessAnswer(path).after(kHeldMs); });
        f.http().otherwise(QStringLiteral("POST"), [](const QString &) { return FakeAnswer::json(200, QJsonObject()).after(kHeldMs); });
        // The owner put every menu of the type in the bar (some are hidden
        // until chosen).
        f.state().userPrefs().setNavMenuOrder(QStringLiteral("b1"), labelsOf.value(type));
        auto *shell = f.show(new AppShell(f.state(), services));
        f.advance(100);

        for (const QString &label : labelsOf.value(type)) {
            SCOPED_TRACE(label.toStdString());
            shell->resumeMenu(label);
            f.advance(100);
            if (shell->selectedMenuLabel() != label) {
                notInTheBar << type + QStringLiteral(" / ") + label;
                continue;
            }
            QPointer<QWidget> page = shell->currentPage();
            ASSERT_FALSE(page.isNull());
            if (auto *refresh = page->findChild<QAbstractButton *>(QStringLiteral("pageRefresh")))
                refresh->click();
            f.advance(100);

            runAction(shell, shell->switchBusiness(rows.at(1)));
            f.advance(100);
            EXPECT_EQ(sessionBusinessIdOf(f.state()), "b2");
            EXPECT_TRUE(page.isNull()) << "the page of the first business is still shown";
            f.advance(kHeldMs);
            f.advance(kHeldMs);

            // The device goes on: back on the first business, its first page
            // loads what it reads.
            f.http().otherwise(QStringLiteral("GET"), emptyBusinessAnswer);
            runAction(shell, shell->switchBusiness(rows.at(0)));
            f.advance(5000);
            EXPECT_EQ(sessionBusinessIdOf(f.state()), "b1");
            if (auto *first = qobject_cast<ShellPage *>(shell->currentPage())) {
                EXPECT_FALSE(first->isLoading());
            }
            f.http().otherwise(QStringLiteral("GET"), [](const QString &path) { return emptyBusinessAnswer(path).after(kHeldMs); });
        }
        // The shell itself goes (the window closes) while its own reads are
        // held; their answers still come, to no one.
        f.closePages();
        f.advance(kHeldMs);
        f.advance(kHeldMs);
    }
    EXPECT_TRUE(notInTheBar.isEmpty()) << "menus the shell did not show: " << notInTheBar.join(", ").toStdString();
}
