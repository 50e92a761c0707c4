#pragma once

#include "features/finance/FinanceSetupRules.h"
#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QMap>

#include <utility>
#include <vector>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kivo {

// The finance setup of a finance business: the money it starts with, the
// monthly income or budget, a lender's default loan rules and the categories
// offered when money activity is recorded. A read-only view and an editor.
//
// The load sends a setup still kept on the device first, then reads the
// server's setup (the kept answer when the server cannot be reached, the
// empty setup of the type when there is none) with the loan settings laid
// over it. While a setup waits on the device for the server, that copy is
// shown with the saved-offline tile. A save goes through
// sync/FinanceSetupKeep.h: taken by the server, kept on the device (a server
// without the route, no connection), or refused with the server's words.
class FinanceSetupScreen : public ShellPage {
    Q_OBJECT
public:
    explicit FinanceSetupScreen(AppState &state, QString businessType, QWidget *parent = nullptr);

    const QString &businessType() const { return m_businessType; }
    // The setup the view shows (empty until the first load ended).
    const QJsonObject &setup() const { return m_setup; }
    bool isEditing() const { return m_editing; }
    // The categories of the editor, in order.
    const QStringList &editorCategories() const { return m_editor.categories; }

    // Fills the editor from the setup shown and opens it.
    void startEditing();
    // Adds the category typed in the new-category field.
    void addEntryCategory();

protected:
    QCoro::Task<void> load() override;

private:
    bool isPersonal() const;
    bool isMicrofinance() const;
    void showSetup(const QJsonObject &setup);
    // The view of the setup and its parts, top to bottom.
    void buildView();
    void addStatusTiles(QVBoxLayout *page, bool configured);
    QWidget *buildSummaryCard();
    QWidget *buildSetupRows();
    QWidget *loanRulesHeading();
    QWidget *buildCategoriesCard();
    // The editor and its two cards.
    void buildEditor();
    QWidget *buildEditorFields();
    QWidget *buildEditorCategories();
    // Each value field's setup field and the editor text it holds.
    std::vector<std::pair<QString, QString *>> editorTexts();
    void fillEditor();
    void readEditor();
    void showCategoryChips();
    void setEditing(bool editing);
    void setSaving(bool saving);
    QWidget *setupRow(const QString &iconName, const QColor &color, const QString &labelKey, const QString &value,
                      bool unset, const QString &helpKey, const QString &valueName);
    QLineEdit *moneyField(QVBoxLayout *column, const QString &name, const QString &labelKey, const QString &helpKey,
                          bool money = true);
    QCoro::Task<void> save();

    QString m_businessType;
    QJsonObject m_setup;
    bool m_editing = false;
    bool m_saving = false;
    FinanceSetupEditor m_editor;

    QWidget *m_view = nullptr;
    QVBoxLayout *m_viewLayout = nullptr;
    QWidget *m_viewBody = nullptr;
    QWidget *m_editorBox = nullptr;
    // The value fields of the editor by the setup field they edit.
    QMap<QString, QLineEdit *> m_fields;
    QLineEdit *m_newCategory = nullptr;
    QPushButton *m_addCategory = nullptr;
    QWidget *m_chips = nullptr;
    QPushButton *m_editButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace kivo
