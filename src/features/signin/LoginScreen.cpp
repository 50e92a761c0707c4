/*
 * Builds the sign-in page and connects its buttons to the sign-in flow, which does the work and
 * holds the busy state and the error text. The flow reports through its changed signal, and
 * refresh() then copies its state into the widgets, so the actions do not set the button states or
 * the error line themselves. Each button starts a coroutine. Those that use the page or its dialog
 * after a wait take a ticket first and test it before they go on, since the widgets may have been
 * destroyed meanwhile.
 */
#include "features/signin/LoginScreen.h"

#include "core/Logging.h"
#include "ui/ScreenGuard.h"
#include "ui/DialogService.h"
#include "ui/UserAction.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/TextLookup.h"
#include "net/ConnectionFailure.h"
#include "ui/Icons.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/WrappingLabel.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/BarcodeScannerScreen.h"
#include "features/signin/RegistrationDialog.h"
#include "ui/PageStack.h"

#if __has_include("ui/SnackBar.h")
#include "ui/SnackBar.h"
#include "ui/ButtonText.h"
#define KIVO_HAS_SNACK_BAR 1
#endif

namespace kivo {

namespace {

// The letters of the logo, white on the logo's tile. They are drawn from the
// outline of the title's font (the same letters, only larger): a font of their
// own would cost the start a whole font engine for two letters.
class LogoMark final : public QWidget {
public:
    explicit LogoMark(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("appLogoMark")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The scale is this height divided by the font's pixel size: a title font of 20 pixels is
        // enlarged 2 times. The font must be sized in pixels, since QFont::pixelSize() gives -1
        // for one sized in points and the scale would turn negative.
        constexpr qreal kLetterSize = 40; // pixels
        const QFont titleFont = sizedFont(font(), textRoleStyle(TextRole::Display));
        QPainterPath letters;
        letters.addText(0, 0, titleFont, QStringLiteral("KR"));
        const qreal scale = kLetterSize / titleFont.pixelSize();
        const QRectF ink = letters.boundingRect();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter applies these steps to the path in reverse order: the middle of the letters'
        // outline moves to the origin, the path is scaled there, and the origin moves to the
        // middle of the widget. Centring on the outline's bounds instead of the baseline keeps the
        // letters in the middle at any scale.
        painter.translate(QRectF(rect()).center());
        painter.scale(scale, scale);
        painter.translate(-ink.center());
        painter.fillPath(letters, colorScheme().onPrimary);
    }
};

// A centred, wrapping line of text in the given size, weight and colour (a
// font and a palette: no style sheet of its own to parse).
QLabel *textLine(const QString &text, TextSize size, const QColor &color, QWidget *parent)
{
    auto *label = new WrappingLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    setTextStyle(label, size, color);
    return label;
}

// Waits until the dialog closes; true when it was accepted.
QCoro::Task<bool> runDialog(QDialog *dialog)
{
    // open() returns at once, so the end of the dialog is awaited through its finished signal.
    // Control does not go back to the event loop between open() and the wait, so a click cannot
    // close the dialog unnoticed. The result counts only while the ticket still holds.
    const ScreenGuard dialogGuard(dialog);
    const ScreenGuard::Ticket dialogOpen = dialogGuard.ticket();
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    co_return dialogOpen && result == QDialog::Accepted;
}

} // namespace

LoginScreen::LoginScreen(AppState &state, QWidget *parent) : LoginScreen(state, deviceSignInServices(state), parent) {}

// The flow is a child of the page and is destroyed with it. The code source keeps a reference to
// the state, which must therefore outlive the page.
LoginScreen::LoginScreen(AppState &state, std::shared_ptr<SignInServices> services, QWidget *parent)
    : QWidget(parent), m_state(state), m_flow(new SignInFlow(state, std::move(services), this)), m_codeSource([&state](QWidget *page) { return scanCode(state, page, ScanPurpose::TeamInvitation); })
{
    setObjectName(QStringLiteral("loginScreen"));
    // The widgets must exist before the first refresh(), which writes to them without null checks.
    // The identifier is filled in here, before the page is shown, so that showEvent() can already
    // choose the password field.
    build();
    connect(m_flow, &SignInFlow::changed, this, &LoginScreen::refresh);
    refresh();
    prefillLastIdentifier();
    loadPackageInfo();
}

void LoginScreen::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The sign-in page is the first page of a stack, so the scanner can be
    // pushed over it.
    m_loginPage = scroll;
    outer->addWidget(new PageStack(scroll, this));

    auto *page = new QWidget;
    auto *centre = new QHBoxLayout(page);
    // Compact enough for the default window on a 1280 by 800 screen; a
    // smaller window scrolls.
    centre->setContentsMargins(24, 12, 24, 12);
    auto *column = new QWidget(page);
    column->setMaximumWidth(420);
    // The column takes nearly all the width until it reaches its maximum, and the two equal
    // stretches share the rest. In a page 1000 wide, 952 remain inside the margins: the column
    // gets 420 and each side 266.
    centre->addStretch(1);
    centre->addWidget(column, 100);
    centre->addStretch(1);
    scroll->setWidget(page);

    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // The credentials must be built before the actions, because buildActions() connects the Enter
    // key of both fields.
    buildBrand(column, layout);
    buildServerSignOutNotice(column, layout);
    buildCredentials(column, layout);
    buildActions(column, layout);
    layout->addStretch(1);
}

// The logo, the product's name and its two lines of description.
void LoginScreen::buildBrand(QWidget *column, QVBoxLayout *layout)
{
    auto *logo = new Surface(column);
    logo->setObjectName(QStringLiteral("appLogo"));
    logo->setFixedSize(112, 112);
    logo->setRadius(24);
    logo->setFill(theme::brandDark);
    // Without margins the letters' widget covers the whole tile, so centring them in their own
    // widget also centres them on the tile.
    auto *logoLayout = new QVBoxLayout(logo);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->addWidget(new LogoMark(logo));
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addWidget(textLine(QStringLiteral("Kivo Revaz"), textRoleStyle(TextRole::Display), QColor(), column));
    layout->addWidget(textLine(kivo::tr(m_state, QStringLiteral("inventory_pos_tables_sales")), theme::text::tagline, QColor(), column));
    layout->addWidget(textLine(kivo::tr(m_state, QStringLiteral("rezor_receipts_team_users_and_offline_work_one_app_for_shops_bars_spas_and_more")),
                               textRoleStyle(TextRole::Body), theme::secondaryText, column));
}

// After the server ended the session: why, and what became of the work kept
// on this device. Nothing when the session was not ended by the server.
void LoginScreen::buildServerSignOutNotice(QWidget *column, QVBoxLayout *layout)
{
    // Read once, while the page is being built; a later change of the value does not alter the
    // notice. An empty value differs from 0, which still shows the notice.
    const std::optional<int> waiting = m_state.serverSignOutProvider.get();
    if (!waiting)
        return;
    auto *notice = new Surface(column);
    notice->setObjectName(QStringLiteral("serverSignOutNotice"));
    notice->setRadius(10);
    notice->setFill(theme::warningSurface);
    notice->setBorder(theme::warning);
    auto *noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(12, 10, 12, 10);
    QString text = kivo::tr(m_state, QStringLiteral("signed_out_by_server"));
    // With 0 waiting changes the notice is the first sentence alone; with 3, a second sentence
    // follows with 3 as its count.
    if (*waiting > 0)
        text += QLatin1Char(' ')
            + kivo::tr(m_state, QStringLiteral("signed_out_by_server_changes_kept"), {{QStringLiteral("count"), QString::number(*waiting)}});
    auto *noticeText = new QLabel(text, notice);
    noticeText->setObjectName(QStringLiteral("serverSignOutNoticeText"));
    noticeText->setWordWrap(true);
    noticeLayout->addWidget(noticeText);
    layout->addWidget(notice);
}

// The identifier and password fields with their labels, hint and the eye that
// shows the password.
void LoginScreen::buildCredentials(QWidget *column, QVBoxLayout *layout)
{
    auto *identifierLabel = new QLabel(kivo::tr(m_state, QStringLiteral("email_or_phone_number")), column);
    layout->addWidget(identifierLabel);
    m_identifier = new QLineEdit(column);
    m_identifier->setObjectName(QStringLiteral("identifierField"));
    m_identifier->setPlaceholderText(kivo::tr(m_state, QStringLiteral("sign_in_identifier_hint")));
    // Only a hint for on-screen keyboards, not a validator: the field still accepts other text
    // from a physical keyboard.
    m_identifier->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    identifierLabel->setBuddy(m_identifier);
    layout->addWidget(m_identifier);
    layout->addWidget(textLine(kivo::tr(m_state, QStringLiteral("staff_can_sign_in_with_a_local_phone_starting_with_0_no_country_code_needed")),
                               textRoleStyle(TextRole::Caption), theme::secondaryText, column));

    auto *passwordLabel = new QLabel(kivo::tr(m_state, QStringLiteral("password")), column);
    layout->addWidget(passwordLabel);
    auto *passwordRow = new QHBoxLayout;
    m_password = new QLineEdit(column);
    m_password->setObjectName(QStringLiteral("passwordField"));
    m_password->setEchoMode(QLineEdit::Password);
    passwordLabel->setBuddy(m_password);
    // The eye is drawn from the icon font the page already uses: an emoji
    // would load the colour emoji font and decode its bitmaps at start.
    m_eye = new QPushButton(column);
    m_eye->setObjectName(QStringLiteral("passwordToggle"));
    m_eye->setFlat(true);
    m_eye->setFixedWidth(40);
    // Without focus of its own, the eye leaves the cursor in the password field when clicked, and
    // Tab passes over it.
    m_eye->setFocusPolicy(Qt::NoFocus);
    m_eye->setIcon(materialIcon(QStringLiteral("visibility"), theme::mutedText, 18));
    m_eye->setIconSize(QSize(18, 18));
    connect(m_eye, &QPushButton::clicked, this, [this] {
        // Holds the state before the click. The icon shows what the next click will do: once the
        // password becomes readable, it changes to the crossed-out eye.
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        m_eye->setIcon(materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), theme::mutedText, 18));
    });
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_eye);
    layout->addLayout(passwordRow);
}

// The forgotten-password link, the error line, the sign-in and registration
// buttons, the team member divider, the invitation scanner and the version.
void LoginScreen::buildActions(QWidget *column, QVBoxLayout *layout)
{
    m_forgot = makeTextButton(kivo::tr(m_state, QStringLiteral("forgot_password")), column);
    m_forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
    connect(m_forgot, &QPushButton::clicked, this, [this] { runAction(this, forgotPassword()); });
    layout->addWidget(m_forgot, 0, Qt::AlignRight);

    m_error = new QLabel(column);
    m_error->setObjectName(QStringLiteral("errorText"));
    m_error->setWordWrap(true);
    // The gap above the error belongs to the label itself, so it disappears with the label when
    // refresh() hides it for an empty text.
    m_error->setContentsMargins(0, 12, 0, 0);
    setTextColor(m_error, theme::errorColor);
    layout->addWidget(m_error);

    // Made without a text, because refresh() sets it to the idle or the busy wording.
    m_signIn = makeFilledButton(QString(), column);
    m_signIn->setObjectName(QStringLiteral("signInButton"));
    m_signIn->setMinimumHeight(52);
    connect(m_signIn, &QPushButton::clicked, this, [this] { runAction(this, login()); });
    layout->addWidget(m_signIn);
    // Enter in either field signs in, as the button does (not while a
    // sign-in runs: the button is disabled then).
    for (QLineEdit *field : {m_identifier, m_password}) {
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (m_signIn->isEnabled())
                m_signIn->click();
        });
    }

    m_create = makeTextButton(kivo::tr(m_state, QStringLiteral("create_new_business_account")), column);
    m_create->setObjectName(QStringLiteral("createAccountButton"));
    connect(m_create, &QPushButton::clicked, this, [this] { runAction(this, createAccount()); });
    layout->addWidget(m_create);

    auto *dividerRow = new QHBoxLayout;
    // The label is added only after the first line, which gives line, text, line. Both lines have
    // the same stretch, so the text stays in the middle.
    for (int i = 0; i < 2; ++i) {
        auto *line = new QFrame(column);
        line->setFrameShape(QFrame::HLine);
        dividerRow->addWidget(line, 1);
        if (i == 0)
            dividerRow->addWidget(new QLabel(kivo::tr(m_state, QStringLiteral("team_member")).toUpper(), column));
    }
    layout->addLayout(dividerRow);

    m_scan = makeOutlinedButton(kivo::tr(m_state, QStringLiteral("scan_team_invitation")), column, QStringLiteral("qr_code_scanner"));
    m_scan->setObjectName(QStringLiteral("scanInvitationButton"));
    connect(m_scan, &QPushButton::clicked, this, [this] { runAction(this, scanTeamInvitation()); });
    layout->addWidget(m_scan);

    m_versionLine = textLine(QStringLiteral("Kivo Revaz"), textRoleStyle(TextRole::Caption), theme::faintText, column);
    m_versionLine->setObjectName(QStringLiteral("versionLine"));
    layout->addWidget(m_versionLine);
}

// Runs on each show, not only the first, so it leaves the focus alone when it is already inside
// the page. Otherwise it goes to the first field that still needs typing: the identifier when that
// is empty or only spaces, else the password.
void LoginScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QWidget *focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        return; // the user is already in the page
    QLineEdit *first = m_identifier->text().trimmed().isEmpty() ? m_identifier : m_password;
    first->setFocus(Qt::OtherFocusReason);
}

// Safe to repeat, since it derives everything from the flow and the stored version. While the flow
// is busy all four buttons are disabled, so a second action cannot be started from them; the two
// text fields stay editable.
void LoginScreen::refresh()
{
    const bool busy = m_flow->isBusy();
    setButtonText(m_signIn, kivo::tr(m_state, busy ? QStringLiteral("signing_in") : QStringLiteral("sign_in")));
    for (QPushButton *button : {m_signIn, m_forgot, m_create, m_scan})
        button->setEnabled(!busy);
    m_error->setText(m_flow->errorText());
    m_error->setVisible(!m_flow->errorText().isEmpty());
    m_versionLine->setText(versionText());
}

// Version 2.4.0 with build 17 gives "Kivo Revaz 2.4.0 (17)". A missing build number is shown as 0,
// and without a version the name stands alone.
QString LoginScreen::versionText() const
{
    if (!m_version)
        return QStringLiteral("Kivo Revaz");
    return QStringLiteral("Kivo Revaz %1 (%2)").arg(*m_version).arg(m_build.value_or(0));
}

// Text already in the field is never replaced, though spaces alone count as empty. The check is
// repeated after the read so that this also holds for text that arrived during it. This runs in
// the constructor, so an exception let through would stop the page from being created; it is
// logged instead.
void LoginScreen::prefillLastIdentifier()
{
    if (!m_identifier->text().trimmed().isEmpty())
        return;
    std::optional<QString> last;
    try {
        last = m_flow->services().lastIdentifier();
    } catch (...) {
        // The field stays empty for the person to type.
        qCWarning(lcUi, "last sign-in identifier not read: %s", qPrintable(failureText(std::current_exception())));
        return;
    }
    if (last && !last->isEmpty() && m_identifier->text().trimmed().isEmpty())
        m_identifier->setText(*last);
}

void LoginScreen::loadPackageInfo()
{
    const PackageInfo &info = m_state.environment().package;
    // An empty version leaves m_version unset, and versionText() then gives the name alone.
    if (info.version.isEmpty())
        return;
    m_version = info.version;
    m_build = info.buildNumber;
    // The constructor's own refresh() ran before the version was known, so the version line has to
    // be written again.
    refresh();
}

void LoginScreen::notify(const QString &text)
{
    // Stored in every build, even one without the snack bar, where nothing is shown.
    m_lastNotice = text;
#ifdef KIVO_HAS_SNACK_BAR
    showSnackBar(this, text);
#endif
}

QCoro::Task<void> LoginScreen::login()
{
    // The texts are read when the sign-in starts, so typing during the wait does not change the
    // attempt. Nothing of the page is used after the wait, so no ticket is needed; the outcome
    // arrives through refresh().
    co_await m_flow->login(m_identifier->text(), m_password->text());
}

QCoro::Task<void> LoginScreen::createAccount()
{
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    // Kept alive until its form has been read, then released.
    auto *dialog = new RegistrationDialog(m_state.languageProvider().state(), this);
    // The form stays open while it is refused, with what was typed.
    QPointer<SignInFlow> flow(m_flow);
    // The dialog keeps this function, so it holds the flow by a pointer that becomes null when the
    // flow is destroyed. The form is taken by value and so belongs to the coroutine while the
    // registration runs.
    dialog->setSubmit([flow](RegistrationForm form) -> QCoro::Task<RegistrationRefusal> {
        if (!flow)
            co_return RegistrationRefusal{};
        co_return co_await flow->registerAccount(std::move(form));
    });
    // runDialog() gives false both for a cancelled dialog and for one that is gone, so a separate
    // ticket is needed to know whether the dialog may still be touched. Its result is ignored
    // because the registration itself happens in the submit function, while the dialog is open.
    const ScreenGuard dialogGuard(dialog);
    const ScreenGuard::Ticket dialogOpen = dialogGuard.ticket();
    co_await runDialog(dialog);
    if (!dialogOpen || !ticket)
        co_return;
    // Deleted later instead of at once, because this code can be running inside the dialog's own
    // finished signal.
    dialog->deleteLater();
}

QCoro::Task<void> LoginScreen::scanTeamInvitation()
{
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    // The scanner gets the first page of the stack as its context. An empty result ends the action
    // without a message, and the ticket is tested before m_flow is used again.
    const std::optional<QString> scanned = co_await m_codeSource(m_loginPage);
    if (!scanned || !ticket)
        co_return;
    co_await m_flow->joinWithScan(scanned);
}

QCoro::Task<void> LoginScreen::forgotPassword()
{
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    FormRequest request;
    request.title = kivo::tr(m_state, QStringLiteral("forgot_password"));
    request.iconName = QStringLiteral("lock_reset");
    request.message = kivo::tr(m_state, QStringLiteral("owners_and_platform_admins_with_an_email_receive_a_reset_link_"
                                                        "by_email_staff_requests_go_to_the_busi"));
    FormFieldRequest field;
    field.label = kivo::tr(m_state, QStringLiteral("email_or_phone_number"));
    // What was already typed on the page is offered again, so the person need not repeat it.
    field.initial = m_identifier->text().trimmed();
    request.fields.push_back(field);
    request.confirmLabel = kivo::tr(m_state, QStringLiteral("send_reset"));
    request.cancelLabel = kivo::tr(m_state, QStringLiteral("cancel"));
    // Index 0 is the form's only field; a field added before it would shift the index.
    request.check = requiredFieldCheck(this, 0);
    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, request);
    // Covers a cancelled form, an answer without fields and a page that went away during the wait.
    // This has to come before first(), which needs a list that is not empty.
    if (!answer || answer->isEmpty() || !ticket)
        co_return;
    const QString identifier = answer->first().trimmed();
    if (identifier.isEmpty())
        co_return;
    const QString shown = co_await m_flow->forgotPassword(identifier);
    // The ticket is tested a second time because the request was another wait. The text is a local
    // value and may be read either way, but notify() writes to the page.
    if (ticket && !shown.isEmpty())
        notify(shown);
}

} // namespace kivo
