#pragma once

#include "core/Logging.h" // failureText, the text form of a caught failure

#include <QString>
#include <QWidget>
#include <exception>
#include <functional>

class QLabel;

namespace kivo {

// The sentence shown instead of a failure that comes from mistyped data.
inline constexpr const char *kEmptyDataSentence =
    "Something on this screen was empty. Go back and open it again, or reconnect to refresh data.";

// What the error screen says about a failure: a failure naming a type mismatch
// ("is not a subtype") becomes a short sentence; any other text longer than
// 280 characters is cut to its first 280 followed by "…".
QString errorScreenText(const QString &failure);

// The screen shown in place of a screen that failed to open: a red error icon,
// "Screen failed to open" and the failure's text, centred and scrollable on a
// grey surface. These texts are fixed English.
class ErrorScreen : public QWidget {
    Q_OBJECT
public:
    explicit ErrorScreen(const QString &failure, QWidget *parent = nullptr);

    QString title() const;
    QString message() const;

private:
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
};

// The error screen for a caught failure.
ErrorScreen *errorScreenFor(const std::exception_ptr &error, QWidget *parent = nullptr);

// Builds a screen; when building it throws, returns the error screen instead
// (the half-built screen is gone with its exception). A factory that returns
// nothing gives an error screen too.
QWidget *buildScreenSafely(const std::function<QWidget *()> &factory, QWidget *parent = nullptr);

} // namespace kivo
