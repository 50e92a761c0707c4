/*
 * Holds the helpers the table screens await: reading the counters, asking for a counter or a
 * payment intent, and going back to the default server. The list from loadActiveCounters has the
 * form pickCounter takes, and CounterPickerSheet turns it into rows whose value is the counter's
 * id. leavesForDefaultServer makes the decision, ensureCloudApi acts on it, and
 * ensureCloudApiBeforeFirstLoad adds the check that the page still exists. The two questions give
 * an empty optional when the user backs out.
 */
#include "features/tabs/ServiceTabServices.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/tabs/ServiceTabRules.h"
#include "net/HttpClient.h"
#include "core/ServerAddress.h"
#include "sync/OfflineKit.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"

#include <QDialog>
#include <QUrl>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

QCoro::Task<QList<QJsonObject>> loadActiveCounters(AppState &state)
{
    try {
        const ApiResponse answer = co_await state.api().get(kServiceCountersPath);
        // Filtering stays inside the try: a list element that is not a map throws while the rows
        // are read, and then the whole answer counts as no counters.
        co_return activeCounters(answer.data);
    } catch (...) {
        // Without the counters, items go without a target counter.
        qCInfo(lcUi, "counter stations not read: %s", qPrintable(failureText(std::current_exception())));
        co_return QList<QJsonObject>();
    }
}

CounterPickerSheet::CounterPickerSheet(QWidget *parent, const QString &title, QList<QJsonObject> counters)
    : PickerSheet(parent, title, 0.5), m_counters(std::move(counters))
{
    setObjectName(QStringLiteral("counterPickerSheet"));
    // Has to wait for this constructor's body: during the base constructor a virtual call would
    // not reach this class's rows(), and m_counters would not be filled yet.
    refresh();
}

// Keeps the counters whose name contains the trimmed search text in any letter case, so " bar"
// finds "Main Bar". A blank search keeps them all. An unnamed counter gets an empty badge, as
// left(1) of an empty text is empty.
std::vector<PickerSheet::Row> CounterPickerSheet::rows(const QString &search) const
{
    const QString needle = search.trimmed();
    std::vector<Row> rows;
    for (const QJsonObject &counter : m_counters) {
        const QString name = valueText(counter.value(QStringLiteral("name")));
        if (!needle.isEmpty() && !name.contains(needle, Qt::CaseInsensitive))
            continue;
        Row row;
        row.value = valueText(counter.value(QStringLiteral("id")));
        row.title = name;
        row.badge = name.left(1).toUpper();
        rows.push_back(std::move(row));
    }
    return rows;
}

// An empty result means either no counters or a sheet closed without a choice; a caller that
// treats these differently must look at the list first.
QCoro::Task<std::optional<QString>> pickCounter(QWidget *context, QList<QJsonObject> counters)
{
    if (counters.isEmpty())
        co_return std::nullopt;
    if (counters.size() == 1)
        co_return valueText(counters.first().value(QStringLiteral("id")));
    auto *sheet = new CounterPickerSheet(context, trContext(context, QStringLiteral("which_counter")), std::move(counters));
    const std::optional<QString> chosen = co_await PickerSheet::run(sheet);
    co_return chosen;
}

QCoro::Task<std::optional<QString>> pickPaymentIntent(QWidget *context)
{
    // Dismissed is 0 like QDialog::Rejected, so Escape or closing the window ends the same way as
    // the Cancel button.
    enum Answer { Dismissed = 0, PaidNow = 1, NotPaid = 2 };
    auto *dialog = new QDialog(context);
    dialog->setObjectName(QStringLiteral("paymentIntentDialog"));
    dialog->setWindowTitle(trContext(context, QStringLiteral("send_to_counter_as")));
    // The dialog must outlive its closing until the result is read; it is released by deleteLater
    // below.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(roleLabel(trContext(context, QStringLiteral("send_to_counter_as")), TextRole::Title, dialog));
    QLabel *text = roleLabel(trContext(context, QStringLiteral("payment_intent_explanation")),
                             TextRole::Body, dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *cancel = makeTextButton(trContext(context, QStringLiteral("cancel")), dialog);
    cancel->setObjectName(QStringLiteral("paymentIntentCancel"));
    QPushButton *notPaid = makeOutlinedButton(trContext(context, QStringLiteral("not_paid")), dialog);
    notPaid->setObjectName(QStringLiteral("paymentIntentNotPaid"));
    QPushButton *paidNow = makeFilledButton(trContext(context, QStringLiteral("paid_now")), dialog);
    paidNow->setObjectName(QStringLiteral("paymentIntentPaidNow"));
    // Enter therefore answers "cash".
    paidNow->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(notPaid);
    actions->addWidget(paidNow);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->done(Dismissed); });
    QObject::connect(notPaid, &QPushButton::clicked, dialog, [dialog] { dialog->done(NotPaid); });
    QObject::connect(paidNow, &QPushButton::clicked, dialog, [dialog] { dialog->done(PaidNow); });
    // open() returns at once, so the wait happens in the co_await and the event loop keeps
    // running.
    dialog->open();
    const int result = co_await awaitDialogFinished(dialog);
    dialog->deleteLater();
    if (result == PaidNow)
        co_return QStringLiteral("cash");
    if (result == NotPaid)
        co_return QStringLiteral("pay_later");
    co_return std::nullopt;
}

bool leavesForDefaultServer(const QString &url, const QString &defaultUrl)
{
    // The default server is where the pages go back to: when it is itself on
    // the local network (a server kept in the office, or this computer), being
    // on it is not a change, and nothing is forgotten or announced.
    const auto normal = [](const QString &text) {
        QUrl address = QUrl(text.trimmed()).adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
        // StripTrailingSlash leaves a lone root "/" in place. Without this step the same host
        // written with and without a final slash would count as two servers.
        if (address.path() == QLatin1String("/"))
            address.setPath(QString());
        return address;
    };
    // Both parts must hold: a server off the local network gives false even when it differs from
    // the default.
    return isLanApiBaseUrl(url, defaultUrl) && normal(url) != normal(defaultUrl);
}

QCoro::Task<bool> ensureCloudApi(AppState &state)
{
    ApiBaseUrlController &server = state.apiBaseUrlProvider;
    if (!leavesForDefaultServer(server.url(), server.defaultUrl()))
        co_return false;
    co_await server.useCloud();
    co_return true;
}

// The result says whether the page may go on loading, not whether the server changed. If the page
// closes during the switch, the switch stands but nobody is told.
QCoro::Task<bool> ensureCloudApiBeforeFirstLoad(QWidget *page, AppState &state, ScreenGuard::Ticket ticket)
{
    const bool switched = co_await ensureCloudApi(state);
    // page is a raw pointer that may be dangling after the await, so the ticket is tested before
    // it is used.
    if (!ticket)
        co_return false;
    if (switched)
        showSnackBar(page, kivo::tr(state, QStringLiteral("switched_back_to_cloud_api")));
    co_return true;
}

// The given name goes to the label and the pill gets it with "Pill" added, so "state" yields
// "state" and "statePill" and the two can be looked up separately.
QWidget *makeStatusChip(const QString &text, const QColor &color, const QString &objectName, QWidget *parent)
{
    auto *chip = new Surface(parent);
    chip->setObjectName(objectName + QStringLiteral("Pill"));
    chip->setFill(withOpacity(color, 0.12));
    chip->setBorder(withOpacity(color, 0.35));
    auto *layout = new QHBoxLayout(chip);
    layout->setContentsMargins(8, 3, 8, 3);
    QLabel *label = styledLabel(text, theme::text::chipText, color, chip);
    label->setObjectName(objectName);
    layout->addWidget(label);
    chip->setRadius(10);
    // Maximum keeps a wide layout from stretching the pill beyond its text.
    chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return chip;
}

// Asks the sync queue instead of reading the tab's own record.
bool serviceTabOnlyOnDevice(AppState &state, const QString &tabId)
{
    return createWaitsInQueue(state, kServiceTabEntity, tabId);
}

} // namespace kivo
