#pragma once

#include "features/pos/PosProductList.h"

#include <QListView>

namespace kivo {

// The point of sale's products as painted rows or, in the grid view, tiles
// as wide as the width allows ("posProductList"). Enter on a product adds
// one, as a tap does; the list's first row becomes current when it gets the
// focus, so Enter always has a row.
class PosProductView : public QListView {
    Q_OBJECT
public:
    PosProductView(PosProductModel *model, PosProductDelegate *delegate, QWidget *parent);

    PosProductModel *productModel() const { return m_model; }
    PosProductDelegate *productDelegate() const { return m_delegate; }

    // Rows (a list) or tiles (a grid).
    void setGrid(bool grid);
    // Fits the tiles to the width the view has now (grid only).
    void fitTiles();
    // The row Enter adds: the current row, else the first.
    QModelIndex highlightedRow() const;

    // What Enter on a product does.
    std::function<void(const QJsonObject &product)> onEnter;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    PosProductModel *m_model;
    PosProductDelegate *m_delegate;
    bool m_grid = false;
};

} // namespace kivo
