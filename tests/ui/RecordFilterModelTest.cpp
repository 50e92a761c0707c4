#include "UiTestSupport.h"

#include "ui/RecordList.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <gtest/gtest.h>

#include <functional>

using namespace kivo;
using namespace kivo::test;

// Named: the area's tests are built as one unit, and other files have helpers of these names.
namespace record_filter_test {

RecordTile idTile(const QJsonObject &record)
{
    RecordTile tile;
    tile.title = record.value("id").toString();
    return tile;
}

QJsonObject row(const QString &id, int size) { return QJsonObject{{"id", id}, {"size", size}}; }

QList<QJsonObject> rowsOf(std::initializer_list<std::pair<const char *, int>> rows)
{
    QList<QJsonObject> list;
    for (const auto &[id, size] : rows)
        list.append(row(QString::fromLatin1(id), size));
    return list;
}

QStringList idsOf(const QAbstractItemModel &model)
{
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids << model.index(i, 0).data(RecordListModel::RecordRole).toJsonObject().value("id").toString();
    return ids;
}

// The ids of the rows the predicate keeps, in the list's order.
QStringList keptIds(const RecordListModel &list, const RecordFilterModel::Predicate &keep)
{
    QStringList ids;
    for (const QJsonObject &record : list.rows()) {
        if (keep(record))
            ids << record.value("id").toString();
    }
    return ids;
}

} // namespace record_filter_test

using namespace record_filter_test;

TEST(RecordFilterModel, FollowsEveryChangeOfTheListAndKeepsHeldRowsOnTheirRecords)
{
    // Each step changes the list (or the predicate) under a filter a view
    // has asked for: the shown rows must be the kept ones in the list's
    // order, Qt's model checker must find every signal consistent, and a
    // row held by the views (the current row) must stay on its record as
    // long as that record is shown.
    RecordListModel list(record_filter_test::idTile);
    int least = 5;
    const RecordFilterModel::Predicate keep = [&least](const QJsonObject &r) { return r.value("size").toInt() >= least; };
    RecordFilterModel filter;
    QAbstractItemModelTester checker(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);
    filter.setSourceModel(&list);
    filter.setPredicate(keep);
    QItemSelectionModel held(&filter);

    struct Step {
        const char *what;
        std::function<void()> apply;
    };
    const QList<Step> steps = {
        {"rows given", [&] { list.setRows(rowsOf({{"a", 9}, {"b", 1}, {"c", 7}, {"d", 2}, {"e", 8}})); }},
        {"rows inserted, some kept",
         [&] { list.updateRows(rowsOf({{"x", 6}, {"a", 9}, {"b", 1}, {"y", 3}, {"c", 7}, {"z", 9}, {"d", 2}, {"e", 8}}), "id"); }},
        {"rows inserted, none kept",
         [&] { list.updateRows(rowsOf({{"x", 6}, {"a", 9}, {"n", 0}, {"b", 1}, {"y", 3}, {"c", 7}, {"z", 9}, {"d", 2}, {"e", 8}}), "id"); }},
        {"kept and hidden rows removed",
         [&] { list.updateRows(rowsOf({{"x", 6}, {"a", 9}, {"n", 0}, {"c", 7}, {"d", 2}, {"e", 8}}), "id"); }},
        {"a hidden row changes to be kept",
         [&] { list.updateRows(rowsOf({{"x", 6}, {"a", 9}, {"n", 10}, {"c", 7}, {"d", 2}, {"e", 8}}), "id"); }},
        {"a kept row changes to be hidden",
         [&] { list.updateRows(rowsOf({{"x", 6}, {"a", 9}, {"n", 10}, {"c", 1}, {"d", 2}, {"e", 8}}), "id"); }},
        {"every row changed at once", [&] { list.refreshTiles(); }},
        {"the predicate keeps fewer", [&] {
             least = 8;
             filter.refilter();
         }},
        {"the predicate keeps more", [&] {
             least = 2;
             filter.refilter();
         }},
        {"the last kept rows removed", [&] { list.updateRows(rowsOf({{"x", 6}, {"a", 9}}), "id"); }},
        {"rows given anew", [&] { list.setRows(rowsOf({{"p", 5}, {"q", 1}, {"r", 4}})); }},
        {"no rows", [&] { list.setRows(QList<QJsonObject>()); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        // The views hold the middle shown row, where there is one.
        const int shown = filter.rowCount();
        const QString heldId = shown > 0 ? idsOf(filter).at(shown / 2) : QString();
        if (shown > 0)
            held.setCurrentIndex(filter.index(shown / 2, 0), QItemSelectionModel::NoUpdate);
        step.apply();
        EXPECT_EQ(idsOf(filter), keptIds(list, keep));
        // Every shown row leads to its record in the list, and back.
        for (int i = 0; i < filter.rowCount(); ++i) {
            const QModelIndex source = filter.mapToSource(filter.index(i, 0));
            EXPECT_EQ(filter.mapFromSource(source), filter.index(i, 0));
        }
        if (idsOf(filter).contains(heldId)) {
            EXPECT_EQ(held.currentIndex().data(RecordListModel::RecordRole).toJsonObject().value("id").toString(), heldId);
        }
    }
}

TEST(RecordFilterModel, TellsNothingUntilAViewAsksAndFiltersWhenAsked)
{
    // Rows that come before anyone asked are found when first asked for,
    // with the predicate as it is then.
    RecordListModel list(record_filter_test::idTile);
    RecordFilterModel filter;
    int inserted = 0;
    QObject::connect(&filter, &QAbstractItemModel::rowsInserted, [&inserted] { ++inserted; });
    filter.setSourceModel(&list);
    list.setRows(rowsOf({{"a", 1}, {"b", 2}}));
    list.updateRows(rowsOf({{"a", 1}, {"b", 2}, {"c", 3}}), "id");
    EXPECT_EQ(inserted, 0);
    filter.setPredicate([](const QJsonObject &r) { return r.value("size").toInt() != 2; });
    EXPECT_EQ(idsOf(filter), QStringList({"a", "c"}));
    EXPECT_FALSE(filter.mapFromSource(list.index(1)).isValid());
    EXPECT_FALSE(filter.index(2, 0).isValid());
}
