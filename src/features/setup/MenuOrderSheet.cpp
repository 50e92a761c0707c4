/*
 * Lets the user reorder, hide and rename the navigation menus of one business, on working values
 * that the model holds until Save. A click on a row's controls goes through the model to the rules
 * in SetupRules; the model answers with dataChanged or toggleRefused, and the sheet then reads the
 * working values back into its tick boxes and hidden count. Drags reach the model through moveRows
 * instead. Save writes the working values to the user preferences and Reset clears the stored
 * ones; whichever runs first sets m_done, closes the sheet and bumps the order revision, and later
 * calls return at once.
 */
#include "features/setup/MenuOrderSheet.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/MenuCatalog.h"
#include "core/ShellMenus.h"
#include "core/TextLookup.h"
#include "core/UserPrefs.h"
#include "ui/ScreenGuard.h"
#include "ui/AppComponents.h"
#include "ui/BottomSheet.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

// ---- MenuOrderModel

MenuOrderModel::MenuOrderModel(MenuOrderState state, QString language, QObject *parent)
    : QAbstractListModel(parent), m_state(std::move(state)), m_language(std::move(language))
{
}

// The lookup is bound to the model's own language, so the name does not depend on a widget being
// at hand.
QString MenuOrderModel::originalName(const QString &label) const
{
    return businessNavLabel([this](const QString &key) { return kivo::tr(m_language, key); }, label);
}

// Gives -1 for a label that is not in the order. Callers keep labels rather than row numbers,
// because a row number goes stale with the next drag.
int MenuOrderModel::rowOfLabel(const QString &label) const
{
    return static_cast<int>(m_state.order.indexOf(label));
}

// Emits one signal per call: dataChanged when the state changed, toggleRefused with the reason
// when it did not. No roles are named in dataChanged, since the tile, the check state and
// HiddenRole all depend on the hidden set.
HideOutcome MenuOrderModel::toggleHidden(const QString &label)
{
    const HideOutcome outcome = toggleMenuHidden(m_state, label);
    if (outcome == HideOutcome::Changed) {
        const QModelIndex changed = index(rowOfLabel(label));
        Q_EMIT dataChanged(changed, changed);
    } else {
        Q_EMIT toggleRefused(hideOutcomeTextKey(outcome));
    }
    return outcome;
}

// A dismissed dialog leaves the state as it was, yet dataChanged still goes out for an existing
// row; that costs a repaint and one more sync of the controls.
void MenuOrderModel::rename(const QString &label, const std::optional<QString> &result)
{
    renameMenu(m_state, label, result);
    const int row = rowOfLabel(label);
    if (row >= 0)
        Q_EMIT dataChanged(index(row), index(row));
}

// The target counts positions before the row is taken out: with A, B, C, moving 0 to 2 gives B, A,
// C, and moving 0 to 3 puts A last.
bool MenuOrderModel::moveMenuRow(int from, int to)
{
    return moveRows(QModelIndex(), from, 1, QModelIndex(), to);
}

// A flat list: rows have no children, so a valid parent counts zero.
int MenuOrderModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_state.order.size());
}

// An empty display name means the menu was not renamed; the title then falls back to the original
// name and the subtitle stays empty.
QVariant MenuOrderModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_state.order.size())
        return {};
    const QString &label = m_state.order.at(index.row());
    const QString name = menuDisplayName(m_state, label);
    switch (role) {
    case Qt::DisplayRole:
        return name.isEmpty() ? originalName(label) : name;
    case LabelRole:
        return label;
    case SubtitleRole:
        return name.isEmpty() ? QString()
                              : kivo::tr(m_language, QStringLiteral("menu_original_named"),
                                         {{QStringLiteral("name"), originalName(label)}});
    case IconRole:
        return menuIconFor(label).name;
    case HiddenRole:
        return m_state.hidden.contains(label);
    // Title and subtitle come from this same method, so the painted tile cannot differ from what
    // the plain roles answer.
    case RecordListModel::TileRole: {
        RecordTile tile;
        tile.title = data(index, Qt::DisplayRole).toString();
        tile.subtitle = data(index, SubtitleRole).toString();
        tile.iconName = menuIconFor(label).name;
        tile.dimmed = m_state.hidden.contains(label);
        tile.endSpace = kControlsWidth;
        return QVariant::fromValue(tile);
    }
    // An essential menu has no check state at all, which matches the row controls leaving out its
    // tick box.
    case Qt::CheckStateRole:
        if (isEssentialMenu(label))
            return {};
        return m_state.hidden.contains(label) ? Qt::Unchecked : Qt::Checked;
    default:
        return {};
    }
}

bool MenuOrderModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole)
        return false;
    const QString label = m_state.order.at(index.row());
    const bool wantShown = value.toInt() == Qt::Checked;
    // toggleHidden flips the state instead of setting it, so a request for the state the menu
    // already has must end here; otherwise ticking a shown menu would hide it.
    if (wantShown == !m_state.hidden.contains(label))
        return true;
    return toggleHidden(label) == HideOutcome::Changed;
}

// Only the invalid root index accepts drops. A dragged row therefore lands between rows, never on
// top of another one.
Qt::ItemFlags MenuOrderModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// The base class offers copying only; without this a drag could not move a row.
Qt::DropActions MenuOrderModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

bool MenuOrderModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count,
                              const QModelIndex &destinationParent, int destinationChild)
{
    const int size = static_cast<int>(m_state.order.size());
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 || sourceRow >= size
        || destinationChild < 0 || destinationChild > size)
        return false;
    // For row 1 the destinations 1 and 2 both mean "stay". beginMoveRows refuses these two, so
    // they are answered first, and as a success.
    if (destinationChild == sourceRow || destinationChild == sourceRow + 1)
        return true; // dropped where it already is
    if (!beginMoveRows(QModelIndex(), sourceRow, sourceRow, QModelIndex(), destinationChild))
        return false;
    // moveMenu counts the destination as Qt does, before the removal, so it is passed on
    // unadjusted. The change must stay between the begin and end calls: announced as a move, it
    // keeps persistent indexes on their rows, and the index widgets with them.
    moveMenu(m_state.order, sourceRow, destinationChild);
    endMoveRows();
    return true;
}

// ---- The rename dialog

QCoro::Task<std::optional<QString>> askMenuName(QWidget *parent, QString label, QString current)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString original =
        businessNavLabel([parent](const QString &key) { return trContext(parent, key); }, label);
    // An unrenamed menu starts with its original name in the field, so the user edits a real name
    // and not an empty line.
    auto *line = new QLineEdit(current.isEmpty() ? original : current);
    line->setObjectName(QStringLiteral("menuNameField"));
    line->setMaxLength(30);
    FieldDecoration decoration;
    decoration.helper = trContext(parent, QStringLiteral("menu_original_menu_named"), {{QStringLiteral("name"), original}});
    layout->addWidget(new AppDecoratedField(line, trContext(parent, QStringLiteral("menu_name_in_your_language")), decoration));

    auto *dialog = new AppFormDialog(trContext(parent, QStringLiteral("rename_menu")), QStringLiteral("edit"), content, parent);
    dialog->setObjectName(QStringLiteral("renameMenuDialog"));
    auto *useOriginal = makeTextButton(trContext(parent, QStringLiteral("use_original")));
    useOriginal->setObjectName(QStringLiteral("useOriginalName"));
    dialog->addAction(useOriginal);
    QPushButton *save = dialog->addConfirmAction(trContext(parent, QStringLiteral("save")));
    QObject::connect(useOriginal, &QPushButton::clicked, dialog, [dialog] { dialog->finish(QString()); });
    // The menu's own name in the user's language, kept as it is, is no rename:
    // it follows the language when the user changes it.
    const auto finishWithTyped = [dialog, line, original] {
        // Typing " Stock " for a menu whose original name is "Stock" finishes with an empty
        // string, which clears any earlier rename.
        const QString typed = line->text().trimmed();
        dialog->finish(typed == original ? QString() : typed);
    };
    QObject::connect(save, &QPushButton::clicked, dialog, finishWithTyped);
    QObject::connect(line, &QLineEdit::returnPressed, dialog, finishWithTyped);
    line->setFocus();
    line->selectAll();

    const QVariant result = co_await dialog->run();
    // A variant holding an empty string is still valid, so "use original" stays distinct from a
    // dismissed dialog, which gives nothing.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toString();
}

// ---- MenuOrderSheet

MenuOrderSheet::MenuOrderSheet(AppState &state, QString businessId, MenuOrderState working, QWidget *parent)
    : QWidget(parent), m_state(state), m_businessId(std::move(businessId))
{
    setObjectName(QStringLiteral("menuOrderSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(6);

    auto *title = roleLabel(kivo::tr(state, QStringLiteral("order_menus")), TextRole::Title, this, colorScheme().onSurface);
    column->addWidget(title);
    auto *subtitle = roleLabel(kivo::tr(state, QStringLiteral("order_menus_subtitle")), TextRole::Subtitle, this);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);
    m_hiddenCount = roleLabel(QString(), TextRole::Body, this, colorScheme().primary);
    m_hiddenCount->setObjectName(QStringLiteral("hiddenMenusCount"));
    column->addWidget(m_hiddenCount);

    // The language is read once here; the model keeps it for as long as the sheet lives. The model
    // must exist before rowControls runs, which reads the working values.
    m_model = new MenuOrderModel(std::move(working), state.languageProvider().state(), this);
    m_list = makeRecordTileView(m_model, QStringLiteral("menuOrderList"), this, QAbstractItemView::SingleSelection);
    m_list->setDragEnabled(true);
    m_list->setAcceptDrops(true);
    m_list->setDropIndicatorShown(true);
    // InternalMove limits drops to rows of this very list.
    m_list->setDragDropMode(QAbstractItemView::InternalMove);
    m_list->setDefaultDropAction(Qt::MoveAction);
    column->addWidget(m_list, 1);
    // The widgets are set once per row and then travel with their rows, so a drag needs no
    // rebuild.
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_list->setIndexWidget(m_model->index(row), rowControls(m_model->state().order.at(row)));

    auto *buttons = new QHBoxLayout;
    auto *reset = makeOutlinedButton(kivo::tr(state, QStringLiteral("order_menus_reset")), this);
    reset->setObjectName(QStringLiteral("menuOrderReset"));
    auto *save = makeFilledButton(kivo::tr(state, QStringLiteral("save")), this);
    save->setObjectName(QStringLiteral("menuOrderSave"));
    buttons->addWidget(reset);
    buttons->addStretch();
    buttons->addWidget(save);
    column->addLayout(buttons);

    // The local buttons hide the methods of the same name, hence the explicit this-> in both
    // handlers.
    connect(reset, &QPushButton::clicked, this, [this] { runAction(this, this->reset()); });
    connect(save, &QPushButton::clicked, this, [this] { runAction(this, this->save()); });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { syncControls(); });
    connect(m_model, &MenuOrderModel::toggleRefused, this,
            [this](const QString &key) { showSnackBar(this, kivo::tr(m_state, key)); });
    // No signal has fired yet, so the hidden count needs this first fill.
    syncControls();
}

// The handlers capture the label by value, not the row, so they still act on the right menu after
// the row has been dragged elsewhere.
QWidget *MenuOrderSheet::rowControls(const QString &label)
{
    // Presses outside the buttons fall through to the list, which starts the drag.
    auto *controls = new QWidget;
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 20, 0);
    row->setSpacing(4);
    row->addStretch();

    auto *rename = new QToolButton(controls);
    rename->setObjectName(QStringLiteral("renameMenu_") + label);
    rename->setAutoRaise(true);
    rename->setIcon(materialIcon(QStringLiteral("edit"), colorScheme().resolvedOnSurfaceVariant(), 20));
    rename->setToolTip(trContext(this, QStringLiteral("rename_menu")));
    connect(rename, &QToolButton::clicked, this, [this, label] { runAction(this, renameFlow(label)); });
    row->addWidget(rename);

    if (!isEssentialMenu(label)) {
        auto *box = new QCheckBox(controls);
        box->setObjectName(QStringLiteral("showMenu_") + label);
        box->setChecked(!m_model->state().hidden.contains(label));
        // clicked fires for the user's presses only, so a setChecked from syncControls cannot
        // toggle the menu again.
        connect(box, &QCheckBox::clicked, this, [this, label] { toggle(label); });
        m_boxes.insert(label, box);
        row->addWidget(box);
    } else {
        // Keeps the handles of every row in one column.
        row->addSpacing(QCheckBox().sizeHint().width());
    }

    auto *handle = new IconLabel(QStringLiteral("drag_handle"), 22, colorScheme().resolvedOnSurfaceVariant(), controls);
    // Lets presses on the handle through as well, so that it can start a drag.
    handle->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(handle);
    return controls;
}

// The click has already flipped the box before the rules are asked.
void MenuOrderSheet::toggle(const QString &label)
{
    m_model->toggleHidden(label);
    // A refused toggle leaves the box as the working values say.
    syncControls();
}

// Makes the boxes and the count follow the model, never the other way round. Essential menus have
// no entry in m_boxes.
void MenuOrderSheet::syncControls()
{
    const MenuOrderState &working = m_model->state();
    for (auto it = m_boxes.cbegin(); it != m_boxes.cend(); ++it) {
        const QSignalBlocker block(it.value());
        it.value()->setChecked(!working.hidden.contains(it.key()));
    }
    const int hidden = static_cast<int>(working.hidden.size());
    m_hiddenCount->setVisible(hidden > 0);
    m_hiddenCount->setText(trCount(m_state, QStringLiteral("hidden_menus"), hidden));
}

QCoro::Task<void> MenuOrderSheet::renameFlow(QString label)
{
    // The ticket is taken before the wait because the sheet can go away while the dialog is open;
    // the model is touched afterwards only if the ticket still holds.
    const ScreenGuard sheetGuard(this);
    const ScreenGuard::Ticket sheetShown = sheetGuard.ticket();
    const std::optional<QString> result = co_await askMenuName(this, label, menuDisplayName(m_model->state(), label));
    if (!sheetShown)
        co_return;
    m_model->rename(label, result);
}

QCoro::Task<void> MenuOrderSheet::save()
{
    if (m_done)
        co_return;
    const MenuOrderState &working = m_model->state();
    // Walking the order instead of the set gives the hidden labels a stable sequence, the one of
    // the bar.
    QStringList hidden;
    for (const QString &label : working.order) {
        if (working.hidden.contains(label))
            hidden << label;
    }
    UserPrefs &prefs = m_state.userPrefs();
    prefs.setNavMenuOrder(m_businessId, working.order);
    prefs.setNavMenuHidden(m_businessId, hidden);
    prefs.setNavMenuAliases(working.names, m_businessId);
    m_done = true;
    // Told before the bar is rebuilt: the shell may replace the setup page then.
    showSnackBar(this, kivo::tr(m_state, QStringLiteral("order_menus_saved")));
    // Closing may end the life of this sheet, so the application state is held in a local
    // reference and no member is used after the close. The bump comes last because it makes the
    // shell rebuild its bar.
    AppState &state = m_state;
    BottomSheet::close(this, QStringLiteral("saved"));
    state.navMenuOrderRevisionProvider.bump();
    co_return;
}

// Works on the stored preferences alone: the model's working values are simply dropped with the
// sheet.
QCoro::Task<void> MenuOrderSheet::reset()
{
    if (m_done)
        co_return;
    m_state.userPrefs().clearNavMenuOrder(m_businessId);
    m_done = true;
    showSnackBar(this, kivo::tr(m_state, QStringLiteral("order_menus_reset")));
    AppState &state = m_state;
    BottomSheet::close(this, QStringLiteral("reset"));
    state.navMenuOrderRevisionProvider.bump();
    co_return;
}

} // namespace kivo
