#pragma once

#include "core/Countries.h"
#include "ui/PickerField.h"
#include "ui/PickerSheet.h"

#include <QCoroTask>

#include <functional>
#include <optional>

namespace kivo {

// The chooser behind the currency field: every currency of the world, searchable by
// code, name or symbol; the selected one is checked.
class CurrencyChooserSheet : public PickerSheet {
    Q_OBJECT
public:
    CurrencyChooserSheet(QWidget *parent, const QString &selectedCode);

protected:
    std::vector<Row> rows(const QString &search) const override;

private:
    QString m_selected;
};

// Opens the currency chooser and gives the chosen currency, or nothing when it was
// closed without a choice.
QCoro::Task<std::optional<WorldCurrency>> pickWorldCurrency(QWidget *parent, QString selectedCode);

// A read-only field showing a currency; a click opens the chooser. The field keeps no
// choice of its own: a choice is reported through onChanged (the code in upper case)
// and the owner shows it by calling setSelectedCode.
class CurrencyPickerField : public PickerField {
    Q_OBJECT
public:
    CurrencyPickerField(const QString &selectedCode, std::function<void(const QString &)> onChanged,
                        const QString &label, QWidget *parent = nullptr);

    void setSelectedCode(const QString &code);
    QString selectedCode() const { return m_selected; }

    // Opens the chooser and reports its choice; ends when the chooser has closed.
    QCoro::Task<> openChooser();

private:
    QString m_selected;
    std::function<void(const QString &)> m_onChanged;
    bool m_open = false;
};

} // namespace kivo
