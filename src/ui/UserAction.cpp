#include "ui/UserAction.h"

#include "core/Async.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "net/ApiError.h"
#include "net/ApiTypes.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "ui/ApprovalAlerts.h"
#include "ui/BottomSheet.h"
#include "ui/SnackBar.h"
#include "ui/ButtonText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QWidget>

#include <optional>

#include "core/Clock.h"
#include "core/AppState.h"

namespace kivo {

namespace {

// The request extra that names a write for the user when its answer is lost.
const QString kExtraLostAnswerText = QStringLiteral("kivo_lost_answer_text");

// The request failure inside a failure, if it is one.
std::optional<ApiError> requestFailureOf(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiError &api) {
        return api;
    } catch (...) {
        // Not a request failure.
    }
    return std::nullopt;
}

// A write (not a read) whose request went out and whose answer never came:
// the server may have taken it.
bool writeAnswerLost(std::exception_ptr error)
{
    const std::optional<ApiError> api = requestFailureOf(error);
    return api && isConnectionFailure(error) && mayHaveReachedServer(*api)
           && api->request.method.toUpper() != QLatin1String("GET");
}

// A server that was reached by the network and stayed silent: a time-out,
// or a gateway that answered for it.
bool serverStayedSilent(const ApiError &api)
{
    switch (api.kind) {
    case ApiErrorKind::connectionTimeout:
    case ApiErrorKind::sendTimeout:
    case ApiErrorKind::receiveTimeout:
        return true;
    default:
        return api.hasResponse();
    }
}

} // namespace

void nameLostAnswer(ConfirmedWrite &write, const QString &textKey)
{
    write.options.extras.insert(kExtraLostAnswerText, textKey);
}

bool mayHaveBeenSaved(std::exception_ptr failure)
{
    return writeAnswerLost(failure);
}

QString lostAnswerText(std::exception_ptr failure, const QObject *context)
{
    if (!writeAnswerLost(failure))
        return {};
    const QString named = requestFailureOf(failure)->extras().value(kExtraLostAnswerText).toString();
    return trContext(context, named.isEmpty() ? QStringLiteral("write_may_have_been_saved") : named);
}

bool deviceLacksNetwork(const QObject *context, std::exception_ptr failure)
{
    if (failure && (!isConnectionFailure(failure) || writeAnswerLost(failure)))
        return false;
    const AppState *state = appStateOf(context);
    if (!state || state->connectivityOnlineProvider.get())
        return false;
    const std::optional<ApiError> api = requestFailureOf(failure);
    return !(api && serverStayedSilent(*api));
}

QString connectionFailureText(const QObject *context, std::exception_ptr failure)
{
    const QString lost = lostAnswerText(failure, context);
    if (!lost.isEmpty())
        return lost;
    if (deviceLacksNetwork(context, failure))
        return trContext(context, QStringLiteral("offline_action_blocked"));
    return trContext(context, QStringLiteral("server_not_answering_try_again"));
}

namespace {
const QString kKeptOnDeviceKey = QStringLiteral("saved_on_this_device_it_will_go_to_the_server_when_it_answers");
} // namespace

QString keptOnDeviceText(const QObject *context)
{
    return trContext(context, kKeptOnDeviceKey);
}

QString keptOnDeviceTextIn(const QString &language)
{
    return tr(language, kKeptOnDeviceKey);
}

void showKeptOnDevice(const QWidget *context)
{
    showSnackBar(context, keptOnDeviceText(context));
}

QString actionErrorText(std::exception_ptr error)
{
    const QString lost = lostAnswerText(error);
    if (!lost.isEmpty())
        return lost;
    // No widget is at hand: the text reads in the application's language.
    if (!error)
        return trContext(nullptr, QStringLiteral("something_went_wrong"));
    const QString text = apiFailureDetail(error).trimmed();
    return text.isEmpty() ? trContext(nullptr, QStringLiteral("something_went_wrong")) : text;
}

namespace {

// The server's words for a refused request, else the fallback; with
// answeredOnly, only for a request the server answered (no connection is then
// told as any failure is). Any other failure: its actionErrorText.
QString refusalWords(std::exception_ptr failure, const QString &fallback, bool answeredOnly)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        // A write whose answer was lost is no refusal: it may have been saved.
        if (writeAnswerLost(failure))
            return lostAnswerText(failure);
        if (!answeredOnly || (error.hasResponse() && !isConnectionFailure(failure))) {
            const QString detail = serverRefusalDetail(error.body);
            return detail.isEmpty() ? fallback : detail;
        }
    } catch (...) {
        // Not the server's answer: told as any failure is.
    }
    return actionErrorText(failure);
}

} // namespace

namespace {

// ---- Held buttons: disabled and shown working while any hold lasts.

struct ButtonHold {
    int count = 0;
    QString text;      // the page's text, shown again when the last hold ends
    QString shownText; // the working text put in its place (empty: none)
    QString toolTip;
    bool wasEnabled = true;
    // Whether the button had the keyboard when it was held, and where the
    // toolkit moved it then (the next control, often Cancel).
    bool hadFocus = false;
    QPointer<QWidget> focusMovedTo;
    QMetaObject::Connection gone;
};

QHash<QAbstractButton *, ButtonHold> &buttonHolds()
{
    static QHash<QAbstractButton *, ButtonHold> holds;
    return holds;
}

// Keeps a held button disabled when its page enables it meanwhile (a cart
// that changed, a form that became valid): what the page asked for is what
// the button is when the hold ends.
class HoldKeeper : public QObject {
public:
    static HoldKeeper &instance()
    {
        static HoldKeeper keeper;
        return keeper;
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::EnabledChange || m_changing)
            return false;
        auto *button = static_cast<QAbstractButton *>(watched);
        const auto it = buttonHolds().find(button);
        if (it == buttonHolds().end())
            return false;
        it->wasEnabled = button->isEnabled();
        if (button->isEnabled())
            setEnabledHeld(button, false);
        return false;
    }

    void setEnabledHeld(QAbstractButton *button, bool enabled)
    {
        m_changing = true;
        button->setEnabled(enabled);
        m_changing = false;
    }

private:
    bool m_changing = false;
};

// Whether the button says what it does in words that a working text may
// stand in for for a while (not a chip, a switch or an icon).
bool showsWorkingText(const QAbstractButton *button)
{
    return !button->isCheckable() && !button->text().isEmpty()
        && (qobject_cast<const QPushButton *>(button) || qobject_cast<const QToolButton *>(button));
}

void showHeldText(QAbstractButton *button, ButtonHold &hold, const QString &text)
{
    if (text.isEmpty() || !showsWorkingText(button))
        return;
    setButtonText(button, text);
    hold.shownText = button->text();
}

// The working text goes over the page's text when it is the more telling one
// (always for a save's "Saving…"; an action's "Working…" only on a button
// nothing held yet and its page had not disabled itself: a page that did
// shows its own working state).
void holdButton(QAbstractButton *button, const QString &workingText, bool telling)
{
    const bool fresh = !buttonHolds().contains(button);
    const bool pageShowsWork = fresh && !button->isEnabled();
    ButtonHold &hold = buttonHolds()[button];
    if (hold.count++ == 0) {
        hold.text = button->text();
        hold.toolTip = button->toolTip();
        hold.wasEnabled = button->isEnabled();
        hold.gone = QObject::connect(button, &QObject::destroyed, [button] { buttonHolds().remove(button); });
        hold.hadFocus = button->hasFocus();
        HoldKeeper::instance().setEnabledHeld(button, false);
        if (hold.hadFocus)
            hold.focusMovedTo = QApplication::focusWidget();
        button->installEventFilter(&HoldKeeper::instance());
        button->setProperty("busy", true);
    }
    if (telling || (fresh && !pageShowsWork))
        showHeldText(button, hold, workingText);
}

void releaseButton(QAbstractButton *button)
{
    const auto it = buttonHolds().find(button);
    if (it == buttonHolds().end() || --it->count > 0)
        return;
    const ButtonHold hold = *it;
    buttonHolds().erase(it);
    QObject::disconnect(hold.gone);
    button->removeEventFilter(&HoldKeeper::instance());
    // A text the page set meanwhile is the page's; only the working text goes.
    if (!hold.shownText.isEmpty() && button->text() == hold.shownText)
        button->setText(hold.text);
    button->setToolTip(hold.toolTip);
    HoldKeeper::instance().setEnabledHeld(button, hold.wasEnabled);
    button->setProperty("busy", false);
    // The keyboard comes back to the button pressed when it is still where
    // the hold sent it: an Enter meant to try again never lands on Cancel.
    if (hold.hadFocus && button->isEnabled() && button->isVisible() && hold.focusMovedTo
        && QApplication::focusWidget() == hold.focusMovedTo)
        button->setFocus(Qt::OtherFocusReason);
}

// ---- Held rows of painted lists and row menus.

struct RowHolds {
    QHash<QString, int> keys;
    QMetaObject::Connection gone;
};

QHash<const QObject *, RowHolds> &rowHolds()
{
    static QHash<const QObject *, RowHolds> holds;
    return holds;
}

void repaintList(const QObject *list)
{
    if (const auto *view = qobject_cast<const QAbstractItemView *>(list))
        view->viewport()->update();
}

void holdRow(const QObject *list, const QString &key)
{
    RowHolds &holds = rowHolds()[list];
    if (holds.keys.isEmpty())
        holds.gone = QObject::connect(list, &QObject::destroyed, [list] { rowHolds().remove(list); });
    ++holds.keys[key];
    repaintList(list);
}

void releaseRow(const QObject *list, const QString &key)
{
    const auto it = rowHolds().find(list);
    if (it == rowHolds().end())
        return;
    const auto keyIt = it->keys.find(key);
    if (keyIt != it->keys.end() && --*keyIt <= 0)
        it->keys.erase(keyIt);
    if (it->keys.isEmpty()) {
        QObject::disconnect(it->gone);
        rowHolds().erase(it);
    }
    repaintList(list);
}

// The row a press marked while its signal runs (PressedRow).
const QObject *g_pressedList = nullptr;
QString g_pressedKey;

// The object whose signal is being delivered to the receiver now, if any.
struct SenderPeek : QObject {
    static QObject *senderOf(QObject *receiver)
    {
        QObject *(QObject::*peek)() const = &SenderPeek::sender;
        return (receiver->*peek)();
    }
};

// A second of waiting, then the held button says it waits for the server.
constexpr qint64 kWaitingNoteMs = 1000;

// The note of a held button: after a second of waiting it says that it
// waits for the server (unless a dialog or sheet the action opened waits for
// the user instead). The timer is the note's own: it goes with the note, and
// its callback owns nothing.
class WaitingNote {
public:
    explicit WaitingNote(QAbstractButton *button) : m_button(button)
    {
        AppState *state = button ? appStateOf(button) : nullptr;
        if (!state)
            return;
        m_timer.reset(state->clock().createTimer());
        m_timer->setSingleShot(true);
        WaitingNote *self = this;
        QObject::connect(m_timer.get(), &ClockTimer::timeout, m_timer.get(), [self] { self->show(); });
        m_timer->start(kWaitingNoteMs);
    }

private:
    void show()
    {
        if (!m_button || QApplication::activeModalWidget() || BottomSheet::openSheet(m_button))
            return;
        const auto it = buttonHolds().find(m_button.data());
        if (it == buttonHolds().end())
            return;
        const QString note = trContext(m_button, QStringLiteral("waiting_for_the_server"));
        // Only over the working text: a text the page set meanwhile stays.
        if (!it->shownText.isEmpty() && m_button->text() == it->shownText)
            showHeldText(m_button, *it, note);
        m_button->setToolTip(note);
    }

    QPointer<QAbstractButton> m_button;
    std::unique_ptr<ClockTimer> m_timer;
};

// What one running action holds: the button or menu entry that started it,
// or the row it belongs to.
class ActionHold {
public:
    explicit ActionHold(QWidget *context)
    {
        if (g_pressedList) {
            m_list = const_cast<QObject *>(g_pressedList);
            m_rowKey = g_pressedKey;
            holdRow(g_pressedList, m_rowKey);
            return;
        }
        if (!context)
            return;
        QObject *sender = SenderPeek::senderOf(context);
        if (auto *button = qobject_cast<QAbstractButton *>(sender)) {
            m_button = button;
            holdButton(button, trContext(button, QStringLiteral("working")), false);
            m_note = std::make_unique<WaitingNote>(button);
        } else if (auto *entry = qobject_cast<QAction *>(sender)) {
            m_action = entry;
            m_actionWasEnabled = entry->isEnabled();
            entry->setEnabled(false);
        }
    }

    ~ActionHold()
    {
        m_note.reset();
        if (m_button)
            releaseButton(m_button);
        if (m_action)
            m_action->setEnabled(m_actionWasEnabled);
        if (m_list)
            releaseRow(m_list, m_rowKey);
    }

    ActionHold(const ActionHold &) = delete;
    ActionHold &operator=(const ActionHold &) = delete;

private:
    QPointer<QAbstractButton> m_button;
    std::unique_ptr<WaitingNote> m_note;
    QPointer<QAction> m_action;
    bool m_actionWasEnabled = true;
    QPointer<QObject> m_list;
    QString m_rowKey;
};

QCoro::Task<void> heldWhileRunning(QCoro::Task<void> action, std::shared_ptr<ActionHold> hold)
{
    co_await std::move(action);
}

} // namespace

PressedRow::PressedRow(const QObject *list, QString rowKey) : m_previousList(g_pressedList), m_previousKey(g_pressedKey)
{
    g_pressedList = list;
    g_pressedKey = std::move(rowKey);
}

PressedRow::~PressedRow()
{
    g_pressedList = m_previousList;
    g_pressedKey = m_previousKey;
}

QString rowActionKey(const QJsonObject &row)
{
    const QString id = valueText(row.value(QStringLiteral("id"))).trimmed();
    return id.isEmpty() ? jsonToText(row) : id;
}

bool rowActionRunning(const QObject *list, const QString &rowKey)
{
    const auto it = rowHolds().constFind(list);
    return it != rowHolds().constEnd() && it->keys.value(rowKey) > 0;
}

ChangeClaim claimChange(const QString &key)
{
    static QSet<QString> running;
    if (running.contains(key))
        return {};
    running.insert(key);
    return ChangeClaim(new int(0), [key](void *p) {
        running.remove(key);
        delete static_cast<int *>(p);
    });
}

void runAction(QWidget *context, QCoro::Task<void> action)
{
    QPointer<QWidget> guard(context);
    auto hold = std::make_shared<ActionHold>(context);
    runDetached(heldWhileRunning(std::move(action), std::move(hold)), [guard](std::exception_ptr error) {
        const QString text = actionErrorText(error);
        if (guard)
            showSnackBar(guard, text);
        else
            qCWarning(lcUi).noquote() << "action failed after its screen closed:" << text;
    });
}

void runInBackground(QObject *context, QCoro::Task<void> work, const char *what)
{
    QPointer<QObject> guard(context);
    const QString description = QString::fromUtf8(what);
    runDetached(std::move(work), [guard, description](std::exception_ptr error) {
        qCWarning(lcUi, "%s failed%s: %s", qPrintable(description), guard ? "" : " after its screen closed",
                 qPrintable(actionErrorText(error)));
    });
}

bool showHeldNotice(const QWidget *context, int status, const QJsonValue &body)
{
    return handlePendingApproval(context, status, body);
}

bool showHeldNotice(const QWidget *context, const ApiResponse &answer)
{
    return handlePendingApproval(context, answer);
}

bool showHeldNotice(const QWidget *context, const WriteOutcome &outcome)
{
    if (!outcome.held())
        return false;
    if (!handlePendingApproval(context, outcome.response)) {
        QJsonObject held = outcome.answer();
        held.insert(QStringLiteral("pending_approval"), true);
        handlePendingApproval(context, 202, held);
    }
    return true;
}

WriteWatcher watchedBy(ScreenGuard::Ticket ticket)
{
    return [ticket] { return ticket.isValid(); };
}

bool showWriteSetback(const QWidget *context, const WriteOutcome &outcome)
{
    if (showHeldNotice(context, outcome))
        return true;
    if (!outcome.refused())
        return false;
    showSnackBar(context, writeRefusedText(context, outcome));
    return true;
}

QString writeRefusedText(const QObject *context, const WriteOutcome &outcome, const QString &fallback)
{
    return writeRefusedText(context, outcome.failure, fallback);
}

QString writeRefusedText(const QObject *context, std::exception_ptr failure, const QString &fallback)
{
    if (mayHaveBeenSaved(failure))
        return lostAnswerText(failure, context);
    if (isConnectionFailure(failure))
        return fallback.isEmpty() ? connectionFailureText(context, failure) : fallback;
    return fallback.isEmpty() ? actionErrorText(failure) : refusalOrFallback(failure, fallback);
}

QString refusalText(std::exception_ptr failure, const QString &fallback)
{
    return refusalWords(failure, fallback, true);
}

QString refusalOrFallback(std::exception_ptr failure, const QString &fallback)
{
    return refusalWords(failure, fallback, false);
}

void announceUnwatchedWrites(QWidget *window, WriteRoad &road)
{
    QObject::connect(&road, &WriteRoad::unwatchedOutcome, window, [window](const WriteOutcome &outcome) {
        switch (outcome.end) {
        case WriteEnd::Sent:
            // A page that closed has nothing to be told; a write sent again
            // after the application stopped was never told its end.
            if (outcome.resumed)
                showSnackBar(window, trContext(window, QStringLiteral("a_change_waiting_when_the_app_closed_reached_the_server")));
            return;
        case WriteEnd::Held:
            showHeldNotice(window, outcome);
            return;
        case WriteEnd::Kept:
            showKeptOnDevice(window);
            return;
        case WriteEnd::Refused:
            qCWarning(lcUi).noquote() << "a write ended refused after its page closed:" << apiFailureDetail(outcome.failure);
            // Not "not saved": it may have been.
            if (const QString lost = lostAnswerText(outcome.failure, window); !lost.isEmpty()) {
                showSnackBar(window, lost);
                return;
            }
            showSnackBar(window, trContext(window, QStringLiteral("change_not_saved_detail"),
                                           {{QStringLiteral("detail"), writeRefusedText(window, outcome)}}));
            return;
        }
    });
}

BusyButton::BusyButton(QAbstractButton *button) : m_button(button)
{
    if (!button)
        return;
    holdButton(button, trContext(button, QStringLiteral("saving")), true);
    m_note = std::make_shared<WaitingNote>(button);
}

BusyButton::~BusyButton()
{
    m_note.reset();
    if (m_button)
        releaseButton(m_button);
}

QString needsConnectionText(const QWidget *context)
{
    return connectionFailureText(context, nullptr);
}

bool showNeedsConnection(const QWidget *context, std::exception_ptr error)
{
    if (!error || !isConnectionFailure(error))
        return false;
    showSnackBar(context, connectionFailureText(context, error));
    return true;
}

} // namespace kivo
