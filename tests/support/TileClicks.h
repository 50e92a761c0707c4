#pragma once

// Driving painted lists the way a person does: a press on a row's painted
// button, and the tile a row shows.

#include "support/ScreenFixture.h"
#include "ui/RecordList.h"

namespace kivo::test {

// Presses the button painted on a row of the painted list of that name.
inline void clickTileButton(ScreenFixture &f, const QString &listName, int row)
{
    if (auto *list = f.find<RecordTileView>(listName)) {
        const QRect button = list->buttonRect(list->model()->index(row, 0));
        EXPECT_FALSE(button.isEmpty()) << "no button on row " << row << " of " << listName.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button.center());
    }
    f.settle();
}

// The tile a row of the painted list of that name shows.
inline RecordTile tileOf(const ScreenFixture &f, const QString &listName, int row)
{
    const auto *list = f.find<RecordTileView>(listName);
    return list ? list->model()->index(row, 0).data(RecordListModel::TileRole).value<RecordTile>() : RecordTile();
}

} // namespace kivo::test
