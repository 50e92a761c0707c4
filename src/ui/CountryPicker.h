#pragma once

#include "core/Countries.h"
#include "ui/PickerSheet.h"

#include <QCoroTask>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kivo {

// Whether some installed font draws flag emoji; when none does, a country's flag is
// shown as its ISO code instead.
bool flagEmojiAvailable();

// What stands for a country's flag in a circle: its flag emoji, or its ISO code when
// no font can draw the emoji.
QString countryFlagText(const Country &country);

// A round badge with a country's flag.
class FlagBadge : public QWidget {
    Q_OBJECT
public:
    explicit FlagBadge(int diameter, QWidget *parent = nullptr);
    void setCountry(const std::optional<Country> &country);
    QString text() const { return m_text; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter;
    QString m_text;
};

// How a country chooser is opened: the countries listed first, the search field's hint
// and the share of the screen's height the sheet takes.
struct CountryPickerOptions {
    QStringList favouriteCodes;
    // Empty: "Search countries..." in the window's language.
    QString searchHint;
    double heightFraction = 0.72;
    QString selectedCode;
};

// The country chooser: every country, the favourites first, searchable by name, ISO code
// or dial code.
class CountryChooserSheet : public PickerSheet {
    Q_OBJECT
public:
    CountryChooserSheet(QWidget *parent, const CountryPickerOptions &options);

protected:
    std::vector<Row> rows(const QString &search) const override;

private:
    CountryPickerOptions m_options;
};

// Opens the country chooser and gives the chosen country, or nothing when it was closed
// without a choice.
QCoro::Task<std::optional<Country>> pickCountry(QWidget *parent, CountryPickerOptions options);

// A button showing a country's round flag, its name (or "Select country" when there is
// none) and a down arrow; a click opens the chooser. The button keeps no choice of its
// own: a choice is reported through onChanged and the owner shows it with setCountry.
class CountryPickerButton : public QPushButton {
    Q_OBJECT
public:
    CountryPickerButton(const std::optional<Country> &country, std::function<void(const Country &)> onChanged,
                        CountryPickerOptions options, int flagDiameter = 28, QWidget *parent = nullptr);

    void setCountry(const std::optional<Country> &country);
    const std::optional<Country> &country() const { return m_country; }
    QString nameText() const;
    QString flagText() const;

    // Opens the chooser and reports its choice; ends when the chooser has closed.
    QCoro::Task<> openChooser();

private:
    std::optional<Country> m_country;
    std::function<void(const Country &)> m_onChanged;
    CountryPickerOptions m_options;
    FlagBadge *m_flag = nullptr;
    QLabel *m_name = nullptr;
    bool m_open = false;
};

} // namespace kivo
