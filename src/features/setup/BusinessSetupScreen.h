#pragma once

#include "core/ShellPages.h"
#include "ui/ShellPage.h"

#include <QJsonObject>

class QAbstractButton;
class QVBoxLayout;

namespace kivo {

class PageRegistry;

// The "Setup" page of every business: tiles for the menu order, the business
// name, the business type, the regional settings, the payment methods and,
// by type, branches, finance setup and counter stations; the owner's danger
// zone closes the list. Every change but the menu order (kept on this device)
// goes to the server at once.
class BusinessSetupScreen : public ShellPage {
    Q_OBJECT
public:
    // The sub-screens (branches, finance setup, counter stations) are built by
    // the page registry given (the application's own when none is).
    BusinessSetupScreen(AppState &state, QString businessType, const PageRegistry *pages = nullptr,
                        QWidget *parent = nullptr);

    const QString &businessType() const { return m_businessType; }
    // The profile the list shows now (empty before the first answer and after a failed load).
    const QJsonObject &profile() const { return m_profile; }

    QCoro::Task<void> openOrderMenus();
    QCoro::Task<void> editBusinessName();
    QCoro::Task<void> manageBusinessType();
    QCoro::Task<void> openRegionalSettings();
    QCoro::Task<void> openPaymentMethods();
    QCoro::Task<void> requestBusinessDeletion();
    // The button (when given) is disabled while the request runs.
    QCoro::Task<void> cancelBusinessDeletion(QAbstractButton *button = nullptr);

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<void> openSubScreen(ShellPageSpec spec, QString title);
    void tellDeletionOutcome(const WriteOutcome &outcome, const ScreenGuard::Ticket &ticket, const QString &failureKey,
                             const QString &doneKey);
    void addTile(const QString &name, const QString &icon, const QString &title, const QString &subtitle,
                 std::function<void()> onTap);
    void showDangerZone();

    QString m_businessType;
    const PageRegistry *m_pages = nullptr;
    QJsonObject m_profile;
    QVBoxLayout *m_tiles = nullptr;
    QWidget *m_dangerZone = nullptr;
};

} // namespace kivo
