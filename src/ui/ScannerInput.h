#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

namespace kivo {

class AppState;
class Clock;

// How a handheld barcode scanner types: the code's characters one right
// after the other, then Enter. A person types far slower, so the gap
// between keys tells the two apart.
struct ScannerTyping {
    // The longest gap between two keys of one scan (and before its Enter).
    static constexpr qint64 maxKeyGapMs = 60;
    // The shortest code a scanner types.
    static constexpr int minLength = 4;
};

// Watches a text field of a page that accepts scans. A code typed at scanner
// speed and ended with Enter is reported as scanned(code), the same as a
// detection of the camera page, and its Enter goes no further. Any other
// Enter is reported as enterPressed(text) and goes on as usual. The clock
// is the application's (tests advance a manual one between keys).
class ScannerInputDetector : public QObject {
    Q_OBJECT
public:
    ScannerInputDetector(QLineEdit *field, const Clock &clock);

    // Forgets the keys typed so far (the page cleared the field).
    void reset();

Q_SIGNALS:
    void scanned(const QString &code);
    void enterPressed(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_field;
    const Clock &m_clock;
    QString m_burst;      // the keys typed quickly one after another, up to now
    qint64 m_lastKeyMs = -1;
};

// A code a handheld scanner typed, decided as the camera page decides a
// detection: a receipt QR code or receipt link of the default server opens
// in the browser and gives nothing (a link that cannot open says so on the
// page); a blank code gives nothing; any other code comes back normalised.
std::optional<QString> takeTypedScan(AppState &state, QWidget *page, const QString &typed);

// Sends what is typed anywhere on a page to the page's search field, so that
// a scanner's code (or a name typed to find a product) lands there whatever
// has the focus: a button, the list, the cart. A text field of the page the
// user is typing in keeps its keys. Characters (no Ctrl or Alt, no blank)
// move the focus to the field, whose old text the first one replaces; an
// Enter right after such keys (within a scanner's gap) goes there too. A
// menu the page opened (a row's actions) closes for such a character, and
// keys typed while the page still shows its first-load placeholder wait in
// the field. The router belongs to the field.
class TypingToSearchRouter : public QObject {
    Q_OBJECT
public:
    TypingToSearchRouter(QWidget *page, QLineEdit *field, const Clock &clock);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_page;
    QLineEdit *m_field;
    const Clock &m_clock;
    qint64 m_lastSentMs = -1;
};

// Makes a page's field take codes from a handheld scanner: each usable code
// (takeTypedScan) goes to onCode, the function the page runs for a camera
// detection. The detector belongs to the field.
ScannerInputDetector *acceptScannerInput(AppState &state, QLineEdit *field, QWidget *page,
                                         std::function<void(const QString &code)> onCode);

// The same, and the page's typing goes to the field (TypingToSearchRouter):
// a scan is taken wherever the focus is on the page.
ScannerInputDetector *acceptScannerInputOnPage(AppState &state, QLineEdit *field, QWidget *page,
                                               std::function<void(const QString &code)> onCode);

} // namespace kivo
