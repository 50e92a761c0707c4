#include "features/more/SupportMessagesScreen.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/ListHelpers.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/more/MoreRules.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "sync/SupportUnreadCount.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace kivo {

namespace {

constexpr int kSubjectLimit = 160;
constexpr int kMessageLimit = 4000;
constexpr int kPad = 14;
constexpr int kGap = 6;

QFont boldFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

// The heights of a card's parts at a width, shared by sizeHint and paint.
struct CardLayout {
    int subject = 0;
    int message = 0;
    int reply = 0; // label and reply, 0 when there is no reply
    int total = 0;
};

CardLayout cardLayout(const QFont &font, int width, const QJsonObject &row, const QString &chip)
{
    const QFontMetrics plain(font);
    const QFontMetrics bold(boldFont(font));
    const int inner = qMax(40, width - 2 * kPad);
    const int chipWidth = plain.horizontalAdvance(chip) + 20;
    CardLayout layout;
    layout.subject = qMax(bold.height() + 6, bold.boundingRect(QRect(0, 0, qMax(20, inner - chipWidth - kGap), 10000),
                                                                Qt::TextWordWrap, jsonText(row, QStringLiteral("subject")))
                                                 .height());
    layout.message = plain.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, jsonText(row, QStringLiteral("message")))
                         .height();
    const QString reply = supportReplyText(row);
    if (!reply.isEmpty())
        layout.reply = 1 + kGap + bold.height() + kGap
            + plain.boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, reply).height();
    layout.total = kPad + layout.subject + kGap + layout.message + (layout.reply ? kGap + layout.reply : 0) + kPad + 10;
    return layout;
}

} // namespace

SupportMessageDelegate::SupportMessageDelegate(QString answered, QString waiting, QString replyLabel, QObject *parent)
    : QStyledItemDelegate(parent), m_answered(std::move(answered)), m_waiting(std::move(waiting)),
      m_replyLabel(std::move(replyLabel))
{
}

QSize SupportMessageDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
    const QString chip = supportMessageAnswered(row) ? m_answered : m_waiting;
    const int width = option.rect.width() > 0 ? option.rect.width() : 400;
    return QSize(width, cardLayout(option.font, width - 24, row, chip).total);
}

void SupportMessageDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
    const bool answered = supportMessageAnswered(row);
    const QString chip = answered ? m_answered : m_waiting;
    const QRect card = option.rect.adjusted(12, 4, -12, -6);
    const CardLayout layout = cardLayout(option.font, card.width(), row, chip);
    const bool rtl = option.direction == Qt::RightToLeft;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(card), theme::listTileRadius, theme::listTileRadius);
    painter->fillPath(path, theme::fieldFill);
    painter->setPen(QPen(theme::cardBorder, 1));
    painter->drawPath(path);

    const QFontMetrics plain(option.font);
    const QRect inner = card.adjusted(kPad, kPad, -kPad, -kPad);
    const int chipWidth = plain.horizontalAdvance(chip) + 20;
    const QColor chipColor = answered ? theme::success : theme::warning;

    // The chip at the end of the subject line.
    QRect chipRect(rtl ? inner.left() : inner.right() - chipWidth, inner.top(), chipWidth, plain.height() + 6);
    QPainterPath chipPath;
    chipPath.addRoundedRect(QRectF(chipRect), chipRect.height() / 2.0, chipRect.height() / 2.0);
    painter->fillPath(chipPath, withOpacity(chipColor, 0.14));
    painter->setPen(chipColor);
    painter->setFont(option.font);
    painter->drawText(chipRect, Qt::AlignCenter, chip);

    const int textFlags = Qt::TextWordWrap | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    QRect subjectRect(rtl ? chipRect.right() + kGap : inner.left(), inner.top(), inner.width() - chipWidth - kGap,
                      layout.subject);
    painter->setPen(theme::bodyText);
    painter->setFont(boldFont(option.font));
    painter->drawText(subjectRect, textFlags, jsonText(row, QStringLiteral("subject")));

    int y = inner.top() + layout.subject + kGap;
    painter->setFont(option.font);
    painter->drawText(QRect(inner.left(), y, inner.width(), layout.message), textFlags,
                      jsonText(row, QStringLiteral("message")));
    y += layout.message;

    const QString reply = supportReplyText(row);
    if (!reply.isEmpty()) {
        y += kGap;
        painter->setPen(QPen(theme::divider, 1));
        painter->drawLine(inner.left(), y, inner.right(), y);
        y += 1 + kGap;
        painter->setPen(theme::accentText);
        painter->setFont(boldFont(option.font));
        const QFontMetrics bold(painter->font());
        painter->drawText(QRect(inner.left(), y, inner.width(), bold.height()), textFlags, m_replyLabel);
        y += bold.height() + kGap;
        painter->setPen(theme::bodyText);
        painter->setFont(option.font);
        painter->drawText(QRect(inner.left(), y, inner.width(), card.bottom() - y), textFlags, reply);
    }
    painter->restore();
}

SupportMessagesScreen::SupportMessagesScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("SupportMessagesScreen"));
    QLabel *title = roleLabel(kivo::tr(state, QStringLiteral("kivo_support")), TextRole::Title, this);
    title->setObjectName(QStringLiteral("supportTitle"));
    addToolbarWidget(title);
    m_contact = makeFilledButton(kivo::tr(state, QStringLiteral("contact_us")), this, QStringLiteral("message"));
    m_contact->setObjectName(QStringLiteral("supportContactUs"));
    addToolbarWidget(m_contact);
    // Always enabled: writing to support works while the list loads or failed.
    connect(m_contact, &QPushButton::clicked, this, [this] { runAction(this, contactSupport()); });

    auto *intro = new Surface(contentArea());
    intro->setObjectName(QStringLiteral("supportIntroduction"));
    intro->setFill(theme::fieldFill);
    intro->setBorder(theme::cardBorder, 1);
    intro->setRadius(theme::cardRadius);
    auto *introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(16, 14, 16, 14);
    auto *icon = new QLabel(intro);
    icon->setPixmap(materialIconPixmap(QStringLiteral("support_agent"), 32, theme::accent, devicePixelRatioF()));
    introRow->addWidget(icon, 0, Qt::AlignTop);
    auto *introText = new QVBoxLayout;
    introText->addWidget(roleLabel(kivo::tr(state, QStringLiteral("need_help")), TextRole::Subtitle, intro));
    QLabel *explain = roleLabel(
        kivo::tr(state, QStringLiteral("send_kivo_support_a_message_your_replies_will_appear_below_in_this_private_inbox")),
        TextRole::Body, intro);
    explain->setWordWrap(true);
    introText->addWidget(explain);
    introRow->addLayout(introText, 1);
    contentLayout()->addWidget(intro);

    m_noMessages = roleLabel(kivo::tr(state, QStringLiteral("no_support_messages_yet_tap_contact_us")), TextRole::Body,
                             contentArea(), theme::mutedText);
    m_noMessages->setObjectName(QStringLiteral("supportNoMessages"));
    m_noMessages->setAlignment(Qt::AlignCenter);
    m_noMessages->setVisible(false);
    contentLayout()->addWidget(m_noMessages);

    m_model = new RecordListModel([](const QJsonObject &row) {
        RecordTile tile;
        tile.title = jsonText(row, QStringLiteral("subject"));
        tile.subtitle = jsonText(row, QStringLiteral("message"));
        return tile;
    }, this);
    m_list = new QListView(contentArea());
    m_list->setObjectName(QStringLiteral("supportMessageList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SupportMessageDelegate(kivo::tr(state, QStringLiteral("answered")),
                                                       kivo::tr(state, QStringLiteral("waiting_for_reply")),
                                                       kivo::tr(state, QStringLiteral("kivo_support_reply")), m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    contentLayout()->addWidget(m_list, 1);

    // After the first frame: the badge is brought up to date at once.
    deferCall(this, [this] { runInBackground(this, refreshCountOnOpen(), "support count on open"); });
}

const QList<QJsonObject> &SupportMessagesScreen::shownMessages() const
{
    return m_model->rows();
}

bool SupportMessagesScreen::showsNoMessagesText() const
{
    return !m_noMessages->isHidden();
}

QCoro::Task<void> SupportMessagesScreen::refreshCountOnOpen()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    co_await refreshSupportUnreadCount(state, true);
    // The refresh may have read the read mark before a load stored a newer
    // one: the inbox the person is looking at has been read.
    if (ticket && m_markedRead) {
        markSupportMessagesRead(state);
        state.supportUnreadCountProvider.set(0);
    }
}

QCoro::Task<void> SupportMessagesScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    ApiResponse answer;
    bool loaded = false;
    try {
        answer = co_await state.api().get(kSupportMessagesPath);
        loaded = true;
    } catch (...) {
        qCInfo(lcUi).noquote() << "support messages not loaded:" << actionErrorText(std::current_exception());
    }
    if (!ticket)
        co_return;
    // The failed state with its retry; the read mark and the count stay.
    if (!loaded)
        throw std::runtime_error(kivo::tr(state, QStringLiteral("support_messages_could_not_load")).toStdString());
    const QList<QJsonObject> rows = asRows(answer.data);
    if (answer.servedFromOfflineCache()) {
        // Replies that arrived since this copy was kept are not known: they stay unread.
        markKeptCopy();
    } else {
        markSupportMessagesRead(state);
        state.supportUnreadCountProvider.set(0);
        m_markedRead = true;
    }
    m_model->setRows(rows);
    m_noMessages->setVisible(rows.isEmpty());
    m_list->setVisible(!rows.isEmpty());
}

QCoro::Task<void> SupportMessagesScreen::contactSupport()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    FormRequest request;
    request.title = kivo::tr(state, QStringLiteral("contact_kivo_support"));
    request.iconName = QStringLiteral("support_agent");
    request.message =
        kivo::tr(state, QStringLiteral("tell_us_what_you_need_help_with_your_message_is_sent_to_the_kivo_support_team"));
    FormFieldRequest subject;
    subject.label = kivo::tr(state, QStringLiteral("subject"));
    subject.maxLength = kSubjectLimit;
    FormFieldRequest message;
    message.label = kivo::tr(state, QStringLiteral("your_message"));
    message.multiline = true;
    message.maxLength = kMessageLimit;
    request.fields = {subject, message};
    request.confirmLabel = kivo::tr(state, QStringLiteral("send_message"));
    request.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));

    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, request);
    if (!ticket || !answer || answer->size() < 2)
        co_return;
    const QString subjectText = answer->at(0).left(kSubjectLimit).trimmed();
    const QString messageText = answer->at(1).left(kMessageLimit).trimmed();
    if (!supportMessageAcceptable(subjectText, messageText)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("please_enter_a_subject_and_a_fuller_message")));
        co_return;
    }
    const QJsonObject body{{QStringLiteral("subject"), subjectText}, {QStringLiteral("message"), messageText}};
    std::exception_ptr failure;
    try {
        co_await state.api().post(kSupportMessagesPath, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!ticket)
        co_return;
    if (failure) {
        showSnackBar(this, answerDetailOr(failure, kivo::tr(state, QStringLiteral("could_not_send_the_message_check_your_internet"))));
        co_return;
    }
    reload();
    showSnackBar(this, kivo::tr(state, QStringLiteral("your_message_was_sent_we_will_reply_here")));
}

} // namespace kivo
