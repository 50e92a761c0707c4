/*
 * Builds the two access forms and turns what was entered into a confirmed write. The static
 * functions newMember and access create the form and add its parts; m_adding records which of the
 * two it is, and m_existing which way of adding is showing. On confirm, the function from build()
 * picks newMemberWrite or accessWrite, and both end in withRules, which hangs the approval rules
 * on as a second step. If the write is refused, the function from refusalText() chooses the words
 * from the same two flags.
 */
#include "features/team/TeamMemberForm.h"

#include "core/AppState.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/Phone.h"
#include "core/TextLookup.h"
#include "features/team/TeamAccessEditor.h"
#include "features/team/TeamRules.h"
#include "net/ApiPaths.h"
#include "net/ConnectionFailure.h"
#include "ui/ButtonText.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ComboFit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

// Leaves a form without parts; newMember and access add them, and the write functions need
// m_editor, so a form is complete only when it comes from one of those two.
TeamMemberForm::TeamMemberForm(AppState &state, const Start &start, const QString &title, const QString &iconName,
                               const QString &confirmLabel, QWidget *page)
    : AppForm(title, iconName, page, confirmLabel), m_state(state), m_start(start)
{
    setMinimumWidth(480);
}

QString TeamMemberForm::text(const QString &key) const
{
    return kivo::tr(m_state, key);
}

TeamMemberForm *TeamMemberForm::newMember(AppState &state, const Start &start, const NewMemberStart &read, QWidget *page)
{
    auto *form = new TeamMemberForm(state, start, kivo::tr(state, QStringLiteral("add_a_new_user")),
                                    QStringLiteral("person_add"), kivo::tr(state, QStringLiteral("create_user")), page);
    form->setObjectName(QStringLiteral("teamAddUserDialog"));
    form->confirmButton()->setObjectName(QStringLiteral("teamCreateUserButton"));
    form->m_adding = true;
    // An unknown country code falls back to TZ, and to an empty Country if that is not found
    // either. This must come before addNewMemberParts, whose phone helper text names the country.
    form->m_country = countryByCode(read.countryCode).value_or(countryByCode(QStringLiteral("TZ")).value_or(Country{}));
    form->addNewMemberParts(read);
    const StaffAccessPreset preset = startingPreset(start.businessType);
    form->addEditor(QStringLiteral("staff"), preset.permissions, preset.key,
                    newMemberApprovals(read.rules.keys, start.businessType, preset.permissions),
                    QStringLiteral("a_co_owner_has_full_control_of_users_approvals_reports_and_settings_only_one_"
                                   "additional_owner_is_all"));
    // Comes after the parts are added, since showMode touches the info label, both mode buttons,
    // the person field and the account fields. The access form has none of these and never calls
    // it.
    form->showMode(false);
    return form;
}

TeamMemberForm *TeamMemberForm::access(AppState &state, const Start &start, const QJsonObject &member, QWidget *page)
{
    const QString title = kivo::tr(state, QStringLiteral("access_for_name"),
                                   {{QStringLiteral("name"), jsonText(member, QStringLiteral("full_name"))}});
    auto *form = new TeamMemberForm(state, start, title, QStringLiteral("manage_accounts"),
                                    kivo::tr(state, QStringLiteral("save_access")), page);
    form->setObjectName(QStringLiteral("teamEditAccessDialog"));
    form->confirmButton()->setObjectName(QStringLiteral("teamSaveAccessButton"));
    form->m_memberId = valueText(member.value(QStringLiteral("id")));
    // The preset is "custom" because the menus come from the member, not from a starting preset.
    form->addEditor(memberRole(member), editStartPermissions(member, start.businessType), QStringLiteral("custom"),
                    offeredApprovalRules(start.rules.keys, start.businessType),
                    QStringLiteral("this_user_will_receive_full_owner_access_a_business_can_have_only_two_owners"));
    // Nothing is saved without access: a co-owner, or one menu at least.
    TeamAccessEditor *editor = form->m_editor;
    // The check decides from the editor's current state, and the connection repeats it after each
    // change. The adding form has no such check: newMemberWrite tests the entry at confirm and
    // explains a failure in the error line.
    form->setReadyCheck([editor] { return editor->canSave(); });
    connect(editor, &TeamAccessEditor::changed, form, [form] { form->recheck(); });
    return form;
}

// What adding shows above the role: what each way does, the choice between
// a new account and a person of the other businesses (only with people),
// the error line, the person's choice and the new account's fields.
void TeamMemberForm::addNewMemberParts(const NewMemberStart &read)
{
    auto *infoBox = new Surface;
    infoBox->setFill(theme::infoSurface);
    infoBox->setRadius(12);
    auto *infoLayout = new QVBoxLayout(infoBox);
    infoLayout->setContentsMargins(12, 8, 12, 8);
    // Starts empty; showMode fills in the text for the chosen way.
    m_info = roleLabel(QString(), TextRole::Caption, infoBox);
    m_info->setObjectName(QStringLiteral("teamAddUserInfo"));
    m_info->setWordWrap(true);
    infoLayout->addWidget(m_info);
    addWidget(infoBox);

    auto *modes = new QWidget;
    auto *modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    m_newMode = makeOutlinedButton(text(QStringLiteral("create_new")), modes, QStringLiteral("person_add"));
    m_newMode->setObjectName(QStringLiteral("teamModeNew"));
    m_newMode->setCheckable(true);
    m_existingMode = makeOutlinedButton(text(QStringLiteral("from_my_businesses")), modes,
                                        QStringLiteral("business_center"));
    m_existingMode->setObjectName(QStringLiteral("teamModeExisting"));
    m_existingMode->setCheckable(true);
    modeRow->addWidget(m_newMode);
    modeRow->addWidget(m_existingMode);
    // With nobody to choose from, the switch stays hidden and m_existing remains false, so the
    // form can only create a new account.
    modes->setVisible(!read.people.isEmpty());
    addWidget(modes);
    // A switch forgets the last refusal: it was about the other way.
    connect(m_newMode, &QPushButton::clicked, this, [this] {
        showFormError(QString());
        showMode(false);
    });
    connect(m_existingMode, &QPushButton::clicked, this, [this] {
        showFormError(QString());
        showMode(true);
    });

    // Parts appear in the order they are added, so this call puts errors between the switch and
    // the fields, where both ways of adding show them.
    placeErrorLineNext();
    errorLine()->setObjectName(QStringLiteral("teamAddUserError"));

    m_person = new QComboBox;

    keepComboInPlace(m_person);
    m_person->setObjectName(QStringLiteral("teamPersonChoice"));
    // The label is for reading; the user id travels as item data and is what newMemberWrite sends.
    for (const QJsonObject &person : read.people)
        m_person->addItem(otherPersonLabel(person), valueText(person.value(QStringLiteral("user_id"))));
    // A combo box selects its first item as soon as one is added. Clearing that makes the user
    // choose; otherwise confirming at once would add whoever is first in the list.
    m_person->setCurrentIndex(-1);
    m_personField = appFieldDecoration(m_person, text(QStringLiteral("select_person")));
    addWidget(m_personField);
    addNewAccountFields();
}

void TeamMemberForm::addNewAccountFields()
{
    // Adds one text field and remembers its decorated widget in m_accountFields, so showMode can
    // hide label, helper and input together. The returned pointer is the input itself. The
    // static_cast is unchecked and relies on addText making a QLineEdit; a field with another
    // editor must not go through here.
    const auto line = [this](const QString &name, const QString &labelKey, const QString &helper) {
        FieldRules rules;
        rules.helper = helper;
        AppDecoratedField *field = addText(name, text(labelKey), QString(), rules);
        m_accountFields.append(field);
        return static_cast<QLineEdit *>(field->editor());
    };
    m_name = line(QStringLiteral("teamNewName"), QStringLiteral("full_name"), QString());
    m_email = line(QStringLiteral("teamNewEmail"), QStringLiteral("email_optional"),
                   text(QStringLiteral("use_email_phone_number_or_both")));
    m_phone = line(QStringLiteral("teamNewPhone"), QStringLiteral("phone_number_optional"),
                   kivo::tr(m_state, QStringLiteral("team_phone_helper"), {{QStringLiteral("country"), countryName(screenLanguage(m_state), m_country)}}));
    m_phone->setPlaceholderText(text(QStringLiteral("07xxxxxxxx")));
    m_password = line(QStringLiteral("teamNewPassword"), QStringLiteral("temporary_password"),
                      text(QStringLiteral("at_least_8_characters")));
    m_password->setEchoMode(QLineEdit::Password);
}

void TeamMemberForm::addEditor(const QString &role, const QStringList &permissions, const QString &preset,
                               const QStringList &approvals, const QString &noticeKey)
{
    TeamAccessEditor::Start start;
    start.businessType = m_start.businessType;
    start.viewerIsOwner = m_start.viewerIsOwner;
    start.role = role;
    start.permissions = permissions;
    start.preset = preset;
    start.approvals = approvals;
    start.ownerNoticeKey = noticeKey;
    // Both factories call this after their other parts, which places the editor below them.
    m_editor = new TeamAccessEditor(m_state, start);
    addWidget(m_editor);
}

void TeamMemberForm::showMode(bool existing)
{
    // newMemberWrite and refusalText read this flag later, so it must change together with what is
    // visible. Switching clears no field: a typed name or a chosen person is still there after
    // going back.
    m_existing = existing;
    m_info->setText(text(existing ? QStringLiteral("team_add_existing_info") : QStringLiteral("team_add_new_info")));
    m_personField->setVisible(existing);
    for (QWidget *field : std::as_const(m_accountFields))
        field->setVisible(!existing);
    // A click toggles a checkable button by itself, so clicking the active one would leave neither
    // checked. Setting both here keeps exactly one checked.
    m_newMode->setChecked(!existing);
    m_existingMode->setChecked(existing);
    setButtonText(confirmButton(),
                  text(existing ? QStringLiteral("add_to_this_business") : QStringLiteral("create_user")));
}

FormWriteBuild TeamMemberForm::build()
{
    // Returns a function, not a write, so the fields are read when it is called and not when the
    // form is set up. It holds this, so it may run only while the form exists.
    return [this]() { return m_adding ? newMemberWrite() : accessWrite(); };
}

FormRefusalText TeamMemberForm::refusalText()
{
    return [this](std::exception_ptr failure) -> QString {
        if (!m_adding)
            return writeRefusedText(this, failure);
        // Both texts depend on the way of adding. For an existing person the offline text equals
        // the fallback, so a lost connection also reads as "could_not_add_this_person"; a new
        // account tells a device without network apart from other connection failures.
        const QString fallback = text(m_existing ? QStringLiteral("could_not_add_this_person")
                                                 : QStringLiteral("could_not_create_this_user"));
        // A new user needs the server: asked for internet only when the
        // device has none.
        const QString offline = m_existing                             ? fallback
                                : deviceLacksNetwork(this, failure) ? text(QStringLiteral("team_create_user_offline"))
                                                                      : connectionFailureText(this, failure);
        return createMemberFailureText(failure, offline, fallback);
    };
}

std::optional<ConfirmedWrite> TeamMemberForm::newMemberWrite()
{
    const QString role = m_editor->role();
    const QStringList permissions = m_editor->permissions();
    ConfirmedWrite write;
    if (m_existing) {
        // Without a selection currentData is invalid and gives an empty id. That and an editor
        // with no menu chosen end in the same error text, and nothing is sent.
        const QString userId = m_person->currentData().toString();
        if (userId.isEmpty() || !m_editor->canSave()) {
            showFormError(text(QStringLiteral("team_select_person_error")));
            return std::nullopt;
        }
        // m_submitted is filled in place, not replaced, so a page that took the shared pointer
        // earlier sees the result. The recipient stays empty here because this way has no
        // invitation.
        write.path = kMembersFromExistingPath;
        write.body = ApiBody(existingMemberBody(userId, role, permissions));
        *m_submitted = TeamMemberSubmit{true, QString()};
        return withRules(std::move(write));
    }
    NewMemberEntry entry;
    entry.fullName = m_name->text();
    entry.email = m_email->text();
    entry.phone = m_phone->text();
    entry.password = m_password->text(); // as typed
    entry.role = role;
    entry.permissions = permissions;
    // The entry keeps the phone as typed; the international form is worked out beside it, and the
    // same value serves the check, the body and the recipient.
    const QString phone = internationalPhone(m_country.dialCode, entry.phone);
    if (!newMemberEntryValid(entry, phone)) {
        showFormError(text(QStringLiteral("team_new_user_error")));
        return std::nullopt;
    }
    write.path = kMembersPath;
    write.body = ApiBody(newMemberBody(entry, phone, m_country.isoCode));
    // With an e-mail and a phone the recipient is the e-mail; with a phone alone it is the
    // international number, not the digits typed.
    const QString email = newMemberEmail(entry);
    *m_submitted = TeamMemberSubmit{false, email.isEmpty() ? phone : email};
    return withRules(std::move(write));
}

std::optional<ConfirmedWrite> TeamMemberForm::accessWrite()
{
    // Returns nothing without a message, as the form's ready check already covers the same
    // condition.
    if (!m_editor->canSave())
        return std::nullopt;
    const QString role = m_editor->role();
    ConfirmedWrite write;
    write.method = QStringLiteral("PATCH");
    write.path = memberPath(m_memberId);
    // The menus pass through permissionsToSend together with the role, so the list sent can depend
    // on the role and need not equal the editor's list.
    write.body = ApiBody(QJsonObject{
        {QStringLiteral("role"), role},
        {QStringLiteral("permissions"), QJsonArray::fromStringList(permissionsToSend(role, m_editor->permissions()))}});
    return withRules(std::move(write));
}

ConfirmedWrite TeamMemberForm::withRules(ConfirmedWrite write) const
{
    nameLostAnswer(write, QStringLiteral("lost_answer_user"));
    // Compares the editor's approvals with the rules the form was opened with, so untouched rules
    // add no second request.
    std::optional<ConfirmedWrite> rules =
        approvalRulesWriteIfChanged(m_start.viewerIsOwner, m_start.rules, m_editor->approvals());
    if (rules) {
        // The closure owns its copy of the rules and does not hold this, so it can still run after
        // the form has closed. If the member's request was not sent, it returns nothing: a failed
        // access change must not leave changed approval rules behind.
        write.then = [rules = std::move(*rules)](const WriteOutcome &first) -> std::optional<ConfirmedWrite> {
            if (!first.sent())
                return std::nullopt;
            return rules;
        };
    }
    return write;
}

} // namespace kivo
