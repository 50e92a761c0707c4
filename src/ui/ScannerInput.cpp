#include "ui/ScannerInput.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/TextLookup.h"
#include "export/PlatformServices.h"
#include "ui/BarcodeScanRules.h"
#include "ui/ExportShare.h"
#include "ui/SnackBar.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kivo {

ScannerInputDetector::ScannerInputDetector(QLineEdit *field, const Clock &clock)
    : QObject(field), m_field(field), m_clock(clock)
{
    field->installEventFilter(this);
}

void ScannerInputDetector::reset()
{
    m_burst.clear();
    m_lastKeyMs = -1;
}

bool ScannerInputDetector::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const qint64 now = m_clock.now().toMSecsSinceEpoch();
    const bool quick = m_lastKeyMs >= 0 && now - m_lastKeyMs <= ScannerTyping::maxKeyGapMs;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const QString burst = m_burst;
        const bool fromScanner = quick && burst.size() >= ScannerTyping::minLength;
        reset();
        if (fromScanner) {
            Q_EMIT scanned(burst);
            return true;
        }
        Q_EMIT enterPressed(m_field->text());
        return QObject::eventFilter(watched, event);
    }
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Editing and moving keys end a scan.
        reset();
        return QObject::eventFilter(watched, event);
    }
    if (!quick)
        m_burst.clear();
    m_burst += text;
    m_lastKeyMs = now;
    return QObject::eventFilter(watched, event);
}

namespace {

// Whether the widget takes typed text itself.
bool takesTyping(const QWidget *widget)
{
    if (!widget)
        return false;
    if (const auto *edit = qobject_cast<const QLineEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return !edit->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox *>(widget) != nullptr;
}

} // namespace

TypingToSearchRouter::TypingToSearchRouter(QWidget *page, QLineEdit *field, const Clock &clock)
    : QObject(field), m_page(page), m_field(field), m_clock(clock)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool TypingToSearchRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *target = static_cast<QWidget *>(watched);
    // Keys sent to the page, or to a button of the window around it (the
    // menu entry just clicked to open the page keeps the focus).
    const bool onPage = target == m_page || m_page->isAncestorOf(target);
    const bool besidePage = !onPage && qobject_cast<QAbstractButton *>(target) && target->window() == m_page->window()
        && !qobject_cast<QDialog *>(target->window());
    // A menu the page opened (a row's actions) has the keys while it shows;
    // its entries take no typed letters, so a character typed there is the
    // start of a search or a scan: the menu makes way for it.
    auto *menu = qobject_cast<QMenu *>(target);
    const bool pageMenu = menu && menu->parentWidget()
        && (menu->parentWidget() == m_page || m_page->isAncestorOf(menu->parentWidget()));
    // The field may still be hidden behind the page's first load (its
    // placeholder shows): the keys wait in it and the scan is taken all the same.
    if (target == m_field || m_field->isAncestorOf(target) || !m_page->isVisible()
        || !(onPage || besidePage || pageMenu))
        return false;
    QWidget *focus = QApplication::focusWidget();
    // A key on its way up from the focused widget, which had it first.
    if (focus && focus != target && target->isAncestorOf(focus))
        return false;
    if (takesTyping(target) || (focus && focus != m_field && takesTyping(focus)))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const qint64 now = m_clock.now().toMSecsSinceEpoch();
    const bool burst = m_lastSentMs >= 0 && now - m_lastSentMs <= ScannerTyping::maxKeyGapMs;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const QString text = key->text();
    const bool character = !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace();
    if (!character && !(enter && burst))
        return false;
    if (pageMenu)
        menu->close();
    if (!m_field->hasFocus())
        m_field->setFocus(Qt::OtherFocusReason);
    if (character && !burst)
        m_field->selectAll(); // a new search replaces the last one
    QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), text, key->isAutoRepeat(), key->count());
    QCoreApplication::sendEvent(m_field, &copy);
    m_lastSentMs = character ? now : -1;
    return true;
}

std::optional<QString> takeTypedScan(AppState &state, QWidget *page, const QString &typed)
{
    const ScanDecision decision = decideScan({ScannedCode{typed, typed}}, state.apiBaseUrlProvider.defaultUrl());
    switch (decision.action) {
    case ScanDecision::Action::Ignore:
        return std::nullopt;
    case ScanDecision::Action::OpenLink:
        if (!ExportShareHost::of(page).platform().openUrl(decision.link))
            showSnackBar(page, kivo::tr(state, QStringLiteral("could_not_open_the_receipt_link_in_this_browser")), 4000);
        return std::nullopt;
    case ScanDecision::Action::ReturnText:
        break;
    }
    return decision.text;
}

ScannerInputDetector *acceptScannerInput(AppState &state, QLineEdit *field, QWidget *page,
                                         std::function<void(const QString &code)> onCode)
{
    auto *detector = new ScannerInputDetector(field, state.clock());
    QObject::connect(detector, &ScannerInputDetector::scanned, page, [&state, page, onCode](const QString &typed) {
        if (const std::optional<QString> code = takeTypedScan(state, page, typed))
            onCode(*code);
    });
    return detector;
}

ScannerInputDetector *acceptScannerInputOnPage(AppState &state, QLineEdit *field, QWidget *page,
                                               std::function<void(const QString &code)> onCode)
{
    new TypingToSearchRouter(page, field, state.clock());
    return acceptScannerInput(state, field, page, std::move(onCode));
}

} // namespace kivo
