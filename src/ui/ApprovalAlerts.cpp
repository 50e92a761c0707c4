#include "ui/ApprovalAlerts.h"
#include "core/JsonKeyOrder.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "core/StoredText.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The round badge with a bell and the number of waiting requests; its drawing
// follows the pulse.
class PulseBadge : public QWidget {
public:
    PulseBadge(int count, QWidget *parent) : QWidget(parent), m_count(count)
    {
        setObjectName(QStringLiteral("approvalBadge"));
        setFixedSize(44, 44);
        setProperty("count", count);
    }

    void setScale(qreal scale)
    {
        m_scale = scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(m_scale, m_scale);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::warning);
        painter.drawEllipse(QPointF(0, 0), 18, 18);
        const QPixmap bell = materialIconPixmap(QStringLiteral("notifications"), 18, Qt::white);
        painter.drawPixmap(QPointF(-9, -14), bell);
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(-18, 2, 36, 14), Qt::AlignCenter, QString::number(m_count));
    }

private:
    int m_count = 0;
    qreal m_scale = 1.0;
};

QLabel *textLabel(const QString &text, const QString &name, int size, int weight, const QColor &color, QWidget *parent)
{
    QLabel *label = styledLabel(text, size, weight, color, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

QLabel *roleText(const QString &text, const QString &name, TextRole role, QWidget *parent)
{
    QLabel *label = roleLabel(text, role, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

bool handlePendingApproval(const QWidget *context, int status, const QJsonValue &body)
{
    const std::optional<QString> notice = heldForApprovalNotice(status, body);
    if (!notice)
        return false;
    SnackBar snackBar;
    snackBar.text = *notice;
    snackBar.floating = true;
    showSnackBar(context, snackBar);
    return true;
}

bool handlePendingApproval(const QWidget *context, const ApiResponse &answer)
{
    return handlePendingApproval(context, answer.status, answer.data);
}

QCoro::Task<void> reviewApprovalRequest(AppState &state, QString requestId, QString decision, WriteWatcher watched)
{
    // One review of a request at a time, approve or reject: a second press
    // while the first is on its way sends nothing.
    const ChangeClaim claim = claimChange(approvalReviewPath(requestId));
    if (!claim)
        co_return;
    ConfirmedWrite write;
    write.path = approvalReviewPath(requestId);
    write.body = ApiBody(QJsonObject{{QStringLiteral("decision"), decision}});
    QCoro::Task<WriteOutcome> reviewing = state.writes().run(std::move(write), std::move(watched));
    const WriteOutcome outcome = co_await std::move(reviewing);
    outcome.rethrowRefusal();
}

ModuleApprovalAlerts::ModuleApprovalAlerts(AppState &state, QString moduleKey, std::function<void()> onApproved,
                                           ApprovalBannerStyle style, QWidget *parent)
    : QWidget(parent), m_state(state), m_moduleKey(std::move(moduleKey)), m_onApproved(std::move(onApproved)), m_style(style)
{
    setObjectName(QStringLiteral("moduleApprovalAlerts"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_pulse = new QVariantAnimation(this);
    m_pulse->setStartValue(0.88);
    m_pulse->setKeyValueAt(0.5, 1.08);
    m_pulse->setEndValue(0.88);
    m_pulse->setDuration(1700);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_badge)
            static_cast<PulseBadge *>(m_badge.data())->setScale(value.toReal());
    });
    m_pulse->start();
    rebuild();
    runAction(this, load());
    // Only an owner sees the requests: the banner follows the member's role.
    connect(&state.activeProfileRevisionProvider, &ProviderBase::changed, this, [this] { runAction(this, load()); });
}

ModuleApprovalAlerts::~ModuleApprovalAlerts() = default;

QCoro::Task<void> ModuleApprovalAlerts::load()
{
    const ScreenGuard::Ticket ticket = m_guard.renew();
    AppState *state = &m_state;
    QPointer<ModuleApprovalAlerts> self(this);
    m_loading = true;
    QList<QJsonObject> found;
    try {
        if (memberAccess(*state).isOwner()) {
            const ApiResponse rows = co_await state->api().get(kApprovalsPath);
            found = approvalRequestsForModule(rows.data, self ? self->m_moduleKey : QString());
        }
    } catch (...) {
        // Without the requests the banner stays hidden; the next load tries again.
        const std::exception_ptr failure = std::current_exception();
        if (isConnectionFailure(failure))
            qCDebug(lcUi).noquote() << "approval requests not read (offline):" << failureText(failure);
        else
            qCWarning(lcUi).noquote() << "approval requests not read:" << failureText(failure);
        found.clear();
    }
    if (!ticket)
        co_return;
    m_loading = false;
    m_requests = found;
    rebuild();
    Q_EMIT loaded();
}

QCoro::Task<void> ModuleApprovalAlerts::review(QJsonObject request, QString decision)
{
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    AppState *state = &m_state;
    QPointer<ModuleApprovalAlerts> self(this);
    const QString id = valueText(request.value(QStringLiteral("id")));
    std::exception_ptr failure;
    try {
        // Named locals: a temporary inside the co_await would be destroyed twice.
        WriteWatcher watched = [self] { return !self.isNull(); };
        QCoro::Task<void> reviewing = reviewApprovalRequest(*state, id, decision, std::move(watched));
        co_await std::move(reviewing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        const QString text = isConnectionFailure(failure) ? trContext(this, QStringLiteral("offline_action_blocked"))
                                                          : apiFailureDetail(failure);
        showSnackBar(this, text);
        co_return;
    }
    const bool approved = decision == QStringLiteral("approved");
    showSnackBar(this, trContext(this, approved ? QStringLiteral("approved_change_now_applied")
                                               : QStringLiteral("rejected_nothing_changed")));
    runAction(this, load());
    state->approvalRevisionProvider.bump();
    if (approved && m_onApproved)
        m_onApproved();
    (void)ticket;
}

void ModuleApprovalAlerts::rebuild()
{
    if (m_box) {
        m_box->hide();
        m_box->deleteLater();
        m_box = nullptr;
    }
    if (m_loading || m_requests.isEmpty()) {
        setVisible(false);
        return;
    }
    const ColorScheme &scheme = colorScheme();
    m_box = new QFrame(this);
    m_box->setObjectName(QStringLiteral("approvalBannerBox"));
    m_box->setStyleSheet(QStringLiteral("#approvalBannerBox { border: 1px solid %1; border-radius: 14px;"
                                        " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %2, stop:1 %3); }")
                             .arg(theme::warning.name(), theme::warningSurface.name(), theme::warningSurfaceEnd.name()));
    auto *column = new QVBoxLayout(m_box);
    column->setContentsMargins(12, 10, 12, 10);

    auto *header = new QToolButton(m_box);
    header->setObjectName(QStringLiteral("approvalBannerHeader"));
    header->setAutoRaise(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto *badge = new PulseBadge(static_cast<int>(m_requests.size()), header);
    m_badge = badge;
    headerRow->addWidget(badge);
    auto *titles = new QVBoxLayout();
    titles->addWidget(textLabel(approvalBannerTitle(static_cast<int>(m_requests.size()), m_moduleKey),
                                QStringLiteral("approvalBannerTitle"), 15, 800, scheme.onSurface, header));
    titles->addWidget(roleText(trContext(this, QStringLiteral("review_the_proposed_figures_before_applying")),
                               QStringLiteral("approvalBannerSubtitle"), TextRole::Caption, header));
    headerRow->addLayout(titles, 1);
    auto *arrow = new IconLabel(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22,
                                scheme.onSurfaceVariant, header);
    headerRow->addWidget(arrow);
    header->setMinimumHeight(52);
    column->addWidget(header);

    auto *body = new QWidget(m_box);
    body->setObjectName(QStringLiteral("approvalBannerBody"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    for (const QJsonObject &request : m_requests)
        bodyColumn->addWidget(requestCard(request));
    body->setVisible(m_expanded);
    column->addWidget(body);
    connect(header, &QToolButton::clicked, this, [this, body, arrow] {
        m_expanded = !m_expanded;
        body->setVisible(m_expanded);
        arrow->setIcon(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22, arrow->iconColor());
    });
    m_column->addWidget(m_box);
    setVisible(true);
}

QWidget *ModuleApprovalAlerts::requestCard(const QJsonObject &request)
{
    const ColorScheme &scheme = colorScheme();
    const bool general = m_style == ApprovalBannerStyle::general;
    const QString id = valueText(request.value(QStringLiteral("id")));
    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("approvalRequest_") + id);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 10px; }").arg(card->objectName()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(textLabel(trContext(card, QStringLiteral("request_from_name"),
                                          {{QStringLiteral("name"), valueText(request.value(QStringLiteral("requested_by")))}}),
                                QStringLiteral("approvalFrom"), 13, 800, general ? theme::warning : scheme.primary, card));

    const QJsonObject display = request.value(QStringLiteral("display")).toObject();
    const QString currency = m_state.currencyProvider.code();
    // In the order the server wrote them.
    for (const QString &label : orderedKeys(display, request.value(keyOrderField(QStringLiteral("display"))))) {
        const QJsonValue shown = display.value(label);
        const QString value = isApprovalMoneyLabel(label, m_style) ? formatMoney(currency, shown) : valueText(shown);
        auto *row = new QHBoxLayout();
        auto *labelText = textLabel(shownDisplayLabel(m_state.languageProvider().state(), label),
                                    QStringLiteral("approvalDisplayLabel"), 13, general ? 400 : 500,
                                    general ? scheme.onSurface : theme::mutedText, card);
        auto *valueLabel = textLabel(value, QStringLiteral("approvalDisplayValue"), 13, general ? 900 : 700, scheme.onSurface, card);
        valueLabel->setProperty("label", label);
        if (general) {
            valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(labelText, 1);
            row->addSpacing(8);
            row->addWidget(valueLabel);
        } else {
            row->addWidget(labelText, 2);
            row->addWidget(valueLabel, 3);
        }
        column->addLayout(row);
    }
    if (general) {
        auto *divider = new QFrame(card);
        divider->setFrameShape(QFrame::HLine);
        column->addWidget(divider);
    } else {
        column->addSpacing(8);
    }

    auto *buttons = new QHBoxLayout();
    QPushButton *reject = general ? makeOutlinedButton(trContext(this, QStringLiteral("reject")), card, QStringLiteral("close"))
                                  : makeTextButton(trContext(this, QStringLiteral("reject")), card, QStringLiteral("close"));
    reject->setObjectName(QStringLiteral("approvalReject"));
    reject->setIcon(materialIcon(QStringLiteral("close"), scheme.error, 18));
    QPushButton *approve = makeFilledButton(
        trContext(this, general ? QStringLiteral("approve") : QStringLiteral("approve_and_apply")), card, QStringLiteral("check"));
    approve->setObjectName(QStringLiteral("approvalApprove"));
    if (general) {
        buttons->addWidget(reject, 1);
        buttons->addWidget(approve, 1);
    } else {
        buttons->addStretch(1);
        buttons->addWidget(reject);
        buttons->addWidget(approve);
    }
    column->addLayout(buttons);
    connect(reject, &QPushButton::clicked, this,
            [this, request] { runAction(this, review(request, QStringLiteral("rejected"))); });
    connect(approve, &QPushButton::clicked, this,
            [this, request] { runAction(this, review(request, QStringLiteral("approved"))); });
    return card;
}

} // namespace kivo
