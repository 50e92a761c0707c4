#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace kivo {

class Preferences;
class SecureStore;

// The stored server address ("kivo_api_base_url"), or the default server
// when none is stored or the stored text has no http(s) scheme.
QString loadApiBaseUrl(const Preferences &prefs, const QString &defaultUrl);
// Stores a trimmed address without trailing "/"; the default or an empty
// address removes the stored value.
void saveApiBaseUrl(Preferences &prefs, const QString &url, const QString &defaultUrl);
QCoro::Task<void> saveLanToken(SecureStore &secure, QString token);
QCoro::Task<std::optional<QString>> loadLanToken(SecureStore &secure);
// Whether an address points at a server on the local network.
bool isLanApiBaseUrl(const QString &url, const QString &defaultUrl);

class ApiBaseUrlController : public QObject {
    Q_OBJECT
public:
    ApiBaseUrlController(Preferences &prefs, SecureStore &secure, QString defaultUrl, QObject *parent = nullptr);
    const QString &url() const { return m_url; }
    const QString &defaultUrl() const { return m_default; }
    void restore();
    // Back to the default server: removes the stored address and token.
    QCoro::Task<void> useCloud();

Q_SIGNALS:
    void changed();

private:
    void setUrl(const QString &url);
    Preferences &m_prefs;
    SecureStore &m_secure;
    QString m_default;
    QString m_url;
};

} // namespace kivo
