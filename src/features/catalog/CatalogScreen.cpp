#include "features/catalog/CatalogScreen.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/catalog/CatalogRules.h"
#include "features/catalog/ProductKeep.h"
#include "ui/BarcodeScannerScreen.h"
#include "net/ApiError.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/BackgroundSync.h"
#include "sync/OfflineKit.h"
#include "sync/OfflineProducts.h"
#include "sync/OfflineStores.h"
#include "ui/AppForm.h"
#include "ui/ApprovalAlerts.h"
#include "ui/DialogService.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

void floatingMessage(const QWidget *context, const QString &text, QColor background = QColor())
{
    SnackBar bar;
    bar.text = text;
    bar.floating = true;
    bar.background = background;
    showSnackBar(context, bar);
}

// The categories or units for the dialog: a connection failure leaves the
// list empty; any other failure ends the add or edit.
QCoro::Task<QList<QJsonObject>> loadChoiceRows(AppState &state, QString path)
{
    try {
        const ApiResponse answer = co_await state.api().get(path);
        co_return asRows(answer.data);
    } catch (...) {
        if (!isConnectionFailure(std::current_exception()))
            throw;
    }
    co_return QList<QJsonObject>();
}

// Puts a product the server saved into the business's catalogue, without
// the marks and the stock change that only the device's list carries.
void keepInCatalogue(AppState &state, const QString &businessId, QJsonObject product)
{
    const QString id = rowIdText(product);
    if (businessId.isEmpty() || id.isEmpty())
        return;
    std::optional<QJsonObject> kept;
    for (const QJsonObject &row : OfflineProductCatalog::load(state, businessId)) {
        if (rowIdText(row) == id)
            kept = row;
    }
    product.remove(QStringLiteral("pending_offline"));
    product.remove(QStringLiteral("pending_delete"));
    // The listed stock holds the device's unsynced movements; the catalogue
    // keeps the stock it had (or the server's, when the answer carries one).
    if (kept && kept->contains(QStringLiteral("rezor")))
        product.insert(QStringLiteral("rezor"), kept->value(QStringLiteral("rezor")));
    else if (!product.contains(QStringLiteral("rezor")))
        product.insert(QStringLiteral("rezor"), 0);
    const QList<QJsonObject> rows{product};
    OfflineProductCatalog::save(state, businessId, rows);
}

// Takes a product the server deleted out of the business's catalogue.
void dropFromCatalogue(AppState &state, const QString &businessId, const QString &id)
{
    if (businessId.isEmpty())
        return;
    QList<QJsonObject> rows = OfflineProductCatalog::load(state, businessId);
    const qsizetype before = rows.size();
    rows.removeIf([&id](const QJsonObject &row) { return rowIdText(row) == id; });
    if (rows.size() != before) // a list shorter than its limit is the whole catalogue
        OfflineProductCatalog::saveServerList(state, businessId, rows, int(rows.size()) + 1);
}

} // namespace

CatalogScreen::CatalogScreen(AppState &state, QWidget *parent)
    : ListPage(state, parent)
{
    setObjectName(QStringLiteral("CatalogScreen"));
    setApprovalModule(QStringLiteral("products"));

    // The header card under the approval banner.
    auto *card = new Surface(contentArea());
    card->setObjectName(QStringLiteral("catalogHeaderCard"));
    card->setRadius(theme::cardRadius);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 12, 16, 12);
    cardLayout->setSpacing(4);
    cardLayout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("product_catalogue")), TextRole::Subtitle, card));
    QLabel *line = roleLabel(kivo::tr(state, QStringLiteral("manage_prices_barcodes_and_product_details")),
                             TextRole::Body, card);
    line->setWordWrap(true);
    cardLayout->addWidget(line);
    m_headerCount = roleLabel(QString(), TextRole::Caption, card);
    m_headerCount->setObjectName(QStringLiteral("catalogHeaderCount"));
    cardLayout->addWidget(m_headerCount);
    auto *cardRow = new QWidget(contentArea());
    auto *cardRowLayout = new QVBoxLayout(cardRow);
    cardRowLayout->setContentsMargins(12, 0, 12, 0);
    cardRowLayout->addWidget(card);
    contentLayout()->insertWidget(1, cardRow);

    m_newProduct = makeFilledButton(kivo::tr(state, QStringLiteral("new_product")), this, QStringLiteral("add"));
    m_newProduct->setObjectName(QStringLiteral("newProductButton"));
    connect(m_newProduct, &QPushButton::clicked, this, [this] { runAction(this, addProduct()); });
    addToolbarWidget(m_newProduct);

    setFailureTexts(QString(), kivo::tr(state, QStringLiteral("retry_products")));

    listView()->setSpacing(4); // 8 logical pixels between the cards
    listView()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(listView(), &QListView::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = listView()->indexAt(pos);
        if (index.isValid())
            openRowMenu(index.data(RecordListModel::RecordRole).toJsonObject(), listView()->viewport()->mapToGlobal(pos));
    });
    connect(this, &ListPage::rowActivated, this, [this](const QJsonObject &row) {
        if (mayManage())
            runAction(this, addProduct(row));
    });

    watchRevision(state.syncRevisionProvider);
    watchRevision(state.activeProfileRevisionProvider);
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { refilter(); });
    // Pushes what waits in the queue; the list follows through the sync revision.
    runInBackground(this, syncOfflineRecords(state), "product screen push");
}

CatalogScreen::~CatalogScreen() = default;

bool CatalogScreen::mayManage() const
{
    return mayManageProducts(m_role);
}

QCoro::Task<QList<QJsonObject>> CatalogScreen::loadRows()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // The member's rights in the open business; a member's until the profile is known.
    const MemberAccess access = memberAccess(state);
    m_role = access.role.isEmpty() ? QStringLiteral("staff") : access.role;
    QList<QJsonObject> rows = co_await loadProductsForOfflineUse(state);
    if (!ticket)
        co_return QList<QJsonObject>();
    m_headerCount->setText(trCount(state, QStringLiteral("products_count_stock_units"), rows.size(),
                                   {{QStringLiteral("units"), formatDecimal(totalStockUnits(rows), 2)}}));
    co_return rows;
}

RecordTile CatalogScreen::present(const QJsonObject &row) const
{
    RecordTile tile;
    tile.title = jsonText(row, QStringLiteral("name"));
    tile.subtitle = productSubtitle(row, kivo::tr(appState(), QStringLiteral("no_barcode")));
    tile.trailing = formatMoney(appState().currencyProvider.code(), row.value(QStringLiteral("selling_price")));
    tile.iconName = QStringLiteral("inventory_2");
    tile.accent = productIsLow(row) ? theme::warning : theme::seed;
    tile.pending = row.value(QStringLiteral("pending_offline")).toBool();
    return tile;
}

QMenu *CatalogScreen::openRowMenu(const QJsonObject &product, const QPoint &globalPos)
{
    if (!mayManage())
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("productRowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTip(kivo::tr(appState(), QStringLiteral("product_actions")));
    QAction *edit = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("edit_product"))));
    edit->setObjectName(QStringLiteral("productEditAction"));
    QAction *remove = menu->addAction(buttonText(kivo::tr(appState(), QStringLiteral("delete_product"))));
    remove->setObjectName(QStringLiteral("productDeleteAction"));
    connect(edit, &QAction::triggered, this, [this, product] { runAction(this, addProduct(product)); });
    connect(remove, &QAction::triggered, this, [this, product] { runAction(this, deleteProduct(product)); });
    menu->popup(globalPos);
    return menu;
}

bool CatalogScreen::refuseDeviceOnly(const QJsonObject &product)
{
    if (!productOnlyOnDevice(product))
        return false;
    floatingMessage(this, kivo::tr(appState(), QStringLiteral("product_still_waiting_to_sync")));
    return true;
}

QCoro::Task<void> CatalogScreen::addProduct(std::optional<QJsonObject> product)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool editing = product.has_value();
    if (editing && refuseDeviceOnly(*product))
        co_return;
    const QList<QJsonObject> categories = co_await loadChoiceRows(state, kCategoriesPath);
    if (!ticket)
        co_return;
    const QList<QJsonObject> units = co_await loadChoiceRows(state, kUnitsPath);
    if (!ticket || m_dialog)
        co_return;

    const QJsonObject p = product.value_or(QJsonObject());
    const auto textOf = [&p](const char *key) {
        const QJsonValue v = p.value(QLatin1String(key));
        return v.isNull() || v.isUndefined() ? QString() : valueText(v);
    };

    auto *form = new AppForm(kivo::tr(state, editing ? QStringLiteral("edit_product") : QStringLiteral("add_product")),
                             QStringLiteral("inventory_2"), this,
                             kivo::tr(state, editing ? QStringLiteral("product_save_changes") : QStringLiteral("save_product")));
    form->setObjectName(QStringLiteral("productForm"));
    m_dialog = form;
    form->addText(QStringLiteral("productNameField"), kivo::tr(state, QStringLiteral("product_name")), textOf("name"));
    FieldRules skuRules;
    skuRules.helper = kivo::tr(state, QStringLiteral("created_automatically_change_it_if_needed"));
    form->addText(QStringLiteral("productSkuField"), kivo::tr(state, QStringLiteral("sku_product_code")), textOf("sku"),
                  skuRules);
    if (!categories.isEmpty()) {
        std::vector<FormChoice> choices{{QString(), kivo::tr(state, QStringLiteral("no_category")), QString()}};
        for (const QJsonObject &c : categories)
            choices.push_back({valueText(c.value(QStringLiteral("id"))), jsonText(c, QStringLiteral("name")), QString()});
        form->addPicker(QStringLiteral("productCategoryField"), kivo::tr(state, QStringLiteral("category")), choices,
                        textOf("category_id"));
    }
    if (!units.isEmpty()) {
        std::vector<FormChoice> choices{{QString(), kivo::tr(state, QStringLiteral("no_unit")), QString()}};
        for (const QJsonObject &u : units)
            choices.push_back({valueText(u.value(QStringLiteral("id"))),
                               jsonText(u, QStringLiteral("name")) + QStringLiteral(" (")
                                   + jsonText(u, QStringLiteral("symbol")) + QLatin1Char(')'),
                               QString()});
        form->addPicker(QStringLiteral("productUnitField"), kivo::tr(state, QStringLiteral("selling_unit")), choices,
                        textOf("unit_id"));
    }
    FieldRules barcodeRules;
    barcodeRules.helper = kivo::tr(state, QStringLiteral("type_a_code_or_capture_it_with_camera"));
    form->addText(QStringLiteral("productBarcodeField"), kivo::tr(state, QStringLiteral("barcode_or_qr_code")),
                  textOf("barcode"), barcodeRules);
    auto *scan = makeTextButton(kivo::tr(state, QStringLiteral("scan_barcode_or_qr_code")), nullptr,
                                QStringLiteral("qr_code_scanner"));
    scan->setObjectName(QStringLiteral("productScanButton"));
    scan->setToolTip(kivo::tr(state, QStringLiteral("scan_barcode_or_qr_code")));
    form->addWidget(scan);
    const QString editedId = textOf("id");
    connect(scan, &QPushButton::clicked, this, [this, form, editedId] { runAction(this, scanIntoDialog(form, editedId)); });

    const double selling = parseAmount(p.value(QStringLiteral("selling_price")));
    form->addMoney(QStringLiteral("productSellingPriceField"), kivo::tr(state, QStringLiteral("selling_price")),
                   editing ? std::optional<double>(selling) : std::nullopt);
    const double cost = parseAmount(p.value(QStringLiteral("cost_price")));
    auto *knowsCost = new QCheckBox(buttonText(kivo::tr(state, QStringLiteral("i_know_the_buying_cost"))));
    knowsCost->setObjectName(QStringLiteral("productKnowsCostCheck"));
    knowsCost->setChecked(!editing || cost > 0);
    form->addWidget(knowsCost);
    QLabel *costNote = roleLabel(kivo::tr(state, QStringLiteral("leave_off_if_you_only_want_to_record_sales_profit_will_use_the_sales_amount")),
                                 TextRole::Caption, nullptr);
    costNote->setWordWrap(true);
    form->addWidget(costNote);
    FieldRules costRules;
    costRules.helper = kivo::tr(state, QStringLiteral("saved_once_and_reused_for_manual_rezor_entries"));
    AppDecoratedField *costField = form->addMoney(QStringLiteral("productCostField"),
                                                  kivo::tr(state, QStringLiteral("unit_cost")),
                                                  editing && cost > 0 ? std::optional<double>(cost) : std::nullopt, costRules);
    costField->setVisible(knowsCost->isChecked());
    connect(knowsCost, &QCheckBox::toggled, form, [costField](bool on) {
        if (!on) {
            if (auto *line = qobject_cast<QLineEdit *>(costField->editor()))
                line->clear();
        }
        costField->setVisible(on);
    });

    form->addWidget(roleLabel(kivo::tr(state, QStringLiteral("low_rezor_notification")), TextRole::Subtitle, nullptr));
    const QString type = textOf("low_rezor_threshold_type").isEmpty() ? QStringLiteral("number")
                                                                       : textOf("low_rezor_threshold_type");
    std::vector<FormChoice> types{
        {QStringLiteral("none"), kivo::tr(state, QStringLiteral("do_not_track_low_rezor")), QString()},
        {QStringLiteral("number"), kivo::tr(state, QStringLiteral("fixed_number_of_items")), QString()},
        {QStringLiteral("percent"), kivo::tr(state, QStringLiteral("percentage_of_highest_rezor")), QString()}};
    form->addPicker(QStringLiteral("productAlertTypeField"), kivo::tr(state, QStringLiteral("alert_using")), types, type);
    QLabel *noneNote = roleLabel(
        kivo::tr(state, QStringLiteral("best_for_cooked_meals_plates_or_items_where_the_remaining_quantity_cannot_be_counted_accurately")),
        TextRole::Caption, nullptr);
    noneNote->setObjectName(QStringLiteral("productNoTrackNote"));
    noneNote->setWordWrap(true);
    form->addWidget(noneNote);
    const QString threshold = textOf("low_rezor_threshold").isEmpty() ? QStringLiteral("5") : textOf("low_rezor_threshold");
    AppDecoratedField *thresholdField =
        form->addText(QStringLiteral("productThresholdField"), QString(), threshold);

    AppState *statePtr = &state;
    const auto showType = [form, noneNote, thresholdField, statePtr] {
        const QString chosen = form->pickerValue(QStringLiteral("productAlertTypeField"));
        const bool none = chosen == QLatin1String("none");
        const bool percent = chosen == QLatin1String("percent");
        noneNote->setVisible(none);
        thresholdField->setVisible(!none);
        thresholdField->setLabel(kivo::tr(*statePtr, percent ? QStringLiteral("notify_at_percentage")
                                                             : QStringLiteral("notify_at_quantity"))
                                 + QStringLiteral(" (")
                                 + (percent ? QStringLiteral("%") : kivo::tr(*statePtr, QStringLiteral("items_suffix")))
                                 + QLatin1Char(')'));
        thresholdField->setHelper(kivo::tr(*statePtr, percent ? QStringLiteral("example_10_of_the_highest_rezor_recorded")
                                                              : QStringLiteral("example_notify_when_5_items_remain")));
    };
    showType();

    // The SKU follows the name until the user types into the SKU field.
    auto *nameLine = qobject_cast<QLineEdit *>(form->field(QStringLiteral("productNameField"))->editor());
    auto *skuLine = qobject_cast<QLineEdit *>(form->field(QStringLiteral("productSkuField"))->editor());
    auto automatic = std::make_shared<bool>(!editing);
    if (nameLine && skuLine) {
        connect(skuLine, &QLineEdit::textEdited, form, [automatic] { *automatic = false; });
        connect(nameLine, &QLineEdit::textChanged, form, [automatic, skuLine](const QString &name) {
            if (*automatic)
                skuLine->setText(automaticSku(name));
        });
    }
    connect(form, &AppForm::fieldChanged, form, [showType](const QString &name) {
        if (name == QLatin1String("productAlertTypeField"))
            showType();
    });

    std::function<QCoro::Task<FormOutcome>()> submit = [this, form, product]() { return submitProduct(form, product); };
    const FormOutcome outcome = co_await form->run(std::move(submit));
    if (!ticket)
        co_return;
    m_dialog = nullptr;
    if (outcome == FormOutcome::Saved) {
        reload();
        floatingMessage(this, kivo::tr(state, editing ? QStringLiteral("product_updated_done")
                                                      : QStringLiteral("product_added_successfully")),
                        theme::success);
    } else if (outcome == FormOutcome::QueuedOffline) {
        reload();
        floatingMessage(this, kivo::tr(state, editing ? QStringLiteral("product_updated_offline")
                                                      : QStringLiteral("product_saved_offline")),
                        theme::success);
    }
}

QCoro::Task<FormOutcome> CatalogScreen::submitProduct(AppForm *form, std::optional<QJsonObject> product)
{
    QPointer<AppForm> alive(form);
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool editing = product.has_value();

    ProductFormValues values;
    values.name = form->text(QStringLiteral("productNameField"));
    values.sku = form->text(QStringLiteral("productSkuField"));
    if (values.name.trimmed().isEmpty() || values.sku.trimmed().isEmpty()) {
        form->showFormError(kivo::tr(state, QStringLiteral("enter_a_product_name_and_sku_product_code")));
        co_return FormOutcome::Refused;
    }
    values.selling = parseAmount(form->text(QStringLiteral("productSellingPriceField")));
    if (!(values.selling > 0)) {
        form->showFormError(kivo::tr(state, QStringLiteral("enter_a_selling_price_greater_than_zero")));
        co_return FormOutcome::Refused;
    }
    const auto *knowsCost = form->findChild<QCheckBox *>(QStringLiteral("productKnowsCostCheck"));
    values.cost = knowsCost && knowsCost->isChecked() ? parseAmount(form->text(QStringLiteral("productCostField"))) : 0.0;
    values.barcode = form->text(QStringLiteral("productBarcodeField"));
    if (form->field(QStringLiteral("productCategoryField")))
        values.categoryId = form->pickerValue(QStringLiteral("productCategoryField"));
    else if (editing)
        values.categoryId = valueText(product->value(QStringLiteral("category_id")));
    if (form->field(QStringLiteral("productUnitField")))
        values.unitId = form->pickerValue(QStringLiteral("productUnitField"));
    else if (editing)
        values.unitId = valueText(product->value(QStringLiteral("unit_id")));
    const QString chosenType = form->pickerValue(QStringLiteral("productAlertTypeField"));
    values.thresholdType = chosenType.isEmpty() ? QStringLiteral("number") : chosenType;
    values.thresholdText = form->text(QStringLiteral("productThresholdField"));
    if (editing)
        values.referenceQuantity = product->value(QStringLiteral("low_rezor_reference_quantity"));
    if (values.referenceQuantity.isUndefined())
        values.referenceQuantity = QJsonValue::Null;

    const PriceQuestion question = priceQuestionFor(values.cost, values.selling);
    if (question != PriceQuestion::None) {
        ConfirmRequest ask;
        ask.title = kivo::tr(state, QStringLiteral("check_these_prices"));
        ask.message = kivo::tr(state, question == PriceQuestion::Loss ? QStringLiteral("price_question_loss")
                                                                     : QStringLiteral("price_question_no_profit"));
        ask.confirmLabel = kivo::tr(state, QStringLiteral("yes_save_these_prices"));
        ask.cancelLabel = kivo::tr(state, QStringLiteral("go_back_and_correct"));
        const bool sure = co_await DialogService::of(form).confirm(form, ask);
        if (!ticket || !alive)
            co_return FormOutcome::Cancelled;
        if (!sure)
            co_return FormOutcome::Refused;
    }

    const QJsonObject body = productRequestBody(values);
    const QString id = editing ? valueText(product->value(QStringLiteral("id"))) : newUuidV4();
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.method = editing ? QStringLiteral("PUT") : QStringLiteral("POST");
    write.path = editing ? productPath(id) : kProductsPath;
    write.body = ApiBody(body);
    // No connection: kept on the device with the queued operation.
    write.keep = [body, id, editing](DeviceKeep &keep) { return keepOfflineProduct(keep, body, id, editing); };
    // The catalogue the list is read from takes the saved product at once.
    const QJsonObject before = editing ? *product : QJsonObject();
    write.afterSent = [before, body](AppState &sentState, const SessionScope &scope, const ApiResponse &answer) {
        QJsonObject saved = before;
        for (auto it = body.begin(); it != body.end(); ++it)
            saved.insert(it.key(), it.value());
        const QJsonObject returned = answer.data.toObject();
        for (auto it = returned.begin(); it != returned.end(); ++it)
            saved.insert(it.key(), it.value());
        keepInCatalogue(sentState, scope.business(), saved);
    };
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket || !alive)
        co_return FormOutcome::Cancelled;
    if (outcome.sent())
        co_return FormOutcome::Saved;
    if (showHeldNotice(this, outcome))
        co_return FormOutcome::Held;
    if (outcome.kept())
        co_return FormOutcome::QueuedOffline;
    try {
        outcome.rethrowRefusal();
    } catch (const ApiError &error) {
        if (!error.hasResponse() || isConnectionFailure(error))
            throw;
        form->showFormError(productSaveFailureText(
            *error.status, error.body, kivo::tr(state, QStringLiteral("that_sku_barcode_or_qr_code_is_already_used")),
            kivo::tr(state, QStringLiteral("only_the_business_owner_or_manager_can_add_and_edit_products")),
            kivo::tr(state, QStringLiteral("could_not_save_the_product_check_the_fields_and_try_again"))));
    }
    co_return FormOutcome::Refused;
}

QCoro::Task<void> CatalogScreen::scanIntoDialog(AppForm *form, QString editedId)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    QPointer<AppForm> alive(form);
    AppState &state = appState();
    // The scanner page opens over the page; the dialog steps aside meanwhile.
    form->hide();
    const std::optional<QString> scanned = co_await scanCode(state, this);
    if (!ticket || !alive)
        co_return;
    form->show();
    if (!scanned)
        co_return;
    const QString code = normalizeScannedProductCode(*scanned);
    if (code.isEmpty())
        co_return;
    QList<QJsonObject> candidates;
    try {
        candidates = co_await loadProductsForOfflineUse(state, code);
    } catch (const std::exception &e) {
        qCInfo(lcUi, "products for the scanned code not read: %s", e.what());
    }
    if (!ticket || !alive)
        co_return;
    if (candidates.isEmpty()) {
        try {
            candidates = co_await loadProductsForOfflineUse(state);
        } catch (const std::exception &e) {
            qCInfo(lcUi, "product list for the scanned code not read: %s", e.what());
        }
        if (!ticket || !alive)
            co_return;
    }
    auto *line = qobject_cast<QLineEdit *>(form->field(QStringLiteral("productBarcodeField"))->editor());
    if (!line)
        co_return;
    if (scannedCodeUsedElsewhere(candidates, code, editedId)) {
        line->clear();
        floatingMessage(this,
                        kivo::tr(state, QStringLiteral("this_barcode_or_qr_code_is_already_used_scan_again_or_enter_a_different_code")),
                        theme::danger);
        co_return;
    }
    line->setText(code);
}

QCoro::Task<void> CatalogScreen::deleteProduct(QJsonObject product)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    if (refuseDeviceOnly(product))
        co_return;
    const QString name = jsonText(product, QStringLiteral("name"));
    const QString id = valueText(product.value(QStringLiteral("id")));
    const double stock = decimalOf(product.value(QStringLiteral("rezor")));

    ConfirmRequest ask;
    ask.title = kivo::tr(state, QStringLiteral("delete_product"));
    ask.message = kivo::tr(state, QStringLiteral("remove_product_question"), {{QStringLiteral("name"), name}});
    if (stock > 0)
        ask.message += QStringLiteral("\n\n")
            + trCount(state, QStringLiteral("product_still_has_units"), formatDecimal(stock, 2));
    ask.message += QStringLiteral("\n\n") + kivo::tr(state, QStringLiteral("product_history_stays_in_reports"));
    ask.confirmLabel = kivo::tr(state, QStringLiteral("delete_product"));
    ask.cancelLabel = kivo::tr(state, QStringLiteral("cancel"));
    ask.destructive = true;
    const bool sure = co_await DialogService::of(this).confirm(this, ask);
    if (!ticket || !sure)
        co_return;

    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.method = QStringLiteral("DELETE");
    write.path = productPath(id);
    // No connection: the product waits to be deleted by the push.
    QJsonObject localRow = product;
    localRow.insert(QStringLiteral("pending_delete"), true);
    write.keep = [id, localRow](DeviceKeep &keep) {
        keep.keepRecord(kProductLocalKind, id, localRow);
        keep.queue(QStringLiteral("delete"), QStringLiteral("product"), id, QJsonObject{{QStringLiteral("id"), id}});
        return id;
    };
    write.afterSent = [id](AppState &sentState, const SessionScope &scope, const ApiResponse &) {
        dropFromCatalogue(sentState, scope.business(), id);
    };
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (!ticket || showHeldNotice(this, outcome))
        co_return;
    if (outcome.sent()) {
        reload();
        floatingMessage(this, kivo::tr(state, QStringLiteral("product_was_deleted_history_kept"),
                                       {{QStringLiteral("name"), name}}),
                        theme::success);
        co_return;
    }
    if (outcome.kept()) {
        reload();
        floatingMessage(this, kivo::tr(state, QStringLiteral("product_removed_offline"), {{QStringLiteral("name"), name}}));
        co_return;
    }
    try {
        outcome.rethrowRefusal();
    } catch (const ApiError &error) {
        if (!error.hasResponse() || isConnectionFailure(error))
            throw;
        floatingMessage(this, productDeleteFailureText(error.body, kivo::tr(state, QStringLiteral("could_not_delete_the_product_only_an_owner_or_manager_can_do_this"))),
                        theme::danger);
    }
}

} // namespace kivo
