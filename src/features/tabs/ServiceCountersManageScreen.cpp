/*
 * Lists the counter stations kept on the server and adds or edits one in a dialog. loadRows
 * fetches the list and present turns a row into a tile; activating a row or pressing the add
 * button leads to editCounter, which loads the team if it is not yet held, runs the editor, sends
 * the result and reloads the list. The editor works on its own draft, from which its two tick
 * lists are set. editCounter is suspended several times, and after each wait it checks that the
 * page still exists.
 */
#include "features/tabs/ServiceCountersManageScreen.h"
#include "core/ShownError.h"

#include "core/AppState.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"
#include "features/tabs/ServiceTabRules.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "net/HttpClient.h"
#include "sync/WriteRoad.h"
#include "ui/PickerSheet.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QCheckBox>
#include <QListView>
#include <QStandardItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <stdexcept>

namespace kivo {

namespace {

// Where a member row keeps the member's id, and how many rows a member list
// shows before it scrolls.
constexpr int kMemberIdRole = Qt::UserRole + 1;
constexpr int kShownMembers = 6;

} // namespace

// ---- The editor

CounterStationEditor::CounterStationEditor(AppState &state, bool isNew, CounterStationDraft draft,
                                           const QList<QJsonObject> &members, QWidget *parent)
    : QDialog(parent), m_draft(std::move(draft)), m_language(screenLanguage(state))
{
    setObjectName(QStringLiteral("counterStationEditor"));
    setModal(true);
    const QString title = kivo::tr(state, isNew ? QStringLiteral("add_counter_title") : QStringLiteral("edit_counter_title"));
    setWindowTitle(title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 12);
    outer->addWidget(roleLabel(title, TextRole::Title, this, theme::bodyText));

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(6);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    column->addWidget(roleLabel(kivo::tr(state, QStringLiteral("counter_department_name")), TextRole::Caption, content));
    // Reads m_draft, because the draft parameter was moved from in the initializer list.
    m_name = new QLineEdit(m_draft.name, content);
    m_name->setObjectName(QStringLiteral("counterNameField"));
    m_name->setPlaceholderText(kivo::tr(state, QStringLiteral("bar_counter_1_kitchen_grill")));
    column->addWidget(m_name);
    // Each edit goes straight into the draft, so it is up to date when Save closes the dialog.
    // Spaces are kept here; body() works with the trimmed name.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) { m_draft.name = text; });

    auto *active = new QCheckBox(buttonText(kivo::tr(state, QStringLiteral("active"))), content);
    active->setObjectName(QStringLiteral("counterActiveSwitch"));
    active->setChecked(m_draft.active);
    column->addWidget(active);
    connect(active, &QCheckBox::toggled, this, [this](bool on) { m_draft.active = on; });

    // With no members the two lists are left out. The draft's staff and waiter ids then stay as
    // they came, because only a tick changes them.
    if (!members.isEmpty()) {
        const auto section = [&](const QString &heading, const QString &note, const QString &listName, bool staff) {
            column->addSpacing(8);
            column->addWidget(roleLabel(heading, TextRole::Label, content, theme::bodyText));
            column->addWidget(roleLabel(note, TextRole::Caption, content, theme::mutedText));
            column->addWidget(memberTicks(listName, members, staff, content));
        };
        section(kivo::tr(state, QStringLiteral("assign_counter_staff")),
                kivo::tr(state, QStringLiteral("these_people_mark_ordered_items_as_given")), QStringLiteral("counterStaffList"), true);
        section(kivo::tr(state, QStringLiteral("assign_attendants_waiters")),
                kivo::tr(state, QStringLiteral("their_drink_orders_go_to_this_counter")), QStringLiteral("counterWaiterList"),
                false);
        // memberTicks creates its rows unticked; the existing assignments are applied here, once
        // both models exist.
        syncChecks();
    }
    column->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    QPushButton *cancel = makeTextButton(kivo::tr(state, QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("counterEditorCancel"));
    QPushButton *save = makeFilledButton(kivo::tr(state, QStringLiteral("save")), this);
    save->setObjectName(QStringLiteral("counterEditorSave"));
    actions->addWidget(cancel);
    actions->addWidget(save);
    outer->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(save, &QPushButton::clicked, this, [this] { accept(); });
    resize(440, 560);
}

// The team's members as rows of one list with a tick each (any number of
// members, never a widget per member). A tick moves the member into or out of
// the draft's staff or waiters; a member is never both.
QListView *CounterStationEditor::memberTicks(const QString &name, const QList<QJsonObject> &members, bool staff, QWidget *parent)
{
    auto *model = new QStandardItemModel(parent);
    for (const QJsonObject &member : members) {
        const QString role = valueText(member.value(QStringLiteral("role")));
        const QString text = joinedParts({valueText(member.value(QStringLiteral("full_name"))),
                                          role.trimmed().isEmpty() ? QString() : shownKnownValue(m_language, role)});
        auto *item = new QStandardItem(text);
        // The tick handler and syncChecks find a member by this id and not by the text, since two
        // members can have the same name and role.
        item->setData(teamMemberId(member), kMemberIdRole);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // An item with no check state in its data is drawn without a tick box, so even "unticked"
        // has to be set.
        item->setCheckState(Qt::Unchecked);
        model->appendRow(item);
    }
    auto *list = new QListView(parent);
    list->setObjectName(name);
    list->setModel(model);
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setFrameShape(QFrame::NoFrame);
    // Two members give a list two rows high; twenty give one of six rows that scrolls. The height
    // is measured on row 0, so the model must already be set and have a row, which holds because
    // the constructor calls this only when there are members.
    const int rows = std::min(int(members.size()), kShownMembers);
    list->setFixedHeight(rows * list->sizeHintForRow(0) + 2 * list->frameWidth());
    (staff ? m_staffTicks : m_waiterTicks) = model;
    // One tick can change both lists of the draft: with member "7" among the waiters, ticking "7"
    // as staff adds it to staffIds and takes it out of waiterIds. That is why syncChecks goes
    // through both models.
    connect(model, &QStandardItemModel::itemChanged, this, [this, staff](QStandardItem *item) {
        const QString id = item->data(kMemberIdRole).toString();
        const bool on = item->checkState() == Qt::Checked;
        if (staff)
            m_draft.setStaff(id, on);
        else
            m_draft.setWaiter(id, on);
        syncChecks();
    });
    return list;
}

// Sets the rows from the draft. An id in the draft that matches no member has no row and simply
// stays in the draft.
void CounterStationEditor::syncChecks()
{
    const auto sync = [](QStandardItemModel *model, const QStringList &ids) {
        if (!model)
            return;
        // setCheckState makes the model send itemChanged, which would enter the tick handler again
        // while the rows are still being gone through.
        const QSignalBlocker quiet(model);
        for (int row = 0; row < model->rowCount(); ++row) {
            QStandardItem *item = model->item(row);
            item->setCheckState(ids.contains(item->data(kMemberIdRole).toString()) ? Qt::Checked : Qt::Unchecked);
        }
        // Blocked signals tell the views nothing: repaint the ticks.
        Q_EMIT model->dataChanged(model->index(0, 0), model->index(model->rowCount() - 1, 0), {Qt::CheckStateRole});
    };
    sync(m_staffTicks, m_draft.staffIds);
    sync(m_waiterTicks, m_draft.waiterIds);
}

// ---- The list

ServiceCountersManageScreen::ServiceCountersManageScreen(AppState &state, QWidget *parent) : ListPage(state, parent)
{
    setObjectName(QStringLiteral("ServiceCountersManageScreen"));
    setEmptyTexts(kivo::tr(state, QStringLiteral("no_serving_stations_yet")));
    connect(this, &ListPage::rowActivated, this, [this](const QJsonObject &row) { runAction(this, editCounter(row)); });

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 12, 4);
    bottom->addStretch(1);
    QPushButton *add = makeFilledButton(kivo::tr(state, QStringLiteral("add_counter")), this, QStringLiteral("add"));
    add->setObjectName(QStringLiteral("addCounterButton"));
    bottom->addWidget(add);
    // The button bar goes at the end of the page's outer layout, or into the content layout when
    // the outer one is not a vertical box.
    if (auto *outer = qobject_cast<QVBoxLayout *>(this->layout()))
        outer->addLayout(bottom);
    else
        contentLayout()->addLayout(bottom);
    connect(add, &QPushButton::clicked, this, [this] { runAction(this, editCounter(std::nullopt)); });
}

QCoro::Task<QList<QJsonObject>> ServiceCountersManageScreen::loadRows()
{
    AppState &state = appState();
    m_members.reset(); // a refresh asks for the team again when the editor next opens
    std::exception_ptr failure;
    try {
        const ApiResponse answer = co_await state.api().get(kServiceCountersPath);
        // Reading the rows is inside the try as well, so a failure there is reported like a failed
        // request.
        co_return tabRows(answer.data);
    } catch (...) {
        failure = std::current_exception();
    }
    throw ShownText((kivo::tr(state, QStringLiteral("could_not_load_counters")) + QLatin1Char('\n') + apiFailureDetail(failure)));
}

RecordTile ServiceCountersManageScreen::present(const QJsonObject &row) const
{
    RecordTile tile;
    tile.title = valueText(row.value(QStringLiteral("name")));
    tile.subtitle = counterStationSubtitle(row, appState().languageProvider().state()).replace(QLatin1Char('\n'), QStringLiteral("  ·  "));
    tile.iconName = QStringLiteral("local_bar");
    tile.accent = counterStationActive(row) ? theme::accent : theme::neutral;
    tile.trailingIcon = QStringLiteral("edit");
    return tile;
}

// counter is taken by value, because the row handed over by reference may be gone after the first
// co_await.
QCoro::Task<void> ServiceCountersManageScreen::editCounter(std::optional<QJsonObject> counter)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    CounterStationDraft draft = counterStationDraft(counter);

    // The team is fetched once and reused until loadRows clears it. An empty team counts as
    // fetched too: the test is for a missing list, not an empty one.
    if (!m_members) {
        std::exception_ptr failure;
        QList<QJsonObject> members;
        try {
            const ApiResponse answer = co_await state.api().get(kMembersPath);
            members = tabRows(answer.data);
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked before the failure, since the message is shown on this page, which may be gone
        // by now.
        if (!ticket)
            co_return;
        if (failure) {
            // The editor needs the team: say why it does not open.
            showSnackBar(this, apiFailureDetail(failure));
            co_return;
        }
        // Stored only on success, so that a failed load is tried again the next time the editor is
        // asked for.
        m_members = members;
    }

    // The editor gets its own copy of the draft and copies the members' texts and ids into its
    // models, so a refresh that clears m_members while it is open does not affect it.
    auto *editor = new CounterStationEditor(state, !counter, draft, *m_members, this);
    const ScreenGuard editorGuard(editor);
    const ScreenGuard::Ticket editorOpen = editorGuard.ticket();
    editor->open();
    const int result = co_await awaitDialogFinished(editor);
    if (!ticket || !editorOpen)
        co_return;
    // Taken out before the editor is given up, which happens for a cancelled edit as well as a
    // saved one.
    const CounterStationDraft edited = editor->draft();
    editor->deleteLater();
    if (result != QDialog::Accepted)
        co_return;
    const std::optional<QJsonObject> body = edited.body();
    if (!body)
        co_return;

    const QString id = counter ? valueText(counter->value(QStringLiteral("id"))) : QString();
    const QString path = serviceCounterPath(id);
    // Saving a station needs the server: nothing is kept on the device.
    ConfirmedWrite write;
    // An existing station is changed at its own path. A new one goes to the list's path, and the
    // path built above from an empty id is not used.
    write.method = counter ? QStringLiteral("PATCH") : QStringLiteral("POST");
    write.path = counter ? path : kServiceCountersPath;
    write.body = ApiBody(*body);
    QCoro::Task<WriteOutcome> writing = state.writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    // The ticket is tested first, so showHeldNotice is not called for a page that is gone. When
    // that returns true, the edit ends without a reload.
    if (!ticket || showHeldNotice(this, outcome))
        co_return;
    if (outcome.refused()) {
        showSnackBar(this, writeRefusedText(this, outcome));
        co_return;
    }
    // Reached only when the outcome was neither taken by showHeldNotice nor refused.
    reload();
}

} // namespace kivo
