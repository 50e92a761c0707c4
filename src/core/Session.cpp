/*
 * Keeps the signed-in session in memory and mirrors it into two stores. Changes to memory go
 * through setState, which announces them once the new value is in place; set and clear then wait
 * for the token store before they touch the ids. Switching business is a set with one id replaced.
 */
#include "core/Session.h"

#include "core/Preferences.h"
#include "core/SecureStore.h"

namespace kivo {

namespace {
const QString kTokenEntry = QStringLiteral("token");
const QString kBusinessKey = QStringLiteral("business_id");
const QString kUserKey = QStringLiteral("user_id");
} // namespace

SessionController::SessionController(Preferences &prefs, SecureStore &secure, QObject *parent)
    : QObject(parent), m_prefs(prefs), m_secure(secure)
{
}

void SessionController::setState(std::optional<Session> next)
{
    if (next == m_state)
        return;
    // The old value is moved out first, so that a listener of changed already reads the new
    // session from state() while the argument holds the old one.
    auto previous = std::move(m_state);
    m_state = std::move(next);
    Q_EMIT changed(previous);
}

QCoro::Task<void> SessionController::restore()
{
    // Without stored ids there is no session to restore: the keychain (which
    // may take long to answer, or ask the user to unlock it) is not asked.
    const auto businessId = m_prefs.getString(kBusinessKey);
    const auto userId = m_prefs.getString(kUserKey);
    if (!businessId || !userId)
        co_return;
    const auto token = co_await m_secure.read(kTokenEntry);
    if (token)
        setState(Session{*token, *businessId, *userId});
}

QCoro::Task<void> SessionController::set(Session session)
{
    setState(session);
    co_await m_secure.write(kTokenEntry, session.token);
    m_prefs.setString(kBusinessKey, session.businessId);
    m_prefs.setString(kUserKey, session.userId);
}

QCoro::Task<void> SessionController::clear()
{
    setState(std::nullopt);
    co_await m_secure.remove(kTokenEntry);
    m_prefs.remove(kBusinessKey);
    m_prefs.remove(kUserKey);
}

QCoro::Task<void> SessionController::switchBusiness(QString businessId)
{
    // Signed out or already in that business: nothing is announced or written.
    if (!m_state || m_state->businessId == businessId)
        co_return;
    const Session next{m_state->token, businessId, m_state->userId};
    co_await set(next);
}

} // namespace kivo
