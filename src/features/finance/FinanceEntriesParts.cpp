// The parts the ledger and the collections page share: the branch row, the
// entry form, the category suggestions and the fee or penalty write.

#include "features/finance/FinanceEntriesParts.h"

#include <algorithm>
#include <iterator>

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceLocationRules.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "sync/FinanceSetupKeep.h"
#include "sync/LoanDeviceKeep.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"
#include "ui/AppForm.h"
#include "ui/Chip.h"
#include "ui/Icons.h"
#include "ui/Layouts.h"
#include "ui/LendingWidgets.h"
#include "ui/ServerChange.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ComboFit.h"

#include <QComboBox>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>

namespace kivo {

namespace {

// Carries a money entry from the screen to the server and back into the kept list, and holds the
// branch that narrows it. The entry form is built under fixed field names and read back by those
// same names, so both sides must change together; a field left out of the form gets a fallback
// value when read. The coroutines that use the page's widgets after a wait check their ticket
// first, because the page may have closed meanwhile. The word "all" exists only inside the picker:
// the shared state holds no value for it.
const QString kAllBranches = QStringLiteral("all");

} // namespace

// The row is complete at once with "All branches" alone, so the page can place it in its header
// while the branches are still being read in the background.
FinanceBranchChooser::FinanceBranchChooser(AppState &state, QWidget *page)
    : QObject(page), m_state(state), m_guard(page, state)
{
    m_row = new QWidget(page);
    auto *branchRow = new QHBoxLayout(m_row);
    branchRow->setContentsMargins(0, 0, 0, 0);
    branchRow->addWidget(new IconLabel(QStringLiteral("location_on"), 20, theme::accent, m_row));
    branchRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("branch")), TextRole::Body, m_row));
    m_box = new QComboBox(m_row);
    m_box->setObjectName(QStringLiteral("financeBranchSelector"));
    keepComboInPlace(m_box);
    m_box->addItem(kivo::tr(state, QStringLiteral("all_branches")), kAllBranches);
    branchRow->addWidget(m_box, 1);
    // QComboBox sends activated only for a choice by the user, not for setCurrentIndex. So
    // showChosen() can move the picker without announcing a change.
    connect(m_box, &QComboBox::activated, this, [this](int index) {
        const QString value = m_box->itemData(index).toString();
        // The state is set before changed() goes out, because listeners read the new branch back
        // through chosen().
        m_state.financeBranchFilterProvider.set(value == kAllBranches ? std::nullopt : std::optional<QString>(value));
        Q_EMIT changed();
    });
    runInBackground(page, loadBranches(), "finance branches");
}

std::optional<QString> FinanceBranchChooser::chosen() const
{
    return m_state.financeBranchFilterProvider.get();
}

void FinanceBranchChooser::showChosen()
{
    const std::optional<QString> branch = chosen();
    // Before the branches are loaded, findData gives -1 for a chosen branch and the picker stays
    // where it is; loadBranches() calls this again once they are added.
    const int at = m_box->findData(branch ? *branch : kAllBranches);
    if (at >= 0)
        m_box->setCurrentIndex(at);
}

QCoro::Task<void> FinanceBranchChooser::loadBranches()
{
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    const QList<QJsonObject> branches = co_await loadLendingList(m_state, kFinanceLocationsPath);
    if (!ticket)
        co_return;
    // The branches go after "All branches", which stays at index 0. Their ids are held as text,
    // the form in which the state keeps the choice and findData looks it up.
    for (const QJsonObject &branch : branches)
        m_box->addItem(jsonText(branch, QStringLiteral("name")), valueText(branch.value(QStringLiteral("id"))));
    const std::optional<QString> before = chosen();
    // A chosen branch that no longer exists (deleted on the server) gives
    // way to all branches, and the page shows them.
    const std::optional<QString> kept = branchFilterAmong(before, branches);
    if (kept != before) {
        // Index 0 is "All branches". Moving there from code does not fire activated, so the state
        // and the signal are handled by hand below.
        m_box->setCurrentIndex(0);
        m_state.financeBranchFilterProvider.set(kept);
        // After the page's constructor: the branches may be known before the page is whole.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT changed(); }, Qt::QueuedConnection);
        co_return;
    }
    showChosen();
}

// The HTTP status of a refused write (none for a failure without an answer).
std::optional<int> refusalStatus(const std::exception_ptr &failure)
{
    // Rethrowing is how the type inside an exception_ptr is found. A null pointer or a failure
    // without an answer gives no status, and an empty optional never equals 404, so callers
    // comparing with a status do not take a lost connection for a missing entry.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        return error.status;
    } catch (const std::exception &error) {
        qCDebug(lcUi).noquote() << "finance entry write failed without an answer:" << error.what();
    }
    return std::nullopt;
}


// Puts the server's answer (an entry) into the kept entries list of the
// session the write went under.
void keepAnsweredEntry(AppState &state, const SessionScope &scope, const ApiResponse &answer)
{
    const QJsonObject entry = answer.data.toObject();
    // Data that is not an object reads as an empty one; without an id there is no entry to place
    // and the kept list stays as it is.
    if (!valueText(entry.value(QStringLiteral("id"))).isEmpty())
        keepFinanceListItems(state, scope, {{kFinanceEntriesPath, entry}});
}


// Builds the form without running it; the caller does that. With an entry the fields start from
// its values, without one they start blank and the date is today.
AppForm *entryForm(AppState &state, QWidget *page, const QString &title, const QString &confirmLabel,
                   const EntryFormFields &fields, const QList<EntryTypeOption> &types, const QStringList &suggestions,
                   const std::optional<QJsonObject> &entry)
{
    auto *form = new AppForm(title, QStringLiteral("receipt_long"), page, confirmLabel);
    form->setObjectName(QStringLiteral("financeEntryForm"));
    if (fields.withType) {
        std::vector<FormChoice> choices;
        for (const EntryTypeOption &option : types)
            choices.push_back(FormChoice{option.type, kivo::tr(state, option.labelKey), {}});
        // The first type is preselected, so types must not be empty when withType is set;
        // addEntry() leaves early in that case.
        form->addPicker(QStringLiteral("entryType"), kivo::tr(state, QStringLiteral("entry_type")), choices,
                        types.front().type);
    }
    FieldRules category;
    category.helper = fields.withDescription ? kivo::tr(state, QStringLiteral("pick_saved_category_or_write_new"))
                                             : fields.categoryHint;
    // The category is shown in the screen's language, not as stored. entryInputOf() turns it back,
    // and the chips below must put in the same shown form.
    AppDecoratedField *categoryField =
        form->addText(QStringLiteral("entryCategory"), kivo::tr(state, QStringLiteral("category")),
                      entry ? shownFinanceCategory(screenLanguage(state), jsonText(*entry, QStringLiteral("category"))) : QString(), category);
    if (auto *edit = qobject_cast<QLineEdit *>(categoryField->editor()); edit && !fields.categoryHint.isEmpty())
        edit->setPlaceholderText(fields.categoryHint);
    if (!suggestions.isEmpty()) {
        auto *chips = new QWidget;
        chips->setObjectName(QStringLiteral("entryCategoryChips"));
        auto *flow = new FlowLayout(chips, 6, 4);
        auto *edit = qobject_cast<QLineEdit *>(categoryField->editor());
        for (const QString &suggestion : suggestions) {
            const QString text = shownFinanceCategory(screenLanguage(state), suggestion);
            auto *chip = new Chip(Chip::Kind::Action, text, chips);
            chip->setObjectName(QStringLiteral("entryCategoryChip"));
            flow->addWidget(chip);
            // The editor is the connection's context, so the link ends with it. A click replaces
            // the whole text rather than adding to it.
            if (edit)
                QObject::connect(chip, &QAbstractButton::clicked, edit, [edit, text] { edit->setText(text); });
        }
        form->addRow(chips);
    }
    if (fields.withDescription)
        form->addText(QStringLiteral("entryDescription"), kivo::tr(state, QStringLiteral("description")),
                      entry ? jsonText(*entry, QStringLiteral("description")) : QString());
    form->addText(QStringLiteral("entryPerson"), fields.personLabel,
                  entry ? jsonText(*entry, QStringLiteral("person_name")) : QString());
    form->addMoney(QStringLiteral("entryAmount"), kivo::tr(state, QStringLiteral("amount")),
                   entry ? valueNumberStrict(entry->value(QStringLiteral("amount"))) : std::nullopt);
    if (fields.withDate) {
        QDate date = state.clock().now().date();
        if (entry) {
            // An entry whose date cannot be read keeps today's date in the field, so saving it
            // writes today unless the user picks another day.
            const QDate written = entryCalendarDate(entry->value(QStringLiteral("entry_date")));
            if (written.isValid())
                date = written;
        }
        form->addDate(QStringLiteral("entryDate"), kivo::tr(state, QStringLiteral("date")), date);
        // These are the same limits the ledger offers for its custom period.
        form->setDateBounds(QStringLiteral("entryDate"), QDate(2020, 1, 1), QDate(2040, 1, 1));
    }
    // A blank category or an amount not above zero is refused before anything is sent.
    const QString refusal = kivo::tr(state, QStringLiteral("enter_category_and_amount_above_zero"));
    form->setFormCheck([form, refusal] {
        const QString category = form->text(QStringLiteral("entryCategory"));
        // An empty FieldRefusal lets the form go on. A category of two spaces with amount 50 is
        // marked at the category; "Rent" with amount 0 is marked at the amount; when both are
        // wrong the category comes first.
        if (entryIsRecordable(category, form->money(QStringLiteral("entryAmount"))))
            return FieldRefusal();
        // Beside the field that is wrong: the category when it is blank.
        return FieldRefusal{category.trimmed().isEmpty() ? QStringLiteral("entryCategory") : QStringLiteral("entryAmount"),
                            refusal};
    });
    return form;
}

// The type comes from the caller, since the edit and fee forms have no type picker.
EntryInput entryInputOf(AppForm *form, const QString &entryType, const QDate &today)
{
    EntryInput input;
    input.entryType = entryType;
    input.category = storedFinanceCategory(screenLanguage(form), form->text(QStringLiteral("entryCategory")));
    input.description = form->field(QStringLiteral("entryDescription")) ? form->text(QStringLiteral("entryDescription"))
                                                                        : QString();
    input.person = form->text(QStringLiteral("entryPerson"));
    input.amount = form->money(QStringLiteral("entryAmount"));
    // The fee form has no date field, so its entry takes the day passed in.
    input.date = form->field(QStringLiteral("entryDate")) ? form->date(QStringLiteral("entryDate")) : today;
    return input;
}


// Gathers from three sources, each allowed to fail alone: a failed read is logged and leaves its
// list empty. The business type is taken by value because the coroutine can outlive the caller's
// own copy.
QCoro::Task<QStringList> entryCategorySuggestionsOf(AppState &state, QString businessType)
{
    QStringList setup;
    QStringList used;
    std::optional<QJsonObject> answer;
    try {
        // A setup still waiting on the device for the server is the newest.
        answer = pendingFinanceSetup(state);
    } catch (...) {
        qCDebug(lcUi).noquote() << "finance setup waiting on the device not read:" << kivo::failureText(std::current_exception());
    }
    // Both reads start at once: a silent server holds the form once, not twice.
    const QString setupPath = kFinanceSetupPath;
    const QString entriesPath = kFinanceEntriesPath;
    std::optional<QCoro::Task<std::optional<QJsonObject>>> setupRead;
    // The setup is read only when no copy is waiting on the device; otherwise that copy is used as
    // it stands.
    if (!answer)
        setupRead.emplace(loadOfflineJson(state, setupPath));
    QCoro::Task<QList<QJsonObject>> usedRead = loadOfflineList(state, entriesPath);
    try {
        if (setupRead) {
            // A task can only be moved, not copied, hence std::move. This await has its own try
            // block so that its failure still lets the entries read below finish.
            const std::optional<QJsonObject> read = co_await std::move(*setupRead);
            answer = read;
        }
        if (answer) {
            for (const QJsonValue &value : answer->value(QStringLiteral("entry_categories")).toArray())
                setup.append(valueText(value));
        }
    } catch (...) {
        // The defaults and the used categories are offered all the same.
        qCDebug(lcUi).noquote() << "finance setup categories not read:" << kivo::failureText(std::current_exception());
    }
    try {
        const QList<QJsonObject> kept = co_await std::move(usedRead);
        for (const QJsonObject &entry : kept)
            used.append(jsonText(entry, QStringLiteral("category")));
    } catch (...) {
        qCDebug(lcUi).noquote() << "used categories not read:" << kivo::failureText(std::current_exception());
    }
    co_return entryCategorySuggestions(financeCategoryDefaults(businessType), setup, used);
}


// False covers a closed page, a form that gave no outcome and a refused write; otherwise
// showServerChange() decides.
QCoro::Task<bool> recordFeeOrPenalty(QWidget *page, AppState &state, ScreenGuard::Ticket ticket,
                                     std::optional<QString> branch)
{
    EntryFormFields fields;
    fields.withDescription = false;
    fields.withDate = false;
    fields.categoryHint = kivo::tr(state, QStringLiteral("entry_fees_penalties"));
    fields.personLabel = kivo::tr(state, QStringLiteral("person_member_donor_optional"));
    AppForm *form = entryForm(state, page, kivo::tr(state, QStringLiteral("record_fee_penalty")),
                              kivo::tr(state, QStringLiteral("save_entry")), fields, {}, {}, std::nullopt);
    AppState *statePtr = &state;
    FormWriteBuild build = [form, statePtr, branch]() -> std::optional<ConfirmedWrite> {
        // This runs when the form builds its write, so the fields and the day are read then, not
        // when the dialog opened.
        const QJsonObject body =
            newEntryBody(entryInputOf(form, QStringLiteral("income"), statePtr->clock().now().date()), branch);
        ConfirmedWrite write; // online only: no device copy
        nameLostAnswer(write, QStringLiteral("lost_answer_finance_edit"));
        write.operationId = newOperationId();
        write.path = kFinanceEntriesPath;
        write.body = ApiBody(body);
        write.afterSent = keepAnsweredEntry;
        return write;
    };
    QCoro::Task<std::optional<WriteOutcome>> running = form->runWrite(state, watchedBy(ticket), std::move(build));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // The ticket is checked before the page is used for any message below.
    if (!ticket || !outcome)
        co_return false;
    if (outcome->refused()) {
        showSnackBar(page, serverDetailOr(outcome->failure, kivo::tr(state, QStringLiteral("could_not_save_entry"))));
        co_return false;
    }
    co_return showServerChange(page, *outcome, kivo::tr(state, QStringLiteral("could_not_save_entry")));
}


// A missing, null or empty name all count as no person. The ledger's present() asks this same
// question before adding the line, so a row's height and its content agree.
bool ledgerShowsPerson(const QJsonObject &entry)
{
    const QJsonValue person = entry.value(QLatin1String("person_name"));
    return !person.isNull() && !person.isUndefined() && !valueText(person).isEmpty();
}

int ledgerTileKind(const QJsonObject &entry)
{
    // The two parts add up without overlap: a plain row is 0, a person alone 1, a menu alone 2,
    // and an editable entry naming a person 1 + 2 = 3. A further part that changes a tile's height
    // needs its own value here, 4, or rows of different heights would share a kind.
    return (ledgerShowsPerson(entry) ? 1 : 0) + (entryEditableInLedger(entry) ? 2 : 0);
}

} // namespace kivo
