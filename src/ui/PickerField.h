#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class QPushButton;

namespace kivo {

// A label that draws its text on one line, cut with an ellipsis when it does not fit.
// text() keeps the whole text.
class EllipsisLabel : public QLabel {
    Q_OBJECT
public:
    explicit EllipsisLabel(QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The look of a read-only form field that opens a chooser: an outlined box with a
// caption, a leading glyph, the value on one line and an expand arrow, and an optional
// helper line under the box. A click (or Space / Enter) on the box emits clicked().
class PickerField : public QWidget {
    Q_OBJECT
public:
    PickerField(const QString &buttonName, const QString &leadingGlyph, QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const;
    void setValueText(const QString &text, bool bold = false);
    QString valueText() const;
    void setHelperText(const QString &text);
    QString helperText() const;

    QPushButton *button() const { return m_button; }

Q_SIGNALS:
    void clicked();

private:
    QPushButton *m_button = nullptr;
    QLabel *m_caption = nullptr;
    EllipsisLabel *m_value = nullptr;
    QLabel *m_helper = nullptr;
};

} // namespace kivo
