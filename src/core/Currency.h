#pragma once

#include <QObject>
#include <QString>

namespace kivo {

class Preferences;

// The currency code of the active business, with a change counter that lets a
// late restore give way to a newer choice. Until a business's currency is
// known (a fresh install before its first profile) the code is empty, and
// amounts are shown without one rather than with a guessed currency.
class CurrencyController : public QObject {
    Q_OBJECT
public:
    explicit CurrencyController(Preferences &prefs, QObject *parent = nullptr);

    const QString &code() const { return m_code; }
    int changeCounter() const { return m_counter; }

    void restore();
    bool restoreForBusiness(const QString &businessId);
    void setForBusiness(const QString &code, const QString &businessId = {});

    static bool isCurrencyCode(const QString &code);
    static QString businessKey(const QString &businessId);

Q_SIGNALS:
    void changed();

private:
    void apply(const QString &code);
    Preferences &m_prefs;
    QString m_code;
    int m_counter = 0;
};

} // namespace kivo
