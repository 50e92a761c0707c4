#pragma once

#include "ui/ResultWaiter.h"

#include <QCoroTask>
#include <QStackedWidget>
#include <QVariant>
#include <optional>
#include <vector>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace kivo {

class ElidedLabel;

// A stack of pages: the first page stays, sub-pages are pushed over it and
// closed again. Each push gives a task that completes with the value the page
// was closed with (a null QVariant when it was closed without one, by "Back",
// by popToFirst() or because the stack itself went away).
//
//   const QVariant chosen = co_await stack->push(new ProductPickerPage(...));
//
// Pages are owned by the stack and deleted (later) when closed.
class PageStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit PageStack(QWidget *firstPage, QWidget *parent = nullptr);
    ~PageStack() override;

    // Shows the page over the current one and completes when it is closed.
    QCoro::Task<QVariant> push(QWidget *page);
    // The same, with the result taken as a T (nothing when closed without a
    // value of that type).
    template<typename T>
    QCoro::Task<std::optional<T>> pushFor(QWidget *page);

    // Closes the top sub-page with a result. Does nothing on the first page.
    void pop(const QVariant &result = QVariant());
    // Closes the sub-page that holds the widget (a page or anything inside it)
    // with a result, together with every sub-page above it.
    bool closePage(const QWidget *widgetInPage, const QVariant &result = QVariant());
    // Closes every sub-page at once; each awaiting caller receives no result.
    void popToFirst();

    // Number of pages, the first included.
    int depth() const { return count(); }
    QWidget *topPage() const { return currentWidget(); }

    // The stack a widget is shown in (its nearest enclosing stack).
    static PageStack *of(const QWidget *widget);

Q_SIGNALS:
    void depthChanged(int depth);

protected:
    // Escape and Alt+Left (the desktop's Back) close the top sub-page, as its
    // back button does, wherever the focus is inside it, unless the widget
    // with the focus uses the key itself.
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Entry {
        QWidget *page;
        std::shared_ptr<ResultWaiter> waiter;
    };
    void closeFrom(std::size_t index, const QVariant &topResult);

    std::vector<Entry> m_entries; // sub-pages, bottom to top
};

template<typename T>
QCoro::Task<std::optional<T>> PageStack::pushFor(QWidget *page)
{
    const QVariant result = co_await push(page);
    if (!result.isValid() || !result.canConvert<T>())
        co_return std::nullopt;
    co_return result.value<T>();
}

// The frame of a sub-page: a bar with a back button and the title (and room
// for actions at its right), the page body, and an optional bottom bar.
// "Back" closes the page in its stack without a result.
class SubPageFrame : public QWidget {
    Q_OBJECT
public:
    SubPageFrame(const QString &title, QWidget *body, QWidget *parent = nullptr);

    QString title() const;
    // Changes the title in the bar (a page whose title follows what it shows).
    void setTitle(const QString &title);
    QWidget *body() const { return m_body; }
    // Adds a widget (normally an icon button) at the right end of the bar.
    void addBarAction(QWidget *action);
    // Shows a widget under the body (replacing an earlier one).
    void setBottomBar(QWidget *bottom);

    // What "Back" does: close this page in its stack.
    void goBack();

private:
    ElidedLabel *m_title = nullptr;
    QHBoxLayout *m_bar = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_bottom = nullptr;
};

} // namespace kivo
