#include "features/shell/RefusedChangesSheet.h"

#include "core/AppState.h"
#include "core/DateText.h"
#include "core/Json.h"
#include "core/SyncRefusal.h"
#include "core/TextLookup.h"
#include "sync/BackgroundSync.h"
#include "ui/BottomSheet.h"
#include "ui/RecordList.h"
#include "ui/Theme.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

QJsonObject refusedChangeRow(const QString &language, const RefusedChange &change)
{
    const QString kind = tr(language, refusedKindKey(change.entityType));
    const QString name = refusedRecordName(change.payload);
    QJsonObject row;
    row.insert(QStringLiteral("id"), change.operationId);
    row.insert(QStringLiteral("title"), name.isEmpty() ? kind : kind + QStringLiteral(" · ") + name);
    row.insert(QStringLiteral("reason"), change.reasonKey.isEmpty() ? change.reason : tr(language, change.reasonKey));
    const QDateTime when = change.queuedAt.toLocalTime();
    row.insert(QStringLiteral("when"), when.isValid() ? dateText(language, when, QStringLiteral("d MMM, HH:mm")) : QString());
    return row;
}

namespace {

RecordTile refusedTile(const QJsonObject &row)
{
    RecordTile tile;
    tile.iconName = QStringLiteral("sync_problem");
    tile.accent = colorScheme().error;
    tile.title = jsonText(row, QStringLiteral("title"));
    tile.subtitle = jsonText(row, QStringLiteral("reason"));
    tile.trailingCaption = jsonText(row, QStringLiteral("when"));
    tile.wrap = true;
    return tile;
}

} // namespace

QCoro::Task<void> showRefusedChanges(QWidget *context, AppState &state)
{
    const QList<RefusedChange> changes = refusedChanges(state);
    const QString language = screenLanguage(state);
    QList<QJsonObject> rows;
    for (const RefusedChange &change : changes)
        rows << refusedChangeRow(language, change);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("refusedChangesSheet"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 8, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(roleLabel(tr(language, QStringLiteral("refused_changes_title")), TextRole::Title, content));
    QLabel *explain = roleLabel(tr(language, QStringLiteral("refused_changes_explain")), TextRole::Caption, content);
    explain->setWordWrap(true);
    layout->addWidget(explain);
    auto *model = new RecordListModel(refusedTile, content);
    model->setRows(rows);
    RecordTileView *list = makeRecordTileView(model, QStringLiteral("refusedChangesList"), content);
    list->setVaryingHeights();
    layout->addWidget(list, 1);
    QPushButton *seen = makeFilledButton(tr(language, QStringLiteral("refused_changes_seen")), content);
    seen->setObjectName(QStringLiteral("refusedChangesSeen"));
    QObject::connect(seen, &QPushButton::clicked, content, [content] { BottomSheet::close(content, true); });
    layout->addWidget(seen);

    BottomSheetOptions options;
    options.heightFraction = 0.6;
    const QVariant result = co_await BottomSheet::open(context, content, options);
    if (result.toBool()) {
        markRefusalsSeen(state, changes);
        state.sync().refreshRefusals();
    }
}

} // namespace kivo
