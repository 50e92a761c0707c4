#pragma once

#include "ui/ResultWaiter.h"

#include <QCoroTask>
#include <QColor>
#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kivo {

class ElidedLabel;
class Surface;

// A thin line of one colour across its parent's width (object name "divider").
QWidget *makeDivider(QWidget *parent, const QColor &color);

// The small presentational pieces shared by the feature screens. None of them
// reads the application state or looks a text up: every text arrives
// translated and formatted, and taps leave only through the callbacks given.
// They draw with the colours of colorScheme().

// One record of a list, drawn as a card.
class AppRecordTile : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        // Avatar or icon at the left (optional; the tile takes ownership).
        QWidget *leading = nullptr;
        QString title;
        // A component shown in place of the title text, when given.
        QWidget *titleWidget = nullptr;
        QString subtitle;
        // Amount, button or chips at the right (optional).
        QWidget *trailing = nullptr;
        // When given, the whole card is tappable.
        std::function<void()> onTap;
        // White when invalid.
        QColor background;
        bool dense = false;
        bool relaxed = false;
        // Space around the card (lists pass 12 below and nothing elsewhere).
        QMargins margin;
    };

    explicit AppRecordTile(Fields fields, QWidget *parent = nullptr);

    Surface *card() const { return m_card; }
    QWidget *titleWidget() const { return m_title; }
    ElidedLabel *subtitleLabel() const { return m_subtitle; }

private:
    Surface *m_card = nullptr;
    QWidget *m_title = nullptr;
    ElidedLabel *m_subtitle = nullptr;
};

// Several rows in one white card, with thin dividers between rows.
class AppGroupedRecordCard : public QWidget {
    Q_OBJECT
public:
    explicit AppGroupedRecordCard(std::vector<QWidget *> children, QMargins margin = {}, QWidget *parent = nullptr);

    Surface *card() const { return m_card; }
    // The dividers, in order (one fewer than the rows).
    std::vector<QWidget *> dividers() const { return m_dividers; }

private:
    Surface *m_card = nullptr;
    std::vector<QWidget *> m_dividers;
};

// The message shown in place of an empty list, with an optional action button
// (shown only when both the label and the callback are given).
class AppEmptyState : public QWidget {
    Q_OBJECT
public:
    AppEmptyState(const QString &iconName, const QString &title, const QString &message,
                  const QString &actionLabel = {}, std::function<void()> onAction = {}, QWidget *parent = nullptr);

    // The action button ("emptyStateAction"), or nullptr when none is shown.
    QPushButton *actionButton() const { return m_action; }

private:
    QPushButton *m_action = nullptr;
};

// Placeholder boxes shown while a list loads; inert and not animated.
class AppListSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit AppListSkeleton(int itemCount, QWidget *parent = nullptr);
    int itemCount() const { return m_itemCount; }

private:
    int m_itemCount = 0;
};

// A title over a group of controls.
class AppSectionHeader : public QWidget {
    Q_OBJECT
public:
    AppSectionHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
};

// A small table of money lines under a form (price, subtotal, total): label at
// the left, value at the right. With no rows it is an empty box of size zero.
class AppMoneySummary : public QWidget {
    Q_OBJECT
public:
    using Rows = std::vector<std::pair<QString, QString>>;
    explicit AppMoneySummary(Rows rows, bool emphasiseLast = true, QWidget *parent = nullptr);

    // The value labels, in row order.
    std::vector<QLabel *> valueLabels() const { return m_values; }

    QSize sizeHint() const override;

private:
    bool m_empty = true;
    std::vector<QLabel *> m_values;
};

// The frame of every form dialog: an icon badge and a title, the caller's
// content (440 wide, scrolling when taller than the window), and the action
// buttons along the bottom. It is opened without a nested event loop:
//
//   auto *dialog = new AppFormDialog(title, "person_add", fields, this);
//   dialog->addCancelAction(tr(lang, "cancel"));
//   connect(dialog->addConfirmAction(tr(lang, "save")), &QPushButton::clicked,
//           dialog, [dialog, name] { dialog->finish(name->text()); });
//   const QVariant result = co_await dialog->run();   // null when dismissed
//
// The dialog deletes itself after it closes: pass what the caller needs as
// the result.
class AppFormDialog : public QDialog {
    Q_OBJECT
public:
    AppFormDialog(const QString &title, const QString &iconName, QWidget *content, QWidget *parent = nullptr);
    ~AppFormDialog() override;

    // Appends a button to the actions row (ownership passes to the dialog).
    void addAction(QAbstractButton *button);
    // A text button that closes the dialog without a result ("dialogCancelButton").
    QPushButton *addCancelAction(const QString &label);
    // A filled button ("dialogConfirmButton"); the caller decides what it does.
    QPushButton *addConfirmAction(const QString &label);

    // Closes the dialog with a result.
    void finish(const QVariant &result);
    // Opens the dialog (window-modal) and completes with its result.
    QCoro::Task<QVariant> run();

    QWidget *content() const { return m_content; }
    QString title() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void focusFirstField();

    QWidget *m_content = nullptr;
    QLabel *m_title = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_actions = nullptr;
    QVariant m_result;
    std::shared_ptr<ResultWaiter> m_waiter = ResultWaiter::create();
};

// The outlined look of a text field: a floating label, an optional helper or
// error line under it and an optional suffix at its right end.
struct FieldDecoration {
    QString helper;
    // When not empty the field shows its error state and this text in place
    // of the helper.
    QString error;
    QWidget *suffixIcon = nullptr;
};

class AppDecoratedField : public QWidget {
    Q_OBJECT
public:
    enum class Border { Enabled, Focused, Error, FocusedError };

    AppDecoratedField(QWidget *editor, const QString &label, FieldDecoration decoration, QWidget *parent = nullptr);

    QWidget *editor() const { return m_editor; }
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    void setError(const QString &error);
    QString error() const { return m_decoration.error; }
    void setHelper(const QString &helper);
    // The line under the field: the error when there is one, else the helper.
    QString supportText() const;

    Border border() const;
    QColor borderColor() const;
    qreal borderWidth() const;
    // The label sits on the outline above the text while the field has the
    // focus, a text or a placeholder (which it would otherwise cover).
    bool isLabelFloating() const;
    // Where the label is drawn: on the outline at the field's leading edge
    // when floating, inside the field otherwise.
    QRect labelRect() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool editorHasFocus() const;
    bool editorHasContent() const;
    bool editorHasPlaceholder() const;
    QFont labelFont() const;
    void refresh();

    QWidget *m_editor = nullptr;
    QString m_label;
    FieldDecoration m_decoration;
    QLabel *m_support = nullptr;
    QWidget *m_box = nullptr;
};

// The line under the decorated field inside root whose editor has the given
// object name (empty when there is no such field).
QString supportTextOfField(const QWidget *root, const QString &editorName);

// Wraps an editor (QLineEdit, QPlainTextEdit, QComboBox, ...) in the outlined
// decoration; the returned widget takes ownership of the editor.
AppDecoratedField *appFieldDecoration(QWidget *editor, const QString &label, FieldDecoration decoration = {});

} // namespace kivo
