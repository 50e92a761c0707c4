#include "ui/ScannerInput.h"

#include "core/AppState.h"
#include "core/Clock.h"
#include "core/TextLookup.h"
#include "export/PlatformServices.h"
#include "ui/BarcodeScanRules.h"
#include "ui/ExportShare.h"
#include "ui/SnackBar.h"

#include <QKeyEvent>
#include <QLineEdit>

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

} // namespace kivo
