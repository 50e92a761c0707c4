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
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "sync/WriteNews.h"
#include "sync/WriteRoad.h"
#include "ui/UserAction.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {

// The height the card gives its requests from two on: about one and a half,
// so the next one shows that the list scrolls.
constexpr int kApprovalListHeight = 220;

// One request as a painted row: what it is and who proposed it, the amount
// signed and coloured by the way the money goes, its note, who and when,
// and Approve with Reject beside it.
RecordTile transactionApprovalTile(const AppState &state, const QString &currency, const QJsonObject &request)
{
    const TransactionApprovalView view = transactionApprovalView(request);
    const bool in = view.direction == TransactionApprovalView::Direction::In;
    const bool out = view.direction == TransactionApprovalView::Direction::Out;
    RecordTile tile;
    tile.title = view.category.isEmpty() ? kivo::tr(state, QStringLiteral("transactions"))
                                         : shownFinanceCategory(screenLanguage(state), view.category);
    tile.subtitle = kivo::tr(state, QStringLiteral("approval_from_staff"),
                             {{QStringLiteral("name"), valueText(request.value(QStringLiteral("requested_by")))}});
    tile.iconName = in ? QStringLiteral("south_west") : out ? QStringLiteral("north_east") : QStringLiteral("pending_actions");
    tile.accent = in ? theme::success : out ? theme::danger : theme::warning;
    const QString sign = in ? QStringLiteral("+ ") : out ? QStringLiteral("- ") : QString();
    tile.trailing = sign + formatMoney(currency, view.amount);
    tile.trailingColor = in ? theme::success : out ? theme::danger : QColor();
    if (in || out)
        tile.trailingCaption = kivo::tr(state, in ? QStringLiteral("money_in") : QStringLiteral("money_out"));
    if (!view.description.isEmpty())
        tile.addLine(view.description, TextRole::Caption);
    QStringList whoWhen;
    if (!view.person.isEmpty())
        whoWhen << view.person;
    if (!view.date.isEmpty())
        whoWhen << view.date;
    if (!whoWhen.isEmpty())
        tile.addLine(whoWhen.join(QStringLiteral(" \u2022 ")), TextRole::Caption, theme::mutedText);
    tile.wrap = true;
    tile.button.label = kivo::tr(state, QStringLiteral("approve"));
    tile.secondButton.label = kivo::tr(state, QStringLiteral("reject"));
    tile.secondButton.look = TileButton::Look::Outlined;
    return tile;
}

} // namespace

TransactionApprovalAlerts::TransactionApprovalAlerts(AppState &state, std::function<void()> onApproved, QWidget *parent)
    : QWidget(parent), m_state(state), m_onApproved(std::move(onApproved))
{
    setObjectName(QStringLiteral("transactionApprovalAlerts"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(12, 10, 12, 2);
    setVisible(false);
    runInBackground(this, load(), "transaction approval requests");
    // A review whose answer was lost may have been applied: the requests are
    // read again once the server answers.
    connect(&WriteNews::of(state.writes()), &WriteNews::serverAnsweredAfterLoss, this,
            [this] { runInBackground(this, load(), "transaction approval requests"); });
}

QCoro::Task<void> TransactionApprovalAlerts::load()
{
    const ScreenGuard::Ticket ticket = m_guard.renew();
    AppState &state = m_state;
    QList<QJsonObject> found;
    bool silent = false;
    try {
        if (memberAccess(state).isOwner()) {
            const QString path = kApprovalsPath;
            const ApiResponse rows = co_await state.api().get(path);
            found = transactionApprovalRequests(rows.data);
        }
    } catch (...) {
        // A server that does not answer leaves the requests known so far in
        // place, and the card says why nothing newer shows; after any other
        // failure the card stays hidden. Its next load tries again.
        const std::exception_ptr failure = std::current_exception();
        qCDebug(lcUi).noquote() << "transaction approvals not read:" << failureText(failure);
        silent = isConnectionFailure(failure);
        found = silent ? m_requests : QList<QJsonObject>();
    }
    if (!ticket)
        co_return;
    m_requests = found;
    m_serverSilent = silent;
    rebuild();
    Q_EMIT loaded();
}

QCoro::Task<void> TransactionApprovalAlerts::review(QJsonObject request, QString decision)
{
    const ScreenGuard::Ticket ticket = m_life.ticket();
    AppState &state = m_state;
    const QString id = valueText(request.value(QStringLiteral("id")));
    std::exception_ptr failed;
    try {
        // A named task: a temporary inside the co_await would be destroyed twice.
        QCoro::Task<void> reviewing = reviewApprovalRequest(state, id, decision, watchedBy(ticket));
        co_await std::move(reviewing);
    } catch (...) {
        // Told where the owner pressed: refused (the button can be pressed
        // again), or without an answer (it may have been applied).
        const std::exception_ptr failure = std::current_exception();
        qCWarning(lcUi).noquote() << "transaction approval review failed:" << failureText(failure);
        if (ticket)
            showSnackBar(this, writeRefusedText(this, failure));
        failed = failure;
    }
    if (failed) {
        if (ticket && mayHaveBeenSaved(failed))
            co_await load();
        co_return;
    }
    if (!ticket)
        co_return;
    const bool approved = decision == QLatin1String("approved");
    showSnackBar(this, trContext(this, approved ? QStringLiteral("approval_recorded") : QStringLiteral("approval_rejected")));
    co_await load();
    // The card's life ticket outlives its own loads: it goes only with the card.
    if (approved && ticket && m_onApproved)
        m_onApproved();
}

void TransactionApprovalAlerts::rebuild()
{
    if (m_box) {
        m_box->hide();
        m_box->deleteLater();
        m_box = nullptr;
        m_list = nullptr;
        m_model = nullptr;
    }
    if (m_requests.isEmpty() && !m_serverSilent) {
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
    if (m_serverSilent) {
        QLabel *notice = roleLabel(kivo::tr(m_state, QStringLiteral("approval_requests_not_read_server_silent")),
                                   TextRole::Caption, box, theme::mutedText);
        notice->setObjectName(QStringLiteral("transactionApprovalNotice"));
        notice->setWordWrap(true);
        column->addWidget(notice);
        if (m_requests.isEmpty()) {
            title->setText(kivo::tr(m_state, QStringLiteral("transaction_approvals")));
            m_column->addWidget(box);
            setVisible(true);
            return;
        }
    }

    // The requests are painted rows of one list, however many wait; beyond
    // about two the list scrolls inside the card.
    m_model = new RecordListModel(
        [this, currency = m_state.currencyProvider.code()](const QJsonObject &request) {
            return transactionApprovalTile(m_state, currency, request);
        },
        box);
    m_model->setRows(m_requests);
    m_list = makeRecordTileView(m_model, QStringLiteral("transactionApprovalList"), box);
    m_list->setVaryingHeights();
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(m_list, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        runAction(this, review(m_model->rowAt(index.row()), QStringLiteral("approved")));
    });
    connect(m_list, &RecordTileView::secondButtonClicked, this, [this](const QModelIndex &index) {
        runAction(this, review(m_model->rowAt(index.row()), QStringLiteral("rejected")));
    });
    column->addWidget(m_list);
    fitList();
    m_column->addWidget(box);
    setVisible(true);
}

void TransactionApprovalAlerts::fitList()
{
    // One request shows whole; from two on the list holds about one and a
    // half and scrolls, so the ledger below stays in view.
    if (m_list)
        fitApprovalRows(m_list, kApprovalListHeight);
}

void TransactionApprovalAlerts::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rows that wrap grow or shrink with the width.
    fitList();
}

} // namespace kivo
