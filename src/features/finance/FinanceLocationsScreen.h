#pragma once

#include "ui/ListPage.h"

#include <QJsonObject>
#include <QList>
#include <optional>

class QPushButton;

namespace kivo {

// The Branches page: the business's branches (finance locations) with each
// branch's loan figures, and the form that adds or edits one. Reading works
// from the device's kept copy when the server cannot be reached; saving needs
// the server and keeps nothing on the device. The list ("branchList") takes
// the search of every record list; without branches the page keeps its
// introduction and the add button.
class FinanceLocationsScreen : public ListPage {
    Q_OBJECT
public:
    explicit FinanceLocationsScreen(AppState &state, QWidget *parent = nullptr);

    QList<QJsonObject> branches() const { return model()->rows().toList(); }
    // Adds a branch (no branch) or edits one.
    QCoro::Task<void> editBranch(std::optional<QJsonObject> branch = std::nullopt);

protected:
    QCoro::Task<QList<QJsonObject>> loadRows() override;
    RecordTile present(const QJsonObject &row) const override;

private:
    QPushButton *m_add = nullptr;
};

} // namespace kivo
