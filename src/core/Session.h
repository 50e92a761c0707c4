#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace kivo {

class Preferences;
class SecureStore;

// The signed-in identity: access token, business id and user id.
struct Session {
    QString token;
    QString businessId;
    QString userId;
    bool operator==(const Session &) const = default;
};

// Holds the current session (or none) and its stored form: the token in the
// secure store under "token", the ids in the preferences store.
class SessionController : public QObject {
    Q_OBJECT
public:
    SessionController(Preferences &prefs, SecureStore &secure, QObject *parent = nullptr);

    const std::optional<Session> &state() const { return m_state; }

    // Restores a stored session when token, business id and user id are all
    // stored (an empty text counts as stored); otherwise leaves the state as is.
    QCoro::Task<void> restore();
    // The state changes at once; the stored form follows.
    QCoro::Task<void> set(Session session);
    QCoro::Task<void> clear();
    // Only when signed in to another business: same token and user, new business.
    QCoro::Task<void> switchBusiness(QString businessId);

Q_SIGNALS:
    // Emitted after every change of the in-memory state, with the state before it.
    void changed(std::optional<kivo::Session> previous);

private:
    void setState(std::optional<Session> next);
    Preferences &m_prefs;
    SecureStore &m_secure;
    std::optional<Session> m_state;
};

} // namespace kivo
