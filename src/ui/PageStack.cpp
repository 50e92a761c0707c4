#include "ui/PageStack.h"

#include "ui/Icons.h"
#include "ui/Surface.h"
#include "ui/Theme.h"
#include "core/TextLookup.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivo {

namespace {

// Alt+Left, the desktop's Back, wherever the focus is: before the focused
// widget sees the key (a button would take Left to move the focus, a list to
// move its row), the nearest stack around the focus with a sub-page open
// closes that page.
class BackKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool altLeft = key->key() == Qt::Key_Left
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
        if (!altLeft && !key->matches(QKeySequence::Back))
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // Only the first delivery, to the widget with the focus.
        if (widget != QApplication::focusWidget())
            return false;
        for (PageStack *stack = PageStack::of(widget); stack; stack = PageStack::of(stack)) {
            if (stack->depth() > 1) {
                stack->pop();
                return true;
            }
        }
        return false;
    }
};

void installBackKeys()
{
    static QPointer<BackKeyFilter> filter;
    if (!filter && QCoreApplication::instance()) {
        filter = new BackKeyFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}

} // namespace

PageStack::PageStack(QWidget *firstPage, QWidget *parent) : QStackedWidget(parent)
{
    installBackKeys();
    setObjectName(QStringLiteral("pageStack"));
    addWidget(firstPage);
    setCurrentWidget(firstPage);
}

PageStack::~PageStack()
{
    // Callers still awaiting a sub-page hear "closed without a result" before
    // the stack is gone, so that none of them resumes later into whatever
    // owned it. The pages go first: a resumed caller finds the page it works
    // for closed and stops.
    std::vector<std::shared_ptr<ResultWaiter>> waiters;
    for (const Entry &entry : m_entries) {
        disconnect(entry.page, nullptr, this, nullptr);
        waiters.push_back(entry.waiter);
    }
    m_entries.clear();
    while (count() > 0) {
        QWidget *page = widget(count() - 1);
        removeWidget(page);
        delete page;
    }
    for (auto it = waiters.rbegin(); it != waiters.rend(); ++it)
        (*it)->finish(QVariant());
}

QCoro::Task<QVariant> PageStack::push(QWidget *page)
{
    auto waiter = ResultWaiter::create();
    m_entries.push_back({page, waiter});
    addWidget(page);
    setCurrentWidget(page);
    connect(page, &QObject::destroyed, this, [this, page] {
        // A page deleted by someone else closes without a result.
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].page == page) {
                auto waiter = m_entries[i].waiter;
                m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
                setCurrentWidget(m_entries.empty() ? widget(0) : m_entries.back().page);
                Q_EMIT depthChanged(depth());
                ResultWaiter::finishLater(waiter);
                return;
            }
        }
    });
    Q_EMIT depthChanged(depth());
    return awaitResult(waiter);
}

void PageStack::keyPressEvent(QKeyEvent *event)
{
    const bool back = event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier;
    const bool altLeft = event->key() == Qt::Key_Left && (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
    if ((back || altLeft || event->matches(QKeySequence::Back)) && !m_entries.empty()) {
        event->accept();
        pop();
        return;
    }
    QStackedWidget::keyPressEvent(event);
}

void PageStack::pop(const QVariant &result)
{
    if (!m_entries.empty())
        closeFrom(m_entries.size() - 1, result);
}

bool PageStack::closePage(const QWidget *widgetInPage, const QVariant &result)
{
    for (const QWidget *w = widgetInPage; w; w = w->parentWidget()) {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].page == w) {
                closeFrom(i, result);
                return true;
            }
        }
        if (w == this)
            break;
    }
    return false;
}

void PageStack::popToFirst()
{
    if (!m_entries.empty())
        closeFrom(0, QVariant());
}

void PageStack::closeFrom(std::size_t index, const QVariant &topResult)
{
    std::vector<Entry> closing(m_entries.begin() + static_cast<std::ptrdiff_t>(index), m_entries.end());
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index), m_entries.end());
    setCurrentWidget(m_entries.empty() ? widget(0) : m_entries.back().page);
    for (const Entry &entry : closing) {
        disconnect(entry.page, &QObject::destroyed, this, nullptr);
        removeWidget(entry.page);
        entry.page->hide();
        entry.page->deleteLater();
    }
    Q_EMIT depthChanged(depth());
    // Resume the callers last, top page first, once the stack is consistent;
    // a resumed caller may push again or destroy the stack.
    for (auto it = closing.rbegin(); it != closing.rend(); ++it)
        it->waiter->finish(std::next(it) == closing.rend() ? topResult : QVariant());
}

PageStack *PageStack::of(const QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w))
            return stack;
    }
    return nullptr;
}

SubPageFrame::SubPageFrame(const QString &title, QWidget *body, QWidget *parent) : QWidget(parent), m_body(body)
{
    setObjectName(QStringLiteral("subPageFrame"));
    const ColorScheme &scheme = colorScheme();

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("subPageBar"));
    m_bar = new QHBoxLayout(bar);
    m_bar->setContentsMargins(4, 4, 8, 4);
    m_bar->setSpacing(4);

    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("subPageBackButton"));
    back->setIcon(materialIcon(QStringLiteral("arrow_back"), scheme.onSurface, 24));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(trContext(this, QStringLiteral("back")));
    back->setAccessibleName(back->toolTip());
    connect(back, &QToolButton::clicked, this, &SubPageFrame::goBack);
    m_bar->addWidget(back);

    // A title may hold a name (a house's, a borrower's): it is cut to its place.
    m_title = nameLabel(title, TextRole::Title, bar);
    m_title->setObjectName(QStringLiteral("subPageTitle"));
    m_bar->addWidget(m_title, 1);

    m_layout->addWidget(bar);
    if (body) {
        body->setParent(this);
        m_layout->addWidget(body, 1);
    } else {
        m_layout->addStretch(1);
    }
}

QString SubPageFrame::title() const { return m_title->text(); }

void SubPageFrame::setTitle(const QString &title) { m_title->setText(title); }

void SubPageFrame::addBarAction(QWidget *action) { m_bar->addWidget(action); }

void SubPageFrame::setBottomBar(QWidget *bottom)
{
    if (m_bottom)
        m_bottom->deleteLater();
    m_bottom = bottom;
    if (bottom)
        m_layout->addWidget(bottom);
}

void SubPageFrame::goBack()
{
    if (PageStack *stack = PageStack::of(this))
        stack->closePage(this);
}

} // namespace kivo
