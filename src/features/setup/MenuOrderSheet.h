#pragma once

#include "features/setup/SetupRules.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QHash>
#include <QWidget>

class QCheckBox;
class QLabel;
class QListView;
class QPushButton;

namespace kivo {

class AppState;

// The menus of the order sheet: one row per label in the working order. Rows
// move by drag and drop inside the list (moveRows), the check state is "shown
// in the bar", and every change stays in the working values until Save. A
// row's tile shows its icon and name (faint while hidden) over "Original:
// <label>" for a renamed menu.
class MenuOrderModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        LabelRole = Qt::UserRole + 1, // the canonical menu label
        SubtitleRole,                 // "Original: <name>" for a renamed menu
        IconRole,                     // the Material icon name
        HiddenRole,                   // bool
    };

    // Space kept free at the end of each row's tile for the row's rename
    // button, tick box and handle (widgets over the row: the menus are few).
    static constexpr int kControlsWidth = 120;

    // Menus are named in the given language (their own names where renamed).
    MenuOrderModel(MenuOrderState state, QString language, QObject *parent = nullptr);

    const MenuOrderState &state() const { return m_state; }
    int rowOfLabel(const QString &label) const;

    // Hides or shows a menu by the sheet's rules; a refused toggle changes nothing.
    HideOutcome toggleHidden(const QString &label);
    // Applies a rename result (nothing: dismissed).
    void rename(const QString &label, const std::optional<QString> &result);
    // Moves one row so that it lands before the row that was at position to.
    bool moveMenuRow(int from, int to);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDropActions() const override;
    bool moveRows(const QModelIndex &sourceParent, int sourceRow, int count, const QModelIndex &destinationParent,
                  int destinationChild) override;

Q_SIGNALS:
    // A toggle the rules refused, with the text key of the reason.
    void toggleRefused(const QString &textKey);

private:
    // The menu's name in the model's language, before any rename.
    QString originalName(const QString &label) const;

    MenuOrderState m_state;
    QString m_language;
};

// The content of the "Order menus" sheet: heading, the reorderable list, and
// Reset and Save. Save stores the order, hidden menus and names of the
// business on this device; Reset removes them. Both raise the navigation-order
// revision so that the shell rebuilds its bar, and close the sheet.
class MenuOrderSheet : public QWidget {
    Q_OBJECT
public:
    MenuOrderSheet(AppState &state, QString businessId, MenuOrderState working, QWidget *parent = nullptr);

    MenuOrderModel *model() const { return m_model; }
    QListView *list() const { return m_list; }

    // The rename dialog for one menu, then its result in the working values.
    QCoro::Task<void> renameFlow(QString label);

    QCoro::Task<void> save();
    QCoro::Task<void> reset();

private:
    QWidget *rowControls(const QString &label);
    void syncControls();
    void toggle(const QString &label);

    AppState &m_state;
    QString m_businessId;
    MenuOrderModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_hiddenCount = nullptr;
    QHash<QString, QCheckBox *> m_boxes;
    bool m_done = false;
};

// The dialog that renames one menu: the typed name (trimmed) on Save or
// Enter, "" on "Use original", nothing when dismissed.
QCoro::Task<std::optional<QString>> askMenuName(QWidget *parent, QString label, QString current);

} // namespace kivo
