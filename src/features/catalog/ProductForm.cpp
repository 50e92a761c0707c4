/*
 * Builds the product dialog's fields, checks what they hold and turns them into one write that can
 * go to the server or stay on the device. The constructor lays out the fields from the edited
 * product, or from defaults for a new one. On saving, write() runs checkedValues(), may put the
 * price question, and hands the same checked values to writeOf(). That write carries two
 * continuations, one for a product kept offline and one for a product the server took, and both
 * end in the business's catalogue. Whether a product is being edited is fixed at construction and
 * steers the defaults, the HTTP method and the path.
 */
#include "features/catalog/ProductForm.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/catalog/CatalogRules.h"
#include "features/catalog/ProductKeep.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"
#include "ui/ButtonText.h"
#include "ui/DialogService.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

namespace kivo {

// The base class is built before m_product, so the title and button texts can still test `product`
// here. After the move the body must read the product through m_product, as productText() does.
ProductForm::ProductForm(AppState &state, std::optional<QJsonObject> product, const QList<QJsonObject> &categories,
                         const QList<QJsonObject> &units, ScreenGuard::Ticket pageTicket, QWidget *page)
    : AppForm(kivo::tr(state, product ? QStringLiteral("edit_product") : QStringLiteral("add_product")),
              QStringLiteral("inventory_2"), page,
              kivo::tr(state, product ? QStringLiteral("product_save_changes") : QStringLiteral("save_product"))),
      m_state(state), m_product(std::move(product)), m_pageTicket(std::move(pageTicket))
{
    setObjectName(QStringLiteral("productForm"));
    addText(QStringLiteral("productNameField"), kivo::tr(state, QStringLiteral("product_name")), productText("name"));
    FieldRules skuRules;
    skuRules.helper = kivo::tr(state, QStringLiteral("created_automatically_change_it_if_needed"));
    addText(QStringLiteral("productSkuField"), kivo::tr(state, QStringLiteral("sku_product_code")), productText("sku"),
            skuRules);
    addChoices(QStringLiteral("productCategoryField"), kivo::tr(state, QStringLiteral("category")),
               QStringLiteral("no_category"), categories, false, "category_id");
    addChoices(QStringLiteral("productUnitField"), kivo::tr(state, QStringLiteral("selling_unit")),
               QStringLiteral("no_unit"), units, true, "unit_id");
    addCodes();
    addPrices();
    addAlert();
    // Comes last because it looks up the name and SKU fields, which must already be in the form.
    followNameWithSku();
}

// Gives a product's value as field text. A new product, a missing key and a JSON null all come out
// as an empty string, so callers test only for empty to apply their defaults.
QString ProductForm::productText(const char *key) const
{
    if (!m_product)
        return {};
    const QJsonValue v = m_product->value(QLatin1String(key));
    return v.isNull() || v.isUndefined() ? QString() : valueText(v);
}

QString ProductForm::editedId() const { return productText("id"); }

// A picker of the business's categories or units, with "none" first; left
// out when the business has none.
void ProductForm::addChoices(const QString &field, const QString &label, const QString &noneKey,
                             const QList<QJsonObject> &rows, bool withSymbol, const char *productKey)
{
    // Without rows no field is created at all; checkedValues() notices its absence and falls back
    // on the product's own id.
    if (rows.isEmpty())
        return;
    // The "none" choice has an empty value, the same text productText() gives for a product
    // without a category or unit.
    std::vector<FormChoice> choices{{QString(), kivo::tr(m_state, noneKey), QString()}};
    for (const QJsonObject &row : rows) {
        // With the symbol wanted, a unit named "Kilogram" with symbol "kg" is listed as "Kilogram
        // (kg)"; categories pass false and keep the bare name.
        QString title = jsonText(row, QStringLiteral("name"));
        const QString symbol = jsonText(row, QStringLiteral("symbol")).trimmed();
        // A unit without a symbol is its name alone ("Piece", not "Piece ()").
        if (withSymbol && !symbol.isEmpty())
            title += QStringLiteral(" (") + symbol + QLatin1Char(')');
        choices.push_back({valueText(row.value(QStringLiteral("id"))), title, QString()});
    }
    // The row ids and the product's id both go through valueText(), so the preselected value is
    // compared in the same text form as the choices, whether the JSON holds numbers or strings.
    addPicker(field, label, choices, productText(productKey));
}

// The barcode and the button that scans one into it.
void ProductForm::addCodes()
{
    FieldRules barcodeRules;
    barcodeRules.helper = kivo::tr(m_state, QStringLiteral("type_a_code_or_capture_it_with_camera"));
    addText(QStringLiteral("productBarcodeField"), kivo::tr(m_state, QStringLiteral("barcode_or_qr_code")),
            productText("barcode"), barcodeRules);
    // The form connects nothing to this button; scanButton() hands it out so that the scan can be
    // run from outside.
    m_scan = makeTextButton(kivo::tr(m_state, QStringLiteral("scan_barcode_or_qr_code")), nullptr,
                            QStringLiteral("qr_code_scanner"));
    m_scan->setObjectName(QStringLiteral("productScanButton"));
    m_scan->setToolTip(kivo::tr(m_state, QStringLiteral("scan_barcode_or_qr_code")));
    addWidget(m_scan);
}

// The selling price, and the buying cost while "I know the buying cost" is ticked.
void ProductForm::addPrices()
{
    // m_product may be dereferenced only when this is true, hence the guard on each read below. A
    // new product gets no amount rather than 0, so its price fields start empty.
    const bool edit = editing();
    const double selling = edit ? parseAmount(m_product->value(QStringLiteral("selling_price"))) : 0;
    addMoney(QStringLiteral("productSellingPriceField"), kivo::tr(m_state, QStringLiteral("selling_price")),
             edit ? std::optional<double>(selling) : std::nullopt);
    const double cost = edit ? parseAmount(m_product->value(QStringLiteral("cost_price"))) : 0;
    auto *knowsCost = new QCheckBox(buttonText(kivo::tr(m_state, QStringLiteral("i_know_the_buying_cost"))));
    knowsCost->setObjectName(QStringLiteral("productKnowsCostCheck"));
    // A stored cost of 0 stands for "not known": editing such a product opens with the box
    // unticked and the cost field hidden and empty. A new product starts ticked, so a cost is
    // asked for unless the user opts out.
    knowsCost->setChecked(!edit || cost > 0);
    addWidget(knowsCost);
    QLabel *costNote = roleLabel(
        kivo::tr(m_state, QStringLiteral("leave_off_if_you_only_want_to_record_sales_profit_will_use_the_sales_amount")),
        TextRole::Caption, nullptr);
    costNote->setWordWrap(true);
    addWidget(costNote);
    FieldRules costRules;
    costRules.helper = kivo::tr(m_state, QStringLiteral("saved_once_and_reused_for_manual_rezor_entries"));
    AppDecoratedField *costField =
        addMoney(QStringLiteral("productCostField"), kivo::tr(m_state, QStringLiteral("unit_cost")),
                 edit && cost > 0 ? std::optional<double>(cost) : std::nullopt, costRules);
    costField->setVisible(knowsCost->isChecked());
    // Unticking clears the amount, so ticking again shows an empty field and checkedValues()
    // refuses the form until a cost is typed. Connected after setChecked(), so the starting state
    // clears nothing.
    connect(knowsCost, &QCheckBox::toggled, this, [costField](bool on) {
        if (!on) {
            if (auto *line = qobject_cast<QLineEdit *>(costField->editor()))
                line->clear();
        }
        costField->setVisible(on);
    });
}

// The low-stock alert: its type, and the quantity or share that sets it off.
void ProductForm::addAlert()
{
    addWidget(roleLabel(kivo::tr(m_state, QStringLiteral("low_rezor_notification")), TextRole::Subtitle, nullptr));
    // A new product, or one without a stored type, starts with a fixed number, and the threshold
    // below starts at 5 in the same way.
    const QString type = productText("low_rezor_threshold_type").isEmpty() ? QStringLiteral("number")
                                                                           : productText("low_rezor_threshold_type");
    std::vector<FormChoice> types{
        {QStringLiteral("none"), kivo::tr(m_state, QStringLiteral("do_not_track_low_rezor")), QString()},
        {QStringLiteral("number"), kivo::tr(m_state, QStringLiteral("fixed_number_of_items")), QString()},
        {QStringLiteral("percent"), kivo::tr(m_state, QStringLiteral("percentage_of_highest_rezor")), QString()}};
    addPicker(QStringLiteral("productAlertTypeField"), kivo::tr(m_state, QStringLiteral("alert_using")), types, type);
    m_noneNote = roleLabel(
        kivo::tr(m_state,
                 QStringLiteral("best_for_cooked_meals_plates_or_items_where_the_remaining_quantity_cannot_be_counted_accurately")),
        TextRole::Caption, nullptr);
    m_noneNote->setObjectName(QStringLiteral("productNoTrackNote"));
    m_noneNote->setWordWrap(true);
    addWidget(m_noneNote);
    const QString threshold =
        productText("low_rezor_threshold").isEmpty() ? QStringLiteral("5") : productText("low_rezor_threshold");
    // Added without a label because showAlertType() sets both label and helper to suit the chosen
    // type.
    m_threshold = addText(QStringLiteral("productThresholdField"), QString(), threshold);
    // Called once by hand to match the starting type; it needs the picker, the note and the
    // threshold field to exist, so it stays below all three.
    showAlertType();
    connect(this, &AppForm::fieldChanged, this, [this](const QString &name) {
        if (name == QLatin1String("productAlertTypeField"))
            showAlertType();
    });
}

// Fits the note and the threshold field to the chosen type. Anything other than "none" or
// "percent" is worded as a number, which agrees with the fallback in checkedValues(). Hiding the
// threshold does not clear it, so switching to "none" and back shows the same quantity.
void ProductForm::showAlertType()
{
    const QString chosen = pickerValue(QStringLiteral("productAlertTypeField"));
    const bool none = chosen == QLatin1String("none");
    const bool percent = chosen == QLatin1String("percent");
    m_noneNote->setVisible(none);
    m_threshold->setVisible(!none);
    // For "percent" the label ends in " (%)"; otherwise the translated items suffix stands between
    // the brackets.
    m_threshold->setLabel(
        kivo::tr(m_state, percent ? QStringLiteral("notify_at_percentage") : QStringLiteral("notify_at_quantity"))
        + QStringLiteral(" (") + (percent ? QStringLiteral("%") : kivo::tr(m_state, QStringLiteral("items_suffix")))
        + QLatin1Char(')'));
    m_threshold->setHelper(kivo::tr(m_state, percent ? QStringLiteral("example_10_of_the_highest_rezor_recorded")
                                                     : QStringLiteral("example_notify_when_5_items_remain")));
}

// The SKU follows the name until the user types into the SKU field.
void ProductForm::followNameWithSku()
{
    auto *nameLine = qobject_cast<QLineEdit *>(field(QStringLiteral("productNameField"))->editor());
    auto *skuLine = qobject_cast<QLineEdit *>(field(QStringLiteral("productSkuField"))->editor());
    if (!nameLine || !skuLine)
        return;
    // Shared by both connections, which outlive this function. It starts false for an edited
    // product, so renaming it leaves its existing SKU alone.
    auto automatic = std::make_shared<bool>(!editing());
    // textEdited fires only for the user's own typing, not for setText(), so the automatic SKU set
    // below does not switch itself off. Once off, it stays off for this form, even if the SKU is
    // emptied again.
    connect(skuLine, &QLineEdit::textEdited, this, [automatic] { *automatic = false; });
    connect(nameLine, &QLineEdit::textChanged, this, [automatic, skuLine](const QString &name) {
        if (*automatic)
            skuLine->setText(automaticSku(name));
    });
}

// Checks run in the order name, SKU, selling price, cost, and stop at the first failure, so one
// error line shows at a time.
std::optional<ProductFormValues> ProductForm::checkedValues()
{
    ProductFormValues values;
    values.name = text(QStringLiteral("productNameField"));
    values.sku = text(QStringLiteral("productSkuField"));
    // Trimming serves the test only: a name of nothing but spaces counts as missing. When both are
    // missing, the error goes to the name field.
    if (values.name.trimmed().isEmpty() || values.sku.trimmed().isEmpty()) {
        showFieldError(values.name.trimmed().isEmpty() ? QStringLiteral("productNameField") : QStringLiteral("productSkuField"),
                       kivo::tr(m_state, QStringLiteral("enter_a_product_name_and_sku_product_code")));
        return std::nullopt;
    }
    values.selling = parseAmount(text(QStringLiteral("productSellingPriceField")));
    // Written as a negated comparison so that a NaN is refused along with zero and negative
    // amounts.
    if (!(values.selling > 0)) {
        showFieldError(QStringLiteral("productSellingPriceField"),
                       kivo::tr(m_state, QStringLiteral("enter_a_selling_price_greater_than_zero")));
        return std::nullopt;
    }
    // The checkbox is found by its object name, so the name set in addPrices() must stay the same.
    // Unticked, the cost is 0 whatever the field holds.
    const auto *knowsCost = findChild<QCheckBox *>(QStringLiteral("productKnowsCostCheck"));
    values.cost = knowsCost && knowsCost->isChecked() ? parseAmount(text(QStringLiteral("productCostField"))) : 0.0;
    // A cost said to be known but not given would be saved as 0, and every
    // sale would count its whole price as profit.
    if (knowsCost && knowsCost->isChecked() && !(values.cost > 0)) {
        showFieldError(QStringLiteral("productCostField"),
                       kivo::tr(m_state, QStringLiteral("enter_the_buying_cost_or_untick_i_know_the_buying_cost")));
        return std::nullopt;
    }
    values.barcode = text(QStringLiteral("productBarcodeField"));
    // A picker the business had nothing for keeps the product's own value.
    values.categoryId = field(QStringLiteral("productCategoryField")) ? pickerValue(QStringLiteral("productCategoryField"))
                                                                      : productText("category_id");
    values.unitId = field(QStringLiteral("productUnitField")) ? pickerValue(QStringLiteral("productUnitField"))
                                                              : productText("unit_id");
    const QString chosenType = pickerValue(QStringLiteral("productAlertTypeField"));
    values.thresholdType = chosenType.isEmpty() ? QStringLiteral("number") : chosenType;
    values.thresholdText = text(QStringLiteral("productThresholdField"));
    // value() gives Undefined for a key the product lacks, and inserting Undefined into a
    // QJsonObject removes the key instead of storing it; an explicit null takes its place.
    if (editing())
        values.referenceQuantity = m_product->value(QStringLiteral("low_rezor_reference_quantity"));
    if (values.referenceQuantity.isUndefined())
        values.referenceQuantity = QJsonValue::Null;
    return values;
}

// Gives nothing when a check fails, the user goes back, or the form or its business is gone.
// Without a price question it runs through without suspending.
QCoro::Task<std::optional<ConfirmedWrite>> ProductForm::write()
{
    const std::optional<ProductFormValues> values = checkedValues();
    if (!values)
        co_return std::nullopt;
    const PriceQuestion question = priceQuestionFor(values->cost, values->selling);
    if (question != PriceQuestion::None) {
        // Taken before the wait and held in the coroutine's own frame, so it can still be asked
        // after the form has been destroyed.
        const ScreenGuard::Ticket open = ticket();
        ConfirmRequest ask;
        ask.title = kivo::tr(m_state, QStringLiteral("check_these_prices"));
        ask.message = kivo::tr(m_state, question == PriceQuestion::Loss ? QStringLiteral("price_question_loss")
                                                                        : QStringLiteral("price_question_no_profit"));
        ask.confirmLabel = kivo::tr(m_state, QStringLiteral("yes_save_these_prices"));
        ask.cancelLabel = kivo::tr(m_state, QStringLiteral("go_back_and_correct"));
        const bool sure = co_await DialogService::of(this).confirm(this, ask);
        // Must be the first test after the wait: m_pageTicket and closeUnchanged() belong to the
        // form and may be touched only while it still exists.
        if (!open)
            co_return std::nullopt;
        if (!m_pageTicket) { // another business is open now: nothing is written for this one
            closeUnchanged();
            co_return std::nullopt;
        }
        // Asked after the business check, so a form whose business has changed closes whichever
        // answer was given. Going back leaves the form open with its fields as typed.
        if (!sure)
            co_return std::nullopt;
    }
    // Uses the values checked before the question, so what is written is exactly what the user was
    // asked about.
    co_return writeOf(*values);
}

// The product's write: sent, or kept on the device with its queued
// operation; the catalogue the list is read from takes the saved product at once.
ConfirmedWrite ProductForm::writeOf(const ProductFormValues &values) const
{
    // Prepares both outcomes without sending or storing anything itself.
    const bool edit = editing();
    const QJsonObject body = productRequestBody(values);
    // The id made here for a new product is used only by the offline path, where
    // keepOfflineProduct() adds it to the queued payload; the request sent by POST goes to the
    // collection path without it.
    const QString id = edit ? valueText(m_product->value(QStringLiteral("id"))) : newUuidV4();
    ConfirmedWrite write;
    write.operationId = newOperationId();
    write.method = edit ? QStringLiteral("PUT") : QStringLiteral("POST");
    write.path = edit ? productPath(id) : kProductsPath;
    write.body = ApiBody(body);
    // Captures copies, not the form, because it runs after this function has returned.
    write.keep = [body, id, edit](DeviceKeep &keep) { return keepOfflineProduct(keep, body, id, edit); };
    // Lowest of the three layers keepSentProduct() merges: the old product, then the request body,
    // then the answer. A key at 10 here and 12 in the body ends as 12 unless the answer brings its
    // own, and keys in neither keep their old value.
    const QJsonObject before = edit ? *m_product : QJsonObject();
    // The product is filed under the business of the scope handed in with the answer, not one
    // looked up through the form. An answer that is not a JSON object becomes an empty one and
    // overrides nothing.
    write.afterSent = [before, body](AppState &sentState, const SessionScope &scope, const ApiResponse &answer) {
        keepSentProduct(sentState, scope.business(), before, body, answer.data.toObject());
    };
    return write;
}

// The returned function keeps a pointer to the state, so the state must outlive it. Translation
// happens when a failure is told, not when the function is made.
FormRefusalText productRefusalText(AppState &state)
{
    AppState *app = &state;
    return [app](std::exception_ptr failure) {
        try {
            // An exception_ptr reveals its type only by being rethrown and caught; it must not be
            // null here.
            std::rethrow_exception(failure);
        } catch (const ApiError &error) {
            // The response test also guards the reading of error.status below. An error without a
            // response, or one that counts as a connection failure, leaves the try block and gets
            // the general text.
            if (error.hasResponse() && !isConnectionFailure(error))
                return productSaveFailureText(
                    *error.status, error.body, kivo::tr(*app, QStringLiteral("that_sku_barcode_or_qr_code_is_already_used")),
                    kivo::tr(*app, QStringLiteral("only_the_business_owner_or_manager_can_add_and_edit_products")),
                    kivo::tr(*app, QStringLiteral("could_not_save_the_product_check_the_fields_and_try_again")));
        } catch (const std::exception &) {
            // Any other failure is told in its own words below.
        }
        return apiFailureDetail(failure);
    };
}

} // namespace kivo
