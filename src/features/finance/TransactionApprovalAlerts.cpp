#include "features/finance/TransactionApprovalAlerts.h"
#include "core/DateText.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceRules.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "ui/ApprovalAlerts.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {

// The height the card gives its requests from two on: about one and a half,
// so the next one shows that the list scrolls.
constexpr int kApprovalListHeight = 220;

} // namespace

TransactionApprovalAlerts::TransactionApprovalAlerts(AppState &state, std::function<void()> onApproved, QWidget *parent)
    : QWidget(parent), m_state(state), m_onApproved(std::move(onApproved))
{
    setObjectName(QStringLiteral("transactionApprovalAlerts"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 10, 12, 2);
    setVisible(false);
    runInBackground(this, load(), "transaction approval requests");
}

QCoro::Task<void> TransactionApprovalAlerts::load()
{
    const ScreenGuard::Ticket ticket = m_guard.renew();
    AppState &state = m_state;
    QList<QJsonObject> found;
    try {
        if (memberAccess(state).isOwner()) {
            const QString path = kApprovalsPath;
            const ApiResponse rows = co_await state.api().get(path);
            found = transactionApprovalRequests(rows.data);
        }
    } catch (...) {
        // Without the requests the card stays hidden; its next load tries again.
        qCDebug(lcUi).noquote() << "transaction approvals not read:" << failureText(std::current_exception());
        found.clear();
    }
    if (!ticket)
        co_return;
    m_requests = found;
    rebuild();
    Q_EMIT loaded();
}

QCoro::Task<void> TransactionApprovalAlerts::review(QJsonObject request, QString decision)
{
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    AppState &state = m_state;
    const QString id = valueText(request.value(QStringLiteral("id")));
    try {
        // A named task: a temporary inside the co_await would be destroyed twice.
        QCoro::Task<void> reviewing = reviewApprovalRequest(state, id, decision, watchedBy(ticket));
        co_await std::move(reviewing);
    } catch (...) {
        // Nothing changed: the owner can press the button again.
        qCWarning(lcUi).noquote() << "transaction approval review failed:" << failureText(std::current_exception());
        co_return;
    }
    state.approvalRevisionProvider.bump();
    if (!ticket)
        co_return;
    const bool approved = decision == QLatin1String("approved");
    showSnackBar(this, trContext(this, approved ? QStringLiteral("approval_recorded") : QStringLiteral("approval_rejected")));
    QPointer<TransactionApprovalAlerts> self(this);
    co_await load();
    if (approved && self && m_onApproved)
        m_onApproved();
}

void TransactionApprovalAlerts::rebuild()
{
    if (m_box) {
        m_box->hide();
        m_box->deleteLater();
        m_box = nullptr;
    }
    if (m_requests.isEmpty()) {
        setVisible(false);
        return;
    }
    auto *box = new QFrame(this);
    m_box = box;
    box->setObjectName(QStringLiteral("transactionApprovalBox"));
    box->setFrameShape(QFrame::StyledPanel);
    box->setAutoFillBackground(true);
    QPalette tinted = box->palette();
    QColor tint = theme::warning;
    tint.setAlphaF(0.09);
    tinted.setColor(QPalette::Window, tint);
    box->setPalette(tinted);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);

    const int count = static_cast<int>(m_requests.size());
    auto *headRow = new QHBoxLayout;
    headRow->addWidget(new IconLabel(QStringLiteral("notifications"), 22, theme::warning, box));
    auto *titles = new QVBoxLayout;
    QLabel *title = roleLabel(trCount(m_state, QStringLiteral("transaction_approvals_waiting_plural"), count),
                              TextRole::Subtitle, box);
    title->setObjectName(QStringLiteral("transactionApprovalTitle"));
    titles->addWidget(title);
    titles->addWidget(roleLabel(kivo::tr(m_state, QStringLiteral("review_staff_money_activity_before_recording")),
                                TextRole::Caption, box));
    headRow->addLayout(titles, 1);
    column->addLayout(headRow);

    const QString currency = m_state.currencyProvider.code();
    // The requests scroll inside the card beyond about two of them: each keeps
    // its full height and its buttons their size, however many wait.
    auto *scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("transactionApprovalScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const QJsonObject &request : m_requests) {
        const QString id = valueText(request.value(QStringLiteral("id")));
        const TransactionApprovalView view = transactionApprovalView(request);
        auto *card = new QFrame(list);
        card->setObjectName(QStringLiteral("transactionApproval_") + id);
        card->setFrameShape(QFrame::StyledPanel);
        card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *inner = new QVBoxLayout(card);
        inner->setSpacing(4);
        QLabel *from = roleLabel(kivo::tr(m_state, QStringLiteral("approval_from_staff"),
                                          {{QStringLiteral("name"), valueText(request.value(QStringLiteral("requested_by")))}}),
                                 TextRole::Subtitle, card, theme::warning);
        from->setObjectName(QStringLiteral("transactionApprovalFrom"));
        from->setWordWrap(true);
        inner->addWidget(from);

        // What it is and which way the money goes: category, then the amount
        // signed and coloured by direction.
        auto *head = new QHBoxLayout;
        const bool in = view.direction == TransactionApprovalView::Direction::In;
        const bool out = view.direction == TransactionApprovalView::Direction::Out;
        if (in || out) {
            auto *arrow = new IconLabel(in ? QStringLiteral("south_west") : QStringLiteral("north_east"), 18,
                                        in ? theme::success : theme::danger, card);
            arrow->setObjectName(QStringLiteral("transactionApprovalDirection"));
            arrow->setToolTip(kivo::tr(m_state, in ? QStringLiteral("money_in") : QStringLiteral("money_out")));
            head->addWidget(arrow);
        }
        QLabel *categoryLabel = roleLabel(
            view.category.isEmpty() ? kivo::tr(m_state, QStringLiteral("transactions"))
                                    : shownFinanceCategory(screenLanguage(m_state), view.category),
            TextRole::Body, card);
        categoryLabel->setObjectName(QStringLiteral("transactionApprovalCategory"));
        categoryLabel->setWordWrap(true);
        head->addWidget(categoryLabel, 1);
        const QString sign = in ? QStringLiteral("+ ") : out ? QStringLiteral("- ") : QString();
        QLabel *amount = roleLabel(sign + formatMoney(currency, view.amount), TextRole::Money, card,
                                   in ? theme::success : out ? theme::danger : QColor());
        amount->setObjectName(QStringLiteral("transactionApprovalAmount"));
        head->addWidget(amount);
        inner->addLayout(head);
        if (!view.description.isEmpty()) {
            QLabel *description = roleLabel(view.description, TextRole::Caption, card);
            description->setObjectName(QStringLiteral("transactionApprovalDescription"));
            description->setWordWrap(true);
            inner->addWidget(description);
        }
        QStringList whoWhen;
        if (!view.person.isEmpty())
            whoWhen << view.person;
        if (!view.date.isEmpty())
            whoWhen << view.date;
        if (!whoWhen.isEmpty()) {
            QLabel *line = roleLabel(whoWhen.join(QStringLiteral(" \u2022 ")), TextRole::Caption, card, theme::mutedText);
            line->setObjectName(QStringLiteral("transactionApprovalPersonDate"));
            line->setWordWrap(true);
            inner->addWidget(line);
        }
        auto *buttons = new QHBoxLayout;
        QPushButton *reject = makeOutlinedButton(kivo::tr(m_state, QStringLiteral("reject")), card);
        reject->setObjectName(QStringLiteral("transactionApprovalReject"));
        QPushButton *approve = makeFilledButton(kivo::tr(m_state, QStringLiteral("approve")), card);
        approve->setObjectName(QStringLiteral("transactionApprovalApprove"));
        for (QPushButton *button : {reject, approve})
            button->setMinimumHeight(button->sizeHint().height());
        buttons->addWidget(reject, 1);
        buttons->addWidget(approve, 1);
        inner->addLayout(buttons);
        connect(reject, &QPushButton::clicked, this,
                [this, request] { runAction(this, review(request, QStringLiteral("rejected"))); });
        connect(approve, &QPushButton::clicked, this,
                [this, request] { runAction(this, review(request, QStringLiteral("approved"))); });
        rows->addWidget(card);
    }
    scroll->setWidget(list);
    // One request shows whole; from two on the card holds about one and a half
    // and scrolls, so the ledger below stays in view.
    const int wanted = list->sizeHint().height();
    const int room = m_requests.size() == 1 ? wanted : std::min(wanted, kApprovalListHeight);
    scroll->setMinimumHeight(room);
    scroll->setMaximumHeight(room);
    column->addWidget(scroll);
    m_column->addWidget(box);
    setVisible(true);
}

} // namespace kivo
