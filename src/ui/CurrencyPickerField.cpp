/*
 * Shows a currency in a field and lets the user pick another from a searchable sheet. A click
 * starts openChooser(), which awaits pickWorldCurrency(); the sheet's rows carry currency codes,
 * and the returned code is looked up again as a WorldCurrency. Its code goes to the owner's
 * callback, while the field's text and m_selected change only through setSelectedCode().
 */
#include "ui/CurrencyPickerField.h"

#include "core/DateText.h"
#include "core/Async.h"
#include "core/TextLookup.h"

#include <QLineEdit>
#include <QPointer>

namespace kivo {

CurrencyChooserSheet::CurrencyChooserSheet(QWidget *parent, const QString &selectedCode)
    : PickerSheet(parent, trContext(parent, QStringLiteral("select_currency")), 0.82), m_selected(selectedCode.trimmed().toUpper())
{
    setObjectName(QStringLiteral("currencyChooser"));
    searchField()->setPlaceholderText(trContext(parent, QStringLiteral("search_by_currency_name_or_code")));
    refresh();
}

std::vector<PickerSheet::Row> CurrencyChooserSheet::rows(const QString &search) const
{
    std::vector<Row> rows;
    for (const WorldCurrency &currency : filterWorldCurrencies(allWorldCurrencies(), search, screenLanguage(this))) {
        // Both sides are in upper case, so a selected "usd" still checks the row "USD"; an empty
        // or unknown code checks none.
        const bool selected = currency.code.toUpper() == m_selected;
        Row row;
        row.value = currency.code;
        row.title = currencyName(screenLanguage(this), currency);
        row.subtitle = currency.code;
        row.badge = currencyBadgeText(currency);
        row.selected = selected;
        row.trailingCheck = selected;
        rows.push_back(std::move(row));
    }
    return rows;
}

QCoro::Task<std::optional<WorldCurrency>> pickWorldCurrency(QWidget *parent, QString selectedCode)
{
    auto *sheet = new CurrencyChooserSheet(parent, selectedCode);
    const std::optional<QString> code = co_await PickerSheet::run(sheet);
    if (!code)
        co_return std::nullopt;
    co_return worldCurrencyByCode(*code);
}

CurrencyPickerField::CurrencyPickerField(const QString &selectedCode, std::function<void(const QString &)> onChanged,
                                         const QString &label, QWidget *parent)
    : PickerField(QStringLiteral("currencyPickerField"), QStringLiteral("⇄"), parent)
    , m_onChanged(std::move(onChanged))
{
    setCaption(label);
    setSelectedCode(selectedCode);
    connect(this, &PickerField::clicked, this, [this]() { runDetached(openChooser()); });
}

void CurrencyPickerField::setSelectedCode(const QString &code)
{
    // Kept exactly as given, so selectedCode() returns the same spelling; the chooser trims and
    // upper-cases its own copy.
    m_selected = code;
    setValueText(currencyFieldText(code, screenLanguage(this)));
}

QCoro::Task<> CurrencyPickerField::openChooser()
{
    if (m_open)
        co_return;
    m_open = true;
    // The field may be destroyed during the wait; members are off limits afterwards until this
    // pointer proves it still exists.
    QPointer<CurrencyPickerField> self(this);
    const std::optional<WorldCurrency> choice = co_await pickWorldCurrency(this, m_selected);
    if (!self)
        co_return;
    m_open = false;
    if (!choice)
        co_return;
    // Copied so that the function survives a callback that deletes the field.
    const auto onChanged = m_onChanged;
    if (onChanged)
        onChanged(choice->code.toUpper());
}

} // namespace kivo
