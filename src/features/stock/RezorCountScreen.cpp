/*
 * Runs one physical count against the server's record: m_count holds the latest record, while the
 * model holds the lines and the texts typed for them. Server answers replace m_count and then pass
 * through showCount(), which redraws the labels, the lines and the read-only state together.
 * Finishing first saves the typed counts, then asks the user, then sends the completion and closes
 * the page with a result for its opener. Coroutines take a ticket before waiting and test it
 * afterwards, because the page may be gone by then.
 */
#include "features/stock/RezorCountScreen.h"
#include "core/PluralText.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "features/stock/StockRules.h"
#include "features/stock/StockWidgets.h"
#include "sync/OfflineProducts.h"
#include "net/ApiError.h"
#include "net/HttpClient.h"
#include "ui/ApprovalAlerts.h"
#include "ui/DialogService.h"
#include "ui/ErrorScreen.h"
#include "ui/PageStack.h"
#include "ui/ScannerInput.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kivo {

RezorCountScreen::RezorCountScreen(AppState &state, QJsonObject count, QWidget *parent)
    : ShellPage(state, parent), m_count(std::move(count))
{
    setObjectName(QStringLiteral("RezorCountScreen"));
    QVBoxLayout *column = contentLayout();
    column->setContentsMargins(12, 4, 12, 8);
    column->setSpacing(8);

    auto *card = new Surface(contentArea());
    card->setObjectName(QStringLiteral("rezorCountCard"));
    card->setRadius(theme::cardRadius);
    card->setFill(withOpacity(theme::accentTeal, 0.08));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 12, 16, 12);
    cardLayout->setSpacing(4);
    cardLayout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("physical_rezor_check")), TextRole::Subtitle, card));
    m_since = roleLabel(QString(), TextRole::Body, card);
    m_since->setObjectName(QStringLiteral("rezorCountSince"));
    m_since->setWordWrap(true);
    cardLayout->addWidget(m_since);
    m_progress = roleLabel(QString(), TextRole::Body, card, theme::accentTeal);
    m_progress->setObjectName(QStringLiteral("rezorCountProgress"));
    cardLayout->addWidget(m_progress);
    column->addWidget(card);

    QLabel *instruction = roleLabel(
        kivo::tr(state, QStringLiteral("count_each_item_in_the_shop_enter_the_real_quantity_only_when_it_differs_or_matches_the_system_numbe")),
        TextRole::Body, contentArea());
    instruction->setWordWrap(true);
    column->addWidget(instruction);

    // Counting with a handheld scanner: each item scanned counts one more.
    m_scanField = new QLineEdit(contentArea());
    m_scanField->setObjectName(QStringLiteral("rezorCountScanField"));
    m_scanField->setPlaceholderText(kivo::tr(state, QStringLiteral("scan_a_product_to_count_one_more")));
    // The field is emptied before the lookup starts, so the next scan does not append to this
    // code.
    acceptScannerInput(state, m_scanField, this, [this](const QString &code) {
        m_scanField->clear();
        runAction(this, countScanned(code));
    });
    column->addWidget(m_scanField);

    m_model = new RezorCountModel(this);
    m_model->setTexts(kivo::tr(state, QStringLiteral("system_available")), kivo::tr(state, QStringLiteral("physical_count")),
                      kivo::tr(state, QStringLiteral("enter_correct_number")));
    m_view = makeRecordTileView(m_model, QStringLiteral("rezorCountList"), contentArea());
    // Any edit trigger opens a line's input; showCount() blocks typing through the model's
    // read-only flag once the count is completed.
    m_view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    column->addWidget(m_view, 1);

    m_bottomBar = new QWidget(contentArea());
    m_bottomBar->setObjectName(QStringLiteral("rezorCountBottomBar"));
    auto *bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(0, 4, 0, 0);
    bar->setSpacing(10);
    m_save = makeOutlinedButton(kivo::tr(state, QStringLiteral("save_progress")), m_bottomBar, QStringLiteral("save"));
    m_save->setObjectName(QStringLiteral("rezorSaveProgressButton"));
    connect(m_save, &QPushButton::clicked, this, [this] { runAction(this, saveProgressAction()); });
    bar->addWidget(m_save, 1);
    m_finish = makeFilledButton(kivo::tr(state, QStringLiteral("finish_count")), m_bottomBar, QStringLiteral("check"));
    m_finish->setObjectName(QStringLiteral("rezorFinishCountButton"));
    connect(m_finish, &QPushButton::clicked, this, [this] { runAction(this, complete()); });
    bar->addWidget(m_finish, 1);
    column->addWidget(m_bottomBar);

    // The record came with the constructor, so the page is filled here without waiting for load().
    showCount();
}

RezorCountScreen::~RezorCountScreen() = default;

QJsonArray RezorCountScreen::items() const
{
    return m_count.value(QStringLiteral("items")).toArray();
}

QJsonArray RezorCountScreen::enteredLines() const
{
    // Lines and typed texts both come from the model, so the result matches what is on screen,
    // whether or not it was saved.
    return rezorCountEnteredLines(m_model->items(), m_model->typed());
}

void RezorCountScreen::setCountText(const QString &productId, const QString &text)
{
    m_model->setTyped(productId, text);
}

// Brings every part of the page in line with m_count. Call it after each replacement of the
// record, or the labels, the lines and the completed state would drift apart.
void RezorCountScreen::showCount()
{
    AppState &state = appState();
    m_since->setText(kivo::tr(state, QStringLiteral("checking_activity_from_until_now"),
                              {{QStringLiteral("start"), rezorCountStartText(m_count.value(QStringLiteral("period_start")), screenLanguage(this))}}));
    m_progress->setText(kivo::tr(state, QStringLiteral("rezor_count_products_counted"),
                                 {{QStringLiteral("counted"), valueText(m_count.value(QStringLiteral("counted_products")))},
                                  {QStringLiteral("total"), valueText(m_count.value(QStringLiteral("total_products")))}}));
    // The typed texts stay: the model keeps them by product id.
    m_model->setItems(items());
    const bool completed = rezorCountCompleted(m_count);
    m_model->setReadOnly(completed);
    m_bottomBar->setVisible(!completed);
    m_scanField->setVisible(!completed);
    // Applies the current saving flag again without changing it, so a refresh during a write does
    // not enable the buttons.
    setSaving(m_saving);
}

QCoro::Task<void> RezorCountScreen::countScanned(QString code)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Work goes on with the normalized code, which is also the one named in the message; a code
    // that normalizes to nothing is ignored.
    const QString normalized = normalizeScannedProductCode(code);
    if (normalized.isEmpty())
        co_return;
    const std::optional<QJsonObject> product = co_await findProductByScannedCode(state, normalized);
    if (!ticket)
        co_return;
    const QString productId = product ? valueText(product->value(QStringLiteral("id"))) : QString();
    // Row -1 stands for both an unknown product and one without an id; a known product that is not
    // part of this count gets a negative row from the model. All of them end in the same message.
    const int row = productId.isEmpty() ? -1 : m_model->rowOfProduct(productId);
    if (row < 0 || rezorCountCompleted(m_count)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("no_rezor_product_for_scanned_code"), {{QStringLiteral("code"), normalized}}));
        co_return;
    }
    bool ok = false;
    const double counted = m_model->typedFor(productId).trimmed().toDouble(&ok);
    // An empty, unreadable or non-finite text counts as 0. So "4" becomes "5", "2.5" becomes
    // "3.5", and an untouched line becomes "1": scans add to the typed number, not to the system's
    // quantity.
    m_model->setTyped(productId, QString::number((ok && std::isfinite(counted) ? counted : 0) + 1));
    m_view->scrollTo(m_model->index(row, 0));
}

void RezorCountScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setEnabled(!saving);
    m_finish->setEnabled(!saving);
}

QCoro::Task<void> RezorCountScreen::load()
{
    // The load has its own kind of ticket, unlike the user actions below, which take the page's.
    const ScreenGuard::Ticket ticket = loadTicket();
    // The page opens with the record it was given; a refresh asks the server again.
    if (!m_opened) {
        m_opened = true;
        co_return;
    }
    const QString path = rezorCountPath(m_count.value(QStringLiteral("id")));
    const ApiResponse answer = co_await appState().api().get(path);
    if (!ticket)
        co_return;
    // Checked before m_count is replaced, so an answer without a record leaves the shown count as
    // it was.
    if (!answer.data.isObject())
        throw std::runtime_error(kEmptyDataSentence);
    m_count = answer.data.toObject();
    showCount();
}

QCoro::Task<void> RezorCountScreen::saveProgressAction()
{
    co_await saveProgress(false);
}

QCoro::Task<bool> RezorCountScreen::saveProgress(bool quiet)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    // The lines are collected before the wait: what is typed while the request runs is not part of
    // this save.
    const QJsonArray lines = enteredLines();
    if (lines.isEmpty())
        co_return false;
    // Both buttons stay disabled during the write, so a save and a completion cannot be started
    // over each other. Every way out below that still has a page must switch them on again.
    setSaving(true);
    AppState &state = appState();
    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = rezorCountPath(m_count.value(QStringLiteral("id")));
    write.body = ApiBody(QJsonObject{{QStringLiteral("items"), lines}});
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!outcome.sent()) {
        // A refusal is passed on to the caller; the typed counts stay.
        if (ticket) {
            setSaving(false);
            if (showHeldNotice(this, outcome))
                co_return false;
        }
        // Reached when no held notice was shown or the page is gone. A refusal leaves here as an
        // exception, so complete() stops without code of its own for it.
        outcome.rethrowRefusal();
        co_return false;
    }
    const QJsonValue answer = outcome.response.data;
    if (ticket) {
        // An answer without a record still counts as saved; the page then goes on showing the old
        // figures.
        if (answer.isObject()) {
            m_count = answer.toObject();
            showCount();
        }
        if (!quiet)
            showSnackBar(this, kivo::tr(state, QStringLiteral("rezor_count_progress_saved")));
        setSaving(false);
    }
    // True even if the page closed meanwhile, because the save did reach the server; complete()
    // tests its own ticket next.
    co_return true;
}

QCoro::Task<void> RezorCountScreen::complete()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const qsizetype lineCount = m_model->items().size();
    // With 12 products and 11 counts typed the completion stops here, and the message is given the
    // full 12, not the one still open.
    if (enteredLines().size() != lineCount) {
        showSnackBar(this, trCount(state, QStringLiteral("enter_the_physical_count_for_all_products_first"), lineCount));
        co_return;
    }
    // A failure here ends the completion and reaches the action's top; a
    // save held for approval ends it too (a count without lines has nothing
    // to save).
    const bool saved = co_await saveProgress(true);
    // A count with no lines passes the size check as 0 == 0 and gets false from saveProgress(),
    // since nothing was sent; lineCount > 0 keeps that case from ending the completion.
    if (!ticket || (lineCount > 0 && !saved))
        co_return;

    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("finish_rezor_count"));
    ask.message = kivo::tr(state, QStringLiteral("the_system_will_save_this_count_and_correct_rezor_quantities_where_your_physical_count_is_different_"));
    ask.confirmLabel = kivo::tr(state, QStringLiteral("finish_and_correct_rezor"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("continue_checking"));
    const bool sure = co_await DialogService::of(this).confirm(this, ask);
    // Declining loses nothing: the progress was already saved above, and the count stays open for
    // more changes.
    if (!ticket || !sure)
        co_return;

    // saveProgress() enabled the buttons again when it ended, so they are disabled anew for the
    // second write.
    setSaving(true);
    ConfirmedWrite write;
    write.path = rezorCountCompletePath(m_count.value(QStringLiteral("id")));
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    std::optional<ApiResponse> answer;
    QString refusal;
    // Everything but a refusal keeps its response, because handlePendingApproval() below must look
    // into it to recognize a held completion.
    if (!outcome.refused())
        answer = outcome.response;
    try {
        // Throws if the write was refused. An ApiError becomes a text for the snack bar; any other
        // exception travels on after the buttons are enabled again.
        outcome.rethrowRefusal();
    } catch (const ApiError &error) {
        refusal = detailOrFallback(error.body, kivo::tr(state, QStringLiteral("could_not_complete_the_count")));
    } catch (...) {
        if (ticket)
            setSaving(false);
        throw;
    }
    if (!ticket)
        co_return;
    setSaving(false);
    // Empty only after a refusal that was an ApiError, so the refusal text is set here. The page
    // stays open for another try.
    if (!answer) {
        showSnackBar(this, refusal);
        co_return;
    }
    PageStack *stack = PageStack::of(this);
    // Held for the owner's approval: nothing was corrected yet.
    if (handlePendingApproval(this, *answer)) {
        if (stack)
            stack->closePage(this, kRezorCountHeldResult);
        co_return;
    }
    if (answer->data.isObject()) {
        // The completed record makes showCount() hide the bottom bar and the scan field, which
        // matters when there is no page stack to close the page.
        m_count = answer->data.toObject();
        showCount();
    }
    showSnackBar(this, kivo::tr(state, QStringLiteral("rezor_count_completed_and_inventory_corrected")));
    if (stack)
        stack->closePage(this, kRezorCountCompletedResult);
}

} // namespace kivo
