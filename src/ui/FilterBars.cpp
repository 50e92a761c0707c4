/*
 * Builds two scrolling rows of chips, one for a reporting period and one for a list status. A
 * click only calls the owner's callback with the chip's key; the selection shown changes when the
 * owner calls setPeriod() or setSelectedStatus(). Both bars keep their chips in the same order as
 * the presets or options they were made from, and selection relies on that shared index.
 */
#include "ui/FilterBars.h"

#include "core/DateText.h"
#include "core/TextLookup.h"
#include "ui/Chip.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QScrollArea>

namespace kivo {

namespace {

// A horizontally scrolling strip of the given height holding a row layout.
QHBoxLayout *scrollingRow(QWidget *owner, int height, int gap)
{
    auto *outer = new QHBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip grows to the width of the viewport, so the stretch the callers add at the end
    // keeps the chips to the left; once the chips need more room, the strip scrolls instead.
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(height);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *strip = new QWidget();
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    scroll->setWidget(strip);
    // Must come after setWidget(), which switches the strip's background filling on; done earlier,
    // it would be undone and the strip would cover the owner's background.
    strip->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    owner->setFixedHeight(height);
    return row;
}

} // namespace

const std::vector<PeriodPreset> &standardPeriodPresets()
{
    static const std::vector<PeriodPreset> presets = {
        {QStringLiteral("day"), QStringLiteral("today")},   {QStringLiteral("yesterday"), QStringLiteral("yesterday")},
        {QStringLiteral("week"), QStringLiteral("week")},   {QStringLiteral("month"), QStringLiteral("month")},
        {QStringLiteral("year"), QStringLiteral("year")},
    };
    return presets;
}

// The pattern has no year, so a range from December to January shows only its days and months.
QString customRangeChipLabel(const QString &language, const QDate &start, const QDate &end)
{
    const QString pattern = QStringLiteral("d MMM");
    return dateText(language, start, pattern) + QStringLiteral(" – ") + dateText(language, end, pattern);
}

PeriodFilterBar::PeriodFilterBar(Fields fields, QWidget *parent) : QWidget(parent), m_fields(std::move(fields))
{
    setObjectName(QStringLiteral("periodFilterBar"));
    QHBoxLayout *row = scrollingRow(this, 48, 8);
    for (const PeriodPreset &preset : m_fields.presets) {
        auto *chip = new Chip(Chip::Kind::Choice, kivo::tr(m_fields.languageCode, preset.textKey));
        chip->setObjectName(QStringLiteral("periodChip_") + preset.periodKey);
        const QString key = preset.periodKey;
        connect(chip, &Chip::clicked, this, [this, key] {
            // The callback is copied before the call, so the function object lives until it
            // returns even if the handler replaces it or destroys the bar. Without a callback the
            // click does nothing.
            if (auto callback = m_fields.onPeriodChanged)
                callback(key);
        });
        row->addWidget(chip);
        m_presetChips.push_back(chip);
    }
    m_customChip = new Chip(Chip::Kind::Action, QString());
    m_customChip->setObjectName(QStringLiteral("periodCustomChip"));
    m_customChip->setIconName(QStringLiteral("calendar_today"), 18);
    connect(m_customChip, &Chip::clicked, this, [this] {
        if (auto callback = m_fields.onPickCustomRange)
            callback();
    });
    row->addWidget(m_customChip);
    row->addStretch(1);
    refresh();
}

void PeriodFilterBar::setPeriod(const QString &periodKey, const QDate &customStart, const QDate &customEnd)
{
    m_fields.periodKey = periodKey;
    m_fields.customStart = customStart;
    m_fields.customEnd = customEnd;
    refresh();
}

void PeriodFilterBar::refresh()
{
    // Chip i belongs to preset i, so the presets must not change after construction. A key that
    // matches no preset, such as "custom" with the standard five, leaves every preset chip
    // unselected.
    for (std::size_t i = 0; i < m_presetChips.size(); ++i)
        m_presetChips[i]->setSelected(m_fields.presets[i].periodKey == m_fields.periodKey);
    const bool custom = m_fields.periodKey == QLatin1String("custom");
    const bool haveRange = m_fields.customStart.isValid() && m_fields.customEnd.isValid();
    // The range is shown only for the key "custom" with both dates valid. Dates passed along with
    // "week", or a missing end date, give the general custom-period text.
    m_customChip->setText(custom && haveRange ? customRangeChipLabel(m_fields.languageCode, m_fields.customStart, m_fields.customEnd)
                                              : kivo::tr(m_fields.languageCode, QStringLiteral("custom_period")));
    m_customChip->updateGeometry();
}

StatusFilterBar::StatusFilterBar(const QString &selectedStatus, Options options,
                                 std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("statusFilterBar"));
    QHBoxLayout *row = scrollingRow(this, 44, 7);
    for (const auto &[key, label] : m_options) {
        auto *chip = new Chip(Chip::Kind::Choice, label);
        chip->setObjectName(QStringLiteral("statusChip_") + key);
        const QString statusKey = key;
        connect(chip, &Chip::clicked, this, [this, statusKey] {
            if (auto callback = m_onChanged)
                callback(statusKey);
        });
        row->addWidget(chip);
        m_chips.push_back(chip);
    }
    row->addStretch(1);
    // Runs last because it walks the finished chip list.
    setSelectedStatus(selectedStatus);
}

void StatusFilterBar::setSelectedStatus(const QString &statusKey)
{
    // A key found in no option clears the whole row. The change callback is not called from here,
    // so an owner may call this from within its own handler.
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(m_options[i].first == statusKey);
}

} // namespace kivo
