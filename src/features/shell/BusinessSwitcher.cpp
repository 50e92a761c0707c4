/*
 * Lets the user pick one of their businesses or ask for a new one, and draws the title button that
 * shows the open business. The rows become painted tiles in a bottom sheet; a tap closes the sheet
 * with the row's position, or with a negative number for a new business, and showBusinessSwitcher
 * turns that number back into a row of the same list. The sheet and the form are coroutines that
 * give nullopt when dismissed. Neither changes the session nor writes anything: the caller acts on
 * the answer, as it also fills the title through setBusiness.
 */
#include "features/shell/BusinessSwitcher.h"
#include "core/AppState.h"
#include "core/DateText.h"
#include "core/StoredText.h"

#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/TextLookup.h"
#include "sync/BusinessDirectory.h"
#include "ui/AppComponents.h"
#include "ui/BottomSheet.h"
#include "ui/CurrencyPickerField.h"
#include "ui/Icons.h"
#include "ui/RecordList.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/ButtonText.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace kivo {

namespace {

// Upper limit of the list's height in the sheet; longer lists scroll inside it.
constexpr int kMaxListHeight = 430;
// Negative, so it can never equal a row position, which starts at 0.
constexpr int kAddChoice = -1;

// A round badge of the given radius holding one icon.
Surface *iconBadge(const QString &icon, int radius, int iconSize, const QColor &fill, const QColor &iconColor,
                   QWidget *parent)
{
    // The size is twice the radius on both sides, which makes the rounded square a circle: radius
    // 22 gives a 44 by 44 badge.
    return makeIconBadge(icon, iconSize, iconColor, QSize(radius * 2, radius * 2), radius, fill, parent);
}


// One business of the sheet: the current one marked, one created offline
// shown waiting for the sync and not selectable.
RecordTile businessRowTile(const QJsonObject &row, const QString &sessionBusinessId, const QString &language)
{
    const bool pending = isPendingBusinessRow(row);
    const bool current = valueText(row.value(QStringLiteral("id"))) == sessionBusinessId;
    RecordTile tile;
    tile.title = valueText(row.value(QStringLiteral("name")));
    tile.subtitle = businessRowStatusText(row, language);
    tile.iconName = businessIcon(valueText(row.value(QStringLiteral("business_type"))));
    tile.accent = theme::accent;
    tile.highlighted = current;
    // The click handler of the sheet reads this flag to refuse the row.
    tile.disabled = pending;
    // Waiting for the sync goes before being current: a row that is both stays highlighted but
    // shows the cloud, not the check mark.
    tile.trailingIcon = pending ? QStringLiteral("cloud_upload")
        : current               ? QStringLiteral("check_circle")
                                : QStringLiteral("chevron_right");
    return tile;
}

} // namespace

// A deletion_scheduled_at that is not blank selects the deletion text; both texts receive the same
// role and currency.
QString businessRowStatusText(const QJsonObject &row, const QString &language)
{
    const bool leaving = !valueText(row.value(QStringLiteral("deletion_scheduled_at"))).trimmed().isEmpty();
    return kivo::tr(language, leaving ? QStringLiteral("business_row_status_deletion_scheduled") : QStringLiteral("business_row_status"),
                    {{QStringLiteral("role"), shownKnownValue(language, valueText(row.value(QStringLiteral("role"))))},
                     {QStringLiteral("currency"), valueText(row.value(QStringLiteral("currency")))}});
}

// Works on its own copy of the rows and lets the profile overrule the row of the session's
// business. If that row still carries a deletion date but the profile has none, the date is
// removed; if only the profile has one, it is added. Without a profile the rows come back
// unchanged.
QList<QJsonObject> businessRowsWithProfile(QList<QJsonObject> rows, const QString &sessionBusinessId,
                                           const std::optional<QJsonObject> &profile)
{
    if (!profile)
        return rows;
    const QJsonValue scheduled = profile->value(QStringLiteral("deletion_scheduled_at"));
    for (QJsonObject &row : rows) {
        // The profile describes the session's business alone, so the other rows keep the mark they
        // came with.
        if (valueText(row.value(QStringLiteral("id"))) != sessionBusinessId)
            continue;
        // A missing, null or blank value counts as not scheduled, just like a value that is not a
        // string.
        if (scheduled.isString() && !scheduled.toString().trimmed().isEmpty())
            row.insert(QStringLiteral("deletion_scheduled_at"), scheduled);
        else
            row.remove(QStringLiteral("deletion_scheduled_at"));
    }
    return rows;
}

namespace {

// The context widget only supplies the language and the texts. With one row or none the header
// speaks of adding a business instead of switching, and with none the list is left out.
QWidget *switcherContent(const QList<QJsonObject> &rows, const QString &sessionBusinessId, bool owner, QWidget *context)
{
    const bool several = rows.size() > 1;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("businessSwitcher"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(18, 0, 18, 18);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(iconBadge(QStringLiteral("swap_horiz"), 22, 24, withOpacity(theme::accent, 0.12), theme::accent, content));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = styledLabel(several ? trContext(context, QStringLiteral("switch_business"))
                                      : trContext(context, QStringLiteral("your_business")),
                              theme::text::switcherTitle, colorScheme().onSurface, content);
    title->setObjectName(QStringLiteral("businessSwitcherTitle"));
    auto *subtitle = roleLabel(
        several ? trContext(context, QStringLiteral("choose_the_workspace_you_want_to_manage"))
                : trContext(context, QStringLiteral("add_another_business_when_you_need_a_separate_workspace")),
        TextRole::Subtitle, content);
    subtitle->setObjectName(QStringLiteral("businessSwitcherSubtitle"));
    subtitle->setWordWrap(true);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(18);

    if (!rows.isEmpty()) {
        // The rows are painted tiles of a list model, never a widget each.
        auto *model = new RecordListModel(
            [sessionBusinessId, language = screenLanguage(context)](const QJsonObject &row) {
                // The model lives on after this function returns, so the session id and language
                // are captured as copies; references would dangle.
                return businessRowTile(row, sessionBusinessId, language);
            }, content);
        model->setRows(rows);
        RecordTileView *list = makeRecordTileView(model, QStringLiteral("businessSwitcherList"), content,
                                                  QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Just high enough for the rows plus 4 pixels, up to the limit. If a tile were 72 high,
        // three rows would give 220, while six would give 436 and be cut to 430.
        list->setFixedHeight(qMin(static_cast<int>(rows.size()) * RecordTileDelegate::kTileHeight + 4, kMaxListHeight));
        QObject::connect(list, &QListView::clicked, content, [list, model](const QModelIndex &index) {
            if (!index.isValid() || model->tileAt(index.row()).disabled)
                return;
            // The position is the sheet's result. It fits the caller's list because the model
            // received the rows in that same order.
            BottomSheet::close(list, index.row());
        });
        column->addWidget(list);
    }

    // Only an owner is offered a further business; for others the sheet ends with the list.
    if (owner) {
        column->addSpacing(14);
        QPushButton *add = makePillButton(trContext(context, QStringLiteral("add_another_business")),
                                          QStringLiteral("add_business"), false, 44, 20, content);
        add->setObjectName(QStringLiteral("addAnotherBusiness"));
        QObject::connect(add, &QPushButton::clicked, content, [add] { BottomSheet::close(add, kAddChoice); });
        // As wide as its icon and text: stretched over the sheet, the icon
        // would sit at one edge far from its text (in Arabic, most plainly).
        column->addWidget(add, 0, Qt::AlignHCenter);
    }
    return content;
}

} // namespace

// --- BusinessTitle ----------------------------------------------------------

BusinessTitle::BusinessTitle(QWidget *parent) : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("businessTitle"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *badge = iconBadge(businessIcon(QString()), 22, 26, withOpacity(theme::accent, 0.14), theme::accentDark, this);
    // Lets clicks on the badge fall through to the button beneath, so the whole title reacts as
    // one.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The icon is looked up by its object name inside the badge. setBusiness uses the pointer
    // unchecked, so the badge must keep a child of this name.
    m_icon = badge->findChild<IconLabel *>(QStringLiteral("badgeIcon"));
    row->addWidget(badge);
    row->addSpacing(10);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    m_name = new ElidedLabel(QString(), 1, this);
    m_name->setObjectName(QStringLiteral("businessTitleName"));
    applyTextRole(m_name, TextRole::Heading);
    m_menu = new QLabel(this);
    m_menu->setObjectName(QStringLiteral("businessTitleMenu"));
    applyTextRole(m_menu, TextRole::Caption, colorScheme().resolvedOnSurfaceVariant());
    texts->addWidget(m_name);
    texts->addWidget(m_menu);
    row->addLayout(texts);

    m_arrow = new IconLabel(QStringLiteral("keyboard_arrow_down"), 22, colorScheme().onSurface, this);
    row->addSpacing(4);
    row->addWidget(m_arrow);
    // Takes up the spare width, so the arrow stays next to the texts instead of drifting to the
    // far edge.
    row->addStretch(1);
    m_arrow->hide();
    // Clicks on the texts and the arrow must reach the button too. The casts give the list one
    // common element type.
    for (QWidget *child : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_menu), static_cast<QWidget *>(m_arrow)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Being tappable changes the arrow, the cursor and the stored flag here; the button itself is not
// disabled.
void BusinessTitle::setBusiness(const QString &name, const QString &iconName, const QString &menuName, bool tappable)
{
    m_name->setText(name);
    m_icon->setIcon(iconName, 26, theme::accentDark);
    m_menu->setText(menuName);
    m_tappable = tappable;
    m_arrow->setVisible(tappable);
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString BusinessTitle::name() const
{
    return m_name->text();
}

QString BusinessTitle::menuName() const
{
    return m_menu->text();
}

QString BusinessTitle::iconName() const
{
    return m_icon->iconName();
}

bool BusinessTitle::arrowShown() const
{
    // Asks whether the arrow was hidden on purpose. isVisible would also be false while the window
    // around it is not shown yet.
    return !m_arrow->isHidden();
}

// QAbstractButton leaves this method pure virtual, so an override is needed even with nothing to
// paint.
void BusinessTitle::paintEvent(QPaintEvent *)
{
    // The badge and the labels draw themselves.
}

// --- The sheet and the form -------------------------------------------------

QCoro::Task<std::optional<BusinessSwitcherChoice>> showBusinessSwitcher(QWidget *context, QList<QJsonObject> rows,
                                                                         QString sessionBusinessId, bool owner)
{
    QWidget *content = switcherContent(rows, sessionBusinessId, owner, context);
    BottomSheetOptions options;
    options.dragHandle = true;
    // The rows were taken by value and so stay alive in the coroutine while the sheet is open.
    const QVariant chosen = co_await BottomSheet::open(context, content, options);
    // No value means the sheet was closed without a choice.
    if (!chosen.isValid() || chosen.isNull())
        co_return std::nullopt;
    const int index = chosen.toInt();
    BusinessSwitcherChoice choice;
    // With three rows, -1 asks for a new business, 1 gives the second row, and 3 is out of range
    // and counts as no choice.
    if (index == kAddChoice)
        choice.addBusiness = true;
    else if (index >= 0 && index < rows.size())
        choice.row = rows[index];
    else
        co_return std::nullopt;
    co_return choice;
}

// The answer travels as a map from the create button's handler through the dialog to the end of
// this coroutine. The name is passed on as typed, without trimming here.
QCoro::Task<std::optional<NewBusinessInput>> askNewBusiness(QWidget *parent, QString currency, QString language)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("newBusinessName"));
    column->addWidget(appFieldDecoration(name, trContext(parent, QStringLiteral("business_name"))));

    auto *type = new QComboBox;
    type->setObjectName(QStringLiteral("newBusinessType"));
    // A combo box does not take ownership of a model set on it, so the combo box is made its
    // parent.
    auto *model = new QStandardItemModel(type);
    for (const BusinessTypeDropdownItem &item : businessTypeDropdownItems(language)) {
        auto *entry = new QStandardItem(item.label);
        // The value is kept apart from the translated label, so the answer does not depend on the
        // language.
        entry->setData(item.value, Qt::UserRole);
        if (item.isHeader) {
            // Headers only group the types; without these flags they cannot be picked as a type.
            entry->setFlags(entry->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            QFont bold = entry->font();
            bold.setBold(true);
            entry->setFont(bold);
        }
        model->appendRow(entry);
    }
    type->setModel(model);
    // Must follow setModel, since the entry is searched in the combo box's current model. If no
    // entry has this value, findData gives -1 and nothing is selected.
    type->setCurrentIndex(type->findData(QStringLiteral("retail_shop"), Qt::UserRole));
    column->addWidget(appFieldDecoration(type, trContext(parent, QStringLiteral("type_of_business"))));

    // The picker reports a choice; the field shows it and the form checks
    // again whether it can be sent.
    auto onPicked = std::make_shared<std::function<void(const QString &)>>();
    // The field wants its callback at construction, but that callback needs the field and the
    // create button. The shared holder starts empty, is checked before each call and is filled
    // once both exist.
    auto *currencyField = new CurrencyPickerField(
        currency, [onPicked](const QString &code) { if (*onPicked) (*onPicked)(code); },
        trContext(parent, QStringLiteral("currency_code")));
    currencyField->setObjectName(QStringLiteral("newBusinessCurrency"));
    column->addWidget(currencyField);

    auto *note = new QLabel(trContext(parent, QStringLiteral("new_business_isolated_workspace")));
    note->setWordWrap(true);
    applyTextRole(note, TextRole::Subtitle);
    column->addWidget(note);

    auto *dialog = new AppFormDialog(trContext(parent, QStringLiteral("add_another_business")),
                                     QStringLiteral("add_business"), content, parent);
    dialog->setObjectName(QStringLiteral("newBusinessDialog"));
    dialog->addCancelAction(trContext(parent, QStringLiteral("cancel")));
    QPushButton *create = dialog->addConfirmAction(trContext(parent, QStringLiteral("create_business")));

    const auto refresh = [name, currencyField, create] {
        create->setEnabled(canCreateBusiness(name->text(), currencyField->selectedCode()));
    };
    // The dialog is the context object, so the connection ends with it.
    QObject::connect(name, &QLineEdit::textChanged, dialog, refresh);
    *onPicked = [currencyField, refresh](const QString &code) {
        // The code must be set before refresh, which reads it back from the field; the other way
        // round the button would be judged by the previous currency.
        currencyField->setSelectedCode(code);
        refresh();
    };
    // No signal has fired yet, so this sets the button's first state from the empty name and the
    // currency passed in.
    refresh();

    // The fields are read at the click, while the form is still open; after the dialog ends only
    // the map is used.
    QObject::connect(create, &QPushButton::clicked, dialog, [dialog, name, type, currencyField] {
        QVariantMap result;
        result.insert(QStringLiteral("name"), name->text());
        result.insert(QStringLiteral("business_type"), type->currentData(Qt::UserRole).toString());
        result.insert(QStringLiteral("currency"), currencyField->selectedCode());
        dialog->finish(result);
    });

    const QVariant answer = co_await dialog->run();
    // A cancelled form gives no value, which the caller sees as nullopt.
    if (!answer.isValid() || answer.isNull())
        co_return std::nullopt;
    const QVariantMap map = answer.toMap();
    NewBusinessInput input;
    input.name = map.value(QStringLiteral("name")).toString();
    input.businessType = map.value(QStringLiteral("business_type")).toString();
    input.currency = map.value(QStringLiteral("currency")).toString();
    co_return input;
}

} // namespace kivo
