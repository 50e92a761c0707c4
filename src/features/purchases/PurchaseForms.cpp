/*
 * Builds the form for a new purchase, the form that corrects one, and the question shown once a
 * purchase is recorded. Both forms go the same way: the fields are added, a build callback goes to
 * the form's runWrite, that callback reads the fields and makes the write from them, and the
 * coroutine waits for the outcome. The quantity and cost fields come from one shared helper, so
 * both forms refuse the same entries. Callers must pass at least one product, and for a correction
 * a row with at least one item, because the first of each is taken without a test.
 */
#include "features/purchases/PurchaseForms.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "features/purchases/PurchaseRules.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/FormFields.h"
#include "ui/ServerChange.h"
#include "ui/Theme.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace kivo {

namespace {

// The ids are put in as text by valueText. The forms compare product ids through the same
// conversion, so an id that arrives as a number still matches its choice.
std::vector<FormChoice> productChoices(const QList<QJsonObject> &products)
{
    std::vector<FormChoice> choices;
    for (const QJsonObject &product : products)
        choices.push_back({valueText(product.value(QStringLiteral("id"))), jsonText(product, QStringLiteral("name")), {}});
    return choices;
}

// The quantity and unit cost fields: a quantity above zero (only digits and
// one point can be typed) and a cost above zero, each refused under its
// field while the form stays open.
void addQuantityAndCost(AppState &state, AppForm *form, const QString &quantity, const QString &costLabel,
                        std::optional<double> cost, FieldRules costRules)
{
    FieldRules quantityRules;
    quantityRules.required = true;
    // An empty string means the text is accepted. Text that is no number reads as 0 in
    // purchaseQuantityOf, so a lone "." gets the same refusal as "0".
    quantityRules.check = [refusal = kivo::tr(state, QStringLiteral("enter_a_quantity_greater_than_zero"))](const QString &text) {
        return purchaseQuantityOf(text) > 0 ? QString() : refusal;
    };
    AppDecoratedField *field =
        form->addText(QStringLiteral("purchaseQuantity"), kivo::tr(state, QStringLiteral("quantity")), quantity, quantityRules);
    installNumberInput(qobject_cast<QLineEdit *>(field->editor()), NumberInput{.decimals = true, .negatives = false});
    // costRules came in by value: the caller's helper text stays, and the two rules that both
    // forms share are set on this copy.
    costRules.required = true;
    costRules.positive = true;
    form->addMoney(QStringLiteral("purchaseUnitCost"), costLabel, cost, costRules);
}

} // namespace

QCoro::Task<std::optional<PurchaseFormResult>> runPurchaseForm(AppState &state, QWidget *page,
                                                               QList<QJsonObject> products, WriteWatcher watched)
{
    // The form: the first product, its buying price as the unit cost.
    const QJsonObject first = products.first();
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("record_purchase")), QStringLiteral("add_shopping_cart"), page,
                             kivo::tr(state, QStringLiteral("save_purchase")));
    form->setObjectName(QStringLiteral("purchaseForm"));
    form->addPicker(QStringLiteral("purchaseProduct"), kivo::tr(state, QStringLiteral("product")), productChoices(products),
                    valueText(first.value(QStringLiteral("id"))));
    // The invoice field gets no rules, so it may stay empty; the payload then carries null for it.
    form->addText(QStringLiteral("purchaseInvoice"), kivo::tr(state, QStringLiteral("supplier_invoice_number_optional")));
    FieldRules costRules;
    costRules.helper = kivo::tr(state, QStringLiteral("use_the_actual_supplier_price_for_this_purchase"));
    // The quantity starts empty and has to be typed. The cost starts without a value when the
    // first product's cost_price does not read as a number.
    addQuantityAndCost(state, form, QString(), kivo::tr(state, QStringLiteral("purchase_unit_cost")),
                       valueNumberStrict(first.value(QStringLiteral("cost_price"))), costRules);
    // Picking another product brings its buying price.
    QObject::connect(form, &AppForm::fieldChanged, form, [form, products](const QString &name) {
        // Without this test an edit of the quantity or the invoice would put the product's own
        // price back over a cost the user has typed.
        if (name != QLatin1String("purchaseProduct"))
            return;
        const QString id = form->pickerValue(name);
        for (const QJsonObject &product : products) {
            if (valueText(product.value(QStringLiteral("id"))) != id)
                continue;
            if (auto *cost = form->findChild<QLineEdit *>(QStringLiteral("purchaseUnitCost"))) {
                const std::optional<double> price = valueNumberStrict(product.value(QStringLiteral("cost_price")));
                // A product with no readable price clears the field. Otherwise the price of the
                // product picked before would stay and could be saved for this one.
                cost->setText(price ? formatDecimal(*price, 2) : QString());
            }
            return;
        }
    });
    // The build callback writes this text and the coroutine reads it after the wait. Both hold the
    // same string, so the result does not depend on the form still being there by then.
    auto quantityText = std::make_shared<QString>();
    FormWriteBuild build = [form, quantityText]() -> std::optional<ConfirmedWrite> {
        *quantityText = form->text(QStringLiteral("purchaseQuantity"));
        const double quantity = purchaseQuantityOf(*quantityText);
        const double unitCost = form->money(QStringLiteral("purchaseUnitCost"));
        if (quantity <= 0 || unitCost <= 0)
            return std::nullopt; // the fields say why; nothing is sent
        // The same payload goes into the request body and into the copy kept on the device, so the
        // two cannot differ.
        const QJsonObject payload = purchasePayload(form->text(QStringLiteral("purchaseInvoice")),
                                                    form->pickerValue(QStringLiteral("purchaseProduct")), quantity, unitCost);
        // One id for the write: its Idempotency-Key online, its queued operation's id offline.
        ConfirmedWrite write;
        write.operationId = newOperationId();
        write.path = kPurchasesPath;
        write.body = ApiBody(payload);
        // The purchase's id is drawn when this closure is made, not when it runs: running it again
        // for the same write would use the same id and not make a second purchase.
        write.keep = [purchaseId = newUuidV4(), payload](DeviceKeep &keep) {
            return keepOfflinePurchase(keep, purchaseId, payload);
        };
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, std::move(watched), std::move(build));
    const std::optional<WriteOutcome> written = co_await std::move(running);
    // No outcome at all is passed on as no result, which the caller takes as a quiet end.
    if (!written)
        co_return std::nullopt;
    co_return PurchaseFormResult{*quantityText, written};
}

QCoro::Task<std::optional<WriteOutcome>> runPurchaseCorrectionForm(AppState &state, QWidget *page, QJsonObject row,
                                                                   QList<QJsonObject> products, WriteWatcher watched)
{
    const QJsonObject line = asRows(row.value(QStringLiteral("items"))).first();
    // The picker starts on the product of the purchase's first line, or on the first product when
    // that one is not in the list. With products 7 and 9, a line for 9 starts on 9 and a line for
    // 12 starts on 7.
    QString productId = valueText(products.first().value(QStringLiteral("id")));
    for (const QJsonObject &product : products) {
        if (valueText(product.value(QStringLiteral("id"))) == valueText(line.value(QStringLiteral("product_id")))) {
            productId = valueText(product.value(QStringLiteral("id")));
            break;
        }
    }
    auto *form = new AppForm(kivo::tr(state, QStringLiteral("correct_purchase")), QStringLiteral("edit_note"), page,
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
    // The quantity and cost come from the purchase's own line, not from the product, whose buying
    // price may have changed since.
    addQuantityAndCost(state, form, valueText(line.value(QStringLiteral("quantity"))),
                       kivo::tr(state, QStringLiteral("actual_purchase_unit_cost")),
                       valueNumberStrict(line.value(QStringLiteral("unit_cost"))), FieldRules());
    // The path comes from the row the form was opened for, so nothing entered in the form can
    // point the correction at another purchase.
    const QString path = purchasePath(valueText(row.value(QStringLiteral("id"))));
    // The whole row is captured by value because correctedPurchasePayload takes the purchase's
    // other lines from it when the write is built.
    FormWriteBuild build = [form, row, path]() -> std::optional<ConfirmedWrite> {
        const QJsonObject payload = correctedPurchasePayload(
            row, form->text(QStringLiteral("purchaseInvoice")), form->pickerValue(QStringLiteral("purchaseProduct")),
            purchaseQuantityOf(form->text(QStringLiteral("purchaseQuantity"))), form->money(QStringLiteral("purchaseUnitCost")));
        // Only the server corrects a purchase: nothing is kept on the device.
        ConfirmedWrite write;
        // The body carries all the lines, not just the edited one, since the PUT states the
        // purchase as it should be afterwards.
        write.method = QStringLiteral("PUT");
        write.path = path;
        write.body = ApiBody(payload);
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, std::move(watched), std::move(build));
    const std::optional<WriteOutcome> sent = co_await std::move(running);
    co_return sent;
}

ConfirmRequest purchaseRecordedQuestion(const AppState &state, const QString &quantityText, const QJsonObject &answer)
{
    const QString currency = state.currencyProvider.code();
    // Stays empty when the answer has no cost_updates; the message then goes from the total
    // straight to the note about the selling price.
    QString costText;
    const QJsonArray updates = answer.value(QStringLiteral("cost_updates")).toArray();
    if (!updates.isEmpty()) {
        // One update is enough for this form's purchases, since purchasePayload sends a single
        // line.
        const QJsonObject update = updates.first().toObject();
        // Each cost line brings its own line break in front, so the block can be joined directly
        // to the sentence with the total.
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
    done.success = true;
    // The quantity is shown as it was typed, while the total is the one in the server's answer and
    // is not worked out again here.
    done.message = kivo::tr(state, QStringLiteral("purchase_rezor_increased_total"),
                            {{QStringLiteral("quantity"), quantityText},
                             {QStringLiteral("total"), formatMoney(currency, answer.value(QStringLiteral("total")))}})
        + costText + QStringLiteral("\n\n") + kivo::tr(state, QStringLiteral("the_selling_price_was_not_changed"));
    // Confirming means opening the receipt and cancelling means being done, so the caller goes on
    // only after a yes.
    done.confirmLabel = kivo::tr(state, QStringLiteral("view_receipt"));
    done.cancelLabel = kivo::tr(state, QStringLiteral("done"));
    return done;
}

} // namespace kivo
