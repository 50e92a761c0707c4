/*
 * Lays out the sell page and connects it to the contracts page and the point of sale. load()
 * fetches the unit records, keeps those of the mode and hands them to the model; the model then
 * asks present() for the look of each tile. A tile's button leads to startContract with that
 * tile's record, the card in the footer to openPointOfSale. The mode is fixed at construction and
 * decides the texts, the filter, the rate and whether an occupied unit can be used.
 */
#include "features/accommodation/AccommodationSalesHub.h"

#include "core/Accommodation.h"
#include "core/AppState.h"
#include "core/Json.h"
#include "core/ServerText.h"
#include "core/TextLookup.h"
#include "features/accommodation/AccommodationContractsScreen.h"
#include "features/accommodation/AccommodationForms.h"
#include "features/accommodation/AccommodationSalesRules.h"
#include "features/pos/PosScreen.h"
#include "net/ApiPaths.h"
#include "sync/OfflineKit.h"
#include "ui/AppComponents.h"
#include "ui/Icons.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

// Builds the fixed parts: the titles as header, the list as content and the selling card as
// footer. No records are read here; the list stays without rows until load() delivers them.
AccommodationSalesHub::AccommodationSalesHub(AppState &state, bool hotelMode, QWidget *parent)
    : ShellPage(state, parent), m_hotelMode(hotelMode)
{
    setObjectName(QStringLiteral("AccommodationSalesHub"));
    // Holds the state by reference, which is fine here because the helper is used only while the
    // constructor runs.
    const auto byMode = [&state, hotelMode](const char *hotelKey, const char *rentalKey) {
        return accommodationModeText(state, hotelMode, hotelKey, rentalKey);
    };

    auto *intro = new QWidget(this);
    auto *introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(16, 4, 16, 4);
    introLayout->setSpacing(4);
    QLabel *title = roleLabel(byMode("rooms_and_hotel_sales", "property_sales"), TextRole::Title, intro);
    title->setObjectName(QStringLiteral("salesHubTitle"));
    introLayout->addWidget(title);
    QLabel *line = roleLabel(byMode("choose_a_room_to_make_a_booking_or_sell_another_hotel_item_or_service",
                                    "create_a_tenancy_or_sell_an_optional_item_or_service"),
                             TextRole::Body, intro);
    line->setWordWrap(true);
    introLayout->addWidget(line);
    setHeader(intro);

    QVBoxLayout *layout = contentLayout();
    layout->setContentsMargins(0, 4, 0, 8);
    layout->setSpacing(6);
    m_heading = roleLabel(byMode("rooms", "units"), TextRole::Subtitle, contentArea());
    m_heading->setObjectName(QStringLiteral("salesHubUnitsHeading"));
    m_heading->setContentsMargins(16, 0, 16, 0);
    layout->addWidget(m_heading);
    // The model has to exist before the view, which is built on it. It calls back into present(),
    // so a tile's look follows the mode and currency at the time it is made.
    m_model = new RecordListModel([this](const QJsonObject &unit) { return present(unit); }, this);
    m_view = makeRecordTileView(m_model, QStringLiteral("salesHubUnitList"), contentArea());
    // The stretch of 1 gives the list the height that the heading leaves.
    layout->addWidget(m_view, 1);
    connect(m_view, &RecordTileView::buttonClicked, this, [this](const QModelIndex &index) {
        // The record is taken out of the index at once and passed on as a copy, so the action does
        // not depend on the row still being there after a wait.
        runAction(this, startContract(index.data(RecordListModel::RecordRole).toJsonObject()));
    });
    // The rates follow the business's currency.
    connect(&state.currencyProvider, &CurrencyController::changed, this, [this] { m_model->setRows(m_model->rows()); });

    // The point of sale card stays under the units in every state.
    AppRecordTile::Fields sell;
    sell.leading = new IconLabel(QStringLiteral("point_of_sale"), 24, theme::seed);
    sell.title = byMode("sell_hotel_items_or_services", "sell_property_items_or_services");
    sell.subtitle = kivo::tr(state, QStringLiteral("food_laundry_transport_supplies_and_other_configured_products"));
    sell.trailing = new IconLabel(QStringLiteral("arrow_forward"), 20, theme::seed);
    sell.background = theme::neutralSurface;
    sell.margin = QMargins(12, 4, 12, 8);
    sell.onTap = [this] { runAction(this, openPointOfSale()); };
    auto *sellCard = new AppRecordTile(sell, this);
    sellCard->setObjectName(QStringLiteral("salesHubSellCard"));
    setFooter(sellCard);
}

QCoro::Task<void> AccommodationSalesHub::load()
{
    // Taken before the wait, so that the check after it can tell whether this load may still touch
    // the page.
    const ScreenGuard::Ticket ticket = loadTicket();
    const QString path = kAccommodationUnitsPath;
    const QString kind = kAccommodationUnitKind;
    const QList<QJsonObject> rows = co_await loadOfflineEntityList(appState(), path, kind);
    // Checked before any use of the page's members: a load that no longer holds its ticket must
    // not replace the rows.
    if (!ticket)
        co_return;
    QList<QJsonObject> units = salesHubUnits(rows, m_hotelMode);
    // Read before the move on the next line, after which the list's content can no longer be
    // relied on.
    const bool none = units.isEmpty();
    // Set even when the list is empty, so rows of an earlier load do not stay under the empty
    // text.
    m_model->setRows(std::move(units));
    if (none)
        setEmpty(kivo::tr(appState(), QStringLiteral("no_rooms_available")) + QLatin1Char('\n')
                 + kivo::tr(appState(), QStringLiteral("add_the_property_and_rooms_first")));
}

RecordTile AccommodationSalesHub::present(const QJsonObject &unit) const
{
    RecordTile tile;
    tile.title = shortServerText(salesHubUnitTitle(unit));
    // An occupied unit shows that it is occupied in place of its rate. In hotel mode the button
    // below stays enabled all the same, since the room can be booked ahead.
    tile.subtitle = salesHubUnitOccupied(unit)
                        ? kivo::tr(appState(), QStringLiteral("currently_occupied"))
                        : salesHubRateText(unit, m_hotelMode, appState().currencyProvider.code());
    tile.iconName = m_hotelMode ? QStringLiteral("bed") : QStringLiteral("meeting_room");
    tile.pending = jsonBool(unit, QStringLiteral("pending_offline"));
    tile.button.label = accommodationModeText(appState(), m_hotelMode, "book_room", "make_contract");
    tile.button.look = TileButton::Look::Filled;
    // The same rule that startContract checks, so the button and the action agree.
    tile.button.enabled = salesHubButtonEnabled(unit, m_hotelMode);
    return tile;
}

// The unit is taken by value: a coroutine keeps its own copy, while a reference could end before
// the page it opens does.
QCoro::Task<void> AccommodationSalesHub::startContract(QJsonObject unit)
{
    // Checked again although the tile's button is disabled, because this method is public and can
    // be called without the button.
    if (!salesHubButtonEnabled(unit, m_hotelMode))
        co_return;
    AppState &state = appState();
    // The contracts page is made for this unit's id; the closing true opens it with its create
    // dialog.
    auto *contracts = new AccommodationContractsScreen(state, m_hotelMode, jsonText(unit, QStringLiteral("id")), {}, {},
                                                       true);
    const QString title = accommodationModeText(state, m_hotelMode, "new_booking", "new_tenancy");
    co_await openAccommodationContracts(this, contracts, title);
}

QCoro::Task<void> AccommodationSalesHub::openPointOfSale()
{
    AppState &state = appState();
    co_await openPosScreen(this, state, kivo::tr(state, QStringLiteral("sell")));
}

} // namespace kivo
