#include "features/purchases/PurchasesScreen.h"

#include "core/Approvals.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/Periods.h"
#include "core/TextLookup.h"
#include "features/documents/BillingDocumentsScreen.h"
#include "features/purchases/PurchaseRules.h"
#include "features/purchases/ServerChange.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/ApprovalAlerts.h"
#include "ui/DialogService.h"
#include "ui/FilterBars.h"
#include "ui/MoneyPageHeader.h"
#include "ui/MyActivityPerformance.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/ThemeAccents.h"
#include "ui/UserAction.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kivo {

namespace {

// The local time of a row as "d MMM yyyy • HH:mm" (empty when it does not parse).
QString purchaseTimeText(const QJsonObject &row)
{
    const QDateTime at = parseIsoDateTime(valueText(row.value(QStringLiteral("created_at"))));
    if (!at.isValid())
        return QString();
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(at.toLocalTime(), QStringLiteral("d MMM yyyy \u2022 HH:mm"));
}

QCoro::Task<FormOutcome> readyOutcome(FormOutcome outcome)
{
    co_return outcome;
}

// What became of the write a purchase form confirmed (none when the entry
// was refused before sending).
using FormWrite = std::shared_ptr<std::optional<WriteOutcome>>;

// The form's confirm runs the write on the road: the form stays open, its
// confirm disabled and working, until the write ends; then it closes and the
// page tells the outcome.
QCoro::Task<FormOutcome> writeThenClose(AppState &state, ConfirmedWrite write, WriteWatcher watched, FormWrite written)
{
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), std::move(watched));
    const WriteOutcome outcome = co_await std::move(writing);
    *written = outcome;
    co_return FormOutcome::Saved;
}

// What the purchase form held when it was confirmed.
struct PurchaseEntry {
    QString productId;
    QString invoice;
    QString quantity;
    double unitCost = 0;
};

std::vector<FormChoice> productChoices(const QList<QJsonObject> &products)
{
    std::vector<FormChoice> choices;
    for (const QJsonObject &product : products)
        choices.push_back({valueText(product.value(QStringLiteral("id"))), jsonText(product, QStringLiteral("name")), {}});
    return choices;
}

std::optional<double> moneyInitial(const QJsonValue &value)
{
    return valueNumberStrict(value);
}

} // namespace

PurchasesScreen::PurchasesScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("PurchasesScreen"));
    const LocalDateRange custom = defaultCustomRange(state.clock());
    m_period.customStart = custom.start;
    m_period.customEnd = custom.end;

    QVBoxLayout *column = contentLayout();
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(8);

    m_header = new MoneyPageHeader(kivo::tr(state, QStringLiteral("purchases")),
                                   kivo::tr(state, QStringLiteral("rezor_bought_from_suppliers")), QString(), QString(),
                                   QStringLiteral("shopping_cart"), false, contentArea());
    m_header->setObjectName(QStringLiteral("purchasesHeader"));
    m_amount = m_header->findChild<QLabel *>(QStringLiteral("moneyPageHeaderAmount"));
    m_caption = m_header->findChild<QLabel *>(QStringLiteral("moneyPageHeaderCaption"));
    column->addWidget(m_header);

    PeriodFilterBar::Fields bar;
    bar.periodKey = m_period.key;
    bar.customStart = m_period.customStart;
    bar.customEnd = m_period.customEnd;
    bar.onPeriodChanged = [this](const QString &key) { choosePeriod(key); };
    bar.onPickCustomRange = [this] { runAction(this, chooseCustomDates()); };
    bar.languageCode = state.languageProvider().state();
    m_periodBar = new PeriodFilterBar(bar, contentArea());
    m_periodBar->setObjectName(QStringLiteral("purchasesPeriodBar"));
    column->addWidget(m_periodBar);

    m_approvals = new ModuleApprovalAlerts(state, QStringLiteral("purchases"), [this] { reload(); },
                                           ApprovalBannerStyle::general, contentArea());
    column->addWidget(m_approvals);
    m_activity = new MyActivityPerformance(state, QStringLiteral("purchases"), contentArea());
    column->addWidget(m_activity);

    m_model = new RecordListModel([&state](const QJsonObject &row) {
        RecordTile tile;
        const QString invoice = jsonText(row, QStringLiteral("invoice_number"));
        tile.title = invoice.isEmpty() ? kivo::tr(state, QStringLiteral("purchase_without_invoice")) : invoice;
        tile.subtitle = purchaseTimeText(row);
        tile.trailing = formatMoney(state.currencyProvider.code(), decimalFigure(row.value(QStringLiteral("total"))));
        tile.iconName = QStringLiteral("inventory_2");
        tile.accent = theme::accentIndigo;
        tile.pending = jsonBool(row, QStringLiteral("pending_offline"));
        return tile;
    }, this);
    m_view = makeRecordTileView(m_model, QStringLiteral("purchasesList"), contentArea());
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    m_view->setMinimumHeight(RecordTileDelegate::kTileHeight * 2);
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        openRowMenu(m_model->rowAt(index.row()), QCursor::pos());
    });
    connect(m_view, &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = m_view->indexAt(pos);
        if (index.isValid())
            openRowMenu(m_model->rowAt(index.row()), m_view->viewport()->mapToGlobal(pos));
    });
    column->addWidget(m_view, 1);

    m_emptyCard = new AppEmptyState(QStringLiteral("shopping_cart"), kivo::tr(state, QStringLiteral("no_purchases_yet")),
                                    kivo::tr(state, QStringLiteral("record_a_purchase_to_increase_rezor_and_create_a_receipt")),
                                    {}, {}, contentArea());
    m_emptyCard->setObjectName(QStringLiteral("purchasesEmptyCard"));
    column->addWidget(m_emptyCard, 1);

    // Below the content, also while loading or after a failure: anyone may record.
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 12, 8);
    bottom->addStretch(1);
    m_newButton = makeFilledButton(kivo::tr(state, QStringLiteral("new_purchase")), this, QStringLiteral("add_shopping_cart"));
    m_newButton->setObjectName(QStringLiteral("newPurchaseButton"));
    bottom->addWidget(m_newButton);
    if (auto *outer = qobject_cast<QVBoxLayout *>(layout()))
        outer->addLayout(bottom);
    else
        column->addLayout(bottom);
    connect(m_newButton, &QPushButton::clicked, this, [this] { runAction(this, addPurchase()); });

    connect(&state.currencyProvider, &CurrencyController::changed, this, &PurchasesScreen::showPeriod);
    watchRevision(state.syncRevisionProvider);
    watchRevision(state.activeProfileRevisionProvider);
    showPeriod();
    runInBackground(this, syncOfflineRecords(state), "purchases screen push");
}

PurchasesScreen::~PurchasesScreen() = default;

QCoro::Task<void> PurchasesScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // The role decides the row menus.
    m_canManage = memberAccess(state).managesRecords();
    const QString kind = kPurchaseLocalKind;
    const QString path = kPurchasesPath;
    QList<QJsonObject> rows = co_await loadCachedList(state, kind, path);
    if (!ticket)
        co_return;
    m_rows = std::move(rows);
    showPeriod();
}

void PurchasesScreen::showPeriod()
{
    AppState &state = appState();
    m_periodRows = rowsOfPeriod(state.clock(), m_rows, m_period);
    m_total = sumOfFigure(m_periodRows, QStringLiteral("total"));
    m_model->setRows(m_periodRows);
    if (m_amount)
        m_amount->setText(formatMoney(state.currencyProvider.code(), m_total));
    if (m_caption)
        m_caption->setText(kivo::tr(state, QStringLiteral("period_records_count"),
                                    {{QStringLiteral("count"), QString::number(m_periodRows.size())}}));
    m_view->setVisible(!m_periodRows.isEmpty());
    m_emptyCard->setVisible(m_periodRows.isEmpty());
}

void PurchasesScreen::choosePeriod(const QString &periodKey)
{
    m_period.key = periodKey;
    m_periodBar->setPeriod(m_period.key, m_period.customStart, m_period.customEnd);
    showPeriod();
}

QCoro::Task<void> PurchasesScreen::chooseCustomDates()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    const QDateTime now = appState().clock().now();
    DateRangePickRequest request;
    request.initial = DateRange{m_period.customStart, m_period.customEnd};
    request.firstDate = QDate(2020, 1, 1);
    request.lastDate = now.addSecs(31536000).date();
    const std::optional<DateRange> range = co_await DialogService::of(this).pickDateRange(this, request);
    if (!ticket || !range)
        co_return;
    m_period.customStart = range->first;
    m_period.customEnd = range->last;
    choosePeriod(QStringLiteral("custom"));
}

QMenu *PurchasesScreen::openRowMenu(const QJsonObject &row, const QPoint &globalPos)
{
    if (!m_canManage)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("purchaseRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *correct = menu->addAction(kivo::tr(appState(), QStringLiteral("correct_purchase")));
    correct->setObjectName(QStringLiteral("purchaseCorrectAction"));
    QAction *cancel = menu->addAction(kivo::tr(appState(), QStringLiteral("void_purchase")));
    cancel->setObjectName(QStringLiteral("purchaseVoidAction"));
    connect(correct, &QAction::triggered, this, [this, row] { runAction(this, editPurchase(row)); });
    connect(cancel, &QAction::triggered, this, [this, row] { runAction(this, voidPurchase(row)); });
    menu->popup(globalPos);
    return menu;
}

QCoro::Task<void> PurchasesScreen::addPurchase()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();

    QList<QJsonObject> products;
    QString loadFailure;
    try {
        const QList<QJsonObject> loaded = co_await loadProductsForOfflineUse(state);
        products = loaded;
    } catch (const ApiError &error) {
        loadFailure = isConnectionFailure(error)
            ? kivo::tr(state, QStringLiteral("open_sell_or_rezor_once_while_online_for_offline_purchases"))
            : detailOrFallback(error.body, kivo::tr(state, QStringLiteral("could_not_load_products_for_this_purchase")));
    } catch (const std::exception &error) {
        loadFailure = QString::fromUtf8(error.what());
    }
    if (!ticket)
        co_return;
    if (!loadFailure.isEmpty()) {
        showSnackBar(this, loadFailure);
        co_return;
    }
    if (products.isEmpty()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("add_a_product_before_recording_a_purchase")), 4000);
        co_return;
    }

    // The form: the first product, its buying price as the unit cost.
    const QJsonObject first = products.first();
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("record_purchase")), QStringLiteral("add_shopping_cart"), this,
                             kivo::tr(state, QStringLiteral("save_purchase")));
    form->setObjectName(QStringLiteral("purchaseForm"));
    form->addPicker(QStringLiteral("purchaseProduct"), kivo::tr(state, QStringLiteral("product")), productChoices(products),
                    valueText(first.value(QStringLiteral("id"))));
    form->addText(QStringLiteral("purchaseInvoice"), kivo::tr(state, QStringLiteral("supplier_invoice_number_optional")));
    form->addText(QStringLiteral("purchaseQuantity"), kivo::tr(state, QStringLiteral("quantity")));
    FieldRules costRules;
    costRules.helper = kivo::tr(state, QStringLiteral("use_the_actual_supplier_price_for_this_purchase"));
    form->addMoney(QStringLiteral("purchaseUnitCost"), kivo::tr(state, QStringLiteral("purchase_unit_cost")),
                   moneyInitial(first.value(QStringLiteral("cost_price"))), costRules);
    // Picking another product brings its buying price.
    connect(form, &AppForm::fieldChanged, form, [form, products](const QString &name) {
        if (name != QLatin1String("purchaseProduct"))
            return;
        const QString id = form->pickerValue(name);
        for (const QJsonObject &product : products) {
            if (valueText(product.value(QStringLiteral("id"))) != id)
                continue;
            if (auto *cost = form->findChild<QLineEdit *>(QStringLiteral("purchaseUnitCost"))) {
                const std::optional<double> price = moneyInitial(product.value(QStringLiteral("cost_price")));
                cost->setText(price ? formatDecimal(*price, 2) : QString());
            }
            return;
        }
    });
    auto entry = std::make_shared<PurchaseEntry>();
    const FormWrite written = std::make_shared<std::optional<WriteOutcome>>();
    const WriteWatcher watched = watchedBy(ticket);
    AppState *statePtr = &state;
    std::function<QCoro::Task<FormOutcome>()> submit = [form, entry, written, watched, statePtr]() {
        entry->productId = form->pickerValue(QStringLiteral("purchaseProduct"));
        entry->invoice = form->text(QStringLiteral("purchaseInvoice"));
        entry->quantity = form->text(QStringLiteral("purchaseQuantity"));
        entry->unitCost = form->money(QStringLiteral("purchaseUnitCost"));
        const double quantity = purchaseQuantityOf(entry->quantity);
        if (quantity <= 0 || entry->unitCost <= 0)
            return readyOutcome(FormOutcome::Saved); // the page says why; nothing is sent
        const QJsonObject payload = purchasePayload(entry->invoice, entry->productId, quantity, entry->unitCost);
        // One id for the write: its Idempotency-Key online, its queued operation's id offline.
        ConfirmedWrite write;
        write.operationId = newOperationId();
        write.path = kPurchasesPath;
        write.body = ApiBody(payload);
        write.keep = [purchaseId = newUuidV4(), payload](DeviceKeep &keep) {
            return keepOfflinePurchase(keep, purchaseId, payload);
        };
        return writeThenClose(*statePtr, std::move(write), watched, written);
    };
    QCoro::Task<FormOutcome> running = form->run(std::move(submit));
    const FormOutcome outcome = co_await std::move(running);
    if (!ticket || outcome != FormOutcome::Saved)
        co_return;
    if (!*written) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("enter_a_quantity_greater_than_0_and_the_actual_unit_cost")));
        co_return;
    }
    const WriteOutcome &sent = **written;
    if (sent.kept()) {
        reload();
        showSnackBar(this, kivo::tr(state, QStringLiteral("purchase_saved")), 4000);
        co_return;
    }
    // Held for the owner's approval (nothing changed yet) or refused.
    if (!showServerChange(this, sent, kivo::tr(state, QStringLiteral("could_not_save_the_purchase_check_details"))))
        co_return;
    reload();

    const QString currency = state.currencyProvider.code();
    const QJsonObject result = sent.answer();
    QString costText;
    const QJsonArray updates = result.value(QStringLiteral("cost_updates")).toArray();
    if (!updates.isEmpty()) {
        const QJsonObject update = updates.first().toObject();
        costText = QLatin1Char('\n')
            + kivo::tr(state, QStringLiteral("previous_average_cost_line"),
                       {{QStringLiteral("amount"), formatMoney(currency, update.value(QStringLiteral("previous_cost")))}})
            + QLatin1Char('\n')
            + kivo::tr(state, QStringLiteral("actual_purchase_cost_line"),
                       {{QStringLiteral("amount"), formatMoney(currency, update.value(QStringLiteral("purchase_cost")))}})
            + QLatin1Char('\n')
            + kivo::tr(state, QStringLiteral("new_average_cost_line"),
                       {{QStringLiteral("amount"), formatMoney(currency, update.value(QStringLiteral("average_cost")))}});
    }
    ConfirmRequest done;
    done.title = kivo::tr(state, QStringLiteral("purchase_recorded"));
    done.message = kivo::tr(state, QStringLiteral("purchase_rezor_increased_total"),
                            {{QStringLiteral("quantity"), entry->quantity},
                             {QStringLiteral("total"), formatMoney(currency, result.value(QStringLiteral("total")))}})
        + costText + QStringLiteral("\n\n") + kivo::tr(state, QStringLiteral("the_selling_price_was_not_changed"));
    done.confirmLabel = kivo::tr(state, QStringLiteral("view_receipt"));
    done.cancelLabel = kivo::tr(state, QStringLiteral("done"));
    const bool viewReceipt = co_await DialogService::of(this).confirm(this, done);
    if (!ticket || !viewReceipt)
        co_return;
    co_await openPushedBillingDocuments(this, state);
}

QCoro::Task<void> PurchasesScreen::editPurchase(QJsonObject row)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (waitsToSync(row)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("purchase_still_waiting_to_sync")));
        co_return;
    }
    QList<QJsonObject> products;
    bool loaded = false;
    try {
        const QList<QJsonObject> found = co_await loadProductsForOfflineUse(state);
        products = found;
        loaded = true;
    } catch (...) {
    }
    if (!ticket)
        co_return;
    if (!loaded) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("could_not_load_products_open_sell_once_online_so_the_catalogue_is_saved_for_offline_use")), 4000);
        co_return;
    }
    const QList<QJsonObject> lines = asRows(row.value(QStringLiteral("items")));
    if (products.isEmpty() || lines.isEmpty())
        co_return;

    const QJsonObject line = lines.first();
    QString productId = valueText(products.first().value(QStringLiteral("id")));
    for (const QJsonObject &product : products) {
        if (valueText(product.value(QStringLiteral("id"))) == valueText(line.value(QStringLiteral("product_id")))) {
            productId = valueText(product.value(QStringLiteral("id")));
            break;
        }
    }
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("correct_purchase")), QStringLiteral("edit_note"), this,
                             kivo::tr(state, QStringLiteral("save_correction")));
    form->setObjectName(QStringLiteral("purchaseCorrectionForm"));
    QLabel *note = roleLabel(kivo::tr(state, QStringLiteral("rezor_history_will_keep_a_correction_showing_who_made_this_change")),
                             TextRole::Body);
    note->setWordWrap(true);
    form->addWidget(note);
    form->addPicker(QStringLiteral("purchaseProduct"), kivo::tr(state, QStringLiteral("product")), productChoices(products),
                    productId);
    form->addText(QStringLiteral("purchaseInvoice"), kivo::tr(state, QStringLiteral("supplier_invoice_number_optional")),
                  jsonText(row, QStringLiteral("invoice_number")));
    form->addText(QStringLiteral("purchaseQuantity"), kivo::tr(state, QStringLiteral("quantity")),
                  valueText(line.value(QStringLiteral("quantity"))));
    form->addMoney(QStringLiteral("purchaseUnitCost"), kivo::tr(state, QStringLiteral("actual_purchase_unit_cost")),
                   moneyInitial(line.value(QStringLiteral("unit_cost"))));
    const FormWrite written = std::make_shared<std::optional<WriteOutcome>>();
    const WriteWatcher watched = watchedBy(ticket);
    AppState *statePtr = &state;
    const QString path = purchasePath(valueText(row.value(QStringLiteral("id"))));
    std::function<QCoro::Task<FormOutcome>()> submit = [form, row, path, written, watched, statePtr]() {
        const QJsonObject payload = correctedPurchasePayload(
            row, form->text(QStringLiteral("purchaseInvoice")), form->pickerValue(QStringLiteral("purchaseProduct")),
            purchaseQuantityOf(form->text(QStringLiteral("purchaseQuantity"))), form->money(QStringLiteral("purchaseUnitCost")));
        // Only the server corrects a purchase: nothing is kept on the device.
        ConfirmedWrite write;
        write.method = QStringLiteral("PUT");
        write.path = path;
        write.body = ApiBody(payload);
        return writeThenClose(*statePtr, std::move(write), watched, written);
    };
    QCoro::Task<FormOutcome> running = form->run(std::move(submit));
    const FormOutcome outcome = co_await std::move(running);
    if (!ticket || outcome != FormOutcome::Saved || !*written)
        co_return;
    if (showServerChange(this, **written, kivo::tr(state, QStringLiteral("could_not_correct_purchase"))))
        reload();
}

QCoro::Task<void> PurchasesScreen::voidPurchase(QJsonObject row)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (waitsToSync(row)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("purchase_still_waiting_to_sync")));
        co_return;
    }
    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("void_this_purchase"));
    ask.message = kivo::tr(state, QStringLiteral("it_will_leave_reports_and_its_rezor_will_be_reversed_the_audit_history_will_remain"));
    ask.confirmLabel = kivo::tr(state, QStringLiteral("void_purchase"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    const bool confirmed = co_await DialogService::of(this).confirm(this, ask);
    if (!ticket || !confirmed)
        co_return;
    ConfirmedWrite write;
    write.method = QStringLiteral("DELETE");
    write.path = purchasePath(valueText(row.value(QStringLiteral("id"))));
    QCoro::Task<bool> change =
        serverTookChange(this, state, ticket, std::move(write), kivo::tr(state, QStringLiteral("could_not_void_purchase")));
    if (co_await std::move(change))
        reload();
}

} // namespace kivo
