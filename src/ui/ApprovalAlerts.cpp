#include "ui/ApprovalAlerts.h"
#include "core/JsonKeyOrder.h"

#include "core/AppState.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "sync/WriteNews.h"
#include "sync/WriteRoad.h"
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
#include <QResizeEvent>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The round badge with a bell and the number of waiting requests, pulsing
// while it is on screen: the pulse runs only while the badge is shown, so a
// page without waiting requests (or hidden behind another) animates nothing
// and the event loop sleeps.
class PulseBadge : public QWidget {
public:
    PulseBadge(int count, QWidget *parent) : QWidget(parent), m_count(count)
    {
        setObjectName(QStringLiteral("approvalBadge"));
        setFixedSize(44, 44);
        setProperty("count", count);
        m_pulse = new QVariantAnimation(this);
        m_pulse->setObjectName(QStringLiteral("approvalBadgePulse"));
        m_pulse->setStartValue(0.88);
        m_pulse->setKeyValueAt(0.5, 1.08);
        m_pulse->setEndValue(0.88);
        m_pulse->setDuration(1700);
        m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
        m_pulse->setLoopCount(-1);
        connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_scale = value.toReal();
            update();
        });
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        m_pulse->start();
    }

    void hideEvent(QHideEvent *event) override
    {
        m_pulse->stop();
        QWidget::hideEvent(event);
    }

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
    QVariantAnimation *m_pulse = nullptr;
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

ConfirmedWrite approvalReviewWrite(const QString &requestId, const QString &decision)
{
    ConfirmedWrite write;
    write.path = approvalReviewPath(requestId);
    write.body = ApiBody(QJsonObject{{QStringLiteral("decision"), decision}});
    nameLostAnswer(write, QStringLiteral("lost_answer_approval_review"));
    // The waiting counts follow the server once it took the review, also when
    // its answer came after the card or page that asked was gone.
    write.afterSent = [](AppState &state, const SessionScope &, const ApiResponse &) {
        state.approvalRevisionProvider.bump();
    };
    return write;
}

QCoro::Task<void> reviewApprovalRequest(AppState &state, QString requestId, QString decision, WriteWatcher watched)
{
    // One review of a request at a time, approve or reject: a second press
    // while the first is on its way sends nothing.
    const ChangeClaim claim = claimChange(approvalReviewPath(requestId));
    if (!claim)
        co_return;
    QCoro::Task<WriteOutcome> reviewing = state.writes().run(approvalReviewWrite(requestId, decision), std::move(watched));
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
    rebuild();
    runAction(this, load());
    // Only an owner sees the requests: the banner follows the member's role.
    connect(&state.activeProfileRevisionProvider, &ProviderBase::changed, this, [this] { runAction(this, load()); });
    // A review whose answer was lost: the requests are read again once the server answers.
    connect(&WriteNews::of(state.writes()), &WriteNews::serverAnsweredAfterLoss, this, [this] { runAction(this, load()); });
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
        showSnackBar(this, writeRefusedText(this, failure));
        // A review whose answer was lost may have been applied: the
        // banner reads the requests again.
        if (mayHaveBeenSaved(failure))
            runAction(this, load());
        co_return;
    }
    const bool approved = decision == QStringLiteral("approved");
    showSnackBar(this, trContext(this, approved ? QStringLiteral("approved_change_now_applied")
                                               : QStringLiteral("rejected_nothing_changed")));
    runAction(this, load());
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
        m_list = nullptr;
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
    headerRow->addWidget(new PulseBadge(static_cast<int>(m_requests.size()), header));
    auto *titles = new QVBoxLayout();
    titles->addWidget(textLabel(approvalBannerTitle(static_cast<int>(m_requests.size()), m_moduleKey, screenLanguage(m_state)),
                                QStringLiteral("approvalBannerTitle"), 15, 800, scheme.onSurface, header));
    titles->addWidget(roleText(trContext(this, QStringLiteral("review_the_proposed_figures_before_applying")),
                               QStringLiteral("approvalBannerSubtitle"), TextRole::Caption, header));
    headerRow->addLayout(titles, 1);
    auto *arrow = new IconLabel(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22,
                                scheme.onSurfaceVariant, header);
    headerRow->addWidget(arrow);
    header->setMinimumHeight(52);
    column->addWidget(header);

    // The requests are painted rows of one list, however many wait.
    auto *model = new RecordListModel([this](const QJsonObject &request) { return requestTile(request); }, m_box);
    model->setRows(m_requests);
    RecordTileView *body = makeRecordTileView(model, QStringLiteral("approvalBannerBody"), m_box);
    body->setVaryingHeights();
    body->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(body, &RecordTileView::buttonClicked, this, [this, model](const QModelIndex &index) {
        runAction(this, review(model->rowAt(index.row()), QStringLiteral("approved")));
    });
    connect(body, &RecordTileView::secondButtonClicked, this, [this, model](const QModelIndex &index) {
        runAction(this, review(model->rowAt(index.row()), QStringLiteral("rejected")));
    });
    m_list = body;
    fitApprovalRows(body, kBannerListHeight);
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

RecordTile ModuleApprovalAlerts::requestTile(const QJsonObject &request) const
{
    const ColorScheme &scheme = colorScheme();
    const bool general = m_style == ApprovalBannerStyle::general;
    RecordTile tile;
    tile.title = trContext(this, QStringLiteral("request_from_name"),
                           {{QStringLiteral("name"), valueText(request.value(QStringLiteral("requested_by")))}});
    tile.iconName = QStringLiteral("pending_actions");
    tile.accent = general ? theme::warning : scheme.primary;
    const QJsonObject display = request.value(QStringLiteral("display")).toObject();
    const QString currency = m_state.currencyProvider.code();
    // In the order the server wrote them.
    for (const QString &label : orderedKeys(display, request.value(keyOrderField(QStringLiteral("display"))))) {
        const QJsonValue shown = display.value(label);
        const QString value = isApprovalMoneyLabel(label, m_style) ? formatMoney(currency, shown) : valueText(shown);
        TileLine &line = tile.addLine(shownDisplayLabel(m_state.languageProvider().state(), label) + QStringLiteral(": ") + value,
                                      TextRole::Body);
        line.strong = general;
    }
    tile.wrap = true;
    tile.button.iconName = QStringLiteral("check");
    tile.button.label = trContext(this, general ? QStringLiteral("approve") : QStringLiteral("approve_and_apply"));
    tile.secondButton.iconName = QStringLiteral("close");
    tile.secondButton.label = trContext(this, QStringLiteral("reject"));
    tile.secondButton.look = TileButton::Look::Outlined;
    tile.secondButton.ink = scheme.error;
    return tile;
}

void ModuleApprovalAlerts::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rows that wrap grow or shrink with the width.
    if (m_list)
        fitApprovalRows(m_list, kBannerListHeight);
}

namespace {

const char *const kApprovalRowsFollowWidth = "approvalRowsFollowWidth";

// Fits the list again once its viewport has its new width: the rows are
// measured at that width, which the list sets only after its own resize (and
// after its parent's), so a fit made in the parent's resize measures at the
// width the list had before.
class ApprovalRowsFollowWidth : public QObject {
public:
    ApprovalRowsFollowWidth(RecordTileView *list, int maxHeight)
        : QObject(list), m_list(list), m_viewport(list->viewport()), m_maxHeight(maxHeight)
    {
        setObjectName(QLatin1String(kApprovalRowsFollowWidth));
        m_viewport->installEventFilter(this);
    }
    void setMaxHeight(int maxHeight) { m_maxHeight = maxHeight; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The fit itself resizes the list, and may show or hide its scroll
        // bar, which changes the width again: a resize it causes is fitted
        // after it, a few times at most, never from inside it (the two would
        // call each other without end).
        // The viewport is compared as it was found: while the list is being
        // destroyed its viewport still sends events, but the list is no
        // longer one to ask.
        if (watched == m_viewport && event->type() == QEvent::Resize) {
            if (m_fitting) {
                m_again = true;
                return false;
            }
            if (m_viewport->width() == m_width)
                return false;
            m_fitting = true;
            for (int pass = 0; pass < 3; ++pass) {
                m_again = false;
                m_width = m_viewport->width();
                fitApprovalRows(m_list, m_maxHeight);
                if (!m_again || m_viewport->width() == m_width)
                    break;
            }
            m_fitting = false;
        }
        return false;
    }

private:
    RecordTileView *m_list;
    QWidget *m_viewport;
    int m_maxHeight;
    int m_width = -1;
    bool m_fitting = false;
    bool m_again = false;
};

} // namespace

void fitApprovalRows(RecordTileView *list, int maxHeight)
{
    if (auto *follow = static_cast<ApprovalRowsFollowWidth *>(
            list->findChild<QObject *>(QLatin1String(kApprovalRowsFollowWidth), Qt::FindDirectChildrenOnly)))
        follow->setMaxHeight(maxHeight);
    else
        new ApprovalRowsFollowWidth(list, maxHeight);
    const int rows = list->model() ? list->model()->rowCount() : 0;
    int wanted = 2 * list->frameWidth() + 4;
    // Each row measured at the width it is shown now: the list's own
    // heights may still be estimates for rows it has not shown yet.
    const int width = list->viewport()->width() > 0 ? list->viewport()->width() : list->width();
    for (int row = 0; row < rows && wanted < maxHeight; ++row) {
        const RecordTile tile = list->model()->index(row, 0).data(RecordListModel::TileRole).value<RecordTile>();
        wanted += layoutRecordTile(tile, QRect(0, 0, width, RecordTileDelegate::kTileHeight), list->font(), false).height;
    }
    list->setFixedHeight(rows == 1 ? wanted : std::min(wanted, maxHeight));
}

} // namespace kivo
