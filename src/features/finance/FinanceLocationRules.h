#pragma once

// The rules of the Branches page: a branch card's texts and figures, and the
// body of a branch's write. Plain functions, tested with tables of cases.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace kivo {

class AppState;
struct RecordTile;

// What a branch form holds, as typed.
struct BranchInput {
    QString name;
    QString code;
    QString address;
    QString phone;
    QString managerName;
    bool isMain = false;
};

// The write body: the trimmed name, the optional texts trimmed (null when
// empty) and is_main.
QJsonObject branchWriteBody(const BranchInput &input);

// The form's text of a branch that is being edited (empty when adding).
BranchInput branchInputOf(const QJsonObject &branch);

// The error of a branch name: shorter than 2 characters after trimming.
bool branchNameTooShort(const QString &name);

// Whether the branch is the main one (only the value true counts).
bool isMainBranch(const QJsonObject &branch);

// Whether a branch's card shows its loan figures: it has an overdue loan or an
// active borrower (each read as a whole number, 0 when missing).
bool branchShowsFigures(const QJsonObject &branch);

// The card of a branch: name, "Main branch" chip, the details present joined
// with " • " ("Code: …", address, "Manager: …", phone), then the six figures
// or the grey hint, and the edit button.
RecordTile branchTile(const AppState &state, const QJsonObject &branch);

// The branch filter once the business's branches are known: the chosen
// branch while it is one of them, else none (all branches): a branch deleted
// on the server is never kept as a filter that nothing else can show. An
// empty list (nothing known) keeps the choice.
std::optional<QString> branchFilterAmong(const std::optional<QString> &chosen, const QList<QJsonObject> &branches);

} // namespace kivo
