/*
 * Turns JSON records of members, approval requests and password resets into RecordTile values, and
 * assembles the header, guide, menu list and approval rules as widgets. The tile functions return
 * plain values, so the caller decides which list paints them and what their buttons do. The card
 * functions hand back widgets whose changing parts stay reachable: the header through its label
 * pointers, the approval rules through the shared `edited` list. fitAllRows stands apart: it fixes
 * a list's height to the sum of its rows and hangs a filter on the view that measures again when
 * the viewport's width changes.
 */
#include "features/team/TeamTiles.h"

#include "core/AppState.h"
#include "core/Json.h"
#include "core/MenuCatalog.h"
#include "core/StockKey.h"
#include "core/DateText.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"
#include "features/team/TeamRules.h"
#include "features/team/TeamWidgets.h"
#include "ui/Surface.h"
#include "ui/AppComponents.h"
#include "ui/ButtonText.h"
#include "ui/Icons.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace kivo {

namespace {

// Adds up the size hints of the model's rows and fixes the view at that sum, plus the frame at top
// and bottom and 4 pixels more. Three rows of 60 with a frame width of 1 give 3 * 60 + 2 * 1 + 4 =
// 186. An empty model leaves only the frame and the 4 pixels. The height is a snapshot: after the
// rows change it must be measured again.
void setHeightOfRows(RecordTileView *view)
{
    int height = 0;
    const int rows = view->model()->rowCount();
    for (int row = 0; row < rows; ++row)
        height += view->sizeHintForIndex(view->model()->index(row, 0)).height();
    view->setFixedHeight(height + 2 * view->frameWidth() + 4);
}

// The name of the filter below among a list's children: found by name, as
// the class has no meta-object of its own (a typed search would find the
// list's own children instead).
const char *const kRowsFollowWidthName = "rowsFollowWidth";

// Measures a list's rows again when its width changes: rows whose text wraps
// are taller when narrow, so a height measured before the page had its width
// would leave empty space (or cut rows) once it has.
class RowsFollowWidth : public QObject {
public:
    // The view is the parent, so the filter is deleted with it and nobody else has to own it.
    explicit RowsFollowWidth(RecordTileView *view) : QObject(view), m_view(view), m_viewport(view->viewport())
    {
        setObjectName(QLatin1String(kRowsFollowWidthName));
        // The rows are measured at the viewport's width, which the view sets
        // after its own resize: the viewport's resize is the moment to measure.
        m_viewport->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport as it was found: while the view is being destroyed its
        // viewport still sends events, but the view is no longer one to ask.
        if (watched == m_viewport && event->type() == QEvent::Resize) {
            const int width = m_viewport->width();
            if (width != m_width) {
                // Stored before measuring, because setHeightOfRows changes the view's height and
                // can bring another resize back here. That one finds the width unchanged and
                // stops, so measuring does not set itself off again.
                m_width = width;
                setHeightOfRows(m_view);
            }
        }
        // The filter only watches: false lets the viewport handle the event as usual.
        return false;
    }

private:
    RecordTileView *m_view;
    QWidget *m_viewport;
    // No real width equals -1, so the first resize measures whatever width it brings.
    int m_width = -1;
};

// The status on a member's card: the role's name in capitals, else "disabled".
QString memberStatusText(AppState &state, const QJsonObject &member)
{
    // A disabled member shows only this text. Its role is not looked up, and the capitals below
    // are not applied to it.
    if (!memberIsActive(member))
        return kivo::tr(state, QStringLiteral("team_member_disabled"));
    // A translation equal to its own key is read as "no text for this role". For the role
    // "manager" the key is "team_role_manager"; if tr gives back exactly that, the role stored in
    // the record is shown through shownKnownValue instead of the raw key.
    const QString roleKey = QStringLiteral("team_role_") + memberRole(member);
    const QString roleName = kivo::tr(state, roleKey);
    return (roleName == roleKey ? shownKnownValue(state.languageProvider().state(), jsonText(member, QStringLiteral("role")))
                                : roleName)
        .toUpper();
}

} // namespace

void fitAllRows(RecordTileView *view)
{
    // One filter per view is enough, so repeated calls for the same list add no second one, which
    // would measure the rows twice at each change of width.
    if (!view->findChild<QObject *>(QLatin1String(kRowsFollowWidthName), Qt::FindDirectChildrenOnly))
        new RowsFollowWidth(view);
    // Measured here as well, since the filter reacts only to a new width: rows added or removed at
    // the same width would otherwise keep the old height.
    setHeightOfRows(view);
}

QLabel *teamBoldLabel(const QString &text, TextRole role, QWidget *parent)
{
    // The font is read back from the finished label and only its weight changed, so family and
    // size stay as they were.
    QLabel *label = roleLabel(text, role, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// Builds the tile from two facts read first, whether the member is active and whether they are an
// owner. These decide the accent, the dimming, the button and the trailing mark, while the texts
// come from the record and the business type.
RecordTile teamMemberTile(AppState &state, const QJsonObject &member, const QString &businessType)
{
    RecordTile tile;
    const bool active = memberIsActive(member);
    const bool owner = memberIsOwner(member);
    tile.title = jsonText(member, QStringLiteral("full_name"));
    // The initial comes from the title: "anna" gives "A". An empty name gives an empty badge, as
    // left(1) of an empty string is empty.
    tile.badgeText = tile.title.left(1).toUpper();
    tile.accent = owner ? theme::ownerMark : theme::accent;
    const QString contact = memberContactText(member);
    tile.subtitle = contact.isEmpty() ? kivo::tr(state, QStringLiteral("no_contact")) : contact;
    // The texts for "all" and "none", the translation of one label and the separator are all
    // passed in, so memberMenusText receives every screen text ready in the language shown.
    const QString menus = memberMenusText(
        member, menuAccessLabels(businessType), kivo::tr(state, QStringLiteral("all_menus")),
        kivo::tr(state, QStringLiteral("no_menus")),
        [&state](const QString &label) { return kivo::tr(state, menuNameTextKey(label)); },
        listSeparator(screenLanguage(state)));
    tile.addLine(memberStatusText(state, member) + QStringLiteral(" \u2022 ") + menus);
    tile.dimmed = !active;
    const bool ownRow = jsonBool(member, QStringLiteral("is_current_user"));
    // Only a row that is both an owner's and the viewer's own goes without the button. Another
    // owner's row keeps it, and so does the viewer's own row when they are no owner.
    if (!(owner && ownRow)) {
        tile.button.iconName = QStringLiteral("qr_code_2");
        tile.button.look = TileButton::Look::Tonal;
        // A disabled member still has the button on the card, but it cannot be pressed.
        tile.button.enabled = active;
    }
    if (owner)
        tile.trailingIcon = QStringLiteral("verified");
    return tile;
}

// Title, details and requester come from the rules functions; the two buttons are the approval, in
// the default look, and the refusal, outlined in the danger colour.
RecordTile approvalRequestTile(AppState &state, const QJsonObject &request, const QList<QJsonObject> &members)
{
    RecordTile tile;
    // A request says what it has: its action, else its module and action.
    tile.title = approvalRequestTitle(request, screenLanguage(state));
    const QString record = approvalRecordId(request);
    // The requester's name is worked out from the request and the member list together. Without a
    // record id an empty string takes the place of the record line, so no line with a blank id is
    // built.
    tile.subtitle = approvalRequestDetails(
        request,
        kivo::tr(state, QStringLiteral("requested_by_name"),
                 {{QStringLiteral("name"), approvalRequesterName(request, members)}}),
        record.isEmpty() ? QString()
                         : kivo::tr(state, QStringLiteral("approval_record_line"), {{QStringLiteral("id"), record}}),
        state.languageProvider().state());
    // Wrapped rows grow taller as the list gets narrower, which is the case the width filter of
    // fitAllRows handles.
    tile.wrap = true;
    tile.iconName = QStringLiteral("pending_actions");
    tile.button.iconName = QStringLiteral("check");
    tile.button.label = kivo::tr(state, QStringLiteral("approve_and_apply"));
    // The refusal beside the approval, never hidden in a menu.
    tile.secondButton.iconName = QStringLiteral("close");
    tile.secondButton.label = kivo::tr(state, QStringLiteral("reject"));
    tile.secondButton.look = TileButton::Look::Outlined;
    tile.secondButton.ink = theme::danger;
    return tile;
}

// Offers a single action, so secondButton stays as RecordTile constructs it.
RecordTile resetRequestTile(AppState &state, const QJsonObject &request)
{
    RecordTile tile;
    tile.title = jsonText(request, QStringLiteral("full_name"));
    tile.subtitle = resetRequestSubtitle(request, state.languageProvider().state());
    tile.iconName = QStringLiteral("lock_reset");
    tile.button.label = kivo::tr(state, QStringLiteral("reset"));
    return tile;
}

// The card is created without a parent, so the caller must place it in the page, which then owns
// it. The label pointers in the result belong to the card and are valid only as long as it lives.
// Until the caller fills them, the status line is empty and the counts read "0".
TeamHeaderCard makeTeamHeaderCard(AppState &state)
{
    TeamHeaderCard header;
    auto *card = new Surface;
    card->setObjectName(QStringLiteral("teamHeaderCard"));
    card->setRadius(theme::cardRadius);
    card->setFill(theme::fieldFill);
    card->setBorder(theme::cardBorder);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new IconLabel(QStringLiteral("groups"), 28, theme::accent, card));
    // The stretch of 1 gives the title the width left over by the icon, so a long title has room
    // before it wraps.
    titleRow->addWidget(teamBoldLabel(kivo::tr(state, QStringLiteral("system_users")), TextRole::Title, card), 1);
    column->addLayout(titleRow);
    header.statusLine = roleLabel(QString(), TextRole::Caption, card);
    header.statusLine->setObjectName(QStringLiteral("teamStatusLine"));
    column->addWidget(header.statusLine);
    auto *counts = new QHBoxLayout;
    // Builds a number over its caption and returns only the number, the part that changes later.
    // Each column has a stretch of 1, so the three share the width in equal parts.
    const auto countColumn = [card, counts](const QString &name, const QString &label) {
        auto *box = new QVBoxLayout;
        QLabel *number = teamBoldLabel(QStringLiteral("0"), TextRole::Money, card);
        number->setObjectName(name);
        number->setAlignment(Qt::AlignCenter);
        QLabel *caption = roleLabel(label, TextRole::Caption, card);
        caption->setAlignment(Qt::AlignCenter);
        box->addWidget(number);
        box->addWidget(caption);
        counts->addLayout(box, 1);
        return number;
    };
    header.owners = countColumn(QStringLiteral("teamOwnersCount"), kivo::tr(state, QStringLiteral("team_owners")));
    header.managers = countColumn(QStringLiteral("teamManagersCount"), kivo::tr(state, QStringLiteral("team_managers")));
    header.staff = countColumn(QStringLiteral("teamStaffCount"), kivo::tr(state, QStringLiteral("staff")));
    column->addLayout(counts);
    header.card = card;
    return header;
}

// The card has no parent yet and starts folded, as TeamFoldCard hides its body when constructed.
// The content is built at once, folded or not.
QWidget *makeTeamGuideCard(AppState &state)
{
    auto *card = new TeamFoldCard(QStringLiteral("teamGuideCard"), QStringLiteral("help_outline"));
    card->setTitle(kivo::tr(state, QStringLiteral("how_to_add_a_business_user")));
    card->setSubtitle(kivo::tr(state, QStringLiteral("owner_setup_and_qr_scanning_instructions")));
    QVBoxLayout *body = card->body();
    // Adds a heading and four numbered steps to the body. The text keys are put together from the
    // prefix and the number: "team_guide_owner_" and 2 read "team_guide_owner_2_title" and
    // "team_guide_owner_2_text". A fifth step needs both of its texts for each prefix as well as a
    // higher bound here. Capturing by reference is fine because the lambda is called only within
    // this function.
    const auto steps = [&](const QString &headingKey, const QString &prefix) {
        body->addWidget(teamBoldLabel(kivo::tr(state, headingKey), TextRole::Body, card));
        for (int number = 1; number <= 4; ++number) {
            auto *row = new QHBoxLayout;
            QLabel *circle = roleLabel(QString::number(number), TextRole::Caption, card, theme::accent);
            // A fixed width lines up the texts of all the steps, whichever digit stands before
            // them.
            circle->setFixedWidth(22);
            // Aligned to the top, so the number stays beside the step's title when the text under
            // it wraps over several lines.
            circle->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
            row->addWidget(circle);
            auto *texts = new QVBoxLayout;
            const QString step = prefix + QString::number(number);
            texts->addWidget(teamBoldLabel(kivo::tr(state, step + QStringLiteral("_title")), TextRole::Body, card));
            QLabel *line = roleLabel(kivo::tr(state, step + QStringLiteral("_text")), TextRole::Caption, card, theme::mutedText);
            line->setWordWrap(true);
            texts->addWidget(line);
            row->addLayout(texts, 1);
            body->addLayout(row);
        }
    };
    steps(QStringLiteral("on_the_owners_phone"), QStringLiteral("team_guide_owner_"));
    steps(QStringLiteral("on_the_employees_phone"), QStringLiteral("team_guide_employee_"));
    auto *note = new Surface(card);
    note->setFill(theme::infoSurface);
    note->setRadius(12);
    auto *noteLayout = new QVBoxLayout(note);
    noteLayout->setContentsMargins(12, 8, 12, 8);
    QLabel *noteText = roleLabel(
        kivo::tr(state, QStringLiteral("security_the_qr_code_works_once_and_expires_after_24_hours_tap_the_qr_button_beside_a_user_to_create")),
        TextRole::Caption, note);
    noteText->setWordWrap(true);
    noteLayout->addWidget(noteText);
    body->addWidget(note);
    return card;
}

// Appends to `body` without clearing it, so a second call on the same layout would list the menus
// twice; the caller empties it first when the business type changes.
void addMenusCatalog(AppState &state, const QString &businessType, QVBoxLayout *body, QWidget *card)
{
    for (const auto &[group, options] : groupedMenuCatalog(businessType)) {
        body->addWidget(teamBoldLabel(trBusinessGroup(state.languageProvider().state(), menuSectionSlug(group)),
                                      TextRole::Caption, card));
        for (const MenuPermissionOption &option : options) {
            // Each label is translated before joining, so the names stand in the screen's language
            // with that language's separator between them.
            QStringList opens;
            for (const QString &label : option.menuLabels)
                opens.append(kivo::tr(state, menuNameTextKey(label)));
            // One label holds both lines: the menu's own name, a line break, then the sentence
            // that names the menus it shows.
            QLabel *line = roleLabel(kivo::tr(state, menuNameTextKey(option.menuLabel)) + QLatin1Char('\n')
                                         + kivo::tr(state, QStringLiteral("team_menu_shows"),
                                                    {{QStringLiteral("menus"), opens.join(listSeparator(screenLanguage(state)))}}),
                                     TextRole::Caption, card);
            line->setWordWrap(true);
            body->addWidget(line);
        }
    }
}

// The list in `edited` is shared with the caller: it sets the first ticks, then each toggle
// changes it in place, so the caller finds the current choice there without asking the boxes. Each
// box's handler holds the shared pointer, which keeps the list alive as long as the boxes. The
// returned widget has no parent, so the caller takes it over.
QWidget *makeApprovalRulesEditor(AppState &state, const QString &businessType, std::shared_ptr<QStringList> edited,
                                 Qt::LayoutDirection direction)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    QLabel *intro = roleLabel(
        kivo::tr(state, QStringLiteral(
            "when_enabled_staff_submissions_wait_here_until_the_owner_approves_them_managers_and_the_owner_can_wo")),
        TextRole::Body, content);
    intro->setWordWrap(true);
    column->addWidget(intro);
    for (const auto &[group, description] : approvalActionLabelsFor(businessType)) {
        auto *box = new QCheckBox(buttonText(kivo::tr(state, QStringLiteral("approval_area_") + group, {})), content);
        box->setObjectName(QStringLiteral("approvalRule:") + group);
        // The box before its text, at the reading edge, as every check box of
        // the application sits.
        box->setLayoutDirection(direction);
        // Keys are compared with sameStockKey, not ==, so a stored key under another name of the
        // same group still ticks the box.
        const bool ticked = std::any_of(edited->begin(), edited->end(),
                                        [&group](const QString &key) { return sameStockKey(key, group); });
        // Set before the handler is connected, so showing the stored choice does not rewrite
        // `edited`.
        box->setChecked(ticked);
        // The handler runs long after this loop has ended, so it needs its own copy of the key.
        const QString key = group;
        QObject::connect(box, &QCheckBox::toggled, box, [edited, key](bool on) {
            // Every key that counts as this group is removed before one is added back. A list with
            // two names for the group therefore ends with one entry after ticking and none after
            // unticking. A ticked group moves to the end, so the order of the list carries no
            // meaning.
            edited->erase(std::remove_if(edited->begin(), edited->end(),
                                         [&key](const QString &k) { return sameStockKey(k, key); }),
                          edited->end());
            if (on)
                edited->append(key);
        });
        column->addWidget(box);
    }
    return content;
}

} // namespace kivo
