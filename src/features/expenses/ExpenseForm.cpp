/*
 * Builds the dialog for recording or editing one expense and turns what was typed into a single
 * write. The fields are laid out first; a build callback handed to the form then reads them and
 * describes the request, and the coroutine waits for the outcome and passes it back. An edit
 * becomes a PUT with nothing kept locally, while a new expense also carries the step that stores
 * it on the device. The marker for a general cost stays inside the dialog: it is mapped to no
 * property before the body is made.
 */
#include "features/expenses/ExpenseForm.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "features/expenses/ExpenseRules.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/ServerChange.h"

#include <QLineEdit>

namespace kivo {

namespace {

// The property choice of a general cost (tied to no property).
const QString kGeneralChoice = QStringLiteral("__general__");

// The field values gathered before the body is built. The propertyId is empty for a general cost,
// so the picker's own marker does not reach the request.
struct ExpenseEntry {
    QString category;
    QString description;
    double amount = 0;
    std::optional<QString> propertyId;
};

} // namespace

// The input is taken by value, so the coroutine frame owns it across the wait. The state is only a
// reference and must outlive the task.
QCoro::Task<std::optional<WriteOutcome>> runExpenseForm(AppState &state, QWidget *page, WriteWatcher watched,
                                                        ExpenseFormInput input)
{
    const std::optional<QJsonObject> row = input.row;
    const QList<QJsonObject> properties = input.properties;
    const bool editing = row.has_value();
    // Decides both whether the property picker exists and whether the callback reads it. The two
    // places must agree, or the callback would ask for a picker that was not added.
    const bool accommodation = isAccommodationBusiness(input.businessType);
    const bool hotel = input.businessType == QLatin1String("hotel");
    // With one loaded property a new expense starts on it; with none, or with two or more, it
    // starts on the general choice.
    const std::optional<QString> startProperty = initialPropertyId(row, properties);

    auto *form = new AppForm(kivo::tr(state, editing ? QStringLiteral("edit_expense") : QStringLiteral("record_expense")),
                             QStringLiteral("payments"), page,
                             kivo::tr(state, editing ? QStringLiteral("product_save_changes") : QStringLiteral("save_expense")));
    form->setObjectName(QStringLiteral("expenseForm"));
    if (accommodation) {
        std::vector<FormChoice> choices;
        choices.push_back({kGeneralChoice, kivo::tr(state, QStringLiteral("general_all_not_linked")), {}});
        for (const QJsonObject &property : properties)
            choices.push_back({valueText(property.value(QStringLiteral("id"))), jsonText(property, QStringLiteral("name")), {}});
        FieldRules propertyRules;
        propertyRules.helper = kivo::tr(state, hotel ? QStringLiteral("which_hotel_this_cost_belongs_to")
                                                     : QStringLiteral("which_house_this_cost_belongs_to"));
        form->addPicker(QStringLiteral("expenseProperty"),
                        kivo::tr(state, hotel ? QStringLiteral("menu_section_hotel") : QStringLiteral("house_property")),
                        choices, startProperty.value_or(kGeneralChoice), propertyRules);
    }
    // Without a category or an amount above zero the form says so under the
    // field and stays open; nothing typed is lost.
    FieldRules categoryRules;
    categoryRules.required = true;
    form->addText(QStringLiteral("expenseCategory"), kivo::tr(state, QStringLiteral("category")),
                  editing ? jsonText(*row, QStringLiteral("category")) : QString(), categoryRules);
    // Found by object name, so the name must match the field added just above; if nothing is found
    // the placeholder is simply left out.
    if (auto *category = form->findChild<QLineEdit *>(QStringLiteral("expenseCategory")))
        category->setPlaceholderText(kivo::tr(state, QStringLiteral("rent_electricity_transport")));
    form->addText(QStringLiteral("expenseDescription"), kivo::tr(state, QStringLiteral("description")),
                  editing ? jsonText(*row, QStringLiteral("description")) : QString());
    FieldRules amountRules;
    amountRules.required = true;
    amountRules.positive = true;
    form->addMoney(QStringLiteral("expenseAmount"), kivo::tr(state, QStringLiteral("amount")),
                   editing ? valueNumberStrict(row->value(QStringLiteral("amount"))) : std::nullopt, amountRules);

    const QString editedId = editing ? valueText(row->value(QStringLiteral("id"))) : QString();
    // The form is captured as a pointer and its fields are read when the callback runs, not now.
    // The other values are copies, so they stay as they were when the form opened.
    FormWriteBuild build = [form, accommodation, startProperty, properties, editing,
                            editedId]() -> std::optional<ConfirmedWrite> {
        ExpenseEntry entry;
        entry.category = form->text(QStringLiteral("expenseCategory"));
        entry.description = form->text(QStringLiteral("expenseDescription"));
        entry.amount = form->money(QStringLiteral("expenseAmount"));
        if (accommodation) {
            const QString chosen = form->pickerValue(QStringLiteral("expenseProperty"));
            // A picked "17" gives property 17; the general marker or an empty choice gives none,
            // which expenseBody writes as null.
            entry.propertyId = chosen.isEmpty() || chosen == kGeneralChoice ? std::nullopt : std::optional<QString>(chosen);
        } else {
            // No picker was shown, so an edited expense keeps the property it already had instead
            // of losing it on save.
            entry.propertyId = startProperty;
        }
        const QJsonObject body = expenseBody(entry.category, entry.description, entry.amount, entry.propertyId);
        ConfirmedWrite write;
        write.operationId = newOperationId();
        write.body = ApiBody(body);
        if (editing) {
            // Edits need the server: nothing is kept on the device.
            write.method = QStringLiteral("PUT");
            write.path = expensePath(editedId);
        } else {
            // The method is not set here, so a new expense goes out with the default of
            // ConfirmedWrite.
            write.path = kExpensesPath;
            // The record and its queue row are written together or not at all.
            write.keep = [id = newUuidV4(), body, properties](DeviceKeep &keep) {
                // The local record and the queued create share one id, which ties them together.
                // The queue takes the plain body, without the display fields that
                // offlineExpenseRecord adds.
                keep.keepRecord(kExpenseLocalKind, id, offlineExpenseRecord(id, body, properties, keep.nowUtc()));
                keep.queue(QStringLiteral("create"), kExpenseLocalKind, id, body);
                return id;
            };
        }
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, std::move(watched), std::move(build));
    const std::optional<WriteOutcome> sent = co_await std::move(running);
    co_return sent;
}

} // namespace kivo
