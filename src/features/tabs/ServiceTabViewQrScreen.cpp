/*
 * Shows a tab's order link as a QR code with the link's text below it. The constructor builds the
 * page with no link; load() fetches the answer, lets resolveUrl choose the link, and puts the same
 * text into the code, the label and m_link. A load holds a ticket and checks it after its await,
 * before touching the page again. A failure leaves load() as a thrown ShownText, while an answer
 * without a usable link becomes the page's empty state.
 */
#include "features/tabs/ServiceTabViewQrScreen.h"
#include "core/ShownError.h"

#include "features/shell/ShellNavigation.h"
#include "features/tabs/ServiceTabViewLink.h"

#include "core/AppState.h"
#include "core/JsonTypeError.h"
#include "core/TextLookup.h"
#include "export/QrCode.h"
#include "net/HttpClient.h"
#include "ui/PageStack.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <stdexcept>

namespace kivo {

namespace {

constexpr int kQrSide = 260;
// Blank space scanners need around the code. The code itself is painted without any, so narrowing
// this margin can make it unreadable. With it the card comes to 260 + 2 × 18 = 296 pixels across.
constexpr int kQrCardMargin = 18;

// The QR code of the link, painted square at its fixed size.
class QrCodeView : public QWidget {
public:
    explicit QrCodeView(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("orderQrCode"));
        setFixedSize(kQrSide, kQrSide);
    }
    void setCode(QrCode code)
    {
        m_code = std::move(code);
        // Qt does not know the content changed, so the repaint has to be asked for.
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The same colour as the card, so the square and the margin around it read as one surface.
        painter.fillRect(rect(), theme::qrCard);
        // The white card around the code is its quiet zone.
        m_code.paint(painter, QRectF(rect()), theme::qrInk, 0, theme::qrCard);
    }

private:
    QrCode m_code;
};

} // namespace

ServiceTabViewQrScreen::ServiceTabViewQrScreen(AppState &state, QString tabId, QString label, QWidget *parent)
    : ShellPage(state, parent), m_tabId(std::move(tabId)), m_label(std::move(label))
{
    setObjectName(QStringLiteral("serviceTabViewQrScreen"));
    // Set directly, not through setTitle: no frame holds the page yet, and showServiceTabViewQr
    // reads this title to push it.
    m_title = kivo::tr(state, QStringLiteral("order_qr"));

    auto *scroll = new QScrollArea(contentArea());
    // Lets the column follow the viewport's width, which the word-wrapped labels need in order to
    // wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignHCenter);

    QLabel *name = roleLabel(m_label, TextRole::Title, column);
    name->setObjectName(QStringLiteral("orderQrTabLabel"));
    name->setAlignment(Qt::AlignCenter);
    applyTextRole(name, TextRole::Display);
    layout->addWidget(name);

    QLabel *note = roleLabel(kivo::tr(state, QStringLiteral("customer_scans_this_to_view_their_order_read_only_they_cannot_"
                                                            "change_items_or_pay_here")),
                             TextRole::Body, column);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *card = new Surface(column);
    card->setObjectName(QStringLiteral("orderQrCard"));
    card->setFill(theme::qrCard);
    card->setRadius(theme::cardRadius);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(kQrCardMargin, kQrCardMargin, kQrCardMargin, kQrCardMargin);
    auto *code = new QrCodeView(card);
    // QrCodeView is local to this file, so the member keeps a more general pointer and load()
    // casts it back.
    m_code = code;
    cardLayout->addWidget(code);
    layout->addWidget(card, 0, Qt::AlignHCenter);

    m_linkLabel = roleLabel(QString(), TextRole::Body, column);
    m_linkLabel->setObjectName(QStringLiteral("orderLinkLabel"));
    m_linkLabel->setAlignment(Qt::AlignCenter);
    m_linkLabel->setWordWrap(true);
    // Lets the link be selected and copied when scanning is not possible.
    m_linkLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_linkLabel);

    QLabel *help = roleLabel(kivo::tr(state, QStringLiteral("if_the_phone_cannot_open_the_link_check_internet_and_scan_again")),
                             TextRole::Caption, column);
    help->setAlignment(Qt::AlignCenter);
    help->setWordWrap(true);
    layout->addWidget(help);
    layout->addStretch(1);

    // The column was made without a parent; the scroll area takes ownership here, after its layout
    // is filled.
    scroll->setWidget(column);
    contentLayout()->addWidget(scroll);
}

// An unchanged title returns early, so titleChanged is emitted for real changes only. The walk up
// the parents stops at the nearest SubPageFrame, leaving the titles of outer frames alone.
void ServiceTabViewQrScreen::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    // The bar of the frame the page is shown in follows the page.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *frame = qobject_cast<SubPageFrame *>(w)) {
            frame->setTitle(title);
            break;
        }
    }
    Q_EMIT titleChanged(title);
}

QCoro::Task<void> ServiceTabViewQrScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    const QString language = state.languageProvider().state();
    setTitle(kivo::tr(state, QStringLiteral("order_qr")));
    // Cleared before the request, so m_link does not keep the previous load's link if this one
    // fails.
    m_link.clear();

    // The failure is stored, not rethrown at once, so that the ticket is checked first and an
    // outdated load ends without reporting an error.
    std::exception_ptr failure;
    QJsonValue answer;
    try {
        const ApiResponse response = co_await state.api().get(serviceTabViewLinkPath(m_tabId));
        answer = response.data;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ticket)
        co_return; // closed, or a newer load runs
    // toObject() on such an answer would give an empty map, and the user would read that the link
    // was empty. Made a failure here, it gets the same text as other failed loads.
    if (!failure && !answer.isObject()) {
        const QString found = answer.isArray() ? QStringLiteral("List<dynamic>") : QStringLiteral("Null");
        failure = std::make_exception_ptr(JsonTypeError(found, QStringLiteral("Map<String, dynamic>")));
    }
    if (failure)
        throw ShownText(viewLinkFailureText(language, failure));

    const QString link = resolveUrl(answer.toObject(), state.apiBaseUrlProvider.defaultUrl());
    if (link.isEmpty()) {
        setEmpty(kivo::tr(state, QStringLiteral("order_link_was_empty_close_this_screen_and_try_show_qr_again")));
        co_return;
    }
    // The cast holds because the constructor stores a QrCodeView in m_code. Medium correction
    // keeps the code readable with roughly 15 % of it damaged.
    static_cast<QrCodeView *>(m_code)->setCode(QrCode::encode(link, QrCode::ErrorCorrection::Medium));
    m_linkLabel->setText(link);
    m_link = link;
    // Reached only with a code on show; a failed or empty load keeps the "order_qr" title.
    setTitle(kivo::tr(state, QStringLiteral("customer_order_qr")));
}

// The texts are taken by value because a coroutine may outlive its caller's variables. The frame
// starts with the title read here; later changes reach it through setTitle.
QCoro::Task<void> showServiceTabViewQr(AppState &state, QWidget *context, QString tabId, QString label)
{
    auto *page = new ServiceTabViewQrScreen(state, std::move(tabId), std::move(label));
    const QString title = page->title();
    co_await pushShellSubScreen(context, page, title);
}

} // namespace kivo
