#pragma once

#include "ui/ScreenGuard.h"

#include "features/signin/SignInFlow.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kivo {

class AppState;

// Gives the text of a scanned code, or nothing when the scanner was left
// without one; it is called with the sign-in page to show a scanner over. The
// screen's default is the scanner page (ui/BarcodeScannerScreen.h),
// where a code can also be typed or pasted.
using CodeSource = std::function<QCoro::Task<std::optional<QString>>(QWidget *page)>;

// The page shown while there is no session: sign-in with an e-mail address or
// phone number and a password (with the offline fall-back), owner
// registration, joining by a team invitation and the forgotten-password
// request. It never navigates: a success sets the session and the
// authentication gate replaces it.
class LoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit LoginScreen(AppState &state, QWidget *parent = nullptr);
    LoginScreen(AppState &state, std::shared_ptr<SignInServices> services, QWidget *parent = nullptr);

    SignInFlow &flow() const { return *m_flow; }
    void setCodeSource(CodeSource source) { m_codeSource = std::move(source); }

    // The actions of the buttons.
    QCoro::Task<void> login();
    QCoro::Task<void> createAccount();
    QCoro::Task<void> scanTeamInvitation();
    QCoro::Task<void> forgotPassword();

    // The last short message shown at the bottom of the window.
    QString lastNotice() const { return m_lastNotice; }
    QString versionText() const;

protected:
    // The keyboard starts in the first field still to fill (the identifier,
    // or the password once the identifier is known): what is typed at once
    // goes into the form.
    void showEvent(QShowEvent *event) override;

private:
    void build();
    // The parts of the sign-in column, top to bottom.
    void buildBrand(QWidget *column, QVBoxLayout *layout);
    void buildServerSignOutNotice(QWidget *column, QVBoxLayout *layout);
    void buildCredentials(QWidget *column, QVBoxLayout *layout);
    void buildActions(QWidget *column, QVBoxLayout *layout);
    void refresh();
    void prefillLastIdentifier();
    void loadPackageInfo();
    void notify(const QString &text);

    AppState &m_state;
    ScreenGuard m_guard{this};
    SignInFlow *m_flow = nullptr;
    CodeSource m_codeSource;
    std::optional<QString> m_version;
    std::optional<int> m_build;
    QString m_lastNotice;

    QLineEdit *m_identifier = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_eye = nullptr;
    QPushButton *m_forgot = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_signIn = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_scan = nullptr;
    QWidget *m_loginPage = nullptr;
    QLabel *m_versionLine = nullptr;
};

} // namespace kivo
