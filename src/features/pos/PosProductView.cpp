/*
 * Shows the products in one QListView that switches between full-width rows and a grid of tiles,
 * and turns Enter into a call of onEnter with the product's JSON. The view keeps its own grid flag
 * and mirrors it to the delegate, which does the painting. fitTiles() has to run after
 * setGrid(true) and after each width change, because setGrid() itself sets no tile size.
 */
#include "features/pos/PosProductView.h"

#include <QKeyEvent>

#include <algorithm>

namespace kivo {

namespace {

constexpr int kTileMaxWidth = 168;
constexpr int kTileSpacing = 10;
constexpr double kTileAspect = 0.82;

} // namespace

PosProductView::PosProductView(PosProductModel *model, PosProductDelegate *delegate, QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(delegate)
{
    setObjectName(QStringLiteral("posProductList"));
    setModel(model);
    // setItemDelegate() takes no ownership, so the view becomes the parent here; the model keeps
    // its own.
    delegate->setParent(this);
    setItemDelegate(delegate);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Rows and tiles take the width the pane gives them: never a sideways scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setResizeMode(QListView::Adjust);
    viewport()->setAutoFillBackground(false);
}

void PosProductView::setGrid(bool grid)
{
    m_grid = grid;
    m_delegate->setGrid(grid);
    if (grid) {
        setViewMode(QListView::IconMode);
        // Icon mode lets items be dragged about by default; Static pins them.
        setMovement(QListView::Static);
        setResizeMode(QListView::Adjust);
        setWrapping(true);
    } else {
        setViewMode(QListView::ListMode);
        // An empty size drops the tile grid, so rows get their height from the delegate again.
        setGridSize(QSize());
        setWrapping(false);
    }
}

void PosProductView::fitTiles()
{
    if (!m_grid)
        return;
    const int available = std::max(kTileMaxWidth, viewport()->width());
    // Rounds up, so that tiles shrink rather than exceed 168: at 700 px, 877 / 178 gives 4, and
    // each tile is 670 / 4 = 167 wide.
    const int columns = std::max(1, (available + kTileSpacing + kTileMaxWidth - 1) / (kTileMaxWidth + kTileSpacing));
    const int tileWidth = std::min(kTileMaxWidth, (available - kTileSpacing * (columns - 1)) / columns);
    const QSize tile(tileWidth, static_cast<int>(tileWidth / kTileAspect));
    m_delegate->setTileSize(tile);
    setGridSize(tile + QSize(kTileSpacing, kTileSpacing));
}

QModelIndex PosProductView::highlightedRow() const
{
    const QModelIndex current = currentIndex();
    if (current.isValid())
        return current;
    return m_model->rowCount() > 0 ? m_model->index(0) : QModelIndex();
}

void PosProductView::focusInEvent(QFocusEvent *event)
{
    if (!currentIndex().isValid() && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0));
    QListView::focusInEvent(event);
}

void PosProductView::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, which is masked out; Ctrl+Enter and the like go
    // to QListView.
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // Enter on a product adds one, as a tap on its row does.
        const QModelIndex row = currentIndex();
        if (row.isValid() && onEnter)
            onEnter(row.data(PosProductModel::ProductRole).toJsonObject());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

} // namespace kivo
