#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

namespace kivo {

// Awaits the end of a dialog that was opened with open(): its result code, or
// QDialog::Rejected when the dialog is destroyed first. The awaiting coroutine
// resumes from the event loop, never inside the dialog's own call stack.
QCoro::Task<int> awaitDialogFinished(QDialog *dialog);

// A searchable chooser: a title with a close button, a search field and a list of
// rows. Subclasses give the rows for a search text; a row that is clicked (or
// activated with the keyboard) closes the sheet with its value. The close button,
// Escape and closing the window close it without a choice.
class PickerSheet : public QDialog {
    Q_OBJECT
public:
    enum RowRole {
        ValueRole = Qt::UserRole + 1, // the value a row stands for
        SubtitleRole,                 // second line
        BadgeRole,                    // text drawn in a circle before the title
        MarkRole,                     // RowMark: what is drawn before the title instead of a badge
        SelectedRole,                 // bool: the current choice (highlighted)
        TrailingCheckRole,            // bool: a check mark at the right
    };
    enum class RowMark { None, Globe, CheckCircle };

    struct Row {
        QString value;
        QString title;
        QString subtitle;
        QString badge;
        RowMark mark = RowMark::None;
        bool selected = false;
        bool trailingCheck = false;
    };

    // heightFraction: the share of the screen's available height the sheet takes.
    PickerSheet(QWidget *parent, const QString &title, double heightFraction);

    QLabel *titleLabel() const { return m_title; }
    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }

    // The value of the row that closed the sheet; empty when none did.
    QString chosenValue() const { return m_chosen; }

    // Closes the sheet with the given value (an empty value closes it without a choice).
    void choose(const QString &value);

    // Opens the sheet (without a nested event loop), waits until it closes and
    // deletes it. Gives the chosen value, or nothing when it closed without one.
    static QCoro::Task<std::optional<QString>> run(PickerSheet *sheet);

protected:
    virtual std::vector<Row> rows(const QString &search) const = 0;

    // Rebuilds the list for the current search text. Subclasses call it once
    // their data is set, at the end of their constructor.
    void refresh();

    // Places a widget between the title and the search field.
    void addAboveSearch(QWidget *widget);
    // Places a widget between the search field and the list.
    void addBelowSearch(QWidget *widget);

    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activate(QListWidgetItem *item);

    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    QVBoxLayout *m_aboveSearch = nullptr;
    QVBoxLayout *m_belowSearch = nullptr;
    QString m_chosen;
    double m_heightFraction;
};

} // namespace kivo
