#pragma once

#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace kivo {

class RezorCountModel;

// The result a count page closes with when its completion is held for the
// owner's approval (the stock screen then does not reload).
inline const QString kRezorCountHeldResult = QStringLiteral("held");
inline const QString kRezorCountCompletedResult = QStringLiteral("completed");

// One physical stock count, opened over the stock screen with the record the
// server answered: the products to count with the system's quantity, an
// input per product for the quantity found, "Save Progress" and "Finish
// Count". Every step is online; nothing of a count is kept on the device.
// What the user typed stays through saves, refreshes and failures.
//
// Object names: "rezorCountSince", "rezorCountProgress", "rezorCountList"
// (painted lines whose input, opened on the line, is "rezorCountInput"),
// "rezorSaveProgressButton", "rezorFinishCountButton", "rezorCountBottomBar",
// and "rezorCountScanField", where a handheld scanner types each item counted.
class RezorCountScreen : public ShellPage {
    Q_OBJECT
public:
    RezorCountScreen(AppState &state, QJsonObject count, QWidget *parent = nullptr);
    ~RezorCountScreen() override;

    const QJsonObject &count() const { return m_count; }
    QJsonArray items() const;
    // The progress entries: one per line with a count typed, in line order.
    QJsonArray enteredLines() const;
    bool isSaving() const { return m_saving; }
    QListView *listView() const { return m_view; }
    RezorCountModel *countModel() const { return m_model; }
    // Sets the text of a product's input, as typing does.
    void setCountText(const QString &productId, const QString &text);

    // Sends the entered counts; false when none was entered (nothing is
    // sent) or when the server holds the save for the owner's approval (the
    // held notice is shown). A failure is thrown to the caller.
    QCoro::Task<bool> saveProgress(bool quiet = false);
    QCoro::Task<void> complete();
    // A product code from a handheld scanner: its line counts one unit
    // more; a code of no product on the list says so.
    QCoro::Task<void> countScanned(QString code);

protected:
    QCoro::Task<void> load() override;

private:
    void showCount();
    void setSaving(bool saving);
    QCoro::Task<void> saveProgressAction();

    QJsonObject m_count;
    bool m_saving = false;
    bool m_opened = false;
    QLabel *m_since = nullptr;
    QLabel *m_progress = nullptr;
    QListView *m_view = nullptr;
    RezorCountModel *m_model = nullptr;
    QWidget *m_bottomBar = nullptr;
    QLineEdit *m_scanField = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_finish = nullptr;
};

} // namespace kivo
