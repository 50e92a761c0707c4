#pragma once

#include <QLabel>

#include <array>

namespace kivo {

// A label of wrapping text that keeps the heights it has worked out for the
// widths a layout asks about. QLabel lays its whole text out again for each
// question, and a page's layouts ask the same few widths several times while
// they settle (the preferred and the least width, then the width given).
// A change of text, format, margins, font, style or any other state the
// label is told of starts afresh.
class WrappingLabel : public QLabel {
public:
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);

    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    struct KnownHeight {
        int width = -1;
        int height = 0;
    };
    // What the heights depend on besides the font and the style (which
    // announce their changes): checked at each question.
    struct Shape {
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        bool wraps = false;
        QMargins contents;
        int margin = 0;
        int indent = 0;
        Qt::Alignment alignment;
        bool operator==(const Shape &other) const = default;
    };
    Shape currentShape() const;
    void forget() const;

    mutable Shape m_shape;
    mutable std::array<KnownHeight, 4> m_known;
    mutable std::size_t m_next = 0;
};

} // namespace kivo
