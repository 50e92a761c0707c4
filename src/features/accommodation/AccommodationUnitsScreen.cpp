/*
 * Shows the units of one property or of the whole business, and runs the dialogs that add and
 * change them. loadRows turns the records into grouped rows, rowsLoaded fills the header from
 * them, and accepts and present then decide which rows show and how. The chosen house is shared
 * state: it drives both the filter and the tile titles, so it changes through chooseHouse. Each
 * dialog claims the page's form slot, collects its fields in a build function that makes the
 * write, and reports the outcome when the form is done.
 */
#include "features/accommodation/AccommodationUnitsScreen.h"
#include "core/PluralText.h"

#include "core/DateText.h"
#include "core/AppState.h"
#include "core/Async.h"
#include "core/Clock.h"
#include "core/Json.h"
#include "core/Money.h"
#include "core/StoredText.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/AccommodationRules.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/Icons.h"
#include "ui/SnackBar.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"
#include "ui/ButtonText.h"
#include "ui/Surface.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// The unit's state as the server sends it ("available", "occupied"), read in
// the user's language; a state the tables do not know is shown as sent.
QString unitStatusText(const AppState &state, const QJsonObject &row)
{
    // "occupied" is looked up as "unit_status_occupied"; the status itself is handed along as the
    // text to fall back on.
    const QString status = valueText(row.value(QStringLiteral("status")));
    return trKnown(screenLanguage(state), QStringLiteral("unit_status_") + status, status);
}

// A unit needs a name and a price: the form checks them in the user's
// language before anything is sent, rather than showing the server's own
// words or saving a price of 0.
FieldRules requiredField()
{
    FieldRules rules;
    rules.required = true;
    return rules;
}

} // namespace


namespace {

QString dayLabel(const QObject *context, const QDate &day)
{
    // In English 7 March 2025 reads "7 Mar 2025".
    return dateTextContext(context, day, QStringLiteral("d MMM yyyy"));
}

bool hasValue(const QJsonObject &row, const QString &key)
{
    // A missing key reads as undefined and a key sent empty as null; both count as no value, while
    // 0 and an empty text count as one.
    const QJsonValue value = row.value(key);
    return !value.isUndefined() && !value.isNull();
}

// The charity box of the unit dialogs, with its line under it.
QCheckBox *addCharityBox(AppForm *form, const AppState &state, bool ticked, const char *lineKey)
{
    // The box is a child of the form and the check box a child of the box, so the returned pointer
    // lasts as long as the form does. Callers need it to read the tick when saving and to hide the
    // price fields.
    auto *box = new QWidget(form);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *check = new QCheckBox(buttonText(kivo::tr(state, QStringLiteral("charity_room"))), box);
    check->setObjectName(QStringLiteral("unitCharity"));
    check->setChecked(ticked);
    layout->addWidget(check);
    QLabel *line = roleLabel(kivo::tr(state, QLatin1String(lineKey)), TextRole::Caption, box);
    line->setWordWrap(true);
    layout->addWidget(line);
    form->addWidget(box);
    return check;
}

// While the charity box is ticked the price fields are hidden (they keep
// what was typed).
void hideWhileCharity(AppForm *form, QCheckBox *charity, const QStringList &fields)
{
    // Everything is captured by value because the handler outlives this function; it runs on each
    // later toggle.
    const auto follow = [form, fields](bool ticked) {
        for (const QString &name : fields) {
            // A name the form has no field for is passed over.
            if (QWidget *field = form->field(name))
                field->setVisible(!ticked);
        }
    };
    // Run once by hand, since toggled reports only changes: a unit that is already a charity room
    // would otherwise open with its price fields showing.
    follow(charity->isChecked());
    // The form is the connection's context, so the handler goes when the form does.
    QObject::connect(charity, &QCheckBox::toggled, form, follow);
}

} // namespace

// An empty propertyId makes this the page of all properties, with group headers and a house
// filter; a given one limits it to that property, with propertyName as its heading.
AccommodationUnitsScreen::AccommodationUnitsScreen(AppState &state, bool hotelMode, const QString &propertyId,
                                                   const QString &propertyName, QWidget *parent)
    : ListPage(state, parent), m_hotelMode(hotelMode), m_propertyId(propertyId), m_propertyName(propertyName)
{
    setObjectName(QStringLiteral("AccommodationUnitsScreen"));
    setSearchVisible(false);
    setEmptyTexts(accommodationModeText(state, hotelMode, "no_hotel_rooms_entered_yet", "no_rental_units_entered_yet"));
    // The header is built here, before rows arrive, because rowsLoaded writes into its widgets.
    setFilterBar(makeHeader());

    RecordTileView *view = listView();
    view->setObjectName(QStringLiteral("unitList"));
    // Rows differ in height: a group header is short, and a unit tile grows by a line for an
    // occupant and another for a scheduled price.
    view->setVaryingHeights();
    view->setToolTip(kivo::tr(state, QStringLiteral("edit_unit_and_price")));
    // The edit button or Enter on a unit edits it; a click on the card does
    // nothing, and a property's header row opens nothing.
    const auto edit = [this](const QModelIndex &index) {
        // A copy of the record, so the edit works on what the tile showed even if the list changes
        // meanwhile.
        const QJsonObject row = index.data(RecordListModel::RecordRole).toJsonObject();
        if (!unitRowIsHeader(row))
            runAction(this, editUnit(row));
    };
    connect(view, &RecordTileView::buttonClicked, this, edit);
    connect(view, &QListView::activated, this, edit);

    m_add = makeFilledButton(accommodationModeText(state, hotelMode, "add_room", "add_unit"), this, QStringLiteral("add"));
    m_add->setObjectName(QStringLiteral("addUnitButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { runAction(this, addUnit()); });
    addToolbarWidget(m_add);

    watchRevision(state.syncRevisionProvider);
    // Money texts follow the active currency.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { model()->refreshTiles(); });
}

// The house filter (opened from a menu) or the property's name and count
// (opened from its card), above the list in every state.
QWidget *AccommodationUnitsScreen::makeHeader()
{
    AppState &state = appState();
    m_header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(m_header);
    headerLayout->setContentsMargins(12, 0, 12, 4);
    headerLayout->setSpacing(4);
    // Also sets m_houseBox, which the connection at the end of this method needs.
    m_filterRow = houseFilterRow(state, m_hotelMode, QStringLiteral("unitHouseFilter"), &m_houseBox, m_header);
    // Hidden until fillHouseFilter finds at least two houses to choose from.
    m_filterRow->hide();
    headerLayout->addWidget(m_filterRow);
    // Left without text for now; the heading includes the number of units, which rowsLoaded knows.
    m_propertyHeader = nameLabel(QString(), TextRole::Title, m_header);
    m_propertyHeader->setObjectName(QStringLiteral("unitPropertyHeader"));
    m_propertyHeader->setVisible(!m_propertyName.isEmpty());
    headerLayout->addWidget(m_propertyHeader);
    // With neither part showing, the whole header hides so that its margins leave no gap above the
    // list.
    m_header->setVisible(!m_propertyName.isEmpty());
    // activated comes from the user's choice and not from changes made in code, so refilling the
    // box in fillHouseFilter does not call back into chooseHouse.
    connect(m_houseBox, &QComboBox::activated, this,
            [this](int index) { chooseHouse(m_houseBox->itemData(index).toString()); });
    return m_header;
}

QCoro::Task<QList<QJsonObject>> AccommodationUnitsScreen::loadRows()
{
    const QString path = kAccommodationUnitsPath;
    const QString kind = kAccommodationUnitKind;
    const QList<QJsonObject> rows = co_await loadOfflineEntityList(appState(), path, kind);
    const bool onePropertyOnly = !m_propertyId.isEmpty();
    // One property forms a single group whose name is already in the heading, so its rows get no
    // header row. For all properties the header rows go into the model among the units, and code
    // that counts or edits units has to skip them.
    co_return unitListRows(onePropertyOnly ? accommodationRoomsForHouse(rows, m_propertyId) : rows, !onePropertyOnly);
}

// The model's rows without the group headers, so that counts and the house list rest on units
// alone. Rows hidden by the house filter are included.
QList<QJsonObject> AccommodationUnitsScreen::units() const
{
    QList<QJsonObject> units;
    for (const QJsonObject &row : model()->rows()) {
        if (!unitRowIsHeader(row))
            units.append(row);
    }
    return units;
}

void AccommodationUnitsScreen::rowsLoaded()
{
    // Read back from the model, which must already hold the new rows at this point.
    const QList<QJsonObject> loaded = units();
    // The choices come from the units themselves, so a property without units is not offered.
    fillHouseFilter(accommodationHousesFromUnits(loaded));
    if (!m_propertyName.isEmpty())
        m_propertyHeader->setText(trCount(appState(),
                                          QLatin1String(m_hotelMode ? "property_rooms_count" : "property_units_count"),
                                          loaded.size(), {{QStringLiteral("name"), m_propertyName}}));
    ListPage::rowsLoaded();
}

void AccommodationUnitsScreen::fillHouseFilter(const QList<AccommodationHouse> &houses)
{
    // One house leaves nothing to choose, and a page opened for one property is limited already.
    const bool shown = m_propertyId.isEmpty() && houses.size() >= 2;
    m_filterRow->setVisible(shown);
    m_header->setVisible(shown || !m_propertyName.isEmpty());
    m_houseBox->clear();
    // Stays "all" unless the present choice is found among the new houses. With "h2" chosen and h1
    // and h2 loaded it becomes "h2" and nothing changes; once h2 is gone it remains "all", which
    // differs from the choice and resets it below.
    QString kept = QStringLiteral("all");
    if (shown) {
        m_houseBox->addItem(accommodationModeText(appState(), m_hotelMode, "all_hotels", "all_houses"), kept);
        for (const AccommodationHouse &house : houses) {
            m_houseBox->addItem(house.name, house.id);
            if (house.id == m_houseFilter) {
                kept = house.id;
                // The entry just added is the last one, so its index is the count less one.
                m_houseBox->setCurrentIndex(m_houseBox->count() - 1);
            }
        }
    }
    // A house that went (or a filter hidden with one house left) shows every unit again.
    if (kept != m_houseFilter)
        chooseHouse(kept);
}

void AccommodationUnitsScreen::chooseHouse(const QString &houseId)
{
    // Stored before the two calls below, because present and accepts both read it; in the other
    // order tiles and filter would follow the old choice.
    m_houseFilter = houseId.isEmpty() ? QStringLiteral("all") : houseId;
    // A unit's title names its property only while every house is shown.
    model()->refreshTiles();
    // Refreshing the tiles changes only their look; which rows are shown is decided anew here
    // through accepts.
    refilter();
}

bool AccommodationUnitsScreen::everyHouse() const
{
    // False on a property's own page even while the filter stands at "all": the heading names the
    // property there, so the titles need not.
    return m_propertyId.isEmpty() && m_houseFilter == QLatin1String("all");
}

bool AccommodationUnitsScreen::accepts(const QJsonObject &row) const
{
    return unitRowShownForHouse(row, m_houseFilter);
}

RecordTile AccommodationUnitsScreen::present(const QJsonObject &row) const
{
    const AppState &state = appState();
    RecordTile tile;
    // Header rows leave early: they have no status, price or edit button, and the code below would
    // read those from missing fields.
    if (unitRowIsHeader(row)) {
        tile.iconName = m_hotelMode ? QStringLiteral("hotel") : QStringLiteral("apartment");
        tile.title = unitGroupName(row);
        tile.trailing = QString::number(unitGroupCount(row));
        tile.tint = colorScheme().primary;
        return tile;
    }
    const bool occupied = valueText(row.value(QStringLiteral("status"))) == QLatin1String("occupied");
    tile.iconName = occupied ? QStringLiteral("key") : QStringLiteral("meeting_room");
    tile.accent = occupied ? theme::warning : theme::success;
    const QString name = valueText(row.value(QStringLiteral("name")));
    // With every house shown the title reads like "Palm House • A1", otherwise just "A1".
    tile.title = everyHouse() ? valueText(row.value(QStringLiteral("property_name"))) + QStringLiteral(" • ") + name : name;
    const bool charity = jsonBool(row, QStringLiteral("is_charity"));
    // A missing number becomes "0", so the sentence below has no blank in it. The same text picks
    // the plural form and fills the placeholder.
    const QString bedrooms = accommodationCountText(row.value(QStringLiteral("bedrooms")));
    tile.subtitle = trCount(state, QStringLiteral("unit_bedrooms_status"), bedrooms,
                            {{QStringLiteral("bedrooms"), bedrooms},
                             {QStringLiteral("status"), unitStatusText(state, row)}});
    if (charity)
        tile.subtitle += kivo::tr(state, QStringLiteral("unit_charity_mark"));
    const QString occupant = valueText(row.value(QStringLiteral("current_occupant")));
    if (!occupant.isEmpty())
        tile.addLine(occupant);
    // Tested for presence and not for size, so a scheduled price of 0 is shown too.
    if (hasValue(row, QStringLiteral("next_rate")))
        tile.addLine(kivo::tr(state, QStringLiteral("unit_next_rate"),
                              {{QStringLiteral("money"), formatMoney(state.currencyProvider.code(), row.value(QStringLiteral("next_rate")))},
                               {QStringLiteral("date"), valueText(row.value(QStringLiteral("next_rate_date")))}}));
    const QString price =
        charity ? kivo::tr(state, QStringLiteral("charity_no_rent"))
                : kivo::tr(state, QLatin1String(m_hotelMode ? "unit_rate_per_night" : "unit_rate_per_month"),
                           {{QStringLiteral("money"), formatMoney(state.currencyProvider.code(),
                                                                  row.value(accommodationRateField(m_hotelMode)))}});
    // The translated price may hold a line break: the part before it becomes the large text, the
    // part after it the caption. Without a break the position is -1 and the whole text is the
    // large one.
    const qsizetype cut = price.indexOf(QLatin1Char('\n'));
    tile.trailing = cut < 0 ? price : price.left(cut);
    tile.trailingCaption = cut < 0 ? QString() : price.mid(cut + 1);
    tile.button.iconName = QStringLiteral("edit");
    tile.button.look = TileButton::Look::Tonal;
    tile.pending = jsonBool(row, QStringLiteral("pending_offline"));
    return tile;
}

QCoro::Task<void> AccommodationUnitsScreen::addUnit()
{
    // Claimed before the first wait, so a second press while the properties load finds the slot
    // taken and ends here instead of opening another dialog.
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    // Taken before the wait and checked after it, since the dialog must not open on a page that
    // has moved on.
    const ScreenGuard::Ticket ticket = pageTicket();
    AppState &state = appState();
    const bool hotel = m_hotelMode;
    const QString path = kAccommodationPropertiesPath;
    const QString kind = kAccommodationPropertyKind;
    // A failure is shown by the action's top; the claim ends with this frame.
    const QList<QJsonObject> properties = co_await loadOfflineEntityList(state, path, kind);
    if (!ticket)
        co_return;
    // A unit belongs to a property, so without one the dialog is not opened. The code below also
    // relies on the list having a first entry.
    if (properties.isEmpty()) {
        showSnackBar(this, accommodationModeText(state, hotel, "add_a_hotel_first", "add_a_property_first"));
        co_return;
    }
    // From a property's page the dialog starts on that property.
    QString startId = rowIdText(properties.first());
    for (const QJsonObject &property : properties) {
        if (!m_propertyId.isEmpty() && rowIdText(property) == m_propertyId)
            startId = m_propertyId;
    }
    auto *form = new AppForm(accommodationModeText(state, hotel, "add_room", "add_unit_room"), QStringLiteral("meeting_room"), this,
                             kivo::tr(state, QStringLiteral("save_room")));
    std::vector<FormChoice> choices;
    for (const QJsonObject &property : properties)
        choices.push_back({rowIdText(property), valueText(property.value(QStringLiteral("name"))), {}});
    form->addPicker(QStringLiteral("unitProperty"), accommodationModeText(state, hotel, "hotel", "property"), choices, startId);
    form->addText(QStringLiteral("unitName"), accommodationModeText(state, hotel, "room_name_or_number", "unit_room_name_or_number"),
                  {}, requiredField());
    form->addText(QStringLiteral("unitBedrooms"), kivo::tr(state, QStringLiteral("bedrooms")), QStringLiteral("1"));
    QCheckBox *charity = hotel ? nullptr
                               : addCharityBox(form, state, false, "occupied_and_counted_but_no_rent_is_required");
    // A room without its price would be saved with a price of 0: the form
    // asks for it (a room that takes no rent is a charity room).
    form->addMoney(QStringLiteral("unitPrice"), accommodationModeText(state, hotel, "price_per_night", "price_per_month"), {},
                   requiredField());
    form->addText(QStringLiteral("unitNotes"), kivo::tr(state, QStringLiteral("notes_optional")));
    if (charity)
        hideWhileCharity(form, charity, {QStringLiteral("unitPrice")});

    // Both ids are made once per dialog, outside the build function: each build of this write
    // names the same unit and the same operation, where fresh ids would make a repeated save look
    // like a second unit.
    const QString id = newUuidV4();
    const QString operationId = newOperationId();
    const QString fallback = kivo::tr(state, QStringLiteral("could_not_save_the_unit"));
    // The function runs later, when the form asks for its write, so it holds copies of what it
    // needs, the list of properties among them.
    FormWriteBuild build = [form, hotel, properties, charity, id, operationId]() -> std::optional<ConfirmedWrite> {
        const QString chosenId = form->pickerValue(QStringLiteral("unitProperty"));
        // Stands if the picked id matches none; the list was found not empty before the dialog
        // opened.
        QJsonObject property = properties.first();
        for (const QJsonObject &candidate : properties) {
            if (rowIdText(candidate) == chosenId) {
                property = candidate;
                break;
            }
        }
        UnitEntry entry;
        entry.name = typedText(form, QStringLiteral("unitName"));
        entry.bedroomsText = typedText(form, QStringLiteral("unitBedrooms"));
        entry.priceText = typedText(form, QStringLiteral("unitPrice"));
        entry.notes = typedText(form, QStringLiteral("unitNotes"));
        // There is no charity box in hotel mode, so the pointer is tested before it is read.
        entry.charity = charity && charity->isChecked();
        const QJsonObject body = unitAddBody(property, entry, hotel);
        // A create is addressed to the list's path; the edit below passes the unit's own path in
        // that place. The local row and the sent body differ, since only the row carries the
        // device id, property name and status.
        return accommodationWrite(operationId, QStringLiteral("create"), id,
                                  kAccommodationUnitKind, kAccommodationUnitsPath,
                                  kAccommodationUnitsPath, unitAddLocalRow(body, id, property),
                                  body);
    };
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, std::move(build), accommodationRefusal(fallback));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (outcome)
        showFormWrite(this, *outcome);
}

// The record is taken by value because it is used across the wait and copied into the build
// function, where it is the base of both the comparison and the local row.
QCoro::Task<void> AccommodationUnitsScreen::editUnit(QJsonObject unit)
{
    // The slot is only looked at here and claimed further down, after the sync check; no wait lies
    // between, so nothing else can claim it in the meantime.
    if (formOpen() || unit.isEmpty())
        co_return;
    AppState &state = appState();
    const QString id = rowIdText(unit);
    if (refuseWhileWaitingToSync(this, state, kAccommodationUnitKind, id))
        co_return;
    const bool hotel = m_hotelMode;
    FormClaim claim = claimForm();
    auto *form = new AppForm(accommodationModeText(state, hotel, "edit_hotel_room", "edit_unit"), QStringLiteral("edit"), this,
                             kivo::tr(state, QStringLiteral("schedule_changes")));
    form->addText(QStringLiteral("unitName"), accommodationModeText(state, hotel, "room_name_or_number", "unit_room_name_or_number"),
                  valueText(unit.value(QStringLiteral("name"))), requiredField());
    form->addText(QStringLiteral("unitBedrooms"), kivo::tr(state, QStringLiteral("bedrooms")),
                  valueText(unit.value(QStringLiteral("bedrooms"))));
    QCheckBox *charity = hotel ? nullptr
                               : addCharityBox(form, state, jsonBool(unit, QStringLiteral("is_charity")),
                                               "no_rent_unpaid_balance_or_rental_income");
    FieldRules priceRules = requiredField();
    priceRules.helper = kivo::tr(state, QStringLiteral("previous_contract_prices_are_not_changed"));
    // The same starting price that unitEditEntry uses. If the two differed, an untouched dialog
    // would look changed when it is saved.
    form->addMoney(QStringLiteral("unitPrice"), accommodationModeText(state, hotel, "new_nightly_price", "new_monthly_rent"),
                   unitEditStartPrice(unit, hotel), priceRules);
    // Kept apart from the date shown: a unit without a start date opens on today, but that day
    // must not be sent as its previous start.
    const std::optional<QDate> own = unitOwnStartDate(unit);
    const QDate initial = own.value_or(state.clock().now().date());
    form->addDate(QStringLiteral("unitStartDate"), kivo::tr(state, QStringLiteral("new_price_starts_on")), initial);
    form->setDateBounds(QStringLiteral("unitStartDate"), QDate(1900, 1, 1), QDate(2100, 1, 1));
    form->addText(QStringLiteral("unitNotes"), kivo::tr(state, QStringLiteral("notes_optional")),
                  valueText(unit.value(QStringLiteral("notes"))));
    // The hidden price and date keep their values, and the build function still reads them into
    // the body.
    if (charity)
        hideWhileCharity(form, charity, {QStringLiteral("unitPrice"), QStringLiteral("unitStartDate")});

    const QString operationId = newOperationId();
    const QString fallback = kivo::tr(state, QStringLiteral("could_not_update_the_unit"));
    // Shared by the build function, which writes the day, and this coroutine, which reads it for
    // the closing message after the form is done.
    auto chosen = std::make_shared<QDate>(initial);
    // A pointer for the capture below: capturing the reference by value would copy the state
    // object itself.
    AppState *app = &state;
    FormWriteBuild build = [form, app, hotel, unit, own, initial, charity, id, operationId,
                            chosen]() -> std::optional<ConfirmedWrite> {
        UnitEntry entry;
        entry.name = typedText(form, QStringLiteral("unitName"));
        entry.bedroomsText = typedText(form, QStringLiteral("unitBedrooms"));
        entry.priceText = typedText(form, QStringLiteral("unitPrice"));
        entry.notes = typedText(form, QStringLiteral("unitNotes"));
        entry.charity = charity && charity->isChecked();
        // An invalid date leaves the last good one in place, at first the day the dialog opened
        // with.
        const QDate picked = form->date(QStringLiteral("unitStartDate"));
        *chosen = picked.isValid() ? picked : *chosen;
        const QJsonObject body = unitChangeBody(entry, *chosen, own, hotel);
        // Saved as loaded: nothing to send, the scheduled price stays as it is.
        if (editBodyUnchanged(unitChangeBody(unitEditEntry(unit, hotel), initial, own, hotel), body)) {
            // Closes the dialog, and the empty result tells the caller that there is no write to
            // make.
            form->closeUnchanged();
            return std::nullopt;
        }
        // The clock is read at saving, not at opening, because this moment decides whether the
        // price is current or scheduled; a dialog left open past midnight is judged by the new
        // day.
        const QJsonObject local = unitChangedRow(unit, body, *chosen, app->clock().now(), hotel);
        return accommodationWrite(operationId, QStringLiteral("update"), id,
                                  kAccommodationUnitKind, kAccommodationUnitsPath,
                                  accommodationUnitPath(id), local, body);
    };
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, std::move(build), accommodationRefusal(fallback));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // Kept offline or sent, the page says the same: when the new price starts.
    if (!outcome || showWriteSetback(this, *outcome))
        co_return;
    // Uses the day the last build settled on, which may differ from the one the dialog opened
    // with.
    showSnackBar(this, kivo::tr(state, QStringLiteral("changes_saved_new_price_starts"),
                                {{QStringLiteral("date"), dayLabel(this, *chosen)}}));
}

} // namespace kivo
