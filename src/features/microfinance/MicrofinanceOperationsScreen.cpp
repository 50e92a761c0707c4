/*
 * Builds the page that lists the finance records of one kind for one branch or for all branches,
 * and adds or edits them. The branch filter lives in the shared app state: the picker only writes
 * it, and its change signal refills the picker and reloads. The page keeps the loaded records in
 * memory, so choosing another kind only filters them again, while a load replaces them. Adding and
 * editing take the same path: a dialog collects the entries, a confirmed write sends them, and a
 * successful write ends in a reload. Loading and editing are coroutines that check a ticket after
 * each wait before they touch the page.
 */
#include "features/microfinance/MicrofinanceOperationsScreen.h"

#include "ui/LendingWidgets.h"
#include "features/microfinance/MicrofinanceRules.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/OfflineKit.h"
#include "ui/AppForm.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/SectionTitle.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"
#include "ui/ComboFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kivo {

namespace {

// Item data of the "all branches" entry. The filter itself holds nullopt for that choice, so this
// text is turned into nullopt when picked and back again in fillBranches(); it must not equal a
// real branch id.
const QString kAllOperationBranches = QStringLiteral("all");

} // namespace

// ---- Screen

MicrofinanceOperationsScreen::MicrofinanceOperationsScreen(AppState &state, std::function<void(const QString &)> openMenu,
                                                           QWidget *parent)
    : ShellPage(state, parent), m_openMenu(std::move(openMenu))
{
    setObjectName(QStringLiteral("MicrofinanceOperationsScreen"));
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(10);

    // The title, the branch, the shortcuts and the kind of record stay above
    // the records in every state.
    setHeader(buildTop());
    layout->addWidget(buildRecordList(), 1);
    // The add button stays under the records in every state.
    setFooter(buildFooter());
    // Must come last: it uses the kind picker from buildTop(), the model from buildRecordList()
    // and the add button from buildFooter(). It also gives the button its first text.
    setRecordKind(m_kind);
}

// The title, the introduction, the branch, the shortcuts and the kind of record.
QWidget *MicrofinanceOperationsScreen::buildTop()
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(16, 4, 16, 0);
    topLayout->setSpacing(10);
    addTitleWithCaption(topLayout, top, t("mfi_operations_title"), TextRole::Title, t("mfi_operations_intro"),
                        TextRole::Body, theme::secondaryText);

    topLayout->addLayout(buildBranchRow(top));
    // No branches are loaded yet, so this puts in just the "all branches" entry; load() fills the
    // picker again once it has the rows.
    fillBranches();
    // QComboBox emits activated only for a choice by the user, so refilling the picker or setting
    // its index from code never writes the filter.
    connect(m_branch, &QComboBox::activated, this, [this](int index) {
        const QString value = m_branch->itemData(index).toString();
        appState().financeBranchFilterProvider.set(value == kAllOperationBranches ? std::nullopt
                                                                         : std::optional<QString>(value));
    });
    // The filter is shared through the app state, so a change made elsewhere arrives here too. The
    // picker is refilled first to show the new choice before the reload finishes.
    connect(&state.financeBranchFilterProvider, &ProviderBase::changed, this, [this] {
        fillBranches();
        reload();
    });

    topLayout->addLayout(buildShortcutRow(top));
    topLayout->addLayout(buildKindRow(top));
    return top;
}

// The branch whose records are listed (all branches, or one).
QHBoxLayout *MicrofinanceOperationsScreen::buildBranchRow(QWidget *top)
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    auto *branchRow = new QHBoxLayout;
    auto *pin = new QLabel(top);
    pin->setPixmap(materialIconPixmap(QStringLiteral("location_on"), 18, theme::accentText));
    branchRow->addWidget(pin);
    branchRow->addWidget(roleLabel(t("branch"), TextRole::Body, top));
    m_branch = new QComboBox(top);
    keepComboInPlace(m_branch);
    m_branch->setObjectName(QStringLiteral("recordBranchSelector"));
    branchRow->addWidget(m_branch, 1);
    return branchRow;
}

// The shortcuts to the lending menus.
QHBoxLayout *MicrofinanceOperationsScreen::buildShortcutRow(QWidget *top)
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    auto *chips = new QHBoxLayout;
    // Each pair is the text key of the button and the menu label handed to m_openMenu. Two buttons
    // with different texts lead to the same "Loans" menu.
    const std::pair<const char *, const char *> shortcuts[] = {
        {"borrowers", "Borrowers"},
        {"mfi_all_loans_and_tools", "Loans"},
        {"mfi_repayments_chip", "Collections"},
        {"mfi_repayment_calendar", "Loans"},
    };
    int chipIndex = 0;
    for (const auto &[labelKey, menu] : shortcuts) {
        QPushButton *chip = makeOutlinedButton(t(labelKey), top);
        chip->setObjectName(QStringLiteral("recordShortcut%1").arg(chipIndex++));
        // A copy held by the lambda, since the click comes long after this loop has ended.
        const QString label = QString::fromLatin1(menu);
        connect(chip, &QPushButton::clicked, this, [this, label] {
            // Calling an empty std::function throws, so without a callback a click does nothing.
            if (m_openMenu)
                m_openMenu(label);
        });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    return chips;
}

// The kind of record listed.
QHBoxLayout *MicrofinanceOperationsScreen::buildKindRow(QWidget *top)
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(roleLabel(t("mfi_operational_records"), TextRole::Body, top));
    m_kindPicker = new QComboBox(top);
    m_kindPicker->setObjectName(QStringLiteral("recordKindSelector"));
    // The kind's key travels as item data, which is what setRecordKind() looks up, so the shown
    // text can be translated freely.
    for (const RecordKind &kind : recordKinds())
        m_kindPicker->addItem(materialIcon(kind.iconName, theme::accentText), kivo::tr(state, kind.labelKey), kind.key);
    kindRow->addWidget(m_kindPicker, 1);
    connect(m_kindPicker, &QComboBox::activated, this,
            [this](int index) { setRecordKind(m_kindPicker->itemData(index).toString()); });
    return kindRow;
}

// The records, painted. One record: the kind's icon, the name, one line per
// detail, a pencil at the end; an overdue record on a pale red card.
RecordTileView *MicrofinanceOperationsScreen::buildRecordList()
{
    AppState &state = appState();
    AppState *statePtr = &state;
    // The kind, the date, the language and the currency are read each time a tile is built, not
    // when the page is made. A tile built after a change of kind therefore gets the new icon.
    m_model = new RecordListModel([this, statePtr](const QJsonObject &record) {
        const QDate today = statePtr->clock().now().date();
        RecordTile tile;
        tile.iconName = kivo::recordKind(m_kind).iconName;
        tile.accent = theme::accent;
        tile.title = jsonText(record, QStringLiteral("name"));
        for (const QString &line : recordSubtitleLines(statePtr->languageProvider().state(),
                                                       statePtr->currencyProvider.code(), record, today))
            tile.addLine(line, TextRole::Caption, theme::secondaryText);
        tile.trailingIcon = QStringLiteral("edit");
        tile.trailingColor = theme::accentText;
        if (recordIsOverdue(record, today))
            tile.tint = theme::danger;
        return tile;
    }, this);
    m_list = makeRecordTileView(m_model, QStringLiteral("recordList"), contentArea());
    // Tiles differ in height because the number of subtitle lines depends on the record.
    m_list->setVaryingHeights();
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        runAction(this, editRecord(m_model->rowAt(index.row())));
    });
    return m_list;
}

// The bar under the records with the add button.
QWidget *MicrofinanceOperationsScreen::buildFooter()
{
    auto *addRow = new QWidget(this);
    auto *addLayout = new QHBoxLayout(addRow);
    addLayout->setContentsMargins(16, 4, 16, 8);
    addLayout->addStretch(1);
    // Made without text because the text names the current kind; setRecordKind() sets it.
    m_add = makeFilledButton(QString(), addRow, QStringLiteral("add"));
    m_add->setObjectName(QStringLiteral("addRecordButton"));
    // nullopt asks editRecord() for a new record; a click on a tile passes the existing one.
    connect(m_add, &QPushButton::clicked, this, [this] { runAction(this, editRecord(std::nullopt)); });
    addLayout->addWidget(m_add);
    return addRow;
}

// The branch filter, read from the app state each time so that the page holds no copy that could
// go stale; nullopt means all branches.
std::optional<QString> MicrofinanceOperationsScreen::selectedLocationId() const
{
    return appState().financeBranchFilterProvider.get();
}

void MicrofinanceOperationsScreen::fillBranches()
{
    // Clearing and refilling changes the current index several times; the blocker keeps those
    // signals from leaving the picker until the method returns.
    const QSignalBlocker quiet(m_branch);
    m_branch->clear();
    m_branch->addItem(kivo::tr(appState(), QStringLiteral("all_branches")), kAllOperationBranches);
    for (const QJsonObject &row : m_branches)
        m_branch->addItem(valueText(row.value(QStringLiteral("name"))), valueText(row.value(QStringLiteral("id"))));
    const std::optional<QString> branch = selectedLocationId();
    // findData() gives -1 for a branch that is not among the loaded rows. The picker then shows no
    // selection while the filter stays as it is.
    m_branch->setCurrentIndex(m_branch->findData(branch ? *branch : kAllOperationBranches));
}

void MicrofinanceOperationsScreen::setRecordKind(const QString &kind)
{
    // Keeps the key of the kind that the lookup returned, not the text passed in, so the picker,
    // the button and the list all work from the same key.
    m_kind = kivo::recordKind(kind).key;
    m_kindPicker->setCurrentIndex(m_kindPicker->findData(m_kind));
    setButtonText(m_add, kivo::tr(appState(), QStringLiteral("mfi_add_record"),
                            {{QStringLiteral("label"), kivo::tr(appState(), kivo::recordKind(m_kind).labelKey)}}));
    // The records in memory hold every loaded kind, so a change of kind needs no new load.
    showRecords();
}

// The rows now in the model, after the filter by kind and branch, as a list of their own.
QList<QJsonObject> MicrofinanceOperationsScreen::shownRecords() const
{
    return m_model->rows().toList();
}

// Filters m_records into the model without changing m_records, so it can run again for another
// kind. The empty notice is set or cleared on each run, so it cannot outlast an empty list.
void MicrofinanceOperationsScreen::showRecords()
{
    const QList<QJsonObject> rows = recordsShown(m_records, m_kind, selectedLocationId());
    m_model->setRows(rows);
    if (rows.isEmpty())
        setEmpty(kivo::tr(appState(), QStringLiteral("mfi_no_records_added_yet")));
    else
        clearEmpty();
}

QCoro::Task<void> MicrofinanceOperationsScreen::load()
{
    const auto ticket = loadTicket();
    // Read before the first wait, so the whole load keeps to one answer.
    const bool fromServer = refreshAsked();
    // A failure other than a lost connection reaches the page, which shows
    // it with Retry.
    const QList<QJsonObject> records =
        co_await loadOfflineListBlocking(appState(), kFinanceRecordsPath);
    if (!ticket)
        co_return;
    // Branches are read on the first load and on a Refresh. A plain reload, such as the one after
    // a save or a branch change, reuses the rows already held.
    if (!m_branchesLoaded || fromServer) {
        // A Refresh reads the branches from the server too.
        QCoro::Task<QList<QJsonObject>> read = fromServer ? loadOfflineListBlocking(appState(), kFinanceLocationsPath)
                                                          : loadOfflineList(appState(), kFinanceLocationsPath);
        const QList<QJsonObject> branches = co_await std::move(read);
        if (!ticket)
            co_return;
        m_branches = branches;
        // Set only after the read succeeded, so a load that fails before this point leaves the
        // next one to try the branches again.
        m_branchesLoaded = true;
        fillBranches();
    }
    // Stored after the last wait: if the branch read throws or the ticket lapses, the old records
    // stay on the page.
    m_records = records;
    showRecords();
}

// Edits the given record, or adds one when it is nullopt. It returns without sending when the
// ticket has lapsed, when the dialog gives no entries or when the name is not accepted.
QCoro::Task<void> MicrofinanceOperationsScreen::editRecord(std::optional<QJsonObject> record)
{
    const auto ticket = pageTicket();
    AppState &state = appState();
    // A copy, so the form's title and icon and the body sent all use the kind that was chosen when
    // the dialog opened.
    const QString kind = m_kind;
    const QString label = kivo::tr(state, kivo::recordKind(kind).labelKey);
    const RecordInput initial = recordInputOf(record);
    const TrParams labelParams = {{QStringLiteral("label"), label}};
    const QString title = kivo::tr(state, record ? QStringLiteral("mfi_edit_record") : QStringLiteral("mfi_add_record"),
                                   labelParams);

    auto *form = new AppForm(title, kivo::recordKind(kind).iconName, this);
    form->addText(QStringLiteral("recordName"), kivo::tr(state, QStringLiteral("mfi_name_or_title")), initial.name);
    form->addText(QStringLiteral("recordReference"), kivo::tr(state, QStringLiteral("mfi_reference_optional")),
                  initial.reference);
    // Stays unset when the record has no amount text, which keeps "no amount" apart from an amount
    // of 0.
    std::optional<double> amount;
    if (!initial.amountText.isEmpty())
        amount = parseAmount(QJsonValue(initial.amountText));
    form->addMoney(QStringLiteral("recordAmount"), kivo::tr(state, QStringLiteral("mfi_amount_optional")), amount);
    // The first text of each choice is the status stored in the record; the second is its
    // translated label.
    std::vector<FormChoice> statuses = {
        {QStringLiteral("active"), kivo::tr(state, QStringLiteral("active")), QString()},
        {QStringLiteral("pending"), kivo::tr(state, QStringLiteral("mfi_pending_short")), QString()},
        {QStringLiteral("completed"), kivo::tr(state, QStringLiteral("completed")), QString()},
        {QStringLiteral("cancelled"), kivo::tr(state, QStringLiteral("cancelled")), QString()},
    };
    form->addPicker(QStringLiteral("recordStatus"), kivo::tr(state, QStringLiteral("status")), statuses, initial.status);
    FieldRules dueRules;
    dueRules.helper = kivo::tr(state, QStringLiteral("mfi_no_due_date"));
    form->addDate(QStringLiteral("recordDueDate"), kivo::tr(state, QStringLiteral("mfi_due_date_optional")),
                  initial.dueDate, dueRules);
    form->setDateBounds(QStringLiteral("recordDueDate"), QDate(2020, 1, 1), QDate(2100, 1, 1));
    form->addText(QStringLiteral("recordNotes"), kivo::tr(state, QStringLiteral("mfi_record_notes")), initial.notes);

    // "Save" closes the dialog with what was typed; the record is sent after.
    QCoro::Task<std::optional<RecordInput>> taking = form->takeEntries<RecordInput>([form] {
        // Runs on the open form and reads the fields by the names they were added under above, so
        // a renamed field must be changed in both places.
        RecordInput typed;
        typed.name = form->text(QStringLiteral("recordName"));
        typed.reference = form->text(QStringLiteral("recordReference"));
        const double money = form->money(QStringLiteral("recordAmount"));
        // An amount of 0 is treated as none: 1500 becomes "1500.00", while 0 becomes an empty
        // text.
        typed.amountText = money != 0 ? QString::number(money, 'f', 2) : QString();
        typed.status = form->pickerValue(QStringLiteral("recordStatus"));
        if (typed.status.isEmpty())
            typed.status = QStringLiteral("active");
        typed.dueDate = form->date(QStringLiteral("recordDueDate"));
        typed.notes = form->text(QStringLiteral("recordNotes"));
        return typed;
    });
    const std::optional<RecordInput> input = co_await std::move(taking);
    if (!ticket || !input)
        co_return;
    if (!recordNameAccepted(input->name))
        co_return;

    // The branch is read here, after the dialog has closed, so the filter in force at saving
    // counts. The original record goes along when editing.
    const QJsonObject body = recordBody(kind, *input, selectedLocationId(), record);
    // The record goes on the write road: it needs a connection (nothing is
    // kept on the device) and ends even if the page closes meanwhile.
    ConfirmedWrite write;
    write.path = kFinanceRecordsPath;
    write.body = ApiBody(body);
    // An existing record is replaced at its own path, built from its id. A new one keeps the list
    // path and the default method of ConfirmedWrite.
    if (record) {
        write.method = QStringLiteral("PUT");
        write.path = financeRecordPath(valueText(record->value(QStringLiteral("id"))));
    }
    const BusyButton busy(m_add); // one confirmation, one record
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome written = co_await std::move(writing);
    // The write may outlive the page, so the ticket is checked before any notice is shown on it.
    if (!ticket)
        co_return;
    if (written.refused()) {
        showSnackBar(this, serverDetailOr(written.failure, kivo::tr(state, QStringLiteral("mfi_could_not_save_record"))));
        co_return;
    }
    if (showHeldNotice(this, written))
        co_return;
    // Reached only when the write was neither refused nor held. The list is loaded again, not
    // patched in place.
    reload();
}

} // namespace kivo
