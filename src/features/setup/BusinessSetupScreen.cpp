/*
 * Shows the setup page of a business as a list of tiles, with a danger zone below them for
 * deleting the business. A tap starts a coroutine that takes a page ticket, reads what it needs,
 * opens a dialog or sheet and sends the confirmed change through the app's write queue. After a
 * wait, the ticket is checked before the page is touched, because the page may have closed
 * meanwhile. Changes that went through move the business profile revision or set the app's
 * language and currency, which other pages share. The danger zone is rebuilt from the stored
 * profile on each load.
 */
#include "features/setup/BusinessSetupScreen.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/BusinessMenus.h"
#include "core/Json.h"
#include "core/ListHelpers.h"
#include "core/Logging.h"
#include "core/MemberAccess.h"
#include "core/TextLookup.h"
#include "features/setup/MenuOrderSheet.h"
#include "features/setup/SetupRules.h"
#include "features/shell/PageRegistry.h"
#include "features/shell/ShellNavigation.h"
#include "net/ApiError.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "core/Approvals.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/BottomSheet.h"
#include "ui/CountryPicker.h"
#include "ui/CurrencyPickerField.h"
#include "ui/DialogService.h"
#include "ui/Icons.h"
#include "ui/PaymentMethodFields.h"
#include "ui/SnackBar.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "ui/TimeZonePickerField.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>

namespace kivo {

namespace {

// One row of the setup list: an icon, a title over a subtitle and a chevron;
// the whole row is the button.
class SetupTile : public QPushButton {
public:
    // The button has no text or icon of its own: the row is made of child labels in a layout
    // placed on it, which is why the mouse and size handling below are needed.
    SetupTile(const QString &icon, const QString &title, const QString &subtitle, const QColor &iconColor,
              QWidget *parent = nullptr)
        : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(64);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(14);
        auto *leading = new IconLabel(icon, 24, iconColor, this);
        row->addWidget(leading);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_title = roleLabel(title, TextRole::Body, this);
        QFont bold = m_title->font();
        bold.setWeight(QFont::DemiBold);
        m_title->setFont(bold);
        texts->addWidget(m_title);
        // An empty subtitle gets no label at all, so the title stands alone in the middle of the
        // row instead of above a blank line.
        if (!subtitle.isEmpty()) {
            auto *sub = roleLabel(subtitle, TextRole::Caption, this);
            sub->setWordWrap(true);
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);
        // Mirrored in a right-to-left application.
        auto *chevron = new IconLabel(QStringLiteral("chevron_right"), 22, colorScheme().resolvedOnSurfaceVariant(), this);
        row->addWidget(chevron);
        // Presses on the labels must fall through to the button, or only the gaps between them
        // would react. The loop runs last because it reaches only the children that exist by now;
        // a widget added later needs the attribute set on its own.
        for (QWidget *child : findChildren<QWidget *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // QPushButton works out its size from its own text and icon, which are not set here. The
    // layout's sizes are given instead, so the row grows with its labels.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

private:
    QLabel *m_title = nullptr;
};

// The business-type list: group headings (not choosable) over their types.
QComboBox *businessTypeCombo(const QString &language, const QString &current)
{
    auto *combo = new QComboBox;
    combo->setObjectName(QStringLiteral("businessTypeField"));
    auto *model = new QStandardItemModel(combo);
    for (const BusinessTypeDropdownItem &item : businessTypeDropdownItems(language)) {
        auto *row = new QStandardItem(item.label);
        // The value is stored under Qt::UserRole, the role that findData below and the dialog's
        // currentData read; the visible text is only the label.
        row->setData(item.value, Qt::UserRole);
        if (item.isHeader) {
            // Without these two flags a heading is still drawn but cannot be picked with the mouse
            // or the keyboard.
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            QFont bold = row->font();
            bold.setBold(true);
            row->setFont(bold);
        }
        model->appendRow(row);
    }
    combo->setModel(model);
    // A type that is not in the list gives index -1, so the box shows no choice. The caller
    // connects its handler only after this function returns, so setting the first index never
    // counts as a choice by the user.
    combo->setCurrentIndex(combo->findData(current, Qt::UserRole));
    return combo;
}

// The profile's enabled modules, a tick before each name: rows of one list
// (never a widget per module), as tall as its rows, for reading only.
QListView *enabledModulesList(const QJsonArray &modules)
{
    auto *model = new QStandardItemModel;
    const QIcon tick = materialIcon(QStringLiteral("check"), colorScheme().primary, 18);
    for (const QJsonValue &module : modules) {
        // Module keys are made readable by turning underscores into spaces: "stock_control" is
        // shown as "stock control". The names are not translated here.
        auto *row = new QStandardItem(tick, valueText(module).replace(QLatin1Char('_'), QLatin1Char(' ')));
        row->setFlags(Qt::ItemIsEnabled);
        model->appendRow(row);
    }
    auto *list = new QListView;
    // The model is made before the list, so it is given its parent here and is deleted together
    // with the list.
    model->setParent(list);
    list->setObjectName(QStringLiteral("enabledModulesList"));
    list->setModel(model);
    applyTextRole(list, TextRole::Body);
    list->setIconSize(QSize(18, 18));
    list->setUniformItemSizes(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->viewport()->setAutoFillBackground(false);
    // One row's height is enough to work out the whole, because the rows are uniform: 5 rows of 24
    // pixels and a frame width of 0 give 120. The text role and icon size must be set before this
    // line, since they change the row height. With scroll bars off, a list that is too short would
    // cut off its last rows. An empty model has no row 0 to measure, so it gets 0.
    list->setFixedHeight(model->rowCount() > 0 ? model->rowCount() * list->sizeHintForRow(0) + 2 * list->frameWidth() : 0);
    if (model->rowCount() == 0)
        list->hide();
    return list;
}

// An answer that is not a JSON object, such as an array or null, becomes an empty object. Callers
// can then look up keys without a check and get empty values.
QJsonObject objectOf(const ApiResponse &answer)
{
    return answer.data.isObject() ? answer.data.toObject() : QJsonObject();
}

// The record a dialog starts from. A failed read reaches the tap's action,
// which shows why the dialog did not open.
QCoro::Task<std::optional<QJsonObject>> readForDialog(AppState &state, QString path)
{
    // The path is taken by value so that it lives in the coroutine's frame during the wait. Every
    // answer that arrives gives a filled optional, possibly with an empty object; a failure leaves
    // as an exception and not as an empty optional.
    const ApiResponse answer = co_await state.api().get(path);
    co_return objectOf(answer);
}

// A setup form's change (PUT): online only. What the device does once the
// server took it runs whatever became of the form or the page.
ConfirmedWrite setupPut(QString path, QJsonObject body, std::function<void(AppState &)> whenTaken)
{
    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = std::move(path);
    write.body = ApiBody(std::move(body));
    // The app state comes in as an argument when the server has taken the write. By then the form
    // may be gone, so whenTaken should hold copies of values and never a widget.
    write.afterSent = [whenTaken = std::move(whenTaken)](AppState &state, const SessionScope &, const ApiResponse &) {
        whenTaken(state);
    };
    return write;
}

// A refused setup change stays in its form, with what was chosen.
FormRefusalText setupRefusal(AppForm *form)
{
    // The form is held as a plain pointer, so the returned function is to be called only while the
    // form exists.
    return [form](std::exception_ptr failure) { return writeRefusedText(form, failure); };
}

// The regional form's language field: a choice changes the working values.
void addRegionalLanguageField(AppState *state, AppForm *form, const std::shared_ptr<RegionalValues> &values)
{
    auto *language = new QComboBox;
    language->setObjectName(QStringLiteral("regionalLanguageField"));
    // The code goes in as the item's user data, which is the default role of both findData and
    // currentData, so no role is named below.
    for (const auto &[code, name] : regionalLanguages())
        language->addItem(name, code);
    // Chosen before the signal is connected, so showing the saved language does not count as a new
    // choice. A language missing from the list gives -1: the box is blank and the working value
    // stays as it was until the user picks one.
    language->setCurrentIndex(language->findData(values->language));
    // The form is the context object, so the connection ends with it. The shared pointer keeps the
    // working values alive for as long as either the fields or the write need them.
    QObject::connect(language, &QComboBox::currentIndexChanged, form, [language, values](int) {
        chooseRegionalLanguage(*values, language->currentData().toString());
    });
    form->addWidget(appFieldDecoration(language, kivo::tr(*state, QStringLiteral("language"))));
}

// The regional form's country, time zone and currency fields. They keep no
// choice of their own: every choice changes the working values, and the
// fields are shown again from them.
void addRegionalPlaceFields(AppState *state, AppForm *form, const std::shared_ptr<RegionalValues> &values)
{
    // The fields need a callback when they are built, but the function that refreshes them needs
    // all the fields. This shared holder solves that: it starts empty and is filled at the end.
    // The function put in it must not capture the holder or "changed", or the holder would keep
    // itself alive for good.
    auto showValues = std::make_shared<std::function<void()>>();
    // A callback that comes while the fields are still being built finds the holder empty and
    // refreshes nothing.
    const auto changed = [showValues] {
        if (*showValues)
            (*showValues)();
    };

    form->addWidget(roleLabel(kivo::tr(*state, QStringLiteral("country")), TextRole::Caption));
    CountryPickerOptions countryOptions;
    countryOptions.favouriteCodes = setupFavouriteCountries();
    countryOptions.heightFraction = 0.72;
    auto *country = new CountryPickerButton(
        values->country,
        [values, changed](const Country &chosen) {
            chooseRegionalCountry(*values, chosen);
            changed();
        },
        countryOptions, 36);
    country->setObjectName(QStringLiteral("regionalCountryButton"));
    form->addWidget(country);

    // An empty time zone is only shown as UTC; this does not write UTC into the working values,
    // which stay empty until something sets them.
    auto *timeZone = new TimeZonePickerField(
        values->timeZone.isEmpty() ? QStringLiteral("UTC") : values->timeZone,
        [values, changed](const QString &zone) {
            // The zone is stored directly, while a country or currency goes through its own rule
            // function. In each case the working values are changed first and the fields shown
            // again afterwards, so the refresh sees the new values.
            values->timeZone = zone;
            changed();
        },
        regionalRecommendedZone(*values));
    timeZone->setObjectName(QStringLiteral("regionalTimeZoneField"));
    // Built before it has a parent: its texts are given in the screen's language.
    timeZone->setCaption(kivo::tr(*state, QStringLiteral("time_zone")));
    timeZone->setHelperText(kivo::tr(*state, QStringLiteral("time_zone_suggested_tap_to_choose")));
    form->addWidget(timeZone);

    auto *currency = new CurrencyPickerField(
        values->currency,
        [values, changed](const QString &code) {
            chooseRegionalCurrency(*values, code);
            changed();
        },
        kivo::tr(*state, QStringLiteral("currency")));
    currency->setObjectName(QStringLiteral("regionalCurrencyField"));
    form->addWidget(currency);

    auto *custom = new QCheckBox(buttonText(kivo::tr(*state, QStringLiteral("use_custom_currency"))));
    custom->setObjectName(QStringLiteral("customCurrencySwitch"));
    custom->setChecked(values->customCurrency);
    // Connected after the first setChecked, so opening the form does not run the custom currency
    // rule.
    QObject::connect(custom, &QCheckBox::toggled, form, [values, changed](bool on) {
        setRegionalCustomCurrency(*values, on);
        changed();
    });
    form->addWidget(custom);
    form->addWidget(roleLabel(kivo::tr(*state, QStringLiteral("off_currency_changes_automatically_with_country")),
                              TextRole::Caption));

    *showValues = [values, country, timeZone, currency, custom] {
        country->setCountry(values->country);
        timeZone->setSelectedZone(values->timeZone.isEmpty() ? QStringLiteral("UTC") : values->timeZone);
        timeZone->setRecommendedZone(regionalRecommendedZone(*values));
        currency->setSelectedCode(values->currency);
        // setChecked emits toggled when the state differs, and that handler would apply the
        // currency rule and start this refresh again from inside itself. With signals blocked only
        // the tick changes. The blocker works until the end of the function, so it has to stay
        // before setChecked.
        const QSignalBlocker block(custom);
        custom->setChecked(values->customCurrency);
    };
}

// The rename's write and what follows it run whatever became of the page
// (not a coroutine of the page): the page tells the end while it is open,
// and the profile revision moves once the server took the new name.
QCoro::Task<void> renameAndTell(AppState *state, QWidget *page, ScreenGuard::Ticket ticket, ConfirmedWrite write)
{
    // The state is used whether or not the page is open; the page pointer is used only behind a
    // ticket check. Keep that split when adding steps here, because the page can be closed during
    // the wait.
    QCoro::Task<WriteOutcome> writing = state->writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    if (outcome.refused()) {
        // Rethrowing gives the refusal its exception type back. Only an ApiError is turned into a
        // message here; another exception goes on to whoever awaits this coroutine. When the page
        // is closed, the refusal ends without a message.
        try {
            outcome.rethrowRefusal();
        } catch (const ApiError &) {
            if (ticket)
                // The server's own words are shown as sent; the fall-back is looked up.
                showSnackBar(page, businessNameFailureText(std::current_exception(), screenLanguage(*state)));
        }
        co_return;
    }
    // Held for the owner: the name stays as it was.
    if (outcome.held()) {
        if (ticket)
            showHeldNotice(page, outcome);
        co_return;
    }
    // Told first: the shell replaces its pages when the profile revision moves.
    if (ticket)
        showSnackBar(page, kivo::tr(*state, QStringLiteral("business_name_updated")));
    // Not tied to the ticket: the server has the new name, so the revision must move even if this
    // page was closed while waiting. The refused and held paths return before this point, because
    // the name has not changed there.
    state->businessProfileRevisionProvider.bump();
}

} // namespace

// A null registry means the standard one. Only the pointer is kept and it is used each time a
// sub-screen opens, so a registry passed in must live as long as the screen.
BusinessSetupScreen::BusinessSetupScreen(AppState &state, QString businessType, const PageRegistry *pages,
                                         QWidget *parent)
    : ShellPage(state, parent), m_businessType(std::move(businessType)),
      m_pages(pages ? pages : &PageRegistry::standard())
{
    setObjectName(QStringLiteral("BusinessSetupScreen"));
    QVBoxLayout *content = contentLayout();
    content->setSpacing(4);

    auto *title = roleLabel(kivo::tr(state, QStringLiteral("setup")), TextRole::Title, contentArea());
    title->setObjectName(QStringLiteral("setupTitle"));
    content->addWidget(title);
    auto *subtitle = roleLabel(kivo::tr(state, QStringLiteral("setup_subtitle")), TextRole::Subtitle, contentArea());
    subtitle->setWordWrap(true);
    content->addWidget(subtitle);
    content->addSpacing(8);

    // Must exist before the first addTile call, which appends to it. The tiles appear in the order
    // of the calls below.
    m_tiles = new QVBoxLayout;
    m_tiles->setSpacing(2);
    content->addLayout(m_tiles);

    addTile(QStringLiteral("setupOrderMenus"), QStringLiteral("reorder"), kivo::tr(state, QStringLiteral("order_menus")),
            kivo::tr(state, QStringLiteral("order_menus_subtitle")), [this] { runAction(this, openOrderMenus()); });
    addTile(QStringLiteral("setupBusinessName"), QStringLiteral("storefront"),
            kivo::tr(state, QStringLiteral("edit_business_name")),
            kivo::tr(state, QStringLiteral("name_shown_on_receipts_and_reports")),
            [this] { runAction(this, editBusinessName()); });
    addTile(QStringLiteral("setupBusinessType"), QStringLiteral("category"),
            kivo::tr(state, QStringLiteral("business_type_and_modules")),
            kivo::tr(state, QStringLiteral("shop_bar_hotel_rentals_and_more")),
            [this] { runAction(this, manageBusinessType()); });
    addTile(QStringLiteral("setupRegional"), QStringLiteral("public"), kivo::tr(state, QStringLiteral("country_currency")),
            kivo::tr(state, QStringLiteral("language")), [this] { runAction(this, openRegionalSettings()); });
    addTile(QStringLiteral("setupPaymentMethods"), QStringLiteral("payments"),
            kivo::tr(state, QStringLiteral("payment_methods")),
            kivo::tr(state, QStringLiteral("payment_methods_subtitle")), [this] { runAction(this, openPaymentMethods()); });

    // The optional tiles are chosen once, from the business type the screen was built with.
    // Nothing here adds or removes tiles when the profile is loaded again.
    const SetupTiles tiles = setupTilesFor(m_businessType);
    if (tiles.branches) {
        // The tile and the sub-screen it opens are both titled "Branches".
        const QString branches = kivo::tr(state, QStringLiteral("branches"));
        addTile(QStringLiteral("setupBranches"), QStringLiteral("location_city"), branches,
                kivo::tr(state, QStringLiteral("manage_branches_in_setup")), [this, branches] {
                    ShellPageSpec spec;
                    spec.page = QStringLiteral("FinanceLocationsScreen");
                    runAction(this, openSubScreen(spec, branches));
                });
    }
    if (tiles.financeSetup) {
        const QString financeSetup = kivo::tr(state, QStringLiteral("finance_setup"));
        addTile(QStringLiteral("setupFinanceSetup"), QStringLiteral("account_balance"), financeSetup,
                kivo::tr(state, QStringLiteral("finance_setup_more_subtitle")), [this, financeSetup] {
                    ShellPageSpec spec;
                    spec.page = QStringLiteral("FinanceSetupScreen");
                    // This sub-screen is given the business type along with its page name; the
                    // branches and counters specs carry the page name alone.
                    spec.businessType = m_businessType;
                    runAction(this, openSubScreen(spec, financeSetup));
                });
    }
    if (tiles.counterStations) {
        const QString counters = kivo::tr(state, QStringLiteral("counter_stations"));
        addTile(QStringLiteral("setupCounterStations"), QStringLiteral("storefront"), counters,
                kivo::tr(state, QStringLiteral("counter_stations_setup_hint")),
                [this, counters] {
                    ShellPageSpec spec;
                    spec.page = QStringLiteral("ServiceCountersManageScreen");
                    runAction(this, openSubScreen(spec, counters));
                });
    }

    // The container is made once and keeps its place under the tiles; showDangerZone replaces only
    // what is inside it. Its layout is created here as a QVBoxLayout, and showDangerZone casts it
    // back to that type without a check.
    m_dangerZone = new QWidget(contentArea());
    m_dangerZone->setObjectName(QStringLiteral("dangerZone"));
    new QVBoxLayout(m_dangerZone);
    m_dangerZone->layout()->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_dangerZone);
    content->addStretch();
    // This first call comes before load() has stored a profile. load() calls it again with the
    // real one.
    showDangerZone();
    watchRevision(state.activeProfileRevisionProvider);
}

void BusinessSetupScreen::addTile(const QString &name, const QString &icon, const QString &title,
                                  const QString &subtitle, std::function<void()> onTap)
{
    auto *tile = new SetupTile(icon, title, subtitle, colorScheme().primary, contentArea());
    tile->setObjectName(name);
    // The handler is stored in the connection and goes away with the tile, so what it captures by
    // value, such as a sub-screen's title, stays valid for every tap.
    connect(tile, &QPushButton::clicked, this, std::move(onTap));
    m_tiles->addWidget(tile);
}

QCoro::Task<void> BusinessSetupScreen::load()
{
    // The tiles work without the profile; only the danger zone needs it (an
    // owner's, with its deletion date). The page reloads when it changes.
    m_profile = memberAccess(appState()).profile;
    showDangerZone();
    // There is nothing to wait for here, but the keyword is what makes this function a coroutine
    // that can return a Task.
    co_return;
}

// Empties the zone and builds it again, so it may be called any number of times. It ends in one of
// three states: hidden when the rules do not show it for this profile, a delete tile when no
// deletion is scheduled, or a card with the date and a cancel button when one is.
void BusinessSetupScreen::showDangerZone()
{
    auto *layout = static_cast<QVBoxLayout *>(m_dangerZone->layout());
    // takeAt(0) moves the remaining items up, so the loop always takes the first until none is
    // left and a null pointer ends it.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater acts only when control is back in the event loop. Hiding the widget now
            // keeps the old contents from showing together with the new ones until then.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the item over to the caller, so it must be deleted here. Deleting it does
        // not delete its widget, and a spacing item has no widget at all.
        delete item;
    }
    if (!showsDangerZone(m_profile)) {
        m_dangerZone->hide();
        return;
    }
    m_dangerZone->show();
    AppState &state = appState();

    auto *divider = new QFrame(m_dangerZone);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addSpacing(8);
    layout->addWidget(divider);
    auto *heading = roleLabel(kivo::tr(state, QStringLiteral("delete_business")), TextRole::Heading, m_dangerZone, theme::dangerText);
    heading->setObjectName(QStringLiteral("dangerZoneHeading"));
    layout->addWidget(heading);

    const std::optional<QDateTime> scheduled = scheduledDeletion(m_profile);
    // The tile and the card exclude each other: without a date the function returns after the
    // tile, so below this block the optional is known to hold a value.
    if (!scheduled) {
        auto *tile = new SetupTile(QStringLiteral("delete_forever"), kivo::tr(state, QStringLiteral("delete_business")),
                                   kivo::tr(state, QStringLiteral("delete_business_subtitle")), theme::danger, m_dangerZone);
        tile->setObjectName(QStringLiteral("setupDeleteBusiness"));
        connect(tile, &QPushButton::clicked, this, [this] { runAction(this, requestBusinessDeletion()); });
        layout->addWidget(tile);
        return;
    }

    auto *card = new Surface(m_dangerZone);
    card->setObjectName(QStringLiteral("deletionScheduledCard"));
    card->setRadius(theme::cardRadius);
    card->setFill(theme::warningSurface);
    card->setBorder(withOpacity(theme::warning, 0.4));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 10, 12);
    row->setSpacing(12);
    row->addWidget(new IconLabel(QStringLiteral("schedule"), 24, theme::warning, card));
    auto *texts = new QVBoxLayout;
    auto *title = roleLabel(kivo::tr(state, QStringLiteral("deletion_scheduled")), TextRole::Label, card);
    texts->addWidget(title);
    auto *when = roleLabel(kivo::tr(state, QStringLiteral("deletion_scheduled_on"),
                                    {{QStringLiteral("date"), deletionDateText(*scheduled, screenLanguage(state))}}),
                           TextRole::Caption, card);
    when->setObjectName(QStringLiteral("deletionScheduledText"));
    when->setWordWrap(true);
    texts->addWidget(when);
    row->addLayout(texts, 1);
    auto *cancel = makeTextButton(kivo::tr(state, QStringLiteral("cancel_deletion")), card);
    cancel->setObjectName(QStringLiteral("cancelDeletionButton"));
    // The button is passed along so that the action can keep it busy while the write runs.
    connect(cancel, &QPushButton::clicked, this, [this, cancel] { runAction(this, cancelBusinessDeletion(cancel)); });
    row->addWidget(cancel);
    layout->addWidget(card);
}

// ---- Menu order

QCoro::Task<void> BusinessSetupScreen::openOrderMenus()
{
    // Taken before the first wait, so that it stands for the page as it was at the tap. After the
    // read it tells whether the page may still be used.
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    // Without the profile the sheet does not open; the tap's action says why.
    QStringList modules;
    const ApiResponse answer = co_await state.api().get(kBusinessProfilePath);
    // A missing or wrongly typed "modules" value becomes an empty array, which leaves the list
    // empty and the menus to the business type.
    for (const QJsonValue &module : objectOf(answer).value(QStringLiteral("modules")).toArray())
        modules << valueText(module);
    if (!ticket)
        co_return;

    // The labels offered for sorting come from the same default menu the business type and modules
    // produce. The order, hidden entries and aliases saved for this business are then combined
    // with them into the state the sheet starts from.
    const BusinessNavFlags flags = businessNavFlagsFor(m_businessType, modules);
    const QStringList labels = reorderableMenuLabels(buildDefaultNavDestinations(flags, m_businessType));
    const QStringList defaultHidden = defaultHiddenOptionalNavLabels(flags, m_businessType);
    const QString businessId = ticket.businessId();
    UserPrefs &prefs = state.userPrefs();
    MenuOrderState working = menuOrderStart(labels, defaultHidden, prefs.navMenuOrder(businessId),
                                            prefs.navMenuHidden(businessId), prefs.navMenuAliases(businessId));

    auto *sheet = new MenuOrderSheet(state, businessId, std::move(working));
    BottomSheetOptions options;
    options.heightFraction = 0.72;
    // The sheet starts at 0.72 and its limits are 0.40 and 0.95, so a changed start value should
    // stay between those two.
    options.minFraction = 0.40;
    options.maxFraction = 0.95;
    co_await BottomSheet::open(this, sheet, options);
}

// ---- Business name

QCoro::Task<void> BusinessSetupScreen::editBusinessName()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState *state = &appState();
    const std::optional<QJsonObject> read = co_await readForDialog(*state, kBusinessProfilePath);
    // After the wait the ticket comes first: no dialog may be built with this page as its parent
    // once the page is gone.
    if (!read || !ticket)
        co_return;
    const QJsonObject profile = *read;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *line = new QLineEdit(jsonText(profile, QStringLiteral("name")));
    line->setObjectName(QStringLiteral("businessNameField"));
    FieldDecoration decoration;
    decoration.helper = kivo::tr(*state, QStringLiteral("this_appears_on_your_receipts_and_reports"));
    column->addWidget(new AppDecoratedField(line, kivo::tr(*state, QStringLiteral("business_name")), decoration));
    auto *dialog = new AppFormDialog(kivo::tr(*state, QStringLiteral("edit_business_name")), QStringLiteral("storefront"),
                                     content, this);
    dialog->setObjectName(QStringLiteral("businessNameDialog"));
    dialog->addCancelAction(kivo::tr(*state, QStringLiteral("cancel")));
    QPushButton *save = dialog->addConfirmAction(kivo::tr(*state, QStringLiteral("save_name")));
    // The typed text becomes the dialog's result, which run() hands back below.
    connect(save, &QPushButton::clicked, dialog, [dialog, line] { dialog->finish(line->text()); });
    line->setFocus();

    const QVariant typed = co_await dialog->run();
    // An invalid variant means the dialog ended without a name. An empty text that was confirmed
    // is still a valid variant, so it passes this check and is judged by businessNameToSend.
    if (!typed.isValid() || !ticket)
        co_return;
    // No value means there is nothing to send; the action then ends without a write or a message.
    const std::optional<QString> name = businessNameToSend(typed.toString());
    if (!name)
        co_return;

    ConfirmedWrite write;
    write.method = QStringLiteral("PUT");
    write.path = kBusinessNamePath;
    write.body = ApiBody(QJsonObject{{QStringLiteral("name"), *name}});
    QCoro::Task<void> renaming = renameAndTell(state, this, ticket, std::move(write));
    co_await std::move(renaming);
}

// ---- Business type

QCoro::Task<void> BusinessSetupScreen::manageBusinessType()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState *state = &appState();
    const std::optional<QJsonObject> read = co_await readForDialog(*state, kBusinessProfilePath);
    if (!read || !ticket)
        co_return;
    const QJsonObject profile = *read;
    // Claimed only after the read, so a failed read never holds a claim. When the claim is not
    // granted the action ends quietly. The claim is later moved into openForm and must not be used
    // here after that.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;

    const QString current = jsonText(profile, QStringLiteral("business_type"));
    // Shared by the box and the write, so the choice outlives the form. A profile without a type
    // starts as "retail_shop": the box shows that row, and applying without another choice sends
    // "retail_shop".
    auto working = std::make_shared<QString>(current.isEmpty() ? QStringLiteral("retail_shop") : current);

    auto *form = new AppForm(kivo::tr(*state, QStringLiteral("business_type_and_modules")), QStringLiteral("category"),
                             this, kivo::tr(*state, QStringLiteral("apply_business_type")));
    form->setObjectName(QStringLiteral("businessTypeDialog"));
    QComboBox *combo = businessTypeCombo(state->languageProvider().state(), *working);
    connect(combo, &QComboBox::currentIndexChanged, form, [combo, working](int) {
        const QString chosen = combo->currentData(Qt::UserRole).toString();
        // A row without a value, or no row at all, gives an empty text. The last real choice is
        // then kept, so an empty type is never sent.
        if (!chosen.isEmpty())
            *working = chosen;
    });
    form->addWidget(appFieldDecoration(combo, kivo::tr(*state, QStringLiteral("business_type"))));

    auto *modulesHeading = roleLabel(kivo::tr(*state, QStringLiteral("currently_enabled_modules")), TextRole::Label);
    form->addWidget(modulesHeading);
    const QJsonArray modules = profile.value(QStringLiteral("modules")).toArray();
    form->addWidget(enabledModulesList(modules));
    if (modules.isEmpty()) {
        // The heading never stands over nothing.
        auto *none = roleLabel(kivo::tr(*state, QStringLiteral("no_modules_are_listed_the_menus_follow_the_business_type")),
                               TextRole::Caption, nullptr, theme::mutedText);
        none->setObjectName(QStringLiteral("enabledModulesNone"));
        none->setWordWrap(true);
        form->addWidget(none);
    }
    auto *note = roleLabel(trContext(form, QStringLiteral("saving_new_type_applies_recommended_menus")),
                           TextRole::Caption);
    note->setWordWrap(true);
    form->addWidget(note);

    // Reads the working value when the write is built and not when the form opens, so the last
    // choice is what goes out. It captures no widget.
    FormWriteBuild build = [working]() -> std::optional<ConfirmedWrite> {
        QJsonObject body;
        body.insert(QStringLiteral("business_type"), *working);
        // The list is sent empty whatever the form showed: the modules listed there are for
        // reading and are not sent back.
        body.insert(QStringLiteral("modules"), QJsonArray());
        // The shell reads the profile again once the server has the new type.
        return setupPut(kBusinessProfilePath, body, [](AppState &app) { app.businessProfileRevisionProvider.bump(); });
    };
    // The refusal function is made from the form pointer in the same call that hands the form
    // over. The claim and the build are moved in, so neither can be used again below.
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, std::move(build), setupRefusal(form));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // An empty outcome means there is no write to tell about. The ticket is checked too, because
    // the message is shown on this page.
    if (ticket && outcome)
        showFormWrite(this, *outcome);
}

// ---- Regional settings

QCoro::Task<void> BusinessSetupScreen::openRegionalSettings()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState *state = &appState();
    const std::optional<QJsonObject> read = co_await readForDialog(*state, kBusinessSettingsPath);
    if (!read || !ticket)
        co_return;
    const QJsonObject settings = *read;
    FormClaim claim = claimForm();
    if (!claim)
        co_return;

    // The starting values come from the saved settings together with the app's current language.
    // Both groups of fields below change this one object, so the write needs no widget to learn
    // what was chosen.
    auto values = std::make_shared<RegionalValues>(regionalValuesFrom(settings, state->languageProvider().state()));
    const QString businessId = ticket.businessId();
    auto *form = new AppForm(kivo::tr(*state, QStringLiteral("country_currency")), QStringLiteral("public"), this,
                             kivo::tr(*state, QStringLiteral("save")));
    form->setObjectName(QStringLiteral("regionalDialog"));

    addRegionalLanguageField(state, form, values);
    addRegionalPlaceFields(state, form, values);

    FormWriteBuild build = [values, settings, businessId]() -> std::optional<ConfirmedWrite> {
        // Every key that was read goes back, so nothing else in the settings
        // is lost; the choice follows the saved settings even when the form
        // is gone.
        const RegionalValues chosen = *values;
        // The body and the follow-up use the same copy, so the device ends up with exactly the
        // language and currency that were sent, even if the working values change later.
        return setupPut(kBusinessSettingsPath, regionalSettingsBody(settings, chosen), [chosen, businessId](AppState &app) {
            app.languageProvider().set(chosen.language);
            // The currency is stored under the business whose page opened the form, by the id
            // captured then. Reading the current business here instead could file it under another
            // one after a switch.
            app.currencyProvider.setForBusiness(chosen.currency, businessId);
        });
    };
    QCoro::Task<std::optional<WriteOutcome>> running = openForm(std::move(claim), form, std::move(build), setupRefusal(form));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (ticket && outcome)
        showFormWrite(this, *outcome);
}

QCoro::Task<void> BusinessSetupScreen::openPaymentMethods()
{
    co_await openPaymentMethodsSetupDialog(this, &appState());
}

QCoro::Task<void> BusinessSetupScreen::openSubScreen(ShellPageSpec spec, QString title)
{
    // The spec is moved into the builder, while the title is only passed, because the next line
    // needs it again.
    QWidget *child = m_pages->buildPage(appState(), std::move(spec), title);
    co_await pushShellSubScreen(this, child, title);
}

// ---- Business deletion

// Tells how a deletion request or its cancellation ended, in the user's
// language: the server's refusal in words (a refusal it has no words for goes
// on to the page's error handling), a held write's notice, or what was done
// (the day of the removal when the server names it); a write that went
// through reads the business again.
void BusinessSetupScreen::tellDeletionOutcome(const WriteOutcome &outcome, const ScreenGuard::Ticket &ticket,
                                              const QString &failureKey, const QString &doneKey)
{
    // Both deletion actions end here, with text keys of their own. The order is refused, held,
    // then done, and only the last one reaches the revision and the reload.
    AppState &state = appState();
    if (outcome.refused()) {
        const std::optional<QString> text =
            deletionFailureText(outcome.failure, kivo::tr(state, failureKey),
                                kivo::tr(state, QStringLiteral("the_name_you_typed_does_not_match_the_business_name")));
        // A refusal without words is thrown whether or not the page is still open; only the
        // message depends on the ticket.
        if (!text)
            outcome.rethrowRefusal();
        else if (ticket)
            showSnackBar(this, *text);
        return;
    }
    if (outcome.held()) {
        if (ticket)
            showHeldNotice(this, outcome);
        // Returns before the revision moves: a held write has not changed the business yet.
        return;
    }
    if (ticket)
        showSnackBar(this, deletionDoneText(outcome.answer(), kivo::tr(state, doneKey), screenLanguage(state)));
    // Moved even when the page is closed, since other pages depend on the profile too. The message
    // is shown before it, as in the rename, because moving the revision can replace this page.
    state.businessProfileRevisionProvider.bump();
    if (ticket)
        reload();
}

QCoro::Task<void> BusinessSetupScreen::requestBusinessDeletion()
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState *state = &appState();
    // The business of the session: the one whose profile this screen shows.
    const QString businessId = ticket.businessId().trimmed();
    // The id becomes part of the request path, so a blank one ends the action before a dialog is
    // shown. An id of spaces only counts as blank after the trim.
    if (businessId.isEmpty())
        co_return;

    FormRequest request;
    request.title = kivo::tr(*state, QStringLiteral("delete_business"));
    request.iconName = QStringLiteral("delete_forever");
    request.message = kivo::tr(*state, QStringLiteral("delete_business_help"));
    FormFieldRequest typed;
    typed.label = kivo::tr(*state, QStringLiteral("type_business_name_to_confirm"));
    // The expected name is shown as the field's hint, so the user sees what has to be typed.
    typed.hint = jsonText(m_profile, QStringLiteral("name"));
    request.fields.push_back(typed);
    request.confirmLabel = kivo::tr(*state, QStringLiteral("request_deletion"));
    request.cancelLabel = kivo::tr(*state, QStringLiteral("cancel"));
    request.destructive = true;
    // The name is checked here first: a mistyped name never reaches the server.
    const QString businessName = jsonText(m_profile, QStringLiteral("name"));
    const QString mismatch = kivo::tr(*state, QStringLiteral("the_name_you_typed_does_not_match_the_business_name"));
    // The check holds copies of the name and the message, so it does not depend on the page's
    // profile, which a reload may replace while the dialog is open.
    request.check = [businessName, mismatch](const QStringList &values) -> std::optional<FormRefusal> {
        // value(0) gives an empty text when the list has no entry, where an index would fail. The
        // 0 in the refusal below is the position of the only field, so the message belongs to that
        // field.
        if (deletionNameMatches(businessName, values.value(0)))
            return std::nullopt;
        return FormRefusal{0, mismatch};
    };
    const std::optional<QStringList> answer = co_await DialogService::of(this).form(this, request);
    // No answer means the dialog was left without confirming. The emptiness check must come before
    // first() is called further down.
    if (!answer || answer->isEmpty() || !ticket)
        co_return;

    ConfirmedWrite write;
    write.path = businessRequestDeletionPath(businessId);
    // What was typed is sent, without spaces at either end: " Corner Shop " goes out as "Corner
    // Shop". No method is set on this write, so it keeps the default of ConfirmedWrite, unlike the
    // PUT of the rename.
    write.body = ApiBody(QJsonObject{{QStringLiteral("confirm_name"), answer->first().trimmed()}});
    QCoro::Task<WriteOutcome> writing = state->writes().run(std::move(write), watchedBy(ticket));
    const WriteOutcome outcome = co_await std::move(writing);
    // Keys are passed and not texts, so they are looked up only when the outcome is told.
    tellDeletionOutcome(outcome, ticket, QStringLiteral("could_not_request_deletion"),
                        QStringLiteral("deletion_requested"));
}

QCoro::Task<void> BusinessSetupScreen::cancelBusinessDeletion(QAbstractButton *button)
{
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState *state = &appState();
    const QString businessId = ticket.businessId().trimmed();
    if (businessId.isEmpty())
        co_return;

    ConfirmedWrite write;
    write.path = businessCancelDeletionPath(businessId);
    // Declared outside the block so that it is still there after the busy state has ended.
    WriteOutcome outcome;
    {
        // One press, one request: the button waits with the write.
        const BusyButton busy(button);
        QCoro::Task<WriteOutcome> writing = state->writes().run(std::move(write), watchedBy(ticket));
        outcome = co_await std::move(writing);
    }
    // Called after the block on purpose: the busy guard has let go of the button by then, and the
    // reload this may start replaces the card that holds the button.
    tellDeletionOutcome(outcome, ticket, QStringLiteral("could_not_cancel_deletion"),
                        QStringLiteral("deletion_cancelled"));
}

} // namespace kivo
