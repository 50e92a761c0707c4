#pragma once

#include "features/finance/FinanceRules.h"
#include "ui/RecordList.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class QComboBox;
class QWidget;

namespace kivo {

class AppForm;
class AppState;
struct ApiResponse;
struct SessionScope;

// What the ledger and the collections page share: the branch a lender's
// page shows, the entry form, and the kept list's update after an answer.

// The branch shown by a lender's finance pages, shared by them through the
// state ("All branches" or one branch): the "Branch" row with its picker,
// filled from the kept branches. A chosen branch the server no longer has
// gives way to all branches. changed() follows the user's choice and a
// branch that gave way.
//
// Object names: "financeBranchSelector".
class FinanceBranchChooser : public QObject {
    Q_OBJECT
public:
    FinanceBranchChooser(AppState &state, QWidget *page);

    // The row to place in the page's header.
    QWidget *row() const { return m_row; }
    std::optional<QString> chosen() const;
    // Shows the chosen branch in the picker (another page may have changed it).
    void showChosen();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> loadBranches();

    AppState &m_state;
    ScreenGuard m_guard;
    QWidget *m_row = nullptr;
    QComboBox *m_box = nullptr;
};

// Whether a ledger row shows a person line (it names a person).
bool ledgerShowsPerson(const QJsonObject &entry);

// The kind of a ledger row's tile by its parts: 0 to 3, one for a person
// line, two for a menu button (its height, KindRowHeights).
int ledgerTileKind(const QJsonObject &entry);

// The entry dialog's fields (new, edit, fee or penalty).
struct EntryFormFields {
    bool withType = false;
    bool withDescription = true;
    bool withDate = true;
    QString categoryHint;
    QString personLabel;
};

// The entry form: type (when asked), category with its suggestions as chips,
// description, person, amount and date, refused before sending without a
// category or an amount above zero.
AppForm *entryForm(AppState &state, QWidget *page, const QString &title, const QString &confirmLabel,
                   const EntryFormFields &fields, const QList<EntryTypeOption> &types, const QStringList &suggestions,
                   const std::optional<QJsonObject> &entry);
EntryInput entryInputOf(AppForm *form, const QString &entryType, const QDate &today);

// Puts the server's answer (an entry) into the kept entries list of the
// session the write went under.
void keepAnsweredEntry(AppState &state, const SessionScope &scope, const ApiResponse &answer);

// The HTTP status of a refused write (none for a failure without an answer).
std::optional<int> refusalStatus(const std::exception_ptr &failure);

// The category suggestions of a business type: defaults, the setup's and the
// used ones.
QCoro::Task<QStringList> entryCategorySuggestionsOf(AppState &state, QString businessType);

// Records a fee or penalty (an income entry, online only) of the branch.
// True when the page should reload.
QCoro::Task<bool> recordFeeOrPenalty(QWidget *page, AppState &state, ScreenGuard::Ticket ticket,
                                     std::optional<QString> branch);

} // namespace kivo
