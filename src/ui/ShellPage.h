#pragma once

#include "ui/AppForm.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kivo {

class AppState;
class LateAnswerReload;
class LoadStateView;
class RevisionProvider;

// The base of every page: a subclass says what it loads (one load()
// coroutine) and how it shows it; the base runs the load, guards it and shows
// what state the page is in.
//
// - The first load shows a skeleton; then the content, an empty state
//   (setEmpty), or the failure text with a Retry button (a LoadStateView).
//   Never an endless spinner. A header (setHeader) stays above them and a
//   footer (setFooter) below them in every state.
// - A shown page whose load found the server silent loads again once when
//   the server's late answer comes (ui/LateAnswerReload.h), and shows it.
// - When what the load showed came from the device's kept copy (the server
//   could not be reached while it ran, or the page called markKeptCopy), a
//   notice says so above the content.
// - reload() runs load() again through runAction; a newer reload supersedes
//   the one that runs (loadTicket() goes invalid), so only the newest answer
//   is shown. A reload keeps the content widgets, so what the user typed stays.
// - The Refresh button of the page's toolbar and F5 reload.
// - The first load starts once the constructors have finished.
//
//   QCoro::Task<void> ProductsPage::load()
//   {
//       const auto ticket = loadTicket();            // before the first co_await
//       const QList<QJsonObject> rows = co_await loadOfflineList(appState(), path);
//       if (!ticket)                                 // closed, superseded or switched
//           co_return;
//       m_model->setRows(rows);
//       if (rows.isEmpty())
//           setEmpty(kivo::tr(appState(), "no_products"));
//   }
class ShellPage : public QWidget {
    Q_OBJECT
public:
    enum class View { Skeleton, Content, Empty, Failure };

    explicit ShellPage(AppState &state, QWidget *parent = nullptr);
    ~ShellPage() override;

    AppState &appState() const { return m_state; }

    // Loads the page's data again (not virtual: every page reloads one way).
    void reload();

    View view() const { return m_view; }
    bool isLoading() const { return m_loading; }
    bool showsKeptCopy() const { return m_keptCopy; }
    QString failureText() const;
    QString emptyText() const;

Q_SIGNALS:
    // After each load that was not superseded, whatever its outcome.
    void loadFinished();
    // The empty state's button was clicked (setEmpty with an action text).
    void emptyActionTriggered();

protected:
    // Fetches and shows the page's data. Throwing shows the failure with Retry.
    virtual QCoro::Task<void> load() = 0;

    // The ticket of the load that runs now: take it at the top of load().
    ScreenGuard::Ticket loadTicket() const { return m_loadTicket; }
    // Whether the load that runs now was asked for by the user (Refresh, F5,
    // Retry): it then reads the server rather than the device's kept copy.
    // Read it at the top of load(), before the first co_await.
    bool refreshAsked() const { return m_loadRefreshAsked; }
    // A ticket of the page that is not tied to a load (for actions): it goes
    // invalid only when the page closes or the business changes, never on a
    // reload (a save that queues offline reloads the page before its action
    // has said what happened).
    ScreenGuard::Ticket pageTicket() const { return m_pageGuard.ticket(); }
    // Valid while the page exists, whatever business is open since: for the
    // page's own state after a step that may outlive a business switch (a
    // "form open" flag cleared when the form ends).
    ScreenGuard::Ticket lifeTicket() const { return m_lifeGuard.ticket(); }

    // The page's one open form at a time (a form, or the dialogs of one
    // action). claimForm() gives a claim while no form is open, else an empty
    // claim: the press does nothing. The page counts a form open until the
    // claim is released or ends, whatever business is open meanwhile.
    class FormClaim {
    public:
        FormClaim() = default;
        FormClaim(FormClaim &&other) noexcept;
        FormClaim &operator=(FormClaim &&other) noexcept;
        FormClaim(const FormClaim &) = delete;
        FormClaim &operator=(const FormClaim &) = delete;
        ~FormClaim() { release(); }
        explicit operator bool() const { return m_page != nullptr; }
        // The form is closed: another may open (nothing when the page is gone).
        void release();

    private:
        friend class ShellPage;
        FormClaim(ShellPage *page, ScreenGuard::Ticket alive) : m_page(page), m_alive(std::move(alive)) {}
        ShellPage *m_page = nullptr;
        ScreenGuard::Ticket m_alive;
    };
    FormClaim claimForm();
    bool formOpen() const { return m_formOpen; }

    // Opens the form for its one write (AppForm::runWrite) as the page's
    // open form: the claim ends when the form closes, and the page reloads
    // when the write was sent or kept while the page is open. Gives the
    // outcome while the page is open; nothing when the page closed, its
    // business changed or the form was cancelled. The page tells the outcome.
    QCoro::Task<std::optional<WriteOutcome>> openForm(FormClaim claim, AppForm *form, FormWriteBuild build,
                                                      FormRefusalText refusalText = {});
    // The same for a form that asks something before its write.
    QCoro::Task<std::optional<WriteOutcome>> openAskedForm(FormClaim claim, AppForm *form, AskedFormWriteBuild build,
                                                           FormRefusalText refusalText = {});

    // A region above the page's states that stays shown in every state
    // (loading, content, empty, failure): a money header, a period bar, an
    // approval banner. Widgets are added in order; the page takes them.
    void setHeader(QWidget *header);
    // A region below the page's states that stays shown in every state (a
    // card that opens another page, a button row). Widgets are added in
    // order; the page takes them.
    void setFooter(QWidget *footer);

    // Where the page puts what it shows.
    QWidget *contentArea() const { return m_content; }
    QVBoxLayout *contentLayout() const { return m_contentLayout; }
    // Places a widget in the page's toolbar, before the Refresh button.
    void addToolbarWidget(QWidget *widget);
    // Hides or shows the toolbar row (the Refresh action and F5 stay).
    void setToolbarVisible(bool visible);

    // Nothing to show: the text (the shared "nothing here yet" when empty)
    // and, when actionText is given, one button (emptyActionTriggered)
    // replace the content. Within load() it is shown when the load ends;
    // outside a load (a choice on the page left nothing to show) at once,
    // unless the page shows its failure.
    void setEmpty(const QString &text = {}, const QString &actionText = {});
    // The content again after setEmpty: within load() the load shows its
    // content; outside a load at once, unless the page shows its failure.
    void clearEmpty();
    // The failure view's heading above the failure text (none by default)
    // and its Retry button's text ("Retry" when empty).
    void setFailureTexts(const QString &heading, const QString &retryText = {});
    // Within load(): the content shows now, before the load ends (the first
    // part of a long list); the load's end shows what it ends with as always.
    // Content from the device's kept copy while the server is not reached
    // (`keptCopy`, or the server silent so far in this load) shows with the
    // kept-copy notice above it, so that it does not move down when the rest
    // comes.
    void showContentWithinLoad(bool keptCopy = false);
    // Within load(): what is shown is the device's kept copy.
    void markKeptCopy();
    // Within load(): a read of this load found the server unreachable or
    // silent. A load that found nothing then cannot tell "no records" (the
    // device keeps none yet): it says so instead of its empty text.
    bool serverSilentInLoad() const;
    // Within load(): a read of this load gave what the device kept of it.
    bool keptCopyServedInLoad() const;
    // Outside a load: shows or hides the notice that what the page shows is
    // the device's kept copy (the page learned after its load whether the
    // server answers).
    void showKeptCopy(bool shown);
    // Reloads whenever the revision counter changes.
    void watchRevision(RevisionProvider &revision);

private:
    // The refresh button (and F5) in the toolbar above the page.
    void buildToolbar(QVBoxLayout *outer);
    // The busy line of a reload and the notice that the page shows the kept copy.
    void buildStatusLines(QVBoxLayout *outer);
    QCoro::Task<void> runLoad();
    void setView(View view);
    void showEmptyView();
    // The user's Refresh, F5 and Retry: a reload that asks the server.
    void refreshFromUser();

    AppState &m_state;
    ScreenGuard m_guard;     // renewed by every load
    ScreenGuard m_pageGuard; // never renewed: the page's actions
    ScreenGuard m_lifeGuard; // never renewed nor tied to the business: the page's own state
    ScreenGuard::Ticket m_loadTicket;
    View m_view = View::Skeleton;
    bool m_loading = false;
    bool m_loadedOnce = false;
    bool m_keptCopy = false;
    quint64 m_unreachableAtLoad = 0; // the server's unreachable count when the load began
    quint64 m_keptServedAtLoad = 0;  // the kept copies served when the load began
    bool m_emptyAsked = false;
    bool m_refreshRequested = false; // for the next load
    bool m_loadRefreshAsked = false; // of the load that runs now
    bool m_formOpen = false;         // a FormClaim holds the page's one form
    QString m_emptyText;
    QString m_emptyAction;

    QWidget *m_toolbar = nullptr;
    QHBoxLayout *m_toolbarLayout = nullptr;
    QToolButton *m_refresh = nullptr;
    QWidget *m_busyLine = nullptr;
    QLabel *m_keptCopyNotice = nullptr;
    LateAnswerReload *m_lateAnswers = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_footer = nullptr;
    LoadStateView *m_views = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
};

} // namespace kivo
