#pragma once

#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>
#include <optional>

class QPushButton;

namespace kivo {

class RecordListModel;
class RecordTileView;

// The Branches page: the business's branches (finance locations) with each
// branch's loan figures, and the form that adds or edits one. Reading works
// from the device's kept copy when the server cannot be reached; saving needs
// the server and keeps nothing on the device.
class FinanceLocationsScreen : public ShellPage {
    Q_OBJECT
public:
    explicit FinanceLocationsScreen(AppState &state, QWidget *parent = nullptr);

    const QList<QJsonObject> &branches() const { return m_branches; }
    // Adds a branch (no branch) or edits one.
    QCoro::Task<void> editBranch(std::optional<QJsonObject> branch = std::nullopt);

protected:
    QCoro::Task<void> load() override;

private:
    QList<QJsonObject> m_branches;
    RecordListModel *m_model = nullptr;
    RecordTileView *m_list = nullptr;
    QPushButton *m_add = nullptr;
};

} // namespace kivo
