/*
 * Shows the hotels or properties as cards and lets the user add one, edit one or open its units.
 * ListPage is fed through the loadRows and present overrides, and clicks start the coroutines
 * below through runAction. Adding and editing take the same path: claim the form, build its
 * fields, make an operation id, then give openForm a builder that turns the typed text into a
 * ConfirmedWrite. The mode is fixed at construction and picks the texts and the icon, and it is
 * passed on to the request bodies.
 */
#include "features/accommodation/PropertiesScreen.h"
#include "core/PluralText.h"

#include "core/AppState.h"
#include "core/Async.h"
#include "core/Json.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/AccommodationRules.h"
#include "features/accommodation/AccommodationUnitsScreen.h"
#include "features/shell/ShellNavigation.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/AppForm.h"
#include "ui/SnackBar.h"
#include "ui/UserAction.h"

#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kivo {

RecordTile propertyTile(const AppState &state, const QJsonObject &property, bool hotelMode)
{
    RecordTile tile;
    tile.iconName = hotelMode ? QStringLiteral("hotel") : QStringLiteral("apartment");
    tile.title = valueText(property.value(QStringLiteral("name")));
    tile.subtitle = valueText(property.value(QStringLiteral("address")));
    // The planned rooms are the count of this text; the rooms entered go in beside it under their
    // own placeholder.
    tile.addLine(trCount(state, QStringLiteral("property_rooms_entered"),
                         accommodationCountText(property.value(QStringLiteral("room_count"))),
                         {{QStringLiteral("entered"), accommodationCountText(property.value(QStringLiteral("entered_units")))}}));
    // The share of planned rooms entered.
    tile.progress = propertyEnteredFraction(property);
    tile.button.iconName = QStringLiteral("edit");
    tile.button.look = TileButton::Look::Tonal;
    // This flag only marks the card. The refusal to edit a property that waits to sync is a
    // separate check in editProperty.
    tile.pending = jsonBool(property, QStringLiteral("pending_offline"));
    return tile;
}

PropertiesScreen::PropertiesScreen(AppState &state, bool hotelMode, QWidget *parent)
    : ListPage(state, parent), m_hotelMode(hotelMode)
{
    setObjectName(QStringLiteral("PropertiesScreen"));
    setEmptyTexts(accommodationModeText(state, hotelMode, "add_your_first_hotel_to_begin_entering_rooms",
                                        "add_your_first_property_to_begin_entering_units"));
    RecordTileView *view = listView();
    view->setObjectName(QStringLiteral("propertyList"));
    view->setVaryingHeights();
    view->setToolTip(kivo::tr(state, QStringLiteral("edit_property")));
    connect(this, &ListPage::rowActivated, this, [this](const QJsonObject &row) { runAction(this, openUnits(row)); });
    connect(view, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        // The record is copied out of the index at once, so a later reload of the list cannot
        // change which property is edited.
        runAction(this, editProperty(index.data(RecordListModel::RecordRole).toJsonObject()));
    });

    m_add = makeFilledButton(accommodationModeText(state, hotelMode, "add_hotel", "add_property"), this, QStringLiteral("business"));
    m_add->setObjectName(QStringLiteral("addPropertyButton"));
    connect(m_add, &QPushButton::clicked, this, [this] { runAction(this, addProperty()); });
    addToolbarWidget(m_add);

    watchRevision(state.syncRevisionProvider);
}

QCoro::Task<QList<QJsonObject>> PropertiesScreen::loadRows()
{
    const QString path = kAccommodationPropertiesPath;
    const QString kind = kAccommodationPropertyKind;
    QList<QJsonObject> rows = co_await loadOfflineEntityList(appState(), path, kind);
    co_return rows;
}

RecordTile PropertiesScreen::present(const QJsonObject &row) const
{
    return propertyTile(appState(), row, m_hotelMode);
}

// Creates a property under an id made on the device. The claim comes before any widget is built,
// so a call that does not get it ends with nothing to undo.
QCoro::Task<void> PropertiesScreen::addProperty()
{
    FormClaim claim = claimForm();
    if (!claim)
        co_return;
    AppState &state = appState();
    const bool hotel = m_hotelMode;
    auto *form = new AppForm(accommodationModeText(state, hotel, "add_hotel", "add_property"), QStringLiteral("business"), this);
    form->addText(QStringLiteral("propertyName"), accommodationModeText(state, hotel, "hotel_name", "property_name"));
    form->addText(QStringLiteral("propertyAddress"), kivo::tr(state, QStringLiteral("address")));
    form->addText(QStringLiteral("propertyRoomCount"), accommodationModeText(state, hotel, "how_many_rooms", "how_many_rooms_units"),
                  QStringLiteral("1"));
    // Both ids are made once, outside the builder. If the builder runs again for the same form, it
    // still describes the same property and the same operation, not a second one.
    const QString id = newUuidV4();
    const QString operationId = newOperationId();
    const QString fallback = kivo::tr(state, QStringLiteral("could_not_save_the_property"));
    // The fields are read when the builder runs, not when the form opens, so it sees the latest
    // text. The form is held as a plain pointer, so the builder must not be called after the form
    // is gone.
    FormWriteBuild build = [form, hotel, id, operationId]() -> std::optional<ConfirmedWrite> {
        const QJsonObject body = propertyAddBody(typedText(form, QStringLiteral("propertyName")),
                                                 typedText(form, QStringLiteral("propertyAddress")),
                                                 typedText(form, QStringLiteral("propertyRoomCount")), hotel);
        // A create goes to the list's own path, so that path is given twice; an edit gives the
        // path of its property in the second place. The local row is made from the body and the
        // new id.
        return accommodationWrite(operationId, QStringLiteral("create"), id,
                                  kAccommodationPropertyKind, kAccommodationPropertiesPath,
                                  kAccommodationPropertiesPath, propertyLocalRow(body, id), body);
    };
    // The claim moves into the task here, so this coroutine no longer holds it and must not use it
    // below.
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, std::move(build), accommodationRefusal(fallback));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    if (outcome)
        showFormWrite(this, *outcome);
}

// The row is taken by value because the coroutine suspends: a reference to the caller's object
// could be dangling when the builder reads the row later.
QCoro::Task<void> PropertiesScreen::editProperty(QJsonObject row)
{
    if (formOpen() || row.isEmpty())
        co_return;
    AppState &state = appState();
    const QString id = rowIdText(row);
    // This stands before the claim, so a refusal leaves no claimed form behind.
    if (refuseWhileWaitingToSync(this, state, kAccommodationPropertyKind, id))
        co_return;
    const bool hotel = m_hotelMode;
    // The claim needs no test of its own: formOpen() was tested above and the coroutine does not
    // suspend in between.
    FormClaim claim = claimForm();
    auto *form = new AppForm(accommodationModeText(state, hotel, "edit_hotel", "edit_property"), QStringLiteral("edit"), this,
                             kivo::tr(state, QStringLiteral("save_changes")));
    form->addText(QStringLiteral("propertyName"), accommodationModeText(state, hotel, "hotel_name", "property_name"),
                  valueText(row.value(QStringLiteral("name"))));
    form->addText(QStringLiteral("propertyAddress"), kivo::tr(state, QStringLiteral("address")),
                  valueText(row.value(QStringLiteral("address"))));
    FieldRules count;
    // The helper shows the rooms already entered, so that a new total can be weighed against them.
    count.helper = trCount(state, QStringLiteral("rooms_already_entered"), accommodationCountText(row.value(QStringLiteral("entered_units"))));
    form->addText(QStringLiteral("propertyRoomCount"), accommodationModeText(state, hotel, "total_rooms", "total_rooms_units"),
                  valueText(row.value(QStringLiteral("room_count"))), count);
    const QString invalidName = kivo::tr(state, QStringLiteral("enter_a_valid_property_or_hotel_name"));
    // The refusal names the field in both cases; it is the empty text that lets a valid name pass.
    form->setFormCheck([form, invalidName] {
        return FieldRefusal{QStringLiteral("propertyName"),
                            propertyNameValid(typedText(form, QStringLiteral("propertyName"))) ? QString() : invalidName};
    });
    const QString operationId = newOperationId();
    const QString fallback = kivo::tr(state, QStringLiteral("could_not_update_the_property"));
    FormWriteBuild build = [form, hotel, row, id, operationId]() -> std::optional<ConfirmedWrite> {
        const QJsonObject body = propertyEditBody(typedText(form, QStringLiteral("propertyName")),
                                                  typedText(form, QStringLiteral("propertyAddress")),
                                                  typedText(form, QStringLiteral("propertyRoomCount")), hotel);
        // The loaded values go through the same body function as the typed ones. Both sides are
        // then shaped alike, and a difference that this function evens out does not count as an
        // edit.
        const QJsonObject loaded = propertyEditBody(valueText(row.value(QStringLiteral("name"))),
                                                    valueText(row.value(QStringLiteral("address"))),
                                                    valueText(row.value(QStringLiteral("room_count"))), hotel);
        // With nothing changed the form closes itself and the builder gives no write, so no update
        // is made for an untouched property.
        if (editBodyUnchanged(loaded, body)) {
            form->closeUnchanged();
            return std::nullopt;
        }
        // The local row starts as the loaded one and takes over only the keys of the body. Fields
        // that the body does not carry keep their values, so the card can still show them before
        // the next load.
        QJsonObject local = row;
        for (auto it = body.begin(); it != body.end(); ++it)
            local.insert(it.key(), it.value());
        return accommodationWrite(operationId, QStringLiteral("update"), id,
                                  kAccommodationPropertyKind, kAccommodationPropertiesPath,
                                  accommodationPropertyPath(id), local, body);
    };
    QCoro::Task<std::optional<WriteOutcome>> running =
        openForm(std::move(claim), form, std::move(build), accommodationRefusal(fallback));
    const std::optional<WriteOutcome> outcome = co_await std::move(running);
    // The success text follows only when there is an outcome and showFormWrite returns true for
    // it.
    if (!outcome || !showFormWrite(this, *outcome))
        co_return;
    showSnackBar(this, kivo::tr(state, QStringLiteral("property_updated_successfully")));
}

// Opens the units of one property in the same mode as this list. The name is read once and serves
// both the new screen and its title; an empty row has no property to open.
QCoro::Task<void> PropertiesScreen::openUnits(QJsonObject row)
{
    if (row.isEmpty())
        co_return;
    AppState &state = appState();
    const QString name = valueText(row.value(QStringLiteral("name")));
    auto *units = new AccommodationUnitsScreen(state, m_hotelMode, rowIdText(row), name);
    const QString title = kivo::tr(state, QLatin1String(m_hotelMode ? "property_rooms_title" : "property_units_title"),
                                   {{QStringLiteral("name"), name}});
    co_await pushShellSubScreen(this, units, title);
}

} // namespace kivo
