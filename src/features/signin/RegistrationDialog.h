#pragma once

#include "features/signin/SignInLogic.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kivo {

class CountryPickerButton;
class CurrencyPickerField;
class TimeZonePickerField;

// The owner registration form, created empty each time it opens. "Create"
// closes it accepted, "Cancel" (or closing it any other way) rejected; form()
// then gives what was entered.
class RegistrationDialog : public QDialog {
    Q_OBJECT
public:
    explicit RegistrationDialog(const QString &language, QWidget *parent = nullptr);

    RegistrationForm form() const;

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

    QString m_language;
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
