/*
 * Runs the page that lists borrowers, filters them by branch and registers or edits one. load
 * reads borrowers, loans, settings and branches together and fills the members; showRows turns
 * those members into tiles without reading the lists again, and also runs after a change of branch
 * or currency. Photos arrive later, one background read per borrower, and only cause a repaint.
 * Coroutines that go on to use the page take a guard ticket before waiting and test it afterwards.
 * Registering and editing go through the shared write runner, whose outcome decides which notice
 * is shown and whether the page reloads.
 */
#include "features/microfinance/BorrowersScreen.h"

#include "ui/LendingWidgets.h"
#include "ui/LoanPayments.h"
#include "core/LoanRules.h"
#include "features/microfinance/BorrowerForm.h"

#include "core/AppState.h"
#include "core/Approvals.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "core/LoanArithmetic.h"
#include "sync/LoanDeviceKeep.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ComboFit.h"

#include <QApplication>
#include <QComboBox>
#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace kivo {

namespace {

const QString kAllBorrowerBranches = QStringLiteral("all");
// Carries a row's place in m_rows through the list model, so that a click finds its BorrowerRow
// again.
const QString kIndex = QStringLiteral("index");

// A result of one of the load's reads, kept until all four have finished.
template<typename T>
struct ReadOutcome {
    T value{};
    std::exception_ptr failure;
};

// Turns a thrown failure into data. Without it the first read to throw would end load while the
// other reads were still running. The task is taken by value so that it lives in this coroutine's
// frame.
template<typename T>
QCoro::Task<ReadOutcome<T>> caught(QCoro::Task<T> read)
{
    ReadOutcome<T> outcome;
    try {
        outcome.value = co_await std::move(read);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

// The loan settings as a map. A failed read counts as no settings (no late
// fine): the register must work without them. A server that does not answer
// in a moment gives the settings the device kept, so it never holds the
// register.
QCoro::Task<QJsonObject> readLoanSettings(AppState &state)
{
    try {
        const QString path = kLoanSettingsPath;
        const std::optional<QJsonObject> settings = co_await loadOfflineJson(state, path);
        co_return settings.value_or(QJsonObject());
    } catch (...) {
        qCInfo(lcUi).noquote() << "Borrowers: the loan settings could not be read:" << apiFailureDiagnostic(std::current_exception());
    }
    co_return QJsonObject();
}

// A modal "saving" notice that only the code closes, once.
class SavingDialog final : public QDialog {
public:
    SavingDialog(const QString &text, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("borrowerSavingDialog"));
        setModal(true);
        auto *layout = new QHBoxLayout(this);
        auto *spinner = new QProgressBar(this);
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedWidth(48);
        layout->addWidget(spinner);
        auto *label = roleLabel(text, TextRole::Body, this);
        label->setObjectName(QStringLiteral("borrowerSavingText"));
        layout->addWidget(label, 1);
    }
    void reject() override {} // neither Escape nor a tap outside closes it
    void dismiss()
    {
        // hide, not close: QDialog answers close through reject, which does nothing here.
        // deleteLater lets events already under way finish before the object goes.
        hide();
        deleteLater();
    }
};

} // namespace

// Tries the base64 text the device holds, then the server. A missing photo, an empty answer and a
// failed read all end as nullopt, so the caller has one case to handle. The texts are taken by
// value because the coroutine may outlive the caller's own.
QCoro::Task<std::optional<QByteArray>> loadBorrowerPhoto(AppState &state, QString borrowerId,
                                                         std::optional<QString> photoBase64)
{
    if (photoBase64 && !photoBase64->isEmpty()) {
        // Strict decoding: a stray character makes the whole text fail and the server is asked,
        // instead of handing on damaged bytes.
        const auto decoded = QByteArray::fromBase64Encoding(photoBase64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded)
            co_return decoded.decoded;
    }
    try {
        RequestOptions options;
        options.rawBytes = true;
        const QueryParams none;
        const QString path = borrowerPhotoPath(borrowerId);
        const ApiResponse answer = co_await state.api().get(path, none, options);
        if (answer.raw.isEmpty())
            co_return std::nullopt;
        co_return answer.raw;
    } catch (...) {
        // The avatar keeps the initial letter.
        qCDebug(lcUi, "borrower photo not read: %s", qPrintable(failureText(std::current_exception())));
    }
    co_return std::nullopt;
}

BorrowersScreen::BorrowersScreen(AppState &state, QWidget *parent) : ShellPage(state, parent)
{
    setObjectName(QStringLiteral("BorrowersScreen"));
    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);

    // The title, the help and the branch stay above the borrowers in every state.
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 4, 16, 0);
    headerLayout->addWidget(roleLabel(kivo::tr(state, QStringLiteral("all_borrowers")), TextRole::Title, header));
    auto *help = roleLabel(kivo::tr(state, QStringLiteral("microfinance_borrowers_help")), TextRole::Body, header);
    help->setWordWrap(true);
    headerLayout->addWidget(help);
    auto *branchRow = new QHBoxLayout;
    branchRow->addWidget(new IconLabel(QStringLiteral("location_on"), 18, theme::accentText, header));
    branchRow->addWidget(roleLabel(kivo::tr(state, QStringLiteral("branch")), TextRole::Body, header));
    m_branch = new QComboBox(header);
    keepComboInPlace(m_branch);
    m_branch->setObjectName(QStringLiteral("borrowerBranchSelector"));
    branchRow->addWidget(m_branch, 1);
    headerLayout->addLayout(branchRow);
    setHeader(header);
    // activated comes only from the user's choice, not from setCurrentIndex, so showRows can set
    // the box without starting this again.
    connect(m_branch, &QComboBox::activated, this, [this](int index) {
        const QString value = m_branch->itemData(index).toString();
        setSelectedLocationId(value == kAllBorrowerBranches ? std::nullopt : std::optional<QString>(value));
    });

    // A borrower: the photo (or the letter), the name over its lines, and at
    // the end the edit button, or a warning (no action) when overdue.
    m_model = new RecordListModel(
        [this](const QJsonObject &row) {
            // The tile is built from the item showRows wrote, except for the photo, which is
            // looked up by id so that one arriving later needs no new row.
            const ColorScheme &scheme = colorScheme();
            const bool overdue = row.value(QStringLiteral("overdue")).toBool();
            RecordTile tile;
            tile.title = row.value(QStringLiteral("name")).toString();
            tile.badgeText = row.value(QStringLiteral("letter")).toString();
            tile.photo = photoOf(row.value(QStringLiteral("id")).toString());
            tile.accent = overdue ? scheme.error : scheme.primary;
            for (const QJsonValue &line : row.value(QStringLiteral("lines")).toArray())
                tile.addLine(line.toString());
            // An overdue row gets the warning in place of the edit button. It has at least one
            // open loan, so a click on the row opens the payments.
            if (overdue) {
                tile.tint = scheme.error;
                tile.trailingIcon = QStringLiteral("warning");
                tile.trailingColor = scheme.error;
            } else {
                tile.button.iconName = QStringLiteral("edit");
            }
            tile.pending = row.value(QStringLiteral("pending")).toBool();
            return tile;
        },
        this);
    m_list = makeRecordTileView(m_model, QStringLiteral("borrowerRows"), contentArea());
    m_list->setVaryingHeights();
    layout->addWidget(m_list, 1);
    const auto open = [this](const QModelIndex &index) {
        openRow(index.data(RecordListModel::RecordRole).toJsonObject().value(kIndex).toInt());
    };
    connect(m_list, &QListView::clicked, this, open);
    connect(m_list, &QListView::activated, this, open);
    connect(m_list, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        const int at = index.data(RecordListModel::RecordRole).toJsonObject().value(kIndex).toInt();
        if (at >= 0 && at < m_rows.size())
            runAction(this, editBorrower(m_rows.at(at).borrower));
    });

    m_register = makeFilledButton(kivo::tr(state, QStringLiteral("register_borrower")), this, QStringLiteral("person_add"));
    m_register->setObjectName(QStringLiteral("registerBorrowerButton"));
    connect(m_register, &QPushButton::clicked, this, [this] { runAction(this, addBorrower()); });
    addToolbarWidget(m_register);

    watchRevision(state.syncRevisionProvider);
    // A new currency changes only the written amounts, so the loaded data is shown again without
    // reading the lists.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { showRows(); });
}

std::optional<QString> BorrowersScreen::selectedLocationId() const
{
    return appState().financeBranchFilterProvider.get();
}

void BorrowersScreen::setSelectedLocationId(const std::optional<QString> &branchId)
{
    // The filter lives in the app state, and showRows reads it back from there; setting it has to
    // come first.
    appState().financeBranchFilterProvider.set(branchId);
    showRows();
}

std::optional<QByteArray> BorrowersScreen::loadedPhoto(const QString &borrowerId) const
{
    return m_photos.value(borrowerId);
}

QPixmap BorrowersScreen::photoOf(const QString &borrowerId) const { return m_photoPixmaps.value(borrowerId); }

QCoro::Task<void> BorrowersScreen::load()
{
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // The four reads run at once; each is awaited to its end. A Refresh asks
    // the server; any other load answers from what the device keeps (which
    // reads the server when nothing is kept yet).
    const bool fromServer = refreshAsked();
    const auto readList = [&state, fromServer](const QString &path) {
        return fromServer ? loadOfflineListBlocking(state, path) : loadOfflineList(state, path);
    };
    // A QCoro task starts when it is created, so all four reads are under way before the first is
    // awaited and the wait is about as long as the slowest.
    QCoro::Task<ReadOutcome<QList<QJsonObject>>> borrowersRead = caught(readList(kBorrowersPath));
    QCoro::Task<ReadOutcome<QList<QJsonObject>>> loansRead = caught(readList(kLoansPath));
    QCoro::Task<ReadOutcome<QJsonObject>> settingsRead = caught(readLoanSettings(state));
    QCoro::Task<ReadOutcome<QList<QJsonObject>>> locationsRead = caught(readList(kFinanceLocationsPath));
    const ReadOutcome<QList<QJsonObject>> borrowers = co_await std::move(borrowersRead);
    const ReadOutcome<QList<QJsonObject>> loans = co_await std::move(loansRead);
    const ReadOutcome<QJsonObject> settings = co_await std::move(settingsRead);
    const ReadOutcome<QList<QJsonObject>> locations = co_await std::move(locationsRead);
    // Tested once all waits are over and before any member is touched, so a load whose ticket has
    // lapsed changes nothing on the page.
    if (!ticket)
        co_return;
    // Failures are thrown before any member is assigned, so a failed load leaves the previous data
    // in place. The settings are not in the list: readLoanSettings turns their failure into an
    // empty object.
    for (const std::exception_ptr &failure : {borrowers.failure, loans.failure, locations.failure}) {
        if (failure)
            std::rethrow_exception(failure);
    }
    m_borrowers = borrowers.value;
    m_loans = BorrowerLoanIndex(loans.value);
    m_locations = locations.value;
    m_rate = latePenaltyRate(settings.value);
    // showRows reads this flag to tell "no borrowers" from "not loaded yet", so it is set first.
    // The branches come before the rows because showRows selects the current one in the box.
    m_loaded = true;
    showBranches();
    showRows();
    startPhotoLoads();
}

void BorrowersScreen::showBranches()
{
    m_branch->clear();
    m_branch->addItem(kivo::tr(appState(), QStringLiteral("all_branches")), kAllBorrowerBranches);
    // The id text is made with loanValueText, as borrowerRows makes a borrower's location text, so
    // the two compare equal.
    for (const QJsonObject &location : m_locations)
        m_branch->addItem(valueText(location.value(QStringLiteral("name"))), loanValueText(location.value(QStringLiteral("id"))));
}

void BorrowersScreen::showRows()
{
    const std::optional<QString> branch = selectedLocationId();
    const int at = m_branch->findData(branch ? *branch : kAllBorrowerBranches);
    m_branch->setCurrentIndex(at >= 0 ? at : 0);
    // The input holds pointers to members. That is enough because borrowerRows ends before this
    // method goes on and its rows keep no pointer to them.
    BorrowerRowsInput input;
    input.borrowers = &m_borrowers;
    input.loans = &m_loans;
    input.locations = &m_locations;
    input.rate = m_rate;
    input.branchId = branch;
    input.currency = appState().currencyProvider.code();
    input.today = appState().clock().now().date();
    input.language = appState().languageProvider().state();
    m_rows = borrowerRows(input);
    QList<QJsonObject> shown;
    shown.reserve(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        const BorrowerRow &row = m_rows.at(i);
        QJsonObject item;
        item.insert(kIndex, i);
        // Written with valueText, the same way as the key of m_photos and m_photoPixmaps; another
        // conversion could miss the photo.
        item.insert(QStringLiteral("id"), valueText(row.borrower.value(QStringLiteral("id"))));
        item.insert(QStringLiteral("name"), valueText(row.borrower.value(QStringLiteral("name"))));
        item.insert(QStringLiteral("letter"), row.letter);
        item.insert(QStringLiteral("lines"), QJsonArray::fromStringList(row.lines));
        item.insert(QStringLiteral("overdue"), row.overdue);
        item.insert(QStringLiteral("pending"), jsonBool(row.borrower, QStringLiteral("pending_offline")));
        shown.append(item);
    }
    m_model->setRows(shown);
    // The chosen branch may have none: the branch stays above to choose another.
    if (m_loaded && m_rows.isEmpty())
        setEmpty(kivo::tr(appState(), QStringLiteral("no_borrowers_yet")));
    else
        clearEmpty();
    // A change of branch can bring in borrowers whose photos were not asked for yet; the others
    // are skipped.
    startPhotoLoads();
}

void BorrowersScreen::startPhotoLoads()
{
    for (const BorrowerRow &row : std::as_const(m_rows)) {
        const QJsonValue hasPhoto = row.borrower.value(QStringLiteral("has_photo"));
        if (!hasPhoto.isBool() || !hasPhoto.toBool())
            continue;
        const QString id = valueText(row.borrower.value(QStringLiteral("id")));
        if (m_photos.contains(id))
            continue;
        // The empty entry marks the photo as asked for before the read starts, so a second
        // showRows does not ask twice. A failed read leaves it in place and the photo is not asked
        // for again.
        m_photos.insert(id, std::nullopt);
        // An offline registration keeps its photo in the row itself, and passing it on spares the
        // server read.
        const QJsonValue base64 = row.borrower.value(QStringLiteral("photo_data_base64"));
        const std::optional<QString> data = base64.isString() ? std::optional<QString>(base64.toString()) : std::nullopt;
        runInBackground(this, fetchPhoto(id, data), "borrower photo");
    }
}

QCoro::Task<void> BorrowersScreen::fetchPhoto(QString borrowerId, std::optional<QString> photoBase64)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    QCoro::Task<std::optional<QByteArray>> loading = loadBorrowerPhoto(appState(), borrowerId, photoBase64);
    const std::optional<QByteArray> photo = co_await std::move(loading);
    if (!ticket || !photo)
        co_return;
    m_photos.insert(borrowerId, photo);
    const QImage image = QImage::fromData(*photo);
    if (!image.isNull())
        m_photoPixmaps.insert(borrowerId, QPixmap::fromImage(image));
    m_list->viewport()->update();
}

void BorrowersScreen::openRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const BorrowerRow &chosen = m_rows.at(row);
    // Open loans lead to their payments; without any, the click edits the borrower. With two open
    // loans the sheet gets both, earliest date first.
    if (!chosen.openLoans.isEmpty()) {
        runAction(this, showBorrowerPaymentHistorySheet(this, appState(), valueText(chosen.borrower.value(QStringLiteral("name"))),
                                                        chosen.openLoans));
    } else {
        runAction(this, editBorrower(chosen.borrower));
    }
}

QCoro::Task<void> BorrowersScreen::addBorrower()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    // m_locations is filled by load. Asking while the first load runs would report that there is
    // no branch, so the load is waited for and the ticket tested again.
    if (isLoading()) {
        co_await qCoro(this, &ShellPage::loadFinished);
        if (!ticket)
            co_return;
    }
    if (m_locations.isEmpty()) {
        showSnackBar(this, kivo::tr(appState(), QStringLiteral("add_a_branch_before_registering_a_borrower")), 4000);
        co_return;
    }
    const std::optional<QString> branch = co_await pickBranch();
    if (!branch || !ticket)
        co_return;
    // Moves the page to the chosen branch, so the new borrower can appear among the rows shown
    // after the reload.
    setSelectedLocationId(branch);
    QCoro::Task<void> registering = registerBorrower(*branch);
    co_await std::move(registering);
}

QCoro::Task<std::optional<QString>> BorrowersScreen::pickBranch()
{
    AppState &state = appState();
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->addWidget(new IconLabel(QStringLiteral("location_on"), 22, theme::accentText, content));
    auto *picker = new QComboBox;
    keepComboInPlace(picker);
    picker->setObjectName(QStringLiteral("borrowerBranchPicker"));
    for (const QJsonObject &location : std::as_const(m_locations))
        picker->addItem(valueText(location.value(QStringLiteral("name"))), loanValueText(location.value(QStringLiteral("id"))));
    // A filter naming a branch that is not in the list makes findData return -1, which leaves the
    // picker empty. No filter and three branches also gives -1; no filter and one branch gives 0.
    const std::optional<QString> current = selectedLocationId();
    // The branch chosen on the page; the only branch when the business has one.
    picker->setCurrentIndex(current ? picker->findData(*current) : picker->count() == 1 ? 0 : -1);
    FieldDecoration decoration;
    decoration.helper = kivo::tr(state, QStringLiteral("every_borrower_must_belong_to_a_branch"));
    row->addWidget(new AppDecoratedField(picker, kivo::tr(state, QStringLiteral("branch_required")), decoration), 1);
    layout->addLayout(row);

    auto *dialog = new AppFormDialog(kivo::tr(state, QStringLiteral("select_borrower_branch")), QStringLiteral("location_on"), content, this);
    dialog->setObjectName(QStringLiteral("borrowerBranchDialog"));
    dialog->addCancelAction(kivo::tr(state, QStringLiteral("cancel")))->setObjectName(QStringLiteral("branchCancelButton"));
    QPushButton *proceed = dialog->addConfirmAction(kivo::tr(state, QStringLiteral("continue")));
    proceed->setObjectName(QStringLiteral("branchContinueButton"));
    // The selection was made before the signal below is connected, so the button's first state has
    // to be set by hand.
    proceed->setEnabled(picker->currentIndex() >= 0);
    connect(picker, &QComboBox::currentIndexChanged, proceed, [proceed](int index) { proceed->setEnabled(index >= 0); });
    connect(proceed, &QPushButton::clicked, dialog, [dialog, picker] {
        if (picker->currentIndex() >= 0)
            dialog->finish(picker->currentData().toString());
    });
    const QVariant chosen = co_await dialog->run();
    if (!chosen.isValid() || chosen.toString().isEmpty())
        co_return std::nullopt;
    co_return chosen.toString();
}

QCoro::Task<void> BorrowersScreen::registerBorrower(QString branchId)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const QString registerKey = QStringLiteral("register_borrower");
    QCoro::Task<std::optional<BorrowerFormResult>> asking =
        showBorrowerFormDialog(this, state, registerKey, registerKey, std::nullopt);
    const std::optional<BorrowerFormResult> form = co_await std::move(asking);
    if (!form || !ticket)
        co_return;

    const QJsonObject body = borrowerBodyWithLocation(*form, branchId);
    ConfirmedWrite write;
    // One name for this registration: sent as the Idempotency-Key, and the
    // queued operation's id when it falls back to the queue.
    write.operationId = newOperationId();
    write.path = kBorrowerRegistrationPath;
    write.body = ApiBody::multipart(borrowerRegistrationForm(body, *form));
    LendingKeep kept;
    kept.entityType = QStringLiteral("borrower");
    // The local id comes from the operation id: operation "x1" gives "offline_borrower_x1". The
    // kept row and the queued write therefore name the same borrower.
    kept.entityId = offlineBorrowerId(write.operationId);
    kept.payload = offlineBorrowerPayload(body, *form);
    // The row goes under the same path load reads, so reload can show it. It holds only the photo,
    // while the payload carries all chosen documents.
    kept.listItems = {{kBorrowersPath, offlineBorrowerRow(body, *form, kept.entityId)}};
    // Kept and queued even when the screen has closed meanwhile.
    write.keep = [kept](DeviceKeep &keep) { return keepLendingWrite(keep, kept); };
    // Uses only what it is handed and captures nothing of the page, which may be gone when the
    // answer comes. An answer that is no object is not put into the list.
    write.afterSent = [](AppState &app, const SessionScope &scope, const ApiResponse &answer) {
        if (answer.data.isObject())
            keepFinanceListItems(app, scope, {{kBorrowersPath, answer.data.toObject()}});
    };

    // One confirmation, one registration: the button waits and the saving
    // notice stays until the write has ended.
    const BusyButton busy(m_register);
    auto *progress = new SavingDialog(kivo::tr(state, QStringLiteral("saving_borrower_photo")), this);
    // The dialog is a child of the page and goes with it. Its own ticket tells whether the pointer
    // may still be used after the wait.
    const ScreenGuard progressGuard(progress);
    const ScreenGuard::Ticket progressShown = progressGuard.ticket();
    progress->open();
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    // The notice is dismissed before the page's ticket is tested, so it closes whichever way the
    // method ends.
    if (progressShown)
        progress->dismiss();
    if (!ticket)
        co_return;
    if (outcome.held()) {
        showHeldNotice(this, outcome);
        co_return;
    }
    if (outcome.refused()) {
        showSnackBar(this, serverDetailOr(outcome.failure, kivo::tr(state, QStringLiteral("could_not_register_borrower"))));
        co_return;
    }
    if (outcome.kept()) {
        reload();
        showKeptOnDevice(this);
        co_return;
    }
    // An answer without a record does not prove the registration, so the user is told it is
    // unconfirmed and the list is not reloaded.
    if (!outcome.response.data.isObject()) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("borrower_registration_unconfirmed")));
        co_return;
    }
    reload();
    showSnackBar(this, kivo::tr(state, QStringLiteral("borrower_registered_you_can_now_select_them_for_a_loan")));
}


QCoro::Task<void> BorrowersScreen::editBorrower(QJsonObject borrower)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // A borrower kept only on the device is turned away before the form opens, because the PATCH
    // below needs an id from the server.
    if (isBorrowerWaitingToSync(borrower)) {
        showSnackBar(this, kivo::tr(state, QStringLiteral("borrower_still_waiting_to_sync")));
        co_return;
    }
    QCoro::Task<std::optional<BorrowerFormResult>> asking = showBorrowerFormDialog(
        this, state, QStringLiteral("save_changes"), QStringLiteral("edit_borrower"), std::optional<QJsonObject>(borrower));
    const std::optional<BorrowerFormResult> form = co_await std::move(asking);
    if (!form || !ticket)
        co_return;

    const QString couldNot = kivo::tr(appState(), QStringLiteral("could_not_update_borrower"));
    const QString id = valueText(borrower.value(QStringLiteral("id")));
    QJsonObject body = borrowerBodyFromForm(*form);
    // The form has no branch field, so the record's own location_id is sent back. If the record
    // has none, value gives undefined and QJsonObject::insert leaves the key out.
    body.insert(QStringLiteral("location_id"), borrower.value(QStringLiteral("location_id")));
    // The details, then the chosen files as a second step of the same
    // confirmation (under its session).
    ConfirmedWrite details;
    details.method = QStringLiteral("PATCH");
    details.path = borrowerPath(id);
    details.body = ApiBody(body);
    QCoro::Task<WriteOutcome> patching = state.writes().run(std::move(details), watchedBy(ticket));
    WriteOutcome outcome = co_await std::move(patching);
    // Files go up only after the PATCH was sent and answered with a record; with no chosen file
    // the PATCH alone is the whole edit.
    if (outcome.sent() && outcome.response.data.isObject() && form->anyFileChosen()) {
        ConfirmedWrite documents;
        documents.path = borrowerDocumentsPath(id);
        documents.body = ApiBody::multipart(borrowerDocumentsForm(*form));
        // The scope and client come from the first outcome rather than from the state, which may
        // have changed during the wait.
        documents.scope = outcome.scope;
        documents.client = outcome.client;
        QCoro::Task<WriteOutcome> uploading = state.writes().run(std::move(documents), watchedBy(ticket));
        // The upload's outcome takes the place of the first, so the checks below judge the last
        // step made.
        outcome = co_await std::move(uploading);
    }
    if (outcome.refused()) {
        if (ticket)
            showSnackBar(this, serverDetailOr(outcome.failure, couldNot));
        co_return;
    }
    if (outcome.held()) {
        if (ticket)
            showHeldNotice(this, outcome);
        co_return;
    }
    if (!outcome.response.data.isObject()) {
        if (ticket)
            showSnackBar(this, couldNot);
        co_return;
    }
    // The kept list of the business the change was confirmed in.
    upsertOfflineFinanceListItem(state, outcome.scope, kBorrowersPath, outcome.answer());
    // This and the list update come before the ticket test: the edit is done on the server, so the
    // kept data follows even when the page has closed. Only reload and the notice need the page.
    state.notifyLocalDataChanged(true);
    if (!ticket)
        co_return;
    reload();
    showSnackBar(this, kivo::tr(state, QStringLiteral("borrower_details_saved")));
}

} // namespace kivo
