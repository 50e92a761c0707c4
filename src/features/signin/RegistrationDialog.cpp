/*
 * Builds the owner registration form as one scrolling column, then checks and submits it.
 * buildFrame() runs after the other build steps because it wraps the finished column and puts the
 * keyboard in a field they made. Picked values (country, time zone, currency, business type) live
 * in m_form, while typed text stays in the line edits until form() merges the two. A pick changes
 * m_form and, except for the business type, calls refresh() to write the values back to the
 * widgets. submitForm() works on one snapshot, awaits the submit step, and either accepts the
 * dialog or shows one error line through showError().
 */
#include "features/signin/RegistrationDialog.h"

#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/HeroCard.h"
#include "ui/Icons.h"

#include "core/ListHelpers.h"
#include "core/TextLookup.h"
#include "ui/CountryPicker.h"
#include "ui/CurrencyPickerField.h"
#include "ui/TimeZonePickerField.h"
#include "ui/UserAction.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace kivo {

namespace {

// A wrapping line of text in a role, in the role's colour or the given one.
QLabel *wrapped(const QString &text, TextRole role, const QColor &color = {})
{
    QLabel *label = roleLabel(text, role, nullptr, color);
    label->setWordWrap(true);
    return label;
}

// An icon-less section title: the title over a muted subtitle.
QWidget *sectionTitle(const QString &title, const QString &subtitle)
{
    // Made without a parent: the layout the caller adds it to brings it into the dialog.
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 4);
    layout->setSpacing(2);
    layout->addWidget(wrapped(title, TextRole::Heading));
    layout->addWidget(wrapped(subtitle, TextRole::Caption, theme::secondaryText));
    return box;
}

// A line under a part of the form for its error, hidden until it has one.
QLabel *errorLine(const QString &name)
{
    QLabel *label = wrapped(QString(), TextRole::Caption, theme::danger);
    label->setObjectName(name);
    // The text can come from the submit step, and a QLabel left on its automatic format would
    // render anything in it that looks like markup.
    label->setTextFormat(Qt::PlainText);
    // Hidden explicitly, which errorText() relies on: it takes the first line that is not hidden
    // as the current error.
    label->hide();
    return label;
}

} // namespace

RegistrationDialog::RegistrationDialog(const QString &language, QWidget *parent) : QDialog(parent), m_language(language)
{
    setObjectName(QStringLiteral("registrationDialog"));
    setWindowTitle(kivo::tr(language, QStringLiteral("create_business_account")));
    setModal(true);

    // Made inside the dialog so that the pickers below find the language of
    // the window from the start.
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);

    buildIntro(layout, content);
    buildOwnerFields(layout);
    buildSignInFields(layout, content);
    buildPassword(layout);
    buildBusinessType(layout);
    buildFrame(content);
    resize(460, 640);
    // Runs once all the labels and pickers it writes to exist; it fills the country line and the
    // dial prefix, which the build steps leave blank.
    refresh();
}

// The online-only notice and the welcome card.
void RegistrationDialog::buildIntro(QVBoxLayout *layout, QWidget *content)
{
    const QString &language = m_language;
    QLabel *notice = wrapped(kivo::tr(language, QStringLiteral("internet_required_once_to_create_owner_account")), TextRole::Body);
    notice->setObjectName(QStringLiteral("onlineOnlyNotice"));
    auto *noticeBox = new Surface(content);
    noticeBox->setRadius(10);
    noticeBox->setFill(theme::infoSurface);
    auto *noticeLayout = new QVBoxLayout(noticeBox);
    noticeLayout->setContentsMargins(10, 10, 10, 10);
    noticeLayout->addWidget(notice);
    layout->addWidget(noticeBox);
    auto *welcome = new HeroCard(QStringLiteral("registrationWelcome"), content);
    welcome->setRadius(12);
    welcome->setGradient(theme::brandDark, theme::brandLight);
    welcome->layout()->setContentsMargins(12, 12, 12, 12);
    welcome->addLine(QStringLiteral("registrationWelcomeTitle"), kivo::tr(language, QStringLiteral("set_up_your_business")),
                     TextRole::Label);
    welcome->addLine(QStringLiteral("registrationWelcomeText"),
                     kivo::tr(language, QStringLiteral("create_owner_account_invite_staff_later")), TextRole::Body)
        ->setWordWrap(true);
    layout->addWidget(welcome);
}

// The owner's name and the business's name.
void RegistrationDialog::buildOwnerFields(QVBoxLayout *layout)
{
    const QString &language = m_language;
    layout->addWidget(sectionTitle(kivo::tr(language, QStringLiteral("owner_details")),
                                   kivo::tr(language, QStringLiteral("tell_us_who_will_manage_this_account"))));
    auto *fields = new QFormLayout;
    m_fullName = new QLineEdit;
    m_fullName->setObjectName(QStringLiteral("fullNameField"));
    fields->addRow(kivo::tr(language, QStringLiteral("your_full_name")), m_fullName);
    m_businessName = new QLineEdit;
    m_businessName->setObjectName(QStringLiteral("businessNameField"));
    fields->addRow(kivo::tr(language, QStringLiteral("business_name")), m_businessName);
    layout->addLayout(fields);
    // One line serves both names; submitForm() decides which of the two fields gets the keyboard.
    m_ownerError = errorLine(QStringLiteral("registrationOwnerError"));
    layout->addWidget(m_ownerError);
}

// The e-mail, the country with its time zone and currency, and the phone.
void RegistrationDialog::buildSignInFields(QVBoxLayout *layout, QWidget *content)
{
    const QString &language = m_language;
    layout->addWidget(sectionTitle(kivo::tr(language, QStringLiteral("sign_in_details")),
                                   kivo::tr(language, QStringLiteral("use_an_email_phone_number_or_both"))));
    auto *contact = new QFormLayout;
    m_email = new QLineEdit;
    m_email->setObjectName(QStringLiteral("emailField"));
    // Only a hint for on-screen keyboards: nothing is refused while typing, so the text can still
    // be anything when form() reads it.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_email->setToolTip(kivo::tr(language, QStringLiteral("use_email_phone_number_or_both")));
    contact->addRow(kivo::tr(language, QStringLiteral("email_optional")), m_email);
    layout->addLayout(contact);

    m_countryLine = new QLabel;
    m_countryLine->setObjectName(QStringLiteral("phoneCountryLine"));
    layout->addWidget(m_countryLine);
    CountryPickerOptions options;
    options.favouriteCodes = {QStringLiteral("TZ"), QStringLiteral("KE"), QStringLiteral("UG"), QStringLiteral("RW"),
                              QStringLiteral("ZA"), QStringLiteral("US"), QStringLiteral("GB")};
    options.searchHint = kivo::tr(language, QStringLiteral("search_all_countries"));
    // Each picker starts from the value in m_form and reports a choice through its callback. The
    // callback goes to the matching public pick method, so a choice in the window and a direct
    // call take the same path.
    m_country = new CountryPickerButton(m_form.country, [this](const Country &c) { pickCountry(c); }, options);
    m_country->setObjectName(QStringLiteral("countryButton"));
    layout->addWidget(m_country);
    // Given the recommended zone of the country as well as the selected one: the two differ once
    // the user picks another zone, and refresh() keeps both up to date.
    m_timeZone = new TimeZonePickerField(m_form.timeZone, [this](const QString &z) { pickTimeZone(z); },
                                         m_form.country.recommendedTimeZone(), content);
    m_timeZone->setObjectName(QStringLiteral("timeZoneField"));
    layout->addWidget(m_timeZone);
    m_currency = new CurrencyPickerField(m_form.currency, [this](const QString &c) { pickCurrency(c); },
                                         kivo::tr(language, QStringLiteral("currency")));
    m_currency->setObjectName(QStringLiteral("currencyField"));
    layout->addWidget(m_currency);

    auto *phoneRow = new QHBoxLayout;
    // The prefix is a label beside the field, not part of its text. form() hands on just what was
    // typed, and the country goes along separately in m_form.
    m_dialPrefix = new QLabel;
    m_dialPrefix->setObjectName(QStringLiteral("dialPrefix"));
    m_phone = new QLineEdit;
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_phone->setPlaceholderText(kivo::tr(language, QStringLiteral("phone_number_optional")));
    m_phone->setToolTip(kivo::tr(language, QStringLiteral("you_can_type_a_local_number_like_07_and_the_country_code_is_added_automatically")));
    phoneRow->addWidget(m_dialPrefix);
    phoneRow->addWidget(m_phone, 1);
    layout->addLayout(phoneRow);
    layout->addWidget(wrapped(kivo::tr(language, QStringLiteral("you_can_type_a_local_number_like_07_and_the_country_code_is_added_automatically")),
                              TextRole::Caption, theme::secondaryText));
    // E-mail and phone share this line, because a refusal can concern either of them.
    m_contactError = errorLine(QStringLiteral("registrationContactError"));
    layout->addWidget(m_contactError);
}

// The password with its show/hide eye.
void RegistrationDialog::buildPassword(QVBoxLayout *layout)
{
    const QString &language = m_language;
    auto *passwordRow = new QHBoxLayout;
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("registrationPasswordField"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(kivo::tr(language, QStringLiteral("password_8_characters")));
    // The same eye as the sign-in page's, drawn from the icon font.
    auto *eye = new QPushButton;
    eye->setObjectName(QStringLiteral("registrationPasswordToggle"));
    eye->setFlat(true);
    eye->setIcon(materialIcon(QStringLiteral("visibility"), theme::mutedText, 18));
    eye->setIconSize(QSize(18, 18));
    // The state is read before the switch, so hidden describes what is being left: a click on a
    // hidden password shows it and puts visibility_off on the button, and the next click reverses
    // both.
    connect(eye, &QPushButton::clicked, this, [this, eye] {
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), theme::mutedText, 18));
    });
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(eye);
    layout->addLayout(passwordRow);
    m_passwordError = errorLine(QStringLiteral("registrationPasswordError"));
    layout->addWidget(m_passwordError);
}

// The type of business, by groups.
void RegistrationDialog::buildBusinessType(QVBoxLayout *layout)
{
    const QString &language = m_language;
    layout->addWidget(sectionTitle(kivo::tr(language, QStringLiteral("business_setup")),
                                   kivo::tr(language, QStringLiteral("app_will_prepare_suitable_menus"))));
    m_businessType = new QComboBox;
    m_businessType->setObjectName(QStringLiteral("businessTypeField"));
    m_businessType->setToolTip(kivo::tr(language, QStringLiteral("type_of_business")));
    // The combo box owns the model. Group headings are rows of it too, so a row number says
    // nothing about the business type; the value is kept under Qt::UserRole and read from there.
    auto *model = new QStandardItemModel(m_businessType);
    for (const BusinessTypeDropdownItem &item : businessTypeDropdownItems(language)) {
        auto *row = new QStandardItem(item.label);
        row->setData(item.value, Qt::UserRole);
        if (item.isHeader) {
            // Without these two flags a heading can still be read in the list, but neither mouse
            // nor keyboard can choose it.
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            QFont bold = row->font();
            bold.setBold(true);
            row->setFont(bold);
        }
        model->appendRow(row);
    }
    m_businessType->setModel(model);
    // findData() gives -1 when no row carries the form's type, and setCurrentIndex(-1) then leaves
    // the box without a choice.
    const int start = m_businessType->findData(m_form.businessType, Qt::UserRole);
    m_businessType->setCurrentIndex(start);
    // Connected after the starting row is set, so that filling the box does not reach
    // pickBusinessType() as if the user had chosen. The signal comes only when the row changes, so
    // choosing the same type again does nothing.
    connect(m_businessType, &QComboBox::currentIndexChanged, this,
            [this](int) { m_form.pickBusinessType(m_businessType->currentData(Qt::UserRole).toString()); });
    layout->addWidget(new QLabel(kivo::tr(language, QStringLiteral("type_of_business"))));
    layout->addWidget(m_businessType);
    layout->addWidget(wrapped(kivo::tr(language, QStringLiteral("modules_are_selected_for_this_business_type_and_can_be_changed_later")),
                              TextRole::Caption, theme::secondaryText));
}

// The title, the scrolling fields and the Cancel and Create buttons.
void RegistrationDialog::buildFrame(QWidget *content)
{
    const QString &language = m_language;
    auto *scroll = new QScrollArea;
    m_scroll = scroll;
    // Makes the content follow the width of the scroll area, so the wrapped lines break at its
    // edge. setWidget() also hands the content over to the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *outer = new QVBoxLayout(this);
    QLabel *title = roleLabel(kivo::tr(language, QStringLiteral("create_business_account")), TextRole::Title);
    outer->addWidget(title);
    outer->addWidget(scroll, 1);
    // Placed outside the scroll area, so it stays in sight wherever the form is scrolled;
    // showError() therefore does not scroll to it.
    m_formError = errorLine(QStringLiteral("registrationFormError"));
    outer->addWidget(m_formError);
    auto *buttons = new QDialogButtonBox;
    auto *cancel = buttons->addButton(kivo::tr(language, QStringLiteral("cancel")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("dialogCancelButton"));
    // The button has the accept role, but the box's accepted signal is left unconnected on purpose
    // of the flow below: a press leads to submitForm() alone, and that decides when to call
    // accept().
    auto *create = buttons->addButton(kivo::tr(language, QStringLiteral("create")), QDialogButtonBox::AcceptRole);
    create->setObjectName(QStringLiteral("dialogConfirmButton"));
    // Create checks and sends; the form closes only once the account is made.
    connect(create, &QPushButton::clicked, this, [this] { runAction(this, submitForm()); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
    // Asked for before the window is shown, this makes the name the field that has the keyboard
    // once the dialog becomes active.
    m_fullName->setFocus(Qt::OtherFocusReason);
}

// Suspends while the submit step runs, and the dialog may be gone when it resumes. The ticket is
// taken before that and tested before a member is touched again.
QCoro::Task<void> RegistrationDialog::submitForm()
{
    const ScreenGuard::Ticket ticket = m_guard.ticket();
    // The check, the request and the choice of the error line all use this copy, so edits made
    // during the request do not mix in.
    const RegistrationForm entered = form();
    const QString check = entered.checkError();
    if (!check.isEmpty()) {
        const QString text = signInMessageIn(m_language, check);
        // checkError() gives only a text, so the fields are tested again to find its place: a
        // blank name first, then a password under 8 characters (7 is refused here, 8 is not), and
        // whatever is left goes to the contact line. A new check in the form needs a branch here
        // too, or its text lands under the contact fields.
        if (entered.fullName.trimmed().isEmpty() || entered.businessName.trimmed().isEmpty())
            showError(text, m_ownerError, entered.fullName.trimmed().isEmpty() ? m_fullName : m_businessName);
        else if (entered.password.size() < 8)
            showError(text, m_passwordError, m_password);
        else
            showError(text, m_contactError, m_email);
        co_return;
    }
    // A null place matches none of the lines, so this clears the error of an earlier try before
    // the new request.
    showError(QString(), nullptr, nullptr);
    if (!m_submit) {
        accept();
        co_return;
    }
    const RegistrationRefusal failure = co_await m_submit(entered);
    if (!ticket)
        co_return;
    // An empty text is what marks success. For a contact already in use the keyboard goes to the
    // e-mail if one was typed, even with a phone beside it, and to the phone otherwise.
    if (failure.text.isEmpty())
        accept();
    else if (failure.contactInUse)
        showError(failure.text, m_contactError, entered.email.trimmed().isEmpty() ? m_phone : m_email);
    else
        showError(failure.text, m_formError, nullptr);
}

// Writes all four lines on each call, so at most one of them is showing afterwards, and none when
// the text is empty.
void RegistrationDialog::showError(const QString &text, QLabel *where, QWidget *field)
{
    for (QLabel *line : {m_ownerError, m_contactError, m_passwordError, m_formError}) {
        line->setText(line == where ? text : QString());
        line->setVisible(line == where && !text.isEmpty());
    }
    if (where && where != m_formError)
        m_scroll->ensureWidgetVisible(where);
    // Scrolled to after the error line, so when the two do not fit in view together the field wins
    // and can be typed in at once.
    if (field) {
        m_scroll->ensureWidgetVisible(field);
        field->setFocus(Qt::OtherFocusReason);
    }
}

// Asks isHidden() rather than isVisible(), which would be false for all the lines while the dialog
// itself is not on screen.
QString RegistrationDialog::errorText() const
{
    for (const QLabel *line : {m_ownerError, m_contactError, m_passwordError, m_formError}) {
        if (!line->isHidden())
            return line->text();
    }
    return {};
}

// refresh() rewrites all the pickers, so anything else the form changes along with the country
// shows at once.
void RegistrationDialog::pickCountry(const Country &country)
{
    m_form.pickCountry(country);
    refresh();
}

void RegistrationDialog::pickCurrency(const QString &code)
{
    m_form.pickCurrency(code);
    refresh();
}

void RegistrationDialog::pickTimeZone(const QString &zone)
{
    // Set directly, while country and currency go through methods of the form.
    m_form.timeZone = zone;
    refresh();
}

// Carries values from m_form to the widgets, not back. The typed fields are left alone, so
// changing the country keeps the text already entered.
void RegistrationDialog::refresh()
{
    m_countryLine->setText(kivo::tr(m_language, QStringLiteral("phone_country_name"), {{QStringLiteral("country"), countryName(m_language, m_form.country)}}));
    m_country->setCountry(m_form.country);
    m_timeZone->setSelectedZone(m_form.timeZone);
    m_timeZone->setRecommendedZone(m_form.country.recommendedTimeZone());
    m_currency->setSelectedCode(m_form.currency);
    // A dial code of 255 reads "+255 " with a space after it; a country without a code gets an
    // empty prefix.
    m_dialPrefix->setText(m_form.country.dialCode.isEmpty() ? QString() : QLatin1Char('+') + m_form.country.dialCode + QLatin1Char(' '));
}

// Starts from m_form so that the picks come along. Typed text is copied untrimmed: a name of three
// spaces arrives as three spaces, and submitForm() trims it itself to see that it is missing.
RegistrationForm RegistrationDialog::form() const
{
    RegistrationForm out = m_form;
    out.fullName = m_fullName->text();
    out.businessName = m_businessName->text();
    out.email = m_email->text();
    out.phone = m_phone->text();
    out.password = m_password->text();
    return out;
}

} // namespace kivo
