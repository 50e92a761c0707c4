#pragma once

#include <QLayout>
#include <QList>
#include <utility>
#include <vector>

namespace kivo {

// Lays its items out left to right and wraps them onto further lines, with
// the given gaps between items and between lines.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget *parent = nullptr, int horizontalGap = 6, int verticalGap = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_hGap;
    int m_vGap;
};

// A grid whose number of columns follows its own width: the first threshold
// (minimum width, columns) that the width reaches decides, else the fallback.
// Items get equal widths ((width - (columns - 1) * gap) / columns) and their
// own preferred heights, in reading order, gap apart in both directions.
class ResponsiveGridLayout : public QLayout {
public:
    ResponsiveGridLayout(std::vector<std::pair<int, int>> thresholds, int fallbackColumns, int gap,
                         QWidget *parent = nullptr);
    ~ResponsiveGridLayout() override;

    int columnsForWidth(int width) const;
    // Columns at the width last laid out.
    int columns() const { return m_columns; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    std::vector<std::pair<int, int>> m_thresholds;
    int m_fallback;
    int m_gap;
    mutable int m_columns = 0;
};

} // namespace kivo
