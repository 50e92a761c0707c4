// The shell's businesses: the list behind its title, the switcher, a switch
// to another business and the creation of a new one.
#include "features/shell/AppShell.h"

#include "sync/OfflineKit.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/BusinessTypes.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/Preferences.h"
#include "core/ShellMenus.h"
#include "core/TextLookup.h"
#include "features/shell/BusinessSwitcher.h"
#include "features/shell/ConnectionStatusLight.h"
#include "features/shell/ShellNavigation.h"
#include "features/shell/PageRegistry.h"
#include "features/shell/ShellContext.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/BusinessDirectory.h"
#include "sync/BusinessProfileLoader.h"
#include "sync/OfflineAuthStore.h"
#include "sync/OfflineSyncCoordinator.h"
#include "sync/SupportUnreadCount.h"
#include "ui/Icons.h"
#include "ui/ApprovalAlerts.h"
#include "ui/ModuleTipBanner.h"
#include "ui/PageStack.h"
#include "ui/SnackBar.h"
#include "ui/ShellPage.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

namespace kivo {

namespace {

// Lets the switcher's sheet fold away before the new business form opens.
constexpr qint64 kCreateAfterSheetMs = 350;

} // namespace

QCoro::Task<void> AppShell::reloadBusinessRows()
{
    const ScreenGuard::Ticket ticket = m_bootGuard.ticket();
    const QList<QJsonObject> rows = co_await m_services.loadBusinesses(m_state);
    if (!ticket)
        co_return;
    // A signed-in user always has a business: an empty list only means that
    // nothing was kept for a server that does not answer, and the businesses
    // known so far stay listed (the switcher must lead back).
    if (rows.isEmpty() && !m_businessRows.isEmpty())
        co_return;
    m_businessRows = rows;
    updateTitle();
}

QCoro::Task<void> AppShell::openBusinessSwitcher()
{
    const ScreenGuard::Ticket ticket = m_bootGuard.ticket();
    const QString b = ticket.businessId();
    const std::optional<BusinessSwitcherChoice> choice =
        co_await showBusinessSwitcher(this, businessRowsWithProfile(m_businessRows, b, m_activeProfile), b,
                                      ownsCurrentBusiness(m_businessRows, b));
    if (!choice || !ticket)
        co_return;
    if (choice->addBusiness) {
        // Lets the sheet fold away before the form opens.
        m_state.clock().callLater(kCreateAfterSheetMs, this, [this] { runAction(this, createBusiness()); });
        co_return;
    }
    if (choice->row)
        co_await switchBusiness(*choice->row);
}

QCoro::Task<void> AppShell::switchBusiness(QJsonObject row)
{
    try {
        co_await switchBusinessSteps(row);
    } catch (...) {
        // A switch that could not finish leaves the shell where it got to.
        qCWarning(lcUi, "business switch stopped: %s", qPrintable(actionErrorText(std::current_exception())));
    }
}

QCoro::Task<ScreenGuard::Ticket> AppShell::switchBusinessSteps(QJsonObject row)
{
    AppState *state = &m_state;
    const QString id = valueText(row.value(QStringLiteral("id"))).trimmed();
    if (id.isEmpty())
        co_return ScreenGuard::Ticket();
    // Answers of earlier boots and switches are dropped from here on.
    const ScreenGuard::Ticket before = newGeneration();

    co_await state->sessionProvider.switchBusiness(id);
    state->currencyProvider.restoreForBusiness(id);
    state->financeBranchFilterProvider.set(std::nullopt);
    resetBackgroundSyncForBusinessSwitch(*state);
    const QJsonObject interim = interimProfileFromBusiness(row);

    const ScreenGuard::Ticket ticket = before.afterBusinessSwitch();
    if (!ticket)
        co_return ScreenGuard::Ticket();
    m_selectedIndex = 0;
    m_firstTabApplied = false;
    m_resumeLabel.clear();
    m_savedOrder.reset();
    m_savedHidden.clear();
    m_aliases.clear();
    m_menuOrderRead = false;
    m_seenMenuOrderRevision = state->navMenuOrderRevisionProvider.get();
    m_approvalCounts.clear();
    m_countsLoaded = false;
    setActiveProfile(interim);

    OfflineAuthStore::rememberBusinessProfile(*state, interim);
    publishActiveProfile(*state, interim);

    const QString rowCurrency = valueText(row.value(QStringLiteral("currency"))).trimmed();
    if (!rowCurrency.isEmpty()) {
        state->currencyProvider.setForBusiness(rowCurrency, id);
    }

    state->businessProfileRevisionProvider.bump();
    state->syncRevisionProvider.bump();

    if (!ticket)
        co_return ScreenGuard::Ticket();
    background(loadNavMenuOrder(id), "loading the menu order");
    background(reloadBusinessRows(), "loading the businesses");
    deferCall(this, [this] { background(refreshApprovalCounts(), "refreshing approval counts"); });
    showSnackBar(this, trContext(this, QStringLiteral("switched_to_name"),
                                 {{QStringLiteral("name"), valueText(row.value(QStringLiteral("name")))}}));
    background(loadFreshAfterSwitch(ticket), "loading the business profile");
    if (rowCurrency.isEmpty())
        background(readCurrencyAfterSwitch(id, ticket), "reading the business currency");
    co_return ticket;
}

QCoro::Task<void> AppShell::readCurrencyAfterSwitch(QString businessId, ScreenGuard::Ticket ticket)
{
    // Without a currency on the row the business settings tell it; when they
    // cannot be read the currency stays as restored. The switch does not
    // wait for them: a silent server never holds it.
    AppState *state = &m_state;
    const QString path = kBusinessSettingsPath;
    const std::optional<QJsonObject> settings = co_await loadOfflineJson(*state, path);
    // A later switch owns the currency now: an answer for this business
    // must not replace it.
    if (!settings || !ticket)
        co_return;
    state->currencyProvider.setForBusiness(valueText(settings->value(QStringLiteral("currency_code"))), businessId);
}

QCoro::Task<void> AppShell::loadFreshAfterSwitch(ScreenGuard::Ticket ticket)
{
    const QJsonObject fresh = co_await m_services.loadProfileFresh(m_state);
    if (!ticket || valueText(fresh.value(QStringLiteral("id"))).trimmed() != ticket.businessId())
        co_return;
    // Nothing answered and nothing was kept but the bare guess (no name, the
    // dashboard only): the profile the switch began with, from the business's
    // row, knows more and stays until the server answers.
    if (valueText(fresh.value(QStringLiteral("name"))).trimmed().isEmpty() && !m_state.serverReachableProvider.get())
        co_return;
    m_state.businessProfileRevisionProvider.bump();
    setActiveProfile(fresh);
    // Work queued for this business goes up after the usual pause.
    scheduleBackgroundSync(m_state, false);
}

QCoro::Task<void> AppShell::createBusiness()
{
    // runAction shows what fails here on the shell's window.
    co_await createBusinessSteps();
}

QCoro::Task<void> AppShell::createBusinessSteps()
{
    const ScreenGuard::Ticket ticket = m_bootGuard.ticket();
    AppState *state = &m_state;
    const QString language = state->languageProvider().state();
    // The new business starts with the currency of the open one; while that
    // is not known yet, with the one its row in the list names (never a
    // guessed one: without either the user picks it).
    QString currency = state->currencyProvider.code();
    if (currency.isEmpty()) {
        const std::optional<QJsonObject> current = currentBusinessRow(m_businessRows, sessionBusinessId());
        const QString listed = current ? valueText(current->value(QStringLiteral("currency"))).trimmed().toUpper() : QString();
        if (CurrencyController::isCurrencyCode(listed))
            currency = listed;
    }
    const std::optional<NewBusinessInput> input = co_await askNewBusiness(this, currency, language);
    if (!input || !ticket)
        co_return;

    const QJsonObject request = newBusinessRequest(input->name, input->businessType, input->currency, language);
    ConfirmedWrite write;
    write.path = kBusinessesPath;
    write.body = ApiBody(request);
    // No connection: kept on this device until the sync push creates it (the
    // business of the session keeps it; signed out, nothing can be kept).
    write.keep = [request](DeviceKeep &keep) { return keepBusinessOffline(keep, request); };
    QCoro::Task<WriteOutcome> writing = state->writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);

    if (outcome.sent() || outcome.held()) {
        if (!ticket || showHeldNotice(this, outcome))
            co_return;
        const QJsonObject created = outcome.answer();
        ScreenGuard::Ticket switched;
        try {
            switched = co_await switchBusinessSteps(created);
        } catch (...) {
            // The business exists on the server; the shell stays where the switch got to.
            qCWarning(lcUi, "switch to the new business stopped: %s", qPrintable(actionErrorText(std::current_exception())));
        }
        if (!switched)
            co_return;
        const QString message = valueText(created.value(QStringLiteral("message"))).trimmed();
        if (!message.isEmpty()) {
            SnackBar bar;
            bar.text = message;
            bar.durationMs = 6000;
            bar.floating = true;
            showSnackBar(this, bar);
        }
        background(reloadBusinessRows(), "loading the businesses");
        co_return;
    }

    if (outcome.kept()) {
        // The shell stays on the current business.
        if (!ticket)
            co_return;
        background(reloadBusinessRows(), "loading the businesses");
        showSnackBar(this, trContext(this, QStringLiteral("business_saved_connect_once_to_finish_creating_its_secure_workspace")),
                     4000);
        co_return;
    }

    if (ticket) {
        SnackBar bar;
        bar.text = createBusinessFailureText(outcome.failure);
        bar.floating = true;
        showSnackBar(this, bar);
    }
}

} // namespace kivo
