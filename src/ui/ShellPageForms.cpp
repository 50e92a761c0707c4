// The page's one open form and the form's write on the page.

#include "ui/ShellPage.h"

#include "ui/UserAction.h"

#include <utility>

namespace kivo {

// Moving empties the source, so its later release() finds no page and cannot free the slot the new
// claim holds.
ShellPage::FormClaim::FormClaim(FormClaim &&other) noexcept
    : m_page(std::exchange(other.m_page, nullptr)), m_alive(std::move(other.m_alive))
{
}

ShellPage::FormClaim &ShellPage::FormClaim::operator=(FormClaim &&other) noexcept
{
    if (this != &other) {
        // The claim held so far is given up first; overwritten unreleased, it would leave its
        // page's m_formOpen true and claimForm() would refuse further forms.
        release();
        m_page = std::exchange(other.m_page, nullptr);
        m_alive = std::move(other.m_alive);
    }
    return *this;
}

void ShellPage::FormClaim::release()
{
    ShellPage *page = std::exchange(m_page, nullptr);
    // m_page is a bare pointer, so the life ticket is tested before it is followed.
    if (page && m_alive)
        page->m_formOpen = false;
}

ShellPage::FormClaim ShellPage::claimForm()
{
    // An empty claim means a form is already open; releasing it changes nothing.
    if (m_formOpen)
        return FormClaim();
    m_formOpen = true;
    return FormClaim(this, lifeTicket());
}

QCoro::Task<std::optional<WriteOutcome>> ShellPage::openForm(FormClaim claim, AppForm *form, FormWriteBuild build,
                                                             FormRefusalText refusalText)
{
    return openAskedForm(std::move(claim), form, askingNothing(std::move(build)), std::move(refusalText));
}

QCoro::Task<std::optional<WriteOutcome>> ShellPage::openAskedForm(FormClaim claim, AppForm *form, AskedFormWriteBuild build,
                                                                  FormRefusalText refusalText)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    QCoro::Task<std::optional<WriteOutcome>> running =
        form->runAskedWrite(m_state, watchedBy(ticket), std::move(build), std::move(refusalText));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // The slot is freed before reload(), whatever the outcome. Past the wait, reload() runs only
    // while the ticket still holds.
    claim.release();
    if (!ticket || !outcome)
        co_return std::nullopt;
    if (outcome->saved())
        reload();
    co_return outcome;
}

} // namespace kivo
