#pragma once

#include "features/signin/SignInLogic.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QDialog>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kivo {

class CountryPickerButton;
class CurrencyPickerField;
class TimeZonePickerField;

// The owner registration form, created empty each time it opens. "Create"
// checks the form and hands it to the submit step; the form stays open, with
// everything typed, while it is refused (its error beside the field it
// concerns, a server's refusal above the buttons) and closes accepted once
// the account is made. "Cancel" (or closing it any other way) rejects it.
class RegistrationDialog : public QDialog {
    Q_OBJECT
public:
    explicit RegistrationDialog(const QString &language, QWidget *parent = nullptr);

    RegistrationForm form() const;

    // What Create does with a form that passed its check: the failure's text,
    // or empty once the account is made. Without one, Create accepts.
    using Submit = std::function<QCoro::Task<RegistrationRefusal>(RegistrationForm)>;
    void setSubmit(Submit submit) { m_submit = std::move(submit); }
    // The error shown now (empty: none).
    QString errorText() const;

    // The reactions to the pickers (also what the pickers call).
    void pickCountry(const Country &country);
    void pickCurrency(const QString &code);
    void pickTimeZone(const QString &zone);

private:
    // The form's parts, top to bottom.
    void buildIntro(QVBoxLayout *layout, QWidget *content);
    void buildOwnerFields(QVBoxLayout *layout);
    void buildSignInFields(QVBoxLayout *layout, QWidget *content);
    void buildPassword(QVBoxLayout *layout);
    void buildBusinessType(QVBoxLayout *layout);
    void buildFrame(QWidget *content);
    void refresh();
    QCoro::Task<void> submitForm();
    // Shows the text under the part of the form it concerns (null: above the
    // buttons), and takes the keyboard there.
    void showError(const QString &text, QLabel *where, QWidget *field);

    QString m_language;
    Submit m_submit;
    QLabel *m_ownerError = nullptr;
    QLabel *m_contactError = nullptr;
    QLabel *m_passwordError = nullptr;
    QLabel *m_formError = nullptr;
    // The create request outlives a dialog closed meanwhile.
    ScreenGuard m_guard{this};
    QScrollArea *m_scroll = nullptr;
    RegistrationForm m_form = RegistrationForm::initial();
    QLineEdit *m_fullName = nullptr;
    QLineEdit *m_businessName = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_password = nullptr;
    QLabel *m_countryLine = nullptr;
    QLabel *m_dialPrefix = nullptr;
    CountryPickerButton *m_country = nullptr;
    TimeZonePickerField *m_timeZone = nullptr;
    CurrencyPickerField *m_currency = nullptr;
    QComboBox *m_businessType = nullptr;
};

} // namespace kivo
