#pragma once

#include "ui/BarcodeScanRules.h"
#include "ui/ScreenGuard.h"

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

class QLineEdit;
class QLabel;
class QToolButton;

namespace kivo {

class AppState;
class CodeScanSource;
class ResultWaiter;

// Opens the scanner page over the context's page and completes with the code
// it read, normalised (invisible marks and blanks around it removed), or
// nothing when the user went Back or the code was a receipt that was opened
// in the browser. Every place that scans calls this:
//
//   const std::optional<QString> code = co_await scanCode(appState(), this);
//   if (!code || !ticket) co_return;
//
// The context must be shown in a page stack (the shell's, or the sign-in
// screen's); without one nothing opens and the result is nothing.
//
// What is scanned names the page and its caption: a product or a receipt
// (the default), or a team invitation.
enum class ScanPurpose { ProductOrReceipt, TeamInvitation };
QCoro::Task<std::optional<QString>> scanCode(AppState &state, QWidget *context,
                                             ScanPurpose purpose = ScanPurpose::ProductOrReceipt);

// The scanner page as scanCode pushes it, with the code source of the
// context's window (the camera unless a test installed another).
class BarcodeScannerScreen;
BarcodeScannerScreen *barcodeScannerPageBuilder(AppState &state, const QWidget *context,
                                                ScanPurpose purpose = ScanPurpose::ProductOrReceipt);

// The camera page: the preview with a guide frame, a torch button (only when
// the camera has one), a camera switch, a caption, and a field to type a
// code. The first usable code closes the page with it; a receipt QR code or
// a receipt link of the default server opens in the browser instead. Without
// a camera the page says so and offers the field.
class BarcodeScannerScreen : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the source.
    BarcodeScannerScreen(AppState &state, CodeScanSource *source, QWidget *parent = nullptr,
                         ScanPurpose purpose = ScanPurpose::ProductOrReceipt);
    ~BarcodeScannerScreen() override;

    // One detection of the source (also what the typed code goes through).
    void detected(const QList<ScannedCode> &capture);
    // Whether a code is being acted upon (further detections are ignored).
    bool isHandled() const { return m_handled; }

Q_SIGNALS:
    // The page is done: a code (QString), or nothing.
    void finished(const QVariant &result);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> act(ScanDecision decision);
    void finishWith(const QVariant &result);
    void goBack();
    void submitTyped();
    QWidget *buildBar(bool invitation);
    QWidget *buildPreview(bool invitation);
    QWidget *buildTypedEntry();
    void refreshActions();

    AppState &m_state;
    CodeScanSource *m_source = nullptr;
    ScreenGuard m_guard{this};
    std::shared_ptr<ResultWaiter> m_stopWaiter;
    bool m_handled = false;
    bool m_started = false;
    bool m_closed = false;

    QWidget *m_preview = nullptr;
    QToolButton *m_torch = nullptr;
    QToolButton *m_switch = nullptr;
    QLineEdit *m_manual = nullptr;
};

} // namespace kivo
