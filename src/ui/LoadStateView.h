#pragma once

#include <QStackedWidget>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace kivo {

// What a loading region shows: a skeleton while its first load runs, then
// its content, an empty state (a text and, when given, one action), or the
// failure text with a Retry button. Never an endless spinner.
//
// Every page has one (ShellPage); a part of a page that loads on its own
// (one board of several) has one of its own:
//
//   auto *board = new LoadStateView(listView, QStringLiteral("waitingBoard"), this);
//   connect(board, &LoadStateView::retryRequested, this, [this] { reloadWaiting(); });
//   board->showEmpty(kivo::tr(state, "no_tables_waiting"));
//
// Object names are the prefix followed by "Skeleton", "Empty", "EmptyText",
// "EmptyAction", "Failure", "FailureHeading", "FailureText" and "Retry" (for
// the page's own view, prefix "page": "pageEmptyText", "pageRetry" …); the
// content keeps its own.
class LoadStateView : public QStackedWidget {
    Q_OBJECT
public:
    enum class State { Skeleton, Content, Empty, Failure };

    LoadStateView(QWidget *content, const QString &namePrefix, QWidget *parent = nullptr);

    State state() const { return m_state; }
    QWidget *content() const { return m_content; }

    void showSkeleton();
    void showContent();
    // Nothing to show: the text (the shared "nothing here yet" when empty) and,
    // when actionText is given, one button that emits emptyActionTriggered().
    void showEmpty(const QString &text, const QString &actionText = QString());
    void showFailure(const QString &text);
    // A heading above the failure text (none by default) and the Retry
    // button's text ("Retry" by default); an empty text gives the default.
    void setFailureHeading(const QString &heading);
    void setRetryText(const QString &text);

    // The texts shown now (empty when not in that state).
    QString emptyText() const;
    QString failureText() const;

    // A part of a card (a few rows in a list of fixed height) asks for the
    // room of the state shown, not the largest of all: a card holding two
    // rows is then not as tall as the skeleton it showed while loading. A
    // page's own states keep the room of the largest (off by default).
    void setFitsShownState(bool fits);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void retryRequested();
    void emptyActionTriggered();

private:
    void setState(State state);
    void buildEmpty();
    void buildFailure();

    State m_state = State::Skeleton;
    bool m_fitsShownState = false;
    QWidget *m_skeleton = nullptr;
    QWidget *m_content = nullptr;
    QString m_prefix;
    QString m_failureHeadingText;
    QString m_retryText;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyLabel = nullptr;
    QPushButton *m_emptyAction = nullptr;
    QWidget *m_failure = nullptr;
    QLabel *m_failureHeading = nullptr;
    QLabel *m_failureLabel = nullptr;
    QPushButton *m_retry = nullptr;
};

} // namespace kivo
