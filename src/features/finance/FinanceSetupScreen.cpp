/*
 * Shows the finance setup of one business and lets the user edit and save it. The constructor
 * builds a view area and an editor in one scrolling column, of which setEditing shows one at a
 * time; the view's content is rebuilt from m_setup on each change, while the editor's widgets are
 * built once and refilled. load() settles which copy of the setup counts and hands it to
 * showSetup. startEditing copies m_setup into m_editor, the fields and chips work on that copy,
 * and save() sends it and puts the result back through showSetup. Both coroutines test a ticket
 * after each wait before they touch the page again.
 */
#include "features/finance/FinanceSetupScreen.h"
#include "core/PluralText.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Json.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "features/finance/FinanceRules.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "net/OfflineApiCache.h"
#include "sync/FinanceSetupKeep.h"
#include "ui/AppComponents.h"
#include "ui/Chip.h"
#include "ui/HeroCard.h"
#include "ui/Icons.h"
#include "ui/Layouts.h"
#include "ui/MoneyInputFormatter.h"
#include "ui/SnackBar.h"
#include "ui/SectionTitle.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>


namespace kivo {

namespace {

const QString kOfflinePending = QStringLiteral("offline_pending");

// The caller gets the card back and its layout through the out pointer, already tied to the card,
// so content is added to the layout and the card itself is what gets placed.
QWidget *card(QWidget *parent, QVBoxLayout **column)
{
    auto *box = new Surface(parent);
    box->setRadius(theme::cardRadius);
    box->setFill(colorScheme().surface);
    box->setBorder(theme::cardBorder);
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(16, 14, 16, 14);
    (*column)->setSpacing(8);
    return box;
}

// The icon and colour of a money row of the view, by its setup field.
std::pair<QString, QColor> setupRowLook(const QString &field)
{
    if (field == QLatin1String("monthly_income"))
        return {QStringLiteral("payments"), theme::success};
    if (field == QLatin1String("lending_capital"))
        return {QStringLiteral("account_balance"), theme::info};
    if (field == QLatin1String("reserve_fund"))
        return {QStringLiteral("savings"), theme::success};
    if (field == QLatin1String("operating_capital"))
        return {QStringLiteral("account_balance_wallet"), theme::accent};
    return {QStringLiteral("savings"), theme::info}; // the monthly budget
}

// The text a refused save shows: the server's "detail" when the answer is an
// object with a text there, else the fallback.
QString refusedSaveText(std::exception_ptr failure, const QString &fallback)
{
    // An exception_ptr can be examined only by throwing it again. With a null pointer nothing is
    // thrown and the fallback at the end is returned.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        return detailOrFallback(error.body, fallback);
    } catch (const std::exception &error) {
        // The technical text goes to the log, and the user is shown the fallback.
        qCInfo(lcUi, "finance setup not saved: %s", error.what());
    }
    return fallback;
}

} // namespace

// Nothing is read here: the view area stays empty until load() calls showSetup.
FinanceSetupScreen::FinanceSetupScreen(AppState &state, QString businessType, QWidget *parent)
    : ShellPage(state, parent), m_businessType(std::move(businessType))
{
    setObjectName(QStringLiteral("FinanceSetupScreen"));
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(16, 8, 16, 4);
    headerColumn->setSpacing(2);
    QLabel *title = roleLabel(t("finance_setup"), TextRole::Title, header);
    title->setObjectName(QStringLiteral("financeSetupTitle"));
    applyTextRole(title, TextRole::Display);
    headerColumn->addWidget(title);
    QLabel *subtitle = roleLabel(t("finance_setup_subtitle"), TextRole::Caption, header, theme::mutedText);
    subtitle->setWordWrap(true);
    headerColumn->addWidget(subtitle);
    setHeader(header);

    auto *scroll = new QScrollArea(contentArea());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(12);
    scroll->setWidget(body);
    contentLayout()->addWidget(scroll, 1);

    m_view = new QWidget(body);
    m_view->setObjectName(QStringLiteral("financeSetupView"));
    m_viewLayout = new QVBoxLayout(m_view);
    m_viewLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_view);
    m_editorBox = new QWidget(body);
    m_editorBox->setObjectName(QStringLiteral("financeSetupEditor"));
    column->addWidget(m_editorBox);
    // The stretch takes up the spare height, so a short view or editor stays at the top of the
    // page.
    column->addStretch(1);
    // Needs m_editorBox to exist, as the buttons and cards are made inside it.
    buildEditor();
    // A child widget appears with its parent unless it is hidden explicitly, so without this the
    // editor would open below the view.
    m_editorBox->hide();

    // The amounts carry the currency code in their text, so a new currency needs new rows. Before
    // the first load m_setup is empty and there is nothing to rebuild. An open editor is not
    // touched, as it holds bare numbers.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] {
        if (!m_setup.isEmpty())
            buildView();
    });
}

bool FinanceSetupScreen::isPersonal() const
{
    return m_businessType == QLatin1String("personal_finance");
}

bool FinanceSetupScreen::isMicrofinance() const
{
    return m_businessType == QLatin1String("microfinance");
}

// Sources are tried in this order: the copy waiting to be sent, the server's answer, the offline
// cache, then the empty setup of the type. The loan settings are laid over the result unless it is
// a waiting copy.
QCoro::Task<void> FinanceSetupScreen::load()
{
    // Ticket and state are taken before the first wait, so the code after a wait can use them
    // without going through the page, which may no longer be wanted by then.
    const ScreenGuard::Ticket ticket = loadTicket();
    AppState &state = appState();
    // A setup kept on the device goes to the server first, now that it may be reachable.
    co_await sendPendingFinanceSetup(state);
    if (!ticket)
        co_return;

    // Stays empty when the request fails or the answer is not an object, which is what lets the
    // offline cache be tried further down.
    std::optional<QJsonObject> setup;
    try {
        const ApiResponse answer = co_await state.api().get(kFinanceSetupPath);
        if (answer.data.isObject())
            setup = answer.data.toObject();
    } catch (...) {
        qCInfo(lcUi, "finance setup not read: %s", qPrintable(kivo::failureText(std::current_exception())));
    }
    if (!ticket)
        co_return;
    // A copy still waiting for the server wins over any answer.
    const std::optional<QJsonObject> pending = pendingFinanceSetup(state);
    // Looked up after the request has returned, so a setup that was put aside while the answer was
    // on its way is seen as well.
    if (pending)
        setup = pending;
    // The cache is the last source asked. It is read under the path of the request above, and
    // content that is not an object is passed over.
    if (!setup) {
        const std::optional<QJsonValue> kept = readOfflineApiCache(state, kFinanceSetupPath);
        if (kept && kept->isObject())
            setup = kept->toObject();
    }
    // With no source at all the page still shows a complete form: zeros, 7 reminder days and the
    // default categories.
    QJsonObject shown = setup.value_or(emptyFinanceSetup(m_businessType));
    // A waiting copy may hold rates the user typed and has not sent, and the server's loan
    // settings would overwrite them.
    if (!pending) {
        try {
            const ApiResponse rules = co_await state.api().get(kLoanSettingsPath);
            const QJsonObject answer = rules.data.toObject();
            // Loan settings win over setup values of the same key. An answer that is not an object
            // reads as empty and changes nothing.
            for (auto it = answer.begin(); it != answer.end(); ++it)
                shown.insert(it.key(), it.value());
        } catch (...) {
            // A failure here is only logged, so the setup is still shown with the loan values it
            // already has.
            qCInfo(lcUi, "loan settings not read: %s", qPrintable(kivo::failureText(std::current_exception())));
        }
        if (!ticket)
            co_return;
    }
    // Set after the merge, so no answer can replace the type this page was opened for.
    shown.insert(QStringLiteral("business_type"), m_businessType);
    // Keeps the merged setup for the scope; a waiting copy is left exactly as it was saved.
    if (!pending)
        storeFinanceSetup(state, currentScope(state), shown);
    showSetup(shown);
}

void FinanceSetupScreen::showSetup(const QJsonObject &setup)
{
    // The member is set first because buildView and its helpers read m_setup and take no setup as
    // an argument.
    m_setup = setup;
    buildView();
}

// Builds one line of badge, label with optional help, and value. The row has no parent; the
// grouped card that receives the rows places it. The text in value is ready to show, while
// labelKey and helpKey are still to be looked up.
QWidget *FinanceSetupScreen::setupRow(const QString &iconName, const QColor &color, const QString &labelKey,
                                      const QString &value, bool unset, const QString &helpKey, const QString &valueName)
{
    AppState &state = appState();
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(12);
    line->addWidget(makeIconBadge(iconName, 18, colorScheme().onPrimary, QSize(34, 34), 10, color, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *label = roleLabel(kivo::tr(state, labelKey), TextRole::Body, row);
    label->setWordWrap(true);
    texts->addWidget(label);
    if (!helpKey.isEmpty()) {
        QLabel *help = roleLabel(kivo::tr(state, helpKey), TextRole::Caption, row, theme::mutedText);
        help->setWordWrap(true);
        texts->addWidget(help);
    }
    line->addLayout(texts, 1);
    QLabel *shown = roleLabel(value, TextRole::Body, row, unset ? theme::mutedText : QColor());
    // The name is made from the setup's key, for example "setupValue_reserve_fund", so each value
    // can be found by its field.
    shown->setObjectName(valueName);
    applyTextRole(shown, TextRole::Label, unset ? theme::mutedText : QColor());
    line->addWidget(shown, 0, Qt::AlignVCenter);
    return row;
}

// Throws the old content away and builds all of it again, so a changed setup, currency or set of
// rows needs no separate update code. Pointers into the old body, such as m_editButton, must be
// set anew here.
void FinanceSetupScreen::buildView()
{
    AppState &state = appState();
    const auto t = [&state](const QString &key) { return kivo::tr(state, key); };
    if (m_viewBody) {
        // deleteLater waits for the event loop. Hiding the old body at once keeps it from taking
        // room in the layout beside the new one until then.
        m_viewBody->hide();
        m_viewBody->deleteLater();
    }
    m_viewBody = new QWidget(m_view);
    auto *page = new QVBoxLayout(m_viewBody);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);
    m_viewLayout->addWidget(m_viewBody);
    // Worked out once so that the status tile and the summary card cannot disagree.
    const bool configured = financeSetupConfigured(m_businessType, m_setup);

    addStatusTiles(page, configured);
    if (configured)
        page->addWidget(buildSummaryCard());
    page->addWidget(buildSetupRows());
    page->addWidget(buildCategoriesCard());

    m_editButton = makeOutlinedButton(t(QStringLiteral("edit_finance_setup")), m_viewBody, QStringLiteral("edit"));
    m_editButton->setObjectName(QStringLiteral("editFinanceSetupButton"));
    // The view can be rebuilt while a save runs, for instance by a currency change. The new button
    // then has to take over the disabled state that setSaving gave the old one.
    m_editButton->setEnabled(!m_saving);
    connect(m_editButton, &QPushButton::clicked, this, [this] { startEditing(); });
    page->addWidget(m_editButton);
}

// The tile that says whether the setup is complete, and the one that says it
// waits on this device to be sent.
void FinanceSetupScreen::addStatusTiles(QVBoxLayout *page, bool configured)
{
    AppState &state = appState();
    const auto t = [&state](const QString &key) { return kivo::tr(state, key); };
    const QJsonObject &setup = m_setup;
    AppRecordTile::Fields status;
    // One colour serves both the icon and, at 0.08 opacity, the tile's background.
    const QColor statusColor = configured ? theme::success : theme::warning;
    status.leading = new IconLabel(configured ? QStringLiteral("check_circle") : QStringLiteral("info"), 26, statusColor);
    status.title = t(configured ? QStringLiteral("finance_setup_complete") : QStringLiteral("finance_setup_not_set"));
    status.subtitle =
        t(configured ? QStringLiteral("finance_setup_complete_help") : QStringLiteral("finance_setup_not_set_help"));
    status.background = withOpacity(statusColor, 0.08);
    auto *statusTile = new AppRecordTile(status, m_viewBody);
    statusTile->setObjectName(configured ? QStringLiteral("financeSetupCompleteTile")
                                         : QStringLiteral("financeSetupNotSetTile"));
    page->addWidget(statusTile);

    // A missing mark reads as false, so a setup that came straight from the server shows just the
    // first tile. Both tiles can appear together, since a waiting setup may be complete.
    if (setup.value(kOfflinePending).toBool()) {
        AppRecordTile::Fields offline;
        offline.leading = new IconLabel(QStringLiteral("cloud_off"), 26, theme::warning);
        offline.title = t(QStringLiteral("finance_setup_saved_offline"));
        offline.subtitle = keptOnDeviceText(this);
        offline.background = withOpacity(theme::warning, 0.08);
        auto *offlineTile = new AppRecordTile(offline, m_viewBody);
        offlineTile->setObjectName(QStringLiteral("financeSetupSavedOfflineTile"));
        page->addWidget(offlineTile);
    }
}

// The hero card of a complete setup: the monthly income of a personal
// business, else the total capital.
QWidget *FinanceSetupScreen::buildSummaryCard()
{
    AppState &state = appState();
    const QString language = state.languageProvider().state();
    const QString currency = state.currencyProvider.code();
    const auto t = [&state](const QString &key) { return kivo::tr(state, key); };
    const QJsonObject &setup = m_setup;
    auto *hero = new HeroCard(QStringLiteral("financeSetupSummaryCard"), m_viewBody);
    hero->setGradient(theme::accent, theme::info);
    hero->layout()->setContentsMargins(18, 16, 18, 16);
    QString label;
    QString value;
    if (isPersonal()) {
        label = t(QStringLiteral("monthly_income_salary"));
        value = financeMoneyLabel(language, currency, setup.value(QStringLiteral("monthly_income")));
    } else {
        label = t(QStringLiteral("finance_total_capital"));
        // Operating 300, lending 500 and reserve 50 show as 850. A business configured by its
        // budget alone has a total of 0, for which the label gives the "not set" text.
        value = financeMoneyLabel(language, currency, financeTotalCapital(setup));
    }
    hero->addLine(QStringLiteral("financeSetupSummaryLabel"), label, TextRole::Subtitle, HeroCard::Tone::Quiet);
    hero->addLine(QStringLiteral("financeSetupSummaryValue"), value, TextRole::Display);
    // The help line is kept to lenders with capital; the other types show label and value only.
    if (isMicrofinance() && financeTotalCapital(setup) > 0) {
        QLabel *help = hero->addLine(QStringLiteral("financeSetupSummaryHelp"), t(QStringLiteral("finance_total_capital_help")),
                                     TextRole::Caption, HeroCard::Tone::Quiet);
        help->setWordWrap(true);
    }
    return hero;
}

// The setup's values, one row each, as the business type has them.
QWidget *FinanceSetupScreen::buildSetupRows()
{
    AppState &state = appState();
    const QString language = state.languageProvider().state();
    const QString currency = state.currencyProvider.code();
    const QJsonObject &setup = m_setup;
    std::vector<QWidget *> rows;
    // The field list decides both which rows exist and their order, so a new setup field is added
    // in financeSetupFields and needs a case here only if its kind of value is new.
    for (const FinanceSetupField &entry : financeSetupFields(m_businessType, setup)) {
        // The heading goes in as a row of its own before the field that carries the mark, so it
        // sits inside the same grouped card.
        if (entry.startsLoanRules)
            rows.push_back(loanRulesHeading());
        const QJsonValue value = setup.value(entry.field);
        const QString valueName = QStringLiteral("setupValue_") + entry.field;
        switch (entry.value) {
        case FinanceSetupValue::Money: {
            const auto [icon, color] = setupRowLook(entry.field);
            rows.push_back(setupRow(icon, color, entry.labelKey, financeMoneyLabel(language, currency, value),
                                    financeValueUnset(value), entry.helpKey, valueName));
            break;
        }
        case FinanceSetupValue::Percent:
            rows.push_back(setupRow(QStringLiteral("percent"), theme::info, entry.labelKey,
                                    financePercentLabel(language, value), financeValueUnset(value), QString(), valueName));
            break;
        case FinanceSetupValue::Days:
            // The days are never shown as unset, because a missing value reads as "7". The count
            // goes through trCount so that the wording can follow the number.
            rows.push_back(setupRow(QStringLiteral("schedule"), theme::warning, entry.labelKey,
                                    trCount(state, QStringLiteral("days_before_due"), financeReminderDaysText(setup)),
                                    false, QString(), valueName));
            break;
        }
    }
    auto *grouped = new AppGroupedRecordCard(rows, {}, m_viewBody);
    grouped->setObjectName(QStringLiteral("financeSetupRows"));
    return grouped;
}

// The heading of the lender's loan rules among the setup's rows.
QWidget *FinanceSetupScreen::loanRulesHeading()
{
    auto *rules = new QWidget;
    auto *rulesLine = new QHBoxLayout(rules);
    rulesLine->setContentsMargins(12, 10, 12, 4);
    QLabel *heading = roleLabel(kivo::tr(appState(), QStringLiteral("default_loan_rules")), TextRole::Subtitle, rules);
    heading->setObjectName(QStringLiteral("setupLoanRulesHeading"));
    rulesLine->addWidget(heading);
    return rules;
}

// The transaction categories of the setup, as chips.
QWidget *FinanceSetupScreen::buildCategoriesCard()
{
    AppState &state = appState();
    const auto t = [&state](const QString &key) { return kivo::tr(state, key); };
    QVBoxLayout *categoriesColumn = nullptr;
    QWidget *categories = card(m_viewBody, &categoriesColumn);
    categories->setObjectName(QStringLiteral("financeSetupCategories"));
    auto *headingLine = new QHBoxLayout;
    headingLine->addWidget(new IconLabel(QStringLiteral("category"), 20, theme::accent, categories));
    headingLine->addWidget(roleLabel(t(QStringLiteral("transaction_categories")), TextRole::Subtitle, categories), 1);
    categoriesColumn->addLayout(headingLine);
    QLabel *help = roleLabel(t(QStringLiteral("transaction_categories_help")), TextRole::Caption, categories,
                             theme::mutedText);
    help->setWordWrap(true);
    categoriesColumn->addWidget(help);
    auto *chips = new QWidget(categories);
    auto *flow = new FlowLayout(chips, 6, 6);
    for (const QString &category : financeSetupCategories(m_businessType, m_setup)) {
        // Only the chip's text is translated; m_setup keeps the category as it is stored.
        auto *chip = new Chip(Chip::Kind::Action, shownFinanceCategory(screenLanguage(appState()), category), chips);
        chip->setObjectName(QStringLiteral("setupCategoryChip"));
        // These chips have no click handler, so they are left out of keyboard focus; the editor's
        // chips are the ones that act.
        chip->setFocusPolicy(Qt::NoFocus);
        flow->addWidget(chip);
    }
    categoriesColumn->addWidget(chips);
    return categories;
}

// Makes one input with its label and optional help, adds it to the column and returns the bare
// input. What sits in the layout is the decoration around it, which is why startEditing hides the
// decoration and not the input.
QLineEdit *FinanceSetupScreen::moneyField(QVBoxLayout *column, const QString &name, const QString &labelKey,
                                          const QString &helpKey, bool money)
{
    AppState &state = appState();
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    if (money) {
        MoneyInputFormatter::install(edit);
    } else {
        // A plain number field: what is not a whole number saves the default.
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    FieldDecoration decoration;
    if (!helpKey.isEmpty())
        decoration.helper = kivo::tr(state, helpKey);
    column->addWidget(appFieldDecoration(edit, kivo::tr(state, labelKey), decoration));
    return edit;
}

// Runs once, from the constructor. Values are not filled in here but in fillEditor each time
// editing starts, so the fields built must cover every setup the business type can have.
void FinanceSetupScreen::buildEditor()
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    auto *column = new QVBoxLayout(m_editorBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(buildEditorFields());
    column->addWidget(buildEditorCategories());

    auto *buttons = new QHBoxLayout;
    m_cancelButton = makeOutlinedButton(t("cancel"), m_editorBox);
    m_cancelButton->setObjectName(QStringLiteral("setupCancelButton"));
    m_saveButton = makeFilledButton(t("save"), m_editorBox, QStringLiteral("save"));
    m_saveButton->setObjectName(QStringLiteral("setupSaveButton"));
    buttons->addWidget(m_cancelButton, 1);
    buttons->addWidget(m_saveButton, 1);
    column->addLayout(buttons);
    // Cancel keeps the typed values until the next start of the editor.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        // Reads the fields into m_editor only; m_setup is not changed, so the view comes back with
        // the values it had.
        readEditor();
        setEditing(false);
    });
    connect(m_saveButton, &QPushButton::clicked, this, [this] { runAction(this, save()); });
}

// The value fields of the business type, with the setup's help line.
QWidget *FinanceSetupScreen::buildEditorFields()
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    QVBoxLayout *fields = nullptr;
    QWidget *fieldsCard = card(m_editorBox, &fields);
    QLabel *help = roleLabel(t("finance_setup_help"), TextRole::Caption, fieldsCard, theme::mutedText);
    help->setWordWrap(true);
    fields->addWidget(help);
    // The widest field list is built, including capital fields that a given setup may not need;
    // startEditing then hides those.
    for (const FinanceSetupField &entry : financeSetupEditorFields(m_businessType)) {
        if (entry.startsLoanRules) {
            QLabel *rules = roleLabel(t("default_loan_rules"), TextRole::Subtitle, fieldsCard);
            applyTextRole(rules, TextRole::Heading);
            fields->addWidget(rules);
        }
        // The reminder is a plain number field; the others take money input.
        m_fields.insert(entry.field, moneyField(fields, entry.editorName, entry.labelKey, entry.helpKey,
                                                entry.value != FinanceSetupValue::Days));
    }
    return fieldsCard;
}

// The categories being edited, with the field and button that add one.
QWidget *FinanceSetupScreen::buildEditorCategories()
{
    AppState &state = appState();
    const auto t = [&state](const char *key) { return kivo::tr(state, QString::fromLatin1(key)); };
    QVBoxLayout *categories = nullptr;
    QWidget *categoriesCard = card(m_editorBox, &categories);
    addTitleWithCaption(categories, categoriesCard, t("transaction_categories"), TextRole::Subtitle,
                        t("transaction_categories_editor_help"), TextRole::Caption, theme::mutedText);
    auto *addLine = new QHBoxLayout;
    m_newCategory = new QLineEdit;
    m_newCategory->setObjectName(QStringLiteral("setupNewCategory"));
    m_newCategory->setPlaceholderText(t("new_category_hint"));
    addLine->addWidget(appFieldDecoration(m_newCategory, t("new_category")), 1);
    m_addCategory = makeFilledButton(QString(), categoriesCard, QStringLiteral("add"));
    m_addCategory->setObjectName(QStringLiteral("setupAddCategory"));
    m_addCategory->setToolTip(t("add_category"));
    m_addCategory->setAccessibleName(t("add_category"));
    addLine->addWidget(m_addCategory, 0, Qt::AlignVCenter);
    categories->addLayout(addLine);
    // Enter in the field and the button beside it run the same step, so the duplicate check
    // applies to both.
    connect(m_newCategory, &QLineEdit::returnPressed, this, [this] { addEntryCategory(); });
    connect(m_addCategory, &QPushButton::clicked, this, [this] { addEntryCategory(); });
    m_chips = new QWidget(categoriesCard);
    m_chips->setObjectName(QStringLiteral("setupCategoryChips"));
    // Constructing the layout with m_chips as parent installs it there; showCategoryChips gets it
    // back through m_chips->layout().
    new FlowLayout(m_chips, 6, 6);
    categories->addWidget(m_chips);
    return categoriesCard;
}

// Ties each setup key to the text of m_editor that holds it, as one list used for both filling and
// reading. The pointers lead into m_editor, so the list must not outlive the page, and its keys
// must match those under which m_fields was filled.
std::vector<std::pair<QString, QString *>> FinanceSetupScreen::editorTexts()
{
    return {
        {QStringLiteral("lending_capital"), &m_editor.lendingCapital},
        {QStringLiteral("operating_capital"), &m_editor.operatingCapital},
        {QStringLiteral("reserve_fund"), &m_editor.reserveFund},
        {QStringLiteral("monthly_income"), &m_editor.monthlyIncome},
        {QStringLiteral("monthly_budget"), &m_editor.monthlyBudget},
        {QStringLiteral("default_loan_interest_rate"), &m_editor.interestRate},
        {QStringLiteral("default_loan_tax_rate"), &m_editor.taxRate},
        {QStringLiteral("late_penalty_rate"), &m_editor.penaltyRate},
        {QStringLiteral("loan_due_reminder_days"), &m_editor.reminderDays},
    };
}

void FinanceSetupScreen::fillEditor()
{
    for (const auto &[field, text] : editorTexts()) {
        // A key without an input gives null and is skipped: a personal business has no interest
        // rate field, for example.
        if (QLineEdit *edit = m_fields.value(field))
            edit->setText(*text);
    }
    showCategoryChips();
}

void FinanceSetupScreen::readEditor()
{
    // Fields the type does not show keep the values they were loaded with.
    for (const auto &[field, text] : editorTexts()) {
        if (QLineEdit *edit = m_fields.value(field))
            *text = edit->text();
    }
}

void FinanceSetupScreen::showCategoryChips()
{
    // The cast relies on the layout that buildEditorCategories put there; another kind of layout
    // on m_chips would break it.
    auto *flow = static_cast<FlowLayout *>(m_chips->layout());
    const QList<Chip *> old = m_chips->findChildren<Chip *>(QString(), Qt::FindDirectChildrenOnly);
    // This may run from the click of one of these chips, so the chip must outlive its own handler:
    // it leaves the layout and the screen now and is deleted once control is back in the event
    // loop.
    for (Chip *chip : old) {
        flow->removeWidget(chip);
        chip->deleteLater();
        chip->hide();
    }
    for (const QString &category : m_editor.categories) {
        auto *chip = new Chip(Chip::Kind::Action, shownFinanceCategory(screenLanguage(appState()), category), m_chips);
        chip->setObjectName(QStringLiteral("setupEditorCategoryChip"));
        chip->setIconName(QStringLiteral("close"), 16);
        chip->setToolTip(kivo::tr(appState(), QStringLiteral("delete")));
        // The stored text is captured by value, not the translated text on the chip, because
        // withoutEntryCategory looks for an exact match in the stored list.
        connect(chip, &QAbstractButton::clicked, this, [this, category] {
            m_editor.categories = withoutEntryCategory(m_editor.categories, category);
            showCategoryChips();
        });
        flow->addWidget(chip);
        // A child added to a parent that is already visible stays hidden until it is shown.
        chip->show();
    }
}

void FinanceSetupScreen::startEditing()
{
    // Starts over from the saved setup, so anything left from a cancelled edit is dropped.
    m_editor = financeSetupEditorOf(m_businessType, m_setup);
    fillEditor();
    // The editor offers the fields the view shows of this setup.
    QStringList shown;
    // Uses the setup itself, unlike the building of the editor: a sacco with lending capital 0
    // gets no lending field, while one that holds 200 does.
    for (const FinanceSetupField &entry : financeSetupFields(m_businessType, m_setup))
        shown << entry.field;
    // The loop goes from decoration to input because m_fields knows only the inputs. The new
    // category field is not in m_fields, so no key matches it and it stays visible.
    for (AppDecoratedField *field : m_editorBox->findChildren<AppDecoratedField *>()) {
        for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
            if (field->editor() == it.value())
                field->setVisible(shown.contains(it.key()));
        }
    }
    // Comes last, so the editor appears already filled and with the right fields.
    setEditing(true);
}

void FinanceSetupScreen::addEntryCategory()
{
    // The typed text is turned into its stored form before the duplicate check, so a default typed
    // in the user's language is recognised when its English name is already listed.
    const std::optional<QStringList> added = withEntryCategory(m_editor.categories, storedFinanceCategory(screenLanguage(appState()), m_newCategory->text()));
    // For a blank or repeated category the typed text is left in the field for the user to change.
    if (!added)
        return;
    m_editor.categories = *added;
    m_newCategory->clear();
    showCategoryChips();
}

void FinanceSetupScreen::setEditing(bool editing)
{
    m_editing = editing;
    m_view->setVisible(!editing);
    m_editorBox->setVisible(editing);
}

// Covers the controls that could start, cancel or change an edit during a save. The save button is
// handled by the BusyButton in save(), and a second save is stopped by m_saving.
void FinanceSetupScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_cancelButton->setEnabled(!saving);
    m_addCategory->setEnabled(!saving);
    // The edit button does not exist until the view has been built for the first time.
    if (m_editButton)
        m_editButton->setEnabled(!saving);
}

// Sends what the editor holds and acts on the four possible ends. A saved or offline-kept setup
// replaces m_setup, while a held or refused one leaves it as it was.
QCoro::Task<void> FinanceSetupScreen::save()
{
    // A second press while a save is running ends here, before anything is read or sent.
    if (m_saving)
        co_return;
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // The typed texts reach m_editor only through this call, so it has to come before the body is
    // built.
    readEditor();
    // The body holds every setup key, including those of hidden fields, which go back with the
    // values they were loaded with.
    const QJsonObject body = financeSetupBodyFrom(m_editor);
    const QJsonObject empty = emptyFinanceSetup(m_businessType);
    setSaving(true);
    // Lives until the coroutine ends, so it spans the wait below on every way out.
    const BusyButton busy(m_saveButton);
    // body and empty are locals of this coroutine, so they stay alive while the save runs.
    QCoro::Task<FinanceSetupSaved> saving = saveFinanceSetup(state, body, empty, m_businessType, watchedBy(ticket));
    const FinanceSetupSaved saved = co_await std::move(saving);
    if (!ticket)
        co_return;
    // Has to come before showSetup, since buildView takes the edit button's state from m_saving
    // and would otherwise create it disabled.
    setSaving(false);
    switch (saved.end) {
    case FinanceSetupSaved::End::Saved:
    case FinanceSetupSaved::End::SavedOffline: {
        QJsonObject shown = saved.setup;
        // Added again as load() does, so m_setup has the business type whichever way it was
        // filled.
        shown.insert(QStringLiteral("business_type"), m_businessType);
        // The view is rebuilt while still hidden, then shown, so the former values do not appear
        // in between.
        showSetup(shown);
        setEditing(false);
        showSnackBar(this, saved.end == FinanceSetupSaved::End::Saved ? kivo::tr(state, QStringLiteral("finance_setup_saved"))
                                                                      : keptOnDeviceText(this));
        break;
    }
    case FinanceSetupSaved::End::Held:
        // The change is not taken into m_setup, so the view that returns shows the values from
        // before the edit, along with the notice.
        showHeldNotice(this, saved.outcome);
        setEditing(false);
        break;
    case FinanceSetupSaved::End::Refused:
        // The editor stays open with what was typed.
        showSnackBar(this, refusedSaveText(saved.outcome.failure,
                                           kivo::tr(state, QStringLiteral("could_not_save_finance_setup"))));
        break;
    }
}

} // namespace kivo
