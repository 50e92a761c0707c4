/*
 * Lets the user pick a country in a searchable sheet and shows one as a round flag with its name.
 * A click on the button starts openChooser(), which awaits pickCountry(); that runs a
 * CountryChooserSheet, whose rows carry ISO codes, and turns the returned code back into a
 * Country. The result goes to the owner's callback, and the button's own display changes only
 * through setCountry(). Badge and sheet rows both take their flag from countryFlagText(), so they
 * fall back to the ISO code under the same condition.
 */
#include "ui/CountryPicker.h"

#include "core/DateText.h"
#include "core/Async.h"
#include "core/TextLookup.h"
#include "ui/PickerField.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRawFont>

namespace kivo {

bool flagEmojiAvailable()
{
    // The font scan runs once, on the first call, and its answer is kept until the process ends; a
    // font installed later is not noticed.
    static const bool available = [] {
        // A regional indicator letter: every font that draws flags has them.
        const char32_t probe = 0x1F1F9;
        for (const QString &family : QFontDatabase::families()) {
            const QRawFont raw = QRawFont::fromFont(QFont(family));
            if (raw.isValid() && raw.supportsCharacter(probe))
                return true;
        }
        return false;
    }();
    return available;
}

QString countryFlagText(const Country &country)
{
    if (!country.flag.isEmpty() && flagEmojiAvailable())
        return country.flag;
    return country.isoCode;
}

FlagBadge::FlagBadge(int diameter, QWidget *parent) : QWidget(parent), m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FlagBadge::setCountry(const std::optional<Country> &country)
{
    // No country gives an empty text, for which paintEvent() draws the tinted disc alone.
    m_text = country ? countryFlagText(*country) : QString();
    update();
}

void FlagBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::Highlight);
    fill.setAlpha(40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    if (m_text.isEmpty())
        return;
    QPainterPath clip;
    clip.addEllipse(circle);
    painter.setClipPath(clip);
    QFont font = this->font();
    // A flag emoji is two regional indicators, each a surrogate pair, so four UTF-16 units; a
    // two-letter ISO code has two plain ones. at(0) needs a non-empty text, which the return above
    // ensures.
    const bool emoji = m_text.size() > 2 || m_text.at(0).isSurrogate();
    // A diameter of 28 gives 22 px for an emoji (22.4 cut down) but 10 px for a code (10.64); tiny
    // badges stop at 6 px.
    font.setPixelSize(std::max(6, int(m_diameter * (emoji ? 0.8 : 0.38))));
    font.setBold(!emoji);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

CountryChooserSheet::CountryChooserSheet(QWidget *parent, const CountryPickerOptions &options)
    : PickerSheet(parent, trContext(parent, QStringLiteral("select_country")), options.heightFraction), m_options(options)
{
    setObjectName(QStringLiteral("countryChooser"));
    searchField()->setPlaceholderText(options.searchHint.isEmpty() ? trContext(parent, QStringLiteral("search_countries"))
                                                                     : options.searchHint);
    // rows() compares codes exactly, so this has to be trimmed and in upper case before refresh():
    // " de " becomes "DE".
    m_options.selectedCode = options.selectedCode.trimmed().toUpper();
    refresh();
}

std::vector<PickerSheet::Row> CountryChooserSheet::rows(const QString &search) const
{
    std::vector<Row> rows;
    for (const Country &country : searchCountries(allCountries(), search, m_options.favouriteCodes, screenLanguage(this))) {
        const bool selected = country.isoCode == m_options.selectedCode;
        Row row;
        row.value = country.isoCode;
        row.title = countryName(screenLanguage(this), country);
        // ISO code "DE" with dial code "49" reads "DE  +49"; the plus is added here, not taken
        // from the data.
        row.subtitle = country.dialCode.isEmpty() ? country.isoCode
                                                  : country.isoCode + QStringLiteral("  +") + country.dialCode;
        row.badge = countryFlagText(country);
        row.selected = selected;
        row.trailingCheck = selected;
        rows.push_back(std::move(row));
    }
    return rows;
}

QCoro::Task<std::optional<Country>> pickCountry(QWidget *parent, CountryPickerOptions options)
{
    auto *sheet = new CountryChooserSheet(parent, options);
    const std::optional<QString> code = co_await PickerSheet::run(sheet);
    if (!code)
        co_return std::nullopt;
    co_return countryByCode(*code);
}

CountryPickerButton::CountryPickerButton(const std::optional<Country> &country,
                                         std::function<void(const Country &)> onChanged,
                                         CountryPickerOptions options, int flagDiameter, QWidget *parent)
    : QPushButton(parent), m_onChanged(std::move(onChanged)), m_options(std::move(options))
{
    setObjectName(QStringLiteral("countryPickerButton"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(flagDiameter + 16);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(10);
    m_flag = new FlagBadge(flagDiameter, this);
    m_name = new EllipsisLabel(this);
    m_name->setObjectName(QStringLiteral("countryPickerName"));
    m_name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *arrow = new QLabel(QStringLiteral("▾"), this);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_flag);
    row->addWidget(m_name, 1);
    row->addWidget(arrow);
    // Has to come after m_flag and m_name are created, since setCountry() dereferences both.
    setCountry(country);
    connect(this, &QPushButton::clicked, this, [this]() { runDetached(openChooser()); });
}

void CountryPickerButton::setCountry(const std::optional<Country> &country)
{
    m_country = country;
    m_flag->setCountry(country);
    m_flag->setVisible(country.has_value());
    m_name->setText(country ? countryName(screenLanguage(this), *country) : trContext(this, QStringLiteral("select_country")));
    m_name->update();
}

QString CountryPickerButton::nameText() const
{
    return m_name->text();
}

QString CountryPickerButton::flagText() const
{
    return m_flag->text();
}

QCoro::Task<> CountryPickerButton::openChooser()
{
    // One chooser at a time: a call made while one is open ends at once and reports nothing.
    if (m_open)
        co_return;
    m_open = true;
    // The button can be destroyed while the chooser is awaited, so no member may be touched after
    // the wait until this pointer has been checked.
    QPointer<CountryPickerButton> self(this);
    CountryPickerOptions options = m_options;
    // The country now shown replaces any selectedCode the owner put in the options.
    options.selectedCode = m_country ? m_country->isoCode : QString();
    const std::optional<Country> choice = co_await pickCountry(this, options);
    if (!self)
        co_return;
    // Reset for a cancelled choice too, else the button could not open its chooser again.
    m_open = false;
    if (!choice)
        co_return;
    // The local copy keeps the function alive if the callback deletes this button; nothing after
    // the call uses a member.
    const auto onChanged = m_onChanged;
    if (onChanged)
        onChanged(*choice);
}

} // namespace kivo
