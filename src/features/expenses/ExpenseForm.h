#pragma once

#include "sync/WriteRoad.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

class QWidget;

namespace kivo {

class AppState;

// What the expense form starts from: the expense edited (none for a new one),
// the business type and, for hotels and rental properties, their properties.
struct ExpenseFormInput {
    std::optional<QJsonObject> row;
    QString businessType;
    QList<QJsonObject> properties;
};

// The expense form over the page ("expenseForm"; fields "expenseProperty"
// for hotels and rental properties, "expenseCategory", "expenseDescription",
// "expenseAmount"). Its confirm runs the write on the write road: a new
// expense is sent, or kept on the device with its queued create when the
// server cannot be reached; an edit needs the server. The form closes when
// the write ended. Gives the write's outcome, none when the form was
// cancelled.
QCoro::Task<std::optional<WriteOutcome>> runExpenseForm(AppState &state, QWidget *page, WriteWatcher watched,
                                                        ExpenseFormInput input);

} // namespace kivo
