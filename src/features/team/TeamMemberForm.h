#pragma once

#include "core/Countries.h"
#include "features/team/TeamData.h"
#include "ui/AppForm.h"

#include <QJsonObject>
#include <QList>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kivo {

class TeamAccessEditor;

// What a confirmed member form wrote, for the page to tell once it closed.
struct TeamMemberSubmit {
    // A person of the owner's other businesses was added (no invitation).
    bool existing = false;
    // A new account: its e-mail, else its international phone.
    QString recipient;
};

// The access form of the Users page, one class for its two uses: adding a
// user (a new account, or a person of the owner's other businesses) and
// changing a member's role and menus. Both hold the role and menu editor;
// adding also the new account's fields or the person's choice. Its write is
// the member's request; approval rules the owner changed follow it as the
// write's next step.
//
// Object names: "teamAddUserDialog" ("teamAddUserInfo", "teamModeNew",
// "teamModeExisting", "teamAddUserError", "teamPersonChoice", "teamNewName",
// "teamNewEmail", "teamNewPhone", "teamNewPassword", "teamCreateUserButton")
// and "teamEditAccessDialog" ("teamSaveAccessButton").
class TeamMemberForm : public AppForm {
    Q_OBJECT
public:
    struct Start {
        QString businessType;
        bool viewerIsOwner = false;
        ApprovalRules rules;
    };

    // Adding a user; the choice of a person shows when there are people.
    static TeamMemberForm *newMember(AppState &state, const Start &start, const NewMemberStart &read, QWidget *page);
    // Changing the role and menus of a member (not an owner).
    static TeamMemberForm *access(AppState &state, const Start &start, const QJsonObject &member, QWidget *page);

    // The write read from the fields when the user confirms (nothing, with
    // the reason in the error line, for an entry that cannot be sent).
    FormWriteBuild build();
    // The text a refused write leaves in the open form.
    FormRefusalText refusalText();
    // Filled when a write was built; outlives the form.
    std::shared_ptr<const TeamMemberSubmit> submitted() const { return m_submitted; }

    TeamAccessEditor *editor() const { return m_editor; }

private:
    TeamMemberForm(AppState &state, const Start &start, const QString &title, const QString &iconName,
                   const QString &confirmLabel, QWidget *page);
    void addNewMemberParts(const NewMemberStart &read);
    void addNewAccountFields();
    void addEditor(const QString &role, const QStringList &permissions, const QString &preset,
                   const QStringList &approvals, const QString &noticeKey);
    void showMode(bool existing);
    std::optional<ConfirmedWrite> newMemberWrite();
    std::optional<ConfirmedWrite> accessWrite();
    // The write with the approval rules as its next step when they changed.
    ConfirmedWrite withRules(ConfirmedWrite write) const;
    QString text(const QString &key) const;

    AppState &m_state;
    Start m_start;
    bool m_adding = false;
    bool m_existing = false;
    QString m_memberId;
    Country m_country;
    std::shared_ptr<TeamMemberSubmit> m_submitted = std::make_shared<TeamMemberSubmit>();
    TeamAccessEditor *m_editor = nullptr;
    QLabel *m_info = nullptr;
    QPushButton *m_newMode = nullptr;
    QPushButton *m_existingMode = nullptr;
    QComboBox *m_person = nullptr;
    QWidget *m_personField = nullptr;
    QList<QWidget *> m_accountFields;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_password = nullptr;
};

} // namespace kivo
