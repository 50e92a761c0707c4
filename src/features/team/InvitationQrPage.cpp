/*
 * Builds a scrolling page that turns an invitation text into a QR code for another phone to scan.
 * The constructor does nearly all the work: it keeps the text in m_text, encodes it once, puts the
 * picture into m_code and stacks the explanations around it. codeImage later reads the picture
 * back from that label, so no second copy of the image is kept here. Nothing redraws the code:
 * another invitation needs another page.
 */
#include "features/team/InvitationQrPage.h"

#include "core/Logging.h"
#include "core/TextLookup.h"
#include "export/QrCode.h"
#include "ui/Icons.h"
#include "ui/PageStack.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Side of the square code in pixels, shared by the label and the scaling. With the card's margin
// of 18 on both sides the content takes 260 + 18 + 18 = 296.
constexpr int kCodeSide = 260;

// Hands back the label it was given, so it can wrap the call that creates it; long translations
// break into lines instead of widening the page.
QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

InvitationQrPage::InvitationQrPage(AppState &state, QString recipient, QString invitationText, QWidget *parent)
    : QWidget(parent), m_text(std::move(invitationText))
{
    setObjectName(QStringLiteral("invitationQrPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    // Needs no parent: setWidget gives it to the scroll area, which then owns it.
    auto *inner = new QWidget;
    scroll->setWidget(inner);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);

    column->addWidget(new IconLabel(QStringLiteral("verified_user"), 54, theme::accent, inner), 0, Qt::AlignCenter);
    QLabel *ready = centred(roleLabel(kivo::tr(state, QStringLiteral("user_invitation_is_ready")), TextRole::Title, inner));
    ready->setObjectName(QStringLiteral("invitationReady"));
    setTextStyle(ready, theme::text::handoverHeadline);
    column->addWidget(ready);
    QLabel *who = centred(roleLabel(recipient, TextRole::Body, inner));
    who->setObjectName(QStringLiteral("invitationRecipient"));
    setTextStyle(who, theme::text::handoverName);
    column->addWidget(who);

    auto *card = new Surface(inner);
    card->setFill(theme::qrCard);
    card->setRadius(theme::cardRadius);
    card->setShadow(theme::shadow, 12, 3);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(18, 18, 18, 18);
    m_code = new QLabel(card);
    m_code->setObjectName(QStringLiteral("invitationQrCode"));
    m_code->setFixedSize(kCodeSide, kCodeSide);
    // A text that cannot be encoded must not take the page down: the failure is logged, m_code
    // stays without a picture at its fixed size, and codeImage returns a null image.
    try {
        // Encodes m_text, not invitationText, which the initializer list has already moved from.
        const QImage image = QrCode::encode(m_text).toImage(kCodeSide, theme::qrInk);
        m_code->setPixmap(QPixmap::fromImage(image.scaled(kCodeSide, kCodeSide, Qt::KeepAspectRatio)));
    } catch (const std::exception &error) {
        qCWarning(lcUi).noquote() << "invitation code could not be drawn:" << error.what();
    }
    cardLayout->addWidget(m_code, 0, Qt::AlignCenter);
    column->addWidget(card, 0, Qt::AlignCenter);

    QLabel *how = centred(roleLabel(
        kivo::tr(state, QStringLiteral("on_the_users_phone_open_kivo_rezor_and_choose_scan_team_invitation_then_scan_this_code")),
        TextRole::Body, inner));
    column->addWidget(how);

    auto *notice = new Surface(inner);
    notice->setFill(theme::warningSurface);
    notice->setRadius(12);
    auto *noticeLayout = new QVBoxLayout(notice);
    noticeLayout->setContentsMargins(14, 10, 14, 10);
    QLabel *expiry = centred(roleLabel(
        kivo::tr(state, QStringLiteral("for_security_this_qr_code_expires_after_24_hours_and_works_only_once")),
        TextRole::Body, notice));
    QFont strong = expiry->font();
    strong.setBold(true);
    expiry->setFont(strong);
    noticeLayout->addWidget(expiry);
    column->addWidget(notice);

    QPushButton *done = makeFilledButton(kivo::tr(state, QStringLiteral("done")), inner, QStringLiteral("done"));
    done->setObjectName(QStringLiteral("invitationDone"));
    // The stack is looked up at the click, not while building, when the page may not be in one
    // yet. Without a stack the click does nothing.
    connect(done, &QPushButton::clicked, this, [this] {
        if (PageStack *stack = PageStack::of(this))
            stack->closePage(this);
    });
    column->addWidget(done, 0, Qt::AlignCenter);
    column->addStretch();
}

QImage InvitationQrPage::codeImage() const
{
    return m_code->pixmap().toImage();
}

} // namespace kivo
