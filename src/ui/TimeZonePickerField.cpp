/*
 * Lets the user pick a time zone: a field shows the current one, a click opens a searchable sheet,
 * and the choice comes back through a coroutine to the field's callback. The field hands its
 * current and recommended zones to the sheet, which builds a row for each zone matching the
 * search. Choosing does not change the field by itself; the new zone appears once the owner calls
 * setSelectedZone.
 */
#include "ui/TimeZonePickerField.h"

#include "core/Async.h"
#include "core/Countries.h"
#include "core/DateText.h"
#include "core/TextLookup.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

TimeZoneChooserSheet::TimeZoneChooserSheet(QWidget *parent, const QString &selectedZone,
                                           const QString &recommendedZone)
    : PickerSheet(parent, trContext(parent, QStringLiteral("choose_time_zone")), 0.88), m_selected(selectedZone)
{
    setObjectName(QStringLiteral("timeZoneChooser"));
    QFont headline = titleLabel()->font();
    headline.setWeight(QFont::Black);
    titleLabel()->setFont(headline);

    auto *explanation = new QLabel(trContext(parent, QStringLiteral("time_zone_controls_today_and_due_dates")), this);
    explanation->setObjectName(QStringLiteral("timeZoneExplanation"));
    explanation->setWordWrap(true);
    addAboveSearch(explanation);

    auto *searchLabel = new QLabel(trContext(parent, QStringLiteral("search_city_country_or_region")), this);
    searchLabel->setObjectName(QStringLiteral("timeZoneSearchLabel"));
    searchLabel->setBuddy(searchField());
    addAboveSearch(searchLabel);
    searchField()->setPlaceholderText(trContext(parent, QStringLiteral("time_zone_search_example")));

    if (!recommendedZone.isEmpty()) {
        m_recommended = new QPushButton(this);
        m_recommended->setObjectName(QStringLiteral("recommendedTimeZone"));
        m_recommended->setFlat(true);
        m_recommended->setCursor(Qt::PointingHandCursor);
        // A QPushButton takes its size from its own text and icon, both unset here, not from a
        // layout placed inside it, so room for the two lines of text is reserved by hand.
        m_recommended->setMinimumHeight(52);
        auto *row = new QHBoxLayout(m_recommended);
        row->setContentsMargins(12, 4, 12, 4);
        auto *sparkle = new QLabel(QStringLiteral("✦"), m_recommended);
        sparkle->setForegroundRole(QPalette::Highlight);
        // Mouse events pass through the labels to the button, so the whole row presses as one.
        sparkle->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = new QLabel(trContext(parent, QStringLiteral("recommended_for_selected_country")), m_recommended);
        QFont titleFont = title->font();
        titleFont.setBold(true);
        title->setFont(titleFont);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *zone = new QLabel(timeZoneShownName(screenLanguage(parent), recommendedZone), m_recommended);
        zone->setObjectName(QStringLiteral("recommendedTimeZoneValue"));
        zone->setForegroundRole(QPalette::PlaceholderText);
        zone->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(title);
        texts->addWidget(zone);
        row->addWidget(sparkle);
        row->addLayout(texts, 1);
        addBelowSearch(m_recommended);
        // The zone is captured by copy: the reference parameter is gone when a click comes.
        connect(m_recommended, &QPushButton::clicked, this, [this, recommendedZone]() { choose(recommendedZone); });
    }
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    addBelowSearch(divider);

    // Comes last: rows() reads m_selected, and a virtual call from the base constructor could not
    // reach this class's override.
    refresh();
}

std::vector<PickerSheet::Row> TimeZoneChooserSheet::rows(const QString &search) const
{
    std::vector<Row> rows;
    for (const QString &zone : filterWorldTimeZones(allWorldTimeZones(), search)) {
        // The match is exact and case-sensitive: with "Europe/Paris" selected, only a row with
        // that very identifier gets the check mark, and an identifier missing from the list marks
        // none.
        const bool selected = zone == m_selected;
        Row row;
        row.value = zone;
        row.title = timeZoneShownName(screenLanguage(this), zone);
        row.subtitle = zone;
        row.mark = selected ? RowMark::CheckCircle : RowMark::Globe;
        row.selected = selected;
        rows.push_back(std::move(row));
    }
    return rows;
}

QCoro::Task<std::optional<QString>> pickTimeZone(QWidget *parent, QString selectedZone, QString recommendedZone)
{
    auto *sheet = new TimeZoneChooserSheet(parent, selectedZone, recommendedZone);
    co_return co_await PickerSheet::run(sheet);
}

TimeZonePickerField::TimeZonePickerField(const QString &selectedZone, std::function<void(const QString &)> onChanged,
                                         const QString &recommendedZone, QWidget *parent)
    : PickerField(QStringLiteral("timeZonePickerField"), QStringLiteral("◷"), parent)
    , m_recommended(recommendedZone)
    , m_onChanged(std::move(onChanged))
{
    setCaption(trContext(parent, QStringLiteral("time_zone")));
    setHelperText(trContext(parent, QStringLiteral("time_zone_suggested_tap_to_choose")));
    setSelectedZone(selectedZone);
    connect(this, &PickerField::clicked, this, [this]() { runDetached(openChooser()); });
}

// Does not call onChanged, so the owner can call this from that callback without a loop.
void TimeZonePickerField::setSelectedZone(const QString &zone)
{
    m_selected = zone;
    setValueText(timeZoneShownName(screenLanguage(this), zone), true);
}

QCoro::Task<> TimeZonePickerField::openChooser()
{
    // A second click while the chooser is open ends here instead of opening another.
    if (m_open)
        co_return;
    m_open = true;
    // The field may be destroyed during the wait, so no member is touched afterwards until this
    // pointer has been checked.
    QPointer<TimeZonePickerField> self(this);
    const std::optional<QString> choice = co_await pickTimeZone(this, m_selected, m_recommended);
    if (!self)
        co_return;
    // Cleared before the callback runs, so the callback may open the chooser again.
    m_open = false;
    if (!choice || choice->isEmpty())
        co_return;
    // Called through a local copy: the callback may delete this field, and m_onChanged with it,
    // while still running.
    const auto onChanged = m_onChanged;
    if (onChanged)
        onChanged(*choice);
}

} // namespace kivo
