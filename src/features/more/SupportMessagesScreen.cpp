/*
 * Shows a person's messages to support and sends new ones. Opening the page schedules a refresh of
 * the unread count, while load() fetches the messages, fills the list model and, for an answer
 * straight from the server, marks the inbox read. These two can overlap, and m_markedRead lets the
 * refresh notice that a load has already cleared the count. Sending goes through a form and the
 * shared write queue, then reloads the list. Each coroutine takes a ticket before its first wait
 * and tests it afterwards, before it touches the page again.
 */
#include "features/more/SupportMessagesScreen.h"
#include "core/StoredText.h"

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
#include "net/ConnectionFailure.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

namespace kivo {

namespace {

// Both limits are applied three times: as the fields' maximum length, in the form's check and once
// more when the body is built. They count QString's UTF-16 units, so an emoji outside the basic
// plane counts as two.
constexpr int kSubjectLimit = 160;
constexpr int kMessageLimit = 4000;

} // namespace

RecordTile supportMessageTile(const QJsonObject &row, const SupportMessageTexts &texts)
{
    // The chip and the reply are decided separately: this result picks the chip's text and colour,
    // while the reply lines further down depend only on whether there is reply text.
    const bool answered = supportMessageAnswered(row);
    RecordTile tile;
    tile.badge = false;
    tile.wrap = true;
    // A bug report is sent in English for the support team; its fixed lines
    // are shown in the user's language, what the user wrote as written.
    tile.title = shownStoredText(texts.language, jsonText(row, QStringLiteral("subject")));
    tile.chips.append(TileChip{answered ? texts.answered : texts.waiting, answered ? theme::success : theme::warning});
    tile.addLine(shownStoredText(texts.language, jsonText(row, QStringLiteral("message"))), TextRole::Body);
    const QString reply = supportReplyText(row);
    if (!reply.isEmpty()) {
        // The reference points at the line just added, so its flags are set before addLine() is
        // called again for the reply itself.
        TileLine &label = tile.addLine(texts.replyLabel, TextRole::Body, theme::accentText);
        label.strong = true;
        label.ruleAbove = true;
        tile.addLine(reply, TextRole::Body);
    }
    return tile;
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

    // The introduction stays above the messages in every state.
    auto *intro = new Surface(this);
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
    setHeader(intro);
    // A failed load leads with the inbox's own heading over the reason.
    setFailureTexts(kivo::tr(state, QStringLiteral("support_messages_could_not_load")));

    // Looked up once and copied into the row callback, so painting a row needs no access to state.
    const SupportMessageTexts texts{kivo::tr(state, QStringLiteral("answered")),
                                    kivo::tr(state, QStringLiteral("waiting_for_reply")),
                                    kivo::tr(state, QStringLiteral("kivo_support_reply")),
                                    state.languageProvider().state()};
    m_model = new RecordListModel([texts](const QJsonObject &row) { return supportMessageTile(row, texts); }, this);
    m_list = makeRecordTileView(m_model, QStringLiteral("supportMessageList"), contentArea());
    // Rows differ in height because the text wraps and only some tiles carry a reply.
    m_list->setVaryingHeights();
    contentLayout()->addWidget(m_list, 1);

    // After the first frame: the badge is brought up to date at once.
    deferCall(this, [this] { runInBackground(this, refreshCountOnOpen(), "support count on open"); });
}

QList<QJsonObject> SupportMessagesScreen::shownMessages() const
{
    return m_model->rows().toList();
}

// Tells an inbox known to be empty from one that merely has no rows so far: it looks at the page's
// view and not at the model.
bool SupportMessagesScreen::showsNoMessagesText() const
{
    return view() == View::Empty;
}

QCoro::Task<void> SupportMessagesScreen::refreshCountOnOpen()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // The ticket and the state reference are taken before this wait, because the page may be gone
    // when it resumes. For the same reason the ticket is tested before m_markedRead is read.
    // Example: the refresh starts with the old read mark and finds 2 unread, a load meanwhile sets
    // the count to 0, and the refresh then writes 2. The lines after the wait put it back to 0.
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
    // A failure shows under the inbox's heading with Retry, in the server's
    // words when it gave them; the read mark and the count stay.
    const ApiResponse answer = co_await state.api().get(kSupportMessagesPath);
    // Nothing of the page may be touched once the ticket has lapsed, and an answer that comes too
    // late must not mark the inbox read either.
    if (!ticket)
        co_return;
    const QList<QJsonObject> rows = asRows(answer.data);
    if (answer.servedFromOfflineCache()) {
        // Replies that arrived since this copy was kept are not known: they stay unread.
        markKeptCopy();
    } else {
        // The read mark, the count and the flag change together with no wait in between, so
        // refreshCountOnOpen() cannot resume halfway through and see only some of them.
        markSupportMessagesRead(state);
        state.supportUnreadCountProvider.set(0);
        m_markedRead = true;
    }
    // The rows are set even when there are none, so that a reload also clears messages shown
    // earlier.
    m_model->setRows(rows);
    if (rows.isEmpty())
        setEmpty(kivo::tr(state, QStringLiteral("no_support_messages_yet_tap_contact_us")));
}

// Runs in three stages: ask with a form, send as a confirmed write, then report the outcome. The
// page may close during either wait, so the ticket is tested after both.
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
    // A short subject or message keeps the dialog open with what was typed.
    request.check = [refusal = kivo::tr(state, QStringLiteral("please_enter_a_subject_and_a_fuller_message"))](
                        const QStringList &values) -> std::optional<FormRefusal> {
        // Judges the text cut to the same limits as the text that is sent, so characters beyond a
        // limit cannot make a message pass. A value missing from the list is read as an empty
        // string. The fault number travels with the refusal text.
        const std::optional<int> fault =
            supportMessageFault(values.value(0).left(kSubjectLimit), values.value(1).left(kMessageLimit));
        if (!fault)
            return std::nullopt;
        return FormRefusal{*fault, refusal};
    };

    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, request);
    // A closed page, a cancelled form or an answer with fewer than two values ends here with
    // nothing sent. The size test also keeps the at() calls below within range.
    if (!ticket || !answer || answer->size() < 2)
        co_return;
    // Cutting comes before trimming, so a cut that lands in white space leaves no blanks at the
    // end. Example: 158 characters, four spaces and another word are cut to 160 and then trimmed
    // to 158.
    const QString subjectText = answer->at(0).left(kSubjectLimit).trimmed();
    const QString messageText = answer->at(1).left(kMessageLimit).trimmed();
    const QJsonObject body{{QStringLiteral("subject"), subjectText}, {QStringLiteral("message"), messageText}};
    ConfirmedWrite write;
    write.path = kSupportMessagesPath;
    write.body = ApiBody(body);
    QCoro::Task<WriteOutcome> sending = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(sending);
    // The ticket is tested first, so showHeldNotice() is not called for a page that has gone. When
    // it returns true, neither the refusal text nor the "sent" message follows.
    if (!ticket || showHeldNotice(this, outcome))
        co_return;
    if (outcome.refused()) {
        // The connection text is used only when the connection failed although the device does
        // have a network. Other refusals, including a device without a network, use the detail of
        // the answer or, without one, the advice to check the internet.
        showSnackBar(this, isConnectionFailure(outcome.failure) && !deviceLacksNetwork(this, outcome.failure)
                               ? connectionFailureText(this, outcome.failure)
                               : answerDetailOr(outcome.failure, kivo::tr(state, QStringLiteral("could_not_send_the_message_check_your_internet"))));
        co_return;
    }
    // Fetches the list again so that it comes from the server instead of being patched here with
    // the text just sent.
    reload();
    showSnackBar(this, kivo::tr(state, QStringLiteral("your_message_was_sent_we_will_reply_here")));
}

} // namespace kivo
