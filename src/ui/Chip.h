#pragma once

#include <QAbstractButton>
#include <QColor>

namespace kivo {

// A compact rounded button with a label and an optional leading icon.
//  - Choice: one of a set; drawn filled when selected. Every press emits
//    clicked(), also on the chip already selected.
//  - Filter: a toggle; shows a check mark when selected.
//  - Action: a command (never selected), normally with an icon.
// The chip never changes its own selection: its owner sets it.
class Chip : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { Choice, Filter, Action };

    Chip(Kind kind, const QString &label, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // Material icon name shown before the label; empty for none.
    void setIconName(const QString &name, int size = 18);
    QString iconName() const { return m_iconName; }
    // Label pixel size (14 by default).
    void setLabelSize(int pixelSize);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString leadingIcon() const;

    Kind m_kind;
    bool m_selected = false;
    QString m_iconName;
    int m_iconSize = 18;
};

} // namespace kivo
