/*
 * Shows the branches of a finance business as a list of cards, with one form for both adding and
 * editing. loadRows supplies the records and present turns each into a card through branchTile. A
 * card's button hands its record to editBranch, and the footer button starts the same coroutine
 * without one. editBranch fills the form, and its build callback reads the fields back into a POST
 * or a PATCH. The name check and the request body come from the branch rule functions, so a change
 * to either belongs there.
 */
#include "features/finance/FinanceLocationsScreen.h"

#include "core/AppState.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceLocationRules.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "sync/WriteRoad.h"
#include "ui/AppForm.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

FinanceLocationsScreen::FinanceLocationsScreen(AppState &state, QWidget *parent) : ListPage(state, parent)
{
    setObjectName(QStringLiteral("FinanceLocationsScreen"));
    auto *top = new QWidget(this);
    auto *column = new QVBoxLayout(top);
    column->setContentsMargins(16, 8, 16, 4);
    column->setSpacing(4);
    QLabel *heading = roleLabel(kivo::tr(state, QStringLiteral("branches")), TextRole::Title, top);
    heading->setObjectName(QStringLiteral("branchesHeading"));
    column->addWidget(heading);
    QLabel *intro = roleLabel(kivo::tr(state, QStringLiteral("branches_intro")), TextRole::Caption, top, theme::mutedText);
    intro->setWordWrap(true);
    column->addWidget(intro);
    // The filter slot carries only the heading and the introduction here; this page has no filter
    // control.
    setFilterBar(top);
    // An empty list says why, under the heading.
    setEmptyTexts(kivo::tr(state, QStringLiteral("no_branches_yet_add_the_first_branch_with_add_branch")));

    RecordTileView *list = listView();
    list->setObjectName(QStringLiteral("branchList"));
    // Cards differ in height: one ends in a single hint, another in six figures, and their text
    // may wrap.
    list->setVaryingHeights();
    connect(list, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        // The record is copied out of the model before the coroutine starts, so the form does not
        // depend on the index while it is open.
        const QJsonObject row = index.data(RecordListModel::RecordRole).value<QJsonObject>();
        runAction(this, editBranch(row));
    });

    // Adding works in every state of the list, a failed load included.
    auto *bottom = new QWidget(this);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(16, 6, 16, 12);
    row->addStretch(1);
    m_add = makeFilledButton(kivo::tr(state, QStringLiteral("add_branch")), bottom, QStringLiteral("add_business"));
    m_add->setObjectName(QStringLiteral("addBranchButton"));
    row->addWidget(m_add);
    // Without a record, editBranch starts from an empty BranchInput and sends a POST.
    connect(m_add, &QPushButton::clicked, this, [this] { runAction(this, editBranch()); });
    setFooter(bottom);

    // The figures are written in the business's currency.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { model()->refreshTiles(); });
}

QCoro::Task<QList<QJsonObject>> FinanceLocationsScreen::loadRows()
{
    const QString path = kFinanceLocationsPath;
    QCoro::Task<QList<QJsonObject>> reading = loadOfflineListBlocking(appState(), path);
    // Nothing is caught here, so a failed read passes on to whoever awaits the rows.
    QList<QJsonObject> rows = co_await std::move(reading);
    co_return rows;
}

RecordTile FinanceLocationsScreen::present(const QJsonObject &row) const
{
    return branchTile(appState(), row);
}

// Takes the record by value because the coroutine suspends while the form is open, and a reference
// to the caller's row could be gone by then.
QCoro::Task<void> FinanceLocationsScreen::editBranch(std::optional<QJsonObject> branch)
{
    // Taken before the wait and tested after it, before the page is used again.
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    FormClaim claim = claimForm();
    // A refused claim ends the action before any form is built; a granted one is moved into
    // openForm below.
    if (!claim)
        co_return;
    const BranchInput start = branch ? branchInputOf(*branch) : BranchInput();
    const QString titleKey = branch ? QStringLiteral("edit_branch") : QStringLiteral("add_branch");
    auto *form = new AppForm(kivo::tr(state, titleKey), QStringLiteral("add_business"), this,
                             kivo::tr(state, QStringLiteral("save_branch")));
    form->setObjectName(QStringLiteral("branchForm"));
    const QString tooShort = kivo::tr(state, QStringLiteral("branch_name_too_short"));
    FieldRules named;
    named.required = true;
    // An empty string means that the name is accepted. The message is captured by value because
    // the form keeps this check and runs it later.
    named.check = [tooShort](const QString &text) { return branchNameTooShort(text) ? tooShort : QString(); };
    form->addText(QStringLiteral("branchName"), kivo::tr(state, QStringLiteral("branch_name")), start.name, named);
    form->addText(QStringLiteral("branchCode"), kivo::tr(state, QStringLiteral("branch_short_code_optional")), start.code);
    form->addText(QStringLiteral("branchAddress"), kivo::tr(state, QStringLiteral("address_optional")), start.address);
    form->addText(QStringLiteral("branchPhone"), kivo::tr(state, QStringLiteral("branch_phone_optional")), start.phone);
    form->addText(QStringLiteral("branchManager"), kivo::tr(state, QStringLiteral("manager_name_optional")),
                  start.managerName);
    // The pointer is kept because build reads the checkbox directly, whereas the text fields are
    // read from the form by name.
    auto *mainSwitch = new QCheckBox(buttonText(kivo::tr(state, QStringLiteral("main_branch"))));
    mainSwitch->setObjectName(QStringLiteral("branchMainSwitch"));
    mainSwitch->setChecked(start.isMain);
    form->addWidget(mainSwitch);
    form->addWidget(roleLabel(kivo::tr(state, QStringLiteral("use_as_default_branch")), TextRole::Caption, nullptr,
                              theme::mutedText));
    // A whitespace-padded name passes the field's own rule only when it
    // is long enough once trimmed.
    form->setFormCheck([form, tooShort] {
        // The refusal names the field in either case; the empty message is what tells that the
        // name is fine. "  A" has three characters but one after trimming, so it is refused.
        return FieldRefusal{QStringLiteral("branchName"),
                            branchNameTooShort(form->text(QStringLiteral("branchName"))) ? tooShort : QString()};
    });

    // Settled before the form opens. This one optional later decides both the method and the path,
    // so the two cannot disagree.
    const std::optional<QString> branchId =
        branch ? std::optional<QString>(rowIdText(*branch)) : std::nullopt;
    const QString fallback = kivo::tr(state, QStringLiteral("could_not_save_branch"));
    // Nothing is kept on the device: a branch needs the server.
    FormWriteBuild build = [form, mainSwitch, branchId]() -> std::optional<ConfirmedWrite> {
        // The fields are read when the write is built, not when the form opens, so the body has
        // the latest text. It is passed on untrimmed, as branchWriteBody trims it.
        BranchInput input;
        input.name = form->text(QStringLiteral("branchName"));
        input.code = form->text(QStringLiteral("branchCode"));
        input.address = form->text(QStringLiteral("branchAddress"));
        input.phone = form->text(QStringLiteral("branchPhone"));
        input.managerName = form->text(QStringLiteral("branchManager"));
        input.isMain = mainSwitch->isChecked();
        ConfirmedWrite write;
        // Each run of build makes a new id, so an attempt with corrected text counts as an
        // operation of its own.
        write.operationId = newOperationId();
        write.method = branchId ? QStringLiteral("PATCH") : QStringLiteral("POST");
        // Editing the branch with id "7" sends a PATCH to the path made from "7"; adding sends a
        // POST to the same path that loadRows reads.
        write.path = branchId ? financeLocationPath(*branchId) : kFinanceLocationsPath;
        write.body = ApiBody(branchWriteBody(input));
        return write;
    };
    // A refusal keeps the form with what was typed; the message also shows on
    // the page.
    FormRefusalText refused = [this, fallback](std::exception_ptr failure) {
        const QString text = writeRefusedText(this, failure, fallback);
        showSnackBar(this, text);
        return text;
    };
    // The claim and both callbacks are moved away here and must not be used below. The form and
    // its checkbox are not touched after the wait either, as they may no longer exist.
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, std::move(build), std::move(refused));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // The page reloaded when the branch was saved; a held one is told.
    if (ticket && outcome)
        showFormWrite(this, *outcome);
}

} // namespace kivo
