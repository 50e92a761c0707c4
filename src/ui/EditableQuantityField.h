#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;

namespace kivo {

class Surface;

// The small quantity box beside a product in a cart. The user types a
// quantity; every parsable change is reported at once, clamped to the bounds,
// and the text is tidied when editing ends (Enter or leaving the box). The
// quantity itself stays with the owning screen, which stores what it receives
// and passes it back with setValue().
class EditableQuantityField : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        double value = 0;
        std::function<void(double)> onChanged;
        double minimum = 0;
        // No upper bound when absent. A maximum below the minimum leaves the
        // minimum as the only possible quantity.
        std::optional<double> maximum;
        int width = 64;
    };

    explicit EditableQuantityField(Fields fields, QWidget *parent = nullptr);

    // The owning screen's quantity changed.
    void setValue(double value);
    void setMaximum(std::optional<double> maximum);
    double value() const { return m_fields.value; }

    QString text() const;
    QLineEdit *lineEdit() const { return m_edit; }
    Surface *box() const { return m_box; }

    // How a quantity is written in the box: 0 -> "0", 3.0 -> "3", 2.5 -> "2.5".
    static QString displayText(double value);
    // The number a text stands for once commas are removed; nothing for an
    // empty text or a lone ".".
    static std::optional<double> parseQuantity(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setShownText(const QString &text);
    void typed(const QString &text);
    void commit();
    void focusGained();
    void applyLook(bool focused);
    double clamp(double value) const;
    void report(double value);

    Fields m_fields;
    Surface *m_box = nullptr;
    QLineEdit *m_edit = nullptr;
    // The text as last set or typed, to tell real edits from refused ones.
    QString m_shownText;
};

} // namespace kivo
