/*
 * Failed requests become text for the user here, lists are read through the offline store, and a
 * choice among tiles is awaited as a coroutine result. The picker's list rows carry only a tile's
 * index, which travels from the tapped row through the closing sheet back to the waiting caller.
 */
#include "ui/LendingWidgets.h"

#include "net/ApiError.h"
#include "sync/OfflineKit.h"
#include "ui/BottomSheet.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace kivo {

QString serverDetailOr(std::exception_ptr failure, const QString &fallback)
{
    // A write whose answer was lost may have been saved: never "could not".
    if (const QString lost = lostAnswerText(failure); !lost.isEmpty())
        return lost;
    // Rethrowing is the way to learn the type held by an exception_ptr; a null one skips this and
    // ends at the fallback.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const ApiError &error) {
        if (error.body.isObject()) {
            const QJsonValue detail = error.body.toObject().value(QStringLiteral("detail"));
            // A detail that is a list or an object, or only blanks, gives the fallback.
            if (detail.isString() && !detail.toString().trimmed().isEmpty())
                return detail.toString();
        }
    } catch (...) {
        // Not a server answer: the fixed text says it.
    }
    return fallback;
}

QCoro::Task<QList<QJsonObject>> loadLendingList(AppState &state, QString path)
{
    const QueryParams none;
    co_return co_await loadOfflineList(state, path, none, true);
}

QCoro::Task<int> pickTileSheet(QWidget *context, QString title, QString listName, QList<RecordTile> tiles)
{
    auto *content = new QWidget;
    content->setObjectName(listName + QStringLiteral("Sheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 8, 16, 16);
    auto *heading = roleLabel(title, TextRole::Title, content);
    heading->setWordWrap(true);
    layout->addWidget(heading);
    QList<QJsonObject> rows;
    for (int i = 0; i < tiles.size(); ++i)
        rows.append(QJsonObject{{QStringLiteral("index"), i}});
    // The tiles are captured by value, so the model can paint them without the caller's list.
    auto *model = new RecordListModel([tiles](const QJsonObject &row) { return tiles.value(row.value(QStringLiteral("index")).toInt()); },
                                      content);
    model->setRows(rows);
    RecordTileView *list = makeRecordTileView(model, listName, content);
    // Room for up to five tiles: three ask for three tile heights, eight for five, and the rest
    // scroll.
    list->setMinimumHeight(std::min<int>(int(tiles.size()), 5) * RecordTileDelegate::kTileHeight);
    layout->addWidget(list, 1);
    const auto choose = [list](const QModelIndex &index) {
        BottomSheet::close(list, index.data(RecordListModel::RecordRole).toJsonObject().value(QStringLiteral("index")).toInt());
    };
    QObject::connect(list, &QListView::clicked, list, choose);
    QObject::connect(list, &QListView::activated, list, choose);
    const BottomSheetOptions options;
    const QVariant chosen = co_await BottomSheet::open(context, content, options);
    // Index 0 is a real choice, so dismissal is told by the invalid variant, not by the number.
    co_return chosen.isValid() ? chosen.toInt() : -1;
}

} // namespace kivo
