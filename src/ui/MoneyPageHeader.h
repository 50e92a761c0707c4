#pragma once

#include <QWidget>

class QLabel;

namespace kivo {

// The coloured header with a total that tops the money pages (expenses,
// purchases): an icon and a title, a subtitle, the amount in large type and a
// caption, on a teal-to-blue gradient, or orange-brown to plum for expenses.
// Every text arrives finished (translated, money already formatted).
class MoneyPageHeader : public QWidget {
    Q_OBJECT
public:
    // `iconName` is a Material icon name ("payments", "shopping_cart_checkout").
    MoneyPageHeader(const QString &title, const QString &subtitle, const QString &amountText, const QString &caption,
                    const QString &iconName, bool expense = false, QWidget *parent = nullptr);

    bool isExpense() const { return m_expense; }
    // The two ends of the background gradient, left to right.
    QColor gradientStart() const;
    QColor gradientEnd() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expense;
};

} // namespace kivo
