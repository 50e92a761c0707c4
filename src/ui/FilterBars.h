#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace kivo {

class Chip;

// A preset of the period bar: a period key and the text key of its label.
struct PeriodPreset {
    QString periodKey;
    QString textKey;
};

// The five presets every screen shows: day, yesterday, week, month, year.
const std::vector<PeriodPreset> &standardPeriodPresets();

// The label of a custom range on the period bar: "3 Mar – 9 Mar".
QString customRangeChipLabel(const QString &language, const QDate &start, const QDate &end);

// The reporting period chooser of list and report screens: one choice chip per
// preset and a calendar chip for the screen's own custom-range picker. The bar
// never changes the period itself: the owning screen stores the key it
// receives and passes it back with setPeriod().
class PeriodFilterBar : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString periodKey;
        QDate customStart;
        QDate customEnd;
        std::function<void(const QString &periodKey)> onPeriodChanged;
        std::function<void()> onPickCustomRange;
        // Language of the chip labels.
        QString languageCode = QStringLiteral("en");
        std::vector<PeriodPreset> presets = standardPeriodPresets();
    };

    explicit PeriodFilterBar(Fields fields, QWidget *parent = nullptr);

    void setPeriod(const QString &periodKey, const QDate &customStart, const QDate &customEnd);

    // "periodChip_<key>" in preset order, and "periodCustomChip".
    const std::vector<Chip *> &presetChips() const { return m_presetChips; }
    Chip *customChip() const { return m_customChip; }

private:
    void refresh();

    Fields m_fields;
    std::vector<Chip *> m_presetChips;
    Chip *m_customChip = nullptr;
};

// A row of status chips for a list; reports the chosen status key.
class StatusFilterBar : public QWidget {
    Q_OBJECT
public:
    using Options = std::vector<std::pair<QString, QString>>; // (status key, label)

    StatusFilterBar(const QString &selectedStatus, Options options,
                    std::function<void(const QString &statusKey)> onChanged, QWidget *parent = nullptr);

    void setSelectedStatus(const QString &statusKey);
    // "statusChip_<key>" in option order.
    const std::vector<Chip *> &chips() const { return m_chips; }

private:
    Options m_options;
    std::vector<Chip *> m_chips;
    std::function<void(const QString &)> m_onChanged;
};

} // namespace kivo
