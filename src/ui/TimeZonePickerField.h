#pragma once

#include "ui/PickerField.h"
#include "ui/PickerSheet.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QPushButton;

namespace kivo {

// The chooser behind the time-zone field: "UTC" and every time zone of the world,
// searchable by identifier, with the recommended zone offered above the list.
class TimeZoneChooserSheet : public PickerSheet {
    Q_OBJECT
public:
    TimeZoneChooserSheet(QWidget *parent, const QString &selectedZone, const QString &recommendedZone);

    // The "Recommended for selected country" row; null when no zone is recommended.
    QPushButton *recommendedButton() const { return m_recommended; }

protected:
    std::vector<Row> rows(const QString &search) const override;

private:
    QString m_selected;
    QPushButton *m_recommended = nullptr;
};

// Opens the time-zone chooser and gives the chosen identifier, or nothing when it was
// closed without a choice.
QCoro::Task<std::optional<QString>> pickTimeZone(QWidget *parent, QString selectedZone, QString recommendedZone);

// A read-only field showing a time zone; a click opens the chooser. The field keeps no
// choice of its own: a choice is reported through onChanged (the identifier as listed)
// and the owner shows it by calling setSelectedZone.
class TimeZonePickerField : public PickerField {
    Q_OBJECT
public:
    TimeZonePickerField(const QString &selectedZone, std::function<void(const QString &)> onChanged,
                        const QString &recommendedZone, QWidget *parent = nullptr);

    void setSelectedZone(const QString &zone);
    QString selectedZone() const { return m_selected; }
    void setRecommendedZone(const QString &zone) { m_recommended = zone; }
    QString recommendedZone() const { return m_recommended; }

    // Opens the chooser and reports its choice; ends when the chooser has closed.
    QCoro::Task<> openChooser();

private:
    QString m_selected;
    QString m_recommended;
    std::function<void(const QString &)> m_onChanged;
    bool m_open = false;
};

} // namespace kivo
