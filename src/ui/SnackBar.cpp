#include "ui/SnackBar.h"

#include "core/Clock.h"
#include "core/Logging.h"
#include "ui/Theme.h"
#include "ui/WindowServices.h"
#include "ui/ButtonText.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QtGlobal>

namespace kivo {

namespace {

constexpr int kShownLines = 3;
constexpr int kShownCharacters = 240;
constexpr int kLongestUnbrokenRun = 40;
// An invisible place where a long word may wrap.
const QChar kWrapPoint(0x200B);

} // namespace

QString snackBarShownText(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString simple = line.simplified();
        if (!simple.isEmpty())
            lines << simple;
    }
    bool cut = lines.size() > kShownLines;
    QString shown = lines.mid(0, kShownLines).join(QLatin1Char('\n'));
    if (shown.size() > kShownCharacters) {
        shown.truncate(kShownCharacters);
        if (shown.back().isHighSurrogate())
            shown.chop(1);
        cut = true;
    }
    if (cut)
        shown = shown.trimmed() + QChar(0x2026);
    QString wrapped;
    wrapped.reserve(shown.size() + shown.size() / kLongestUnbrokenRun);
    int run = 0;
    for (const QChar c : shown) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestUnbrokenRun && !c.isLowSurrogate()) {
            wrapped += kWrapPoint;
            run = 1;
        }
        wrapped += c;
    }
    return wrapped;
}

SnackBarHost *SnackBarHost::install(QWidget *window, Clock &clock)
{
    if (auto *existing = window->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SnackBarHost(window, clock);
}

SnackBarHost *SnackBarHost::of(const QWidget *widget)
{
    // A dialog's copy of the window's notices only shows them: messages go
    // to the window's own host (which keeps them after the dialog closes).
    SnackBarHost *host = findWindowService<SnackBarHost>(widget);
    while (host && host->property("noticeCopy").toBool()) {
        const QWidget *dialog = host->parentWidget();
        host = dialog && dialog->parentWidget() ? findWindowService<SnackBarHost>(dialog->parentWidget()) : nullptr;
    }
    return host;
}

SnackBarHost::SnackBarHost(QWidget *window, Clock &clock) : QWidget(window), m_clock(clock)
{
    setObjectName(QStringLiteral("snackBarHost"));

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_box = new QWidget(this);
    m_box->setObjectName(QStringLiteral("snackBar"));
    m_box->setAttribute(Qt::WA_StyledBackground);
    outer->addWidget(m_box);

    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(8);
    m_text = new QLabel(m_box);
    m_text->setObjectName(QStringLiteral("snackBarText"));
    m_text->setWordWrap(true);
    setTextStyle(m_text, 14, 500, theme::snackText);
    row->addWidget(m_text, 1);
    m_action = new QPushButton(m_box);
    m_action->setObjectName(QStringLiteral("snackBarAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    connect(m_action, &QPushButton::clicked, this, &SnackBarHost::runAction);
    row->addWidget(m_action);

    m_timer = clock.createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &SnackBarHost::dismiss);

    window->installEventFilter(this);
    hide();
}

namespace {

// The modal dialog open over the window (a receipt, a form), if any: it
// covers the bottom of the window, where the window's messages show. Of
// dialogs opened over dialogs, the one on top.
QWidget *modalDialogOver(const QWidget *window)
{
    QWidget *top = nullptr;
    int topDepth = 0;
    for (QWidget *candidate : QApplication::topLevelWidgets()) {
        if (candidate == window || !candidate->isVisible() || candidate->windowModality() == Qt::NonModal
            || !candidate->inherits("QDialog"))
            continue;
        int depth = 0;
        bool over = false;
        for (const QWidget *up = candidate->parentWidget(); up; up = up->parentWidget()) {
            ++depth;
            if (up == window)
                over = true;
        }
        if (over && depth > topDepth) {
            top = candidate;
            topDepth = depth;
        }
    }
    return top;
}

} // namespace

void SnackBarHost::showSnackBar(SnackBar snackBar)
{
    // A notice ("PDF saved") shown while a dialog covers the window is also
    // shown in the dialog, where it can be read; the window keeps its copy
    // for when the dialog closes. A bar with an action stays in the window
    // only, so that its action runs once.
    if (snackBar.actionLabel.isEmpty()) {
        if (QWidget *modal = modalDialogOver(parentWidget())) {
            SnackBarHost *copy = modal->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly);
            if (!copy) {
                copy = new SnackBarHost(modal, m_clock);
                copy->setProperty("noticeCopy", true);
            }
            copy->showSnackBar(snackBar);
        }
    }
    m_waiting.push_back(std::move(snackBar));
    if (!m_showing)
        showNext();
}

void SnackBarHost::showText(const QString &text, qint64 durationMs)
{
    SnackBar bar;
    bar.text = text;
    bar.durationMs = durationMs;
    showSnackBar(std::move(bar));
}

void SnackBarHost::dismiss()
{
    m_timer->stop();
    m_showing = false;
    m_current = SnackBar();
    hide();
    showNext();
}

void SnackBarHost::clear()
{
    m_waiting.clear();
    dismiss();
}

QString SnackBarHost::currentText() const
{
    return m_showing ? snackBarShownText(m_current.text).remove(kWrapPoint) : QString();
}

QColor SnackBarHost::currentBackground() const
{
    if (!m_showing)
        return {};
    return m_current.background.isValid() ? m_current.background : theme::snackBackground;
}

void SnackBarHost::showNext()
{
    if (m_showing || m_waiting.empty())
        return;
    m_current = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_showing = true;

    // Text from the server or the user is never read as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(snackBarShownText(m_current.text));
    // The action's look is given when the first notice shows, not when the
    // window starts: most starts show no notice at all.
    if (m_action->styleSheet().isEmpty()) {
        m_action->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                                               " font-weight: 700; padding: 6px 10px; }")
                                    .arg(theme::snackAction.name()));
    }
    setButtonText(m_action, m_current.actionLabel);
    m_action->setVisible(!m_current.actionLabel.isEmpty());
    m_box->setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: %2px; }")
                             .arg(currentBackground().name())
                             .arg(m_current.floating ? 8 : 4));
    place();
    // A notice the open dialog shows in its copy is read there: the window's
    // bar, visible beside a smaller dialog, would say it a second time.
    const bool readInDialog = m_current.actionLabel.isEmpty() && !property("noticeCopy").toBool()
                              && modalDialogOver(parentWidget()) != nullptr;
    if (readInDialog) {
        hide();
    } else {
        QWidget::show();
        raise();
    }
    m_timer->start(std::max<qint64>(0, m_current.durationMs));
}

void SnackBarHost::place()
{
    QWidget *window = parentWidget();
    if (!window)
        return;
    const int margin = m_current.floating ? 16 : 0;
    const int width = std::min(window->width() - 2 * margin, m_current.floating ? 600 : window->width());
    const int height = m_box->heightForWidth(width) > 0 ? m_box->heightForWidth(width) : m_box->sizeHint().height();
    // A dialog's copy shows at the dialog's top: at its bottom it would
    // cover the dialog's own buttons (Close, Download).
    const bool inDialog = property("noticeCopy").toBool();
    QRect placed((window->width() - width) / 2, inDialog ? std::max(margin, 8) : window->height() - height - margin,
                 width, height);
    if (QWidget *clear = m_current.keepClear; !inDialog && clear && clear->isVisible() && clear->window() == window) {
        const QRect kept(clear->mapTo(window, QPoint(0, 0)), clear->size());
        if (placed.intersects(kept))
            placed.moveBottom(kept.top() - std::max(margin, 8));
    }
    setGeometry(placed);
}

void SnackBarHost::runAction()
{
    auto action = m_current.onAction;
    dismiss();
    if (!action)
        return;
    try {
        action();
    } catch (...) {
        qCWarning(lcUi).noquote() << "snack bar action failed:" << failureText(std::current_exception());
    }
}

bool SnackBarHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && m_showing)
        place();
    return QWidget::eventFilter(watched, event);
}

void showSnackBar(const QWidget *context, const QString &text, qint64 durationMs)
{
    SnackBar bar;
    bar.text = text;
    bar.durationMs = durationMs;
    showSnackBar(context, std::move(bar));
}

void showSnackBar(const QWidget *context, SnackBar snackBar)
{
    if (SnackBarHost *host = SnackBarHost::of(context))
        host->showSnackBar(std::move(snackBar));
    else
        qCWarning(lcUi).noquote() << "snack bar without a host:" << snackBar.text;
}

} // namespace kivo
