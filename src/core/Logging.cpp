#include "core/Logging.h"

// Debug lines are off unless QT_LOGGING_RULES turns them on: they tell what
// happens all the time while offline (every refresh, every write kept).

Q_LOGGING_CATEGORY(lcCore, "kivo.core", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNet, "kivo.net", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSync, "kivo.sync", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDb, "kivo.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExport, "kivo.export", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUi, "kivo.ui", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "kivo.app", QtInfoMsg)

namespace kivo {

QString failureText(const std::exception_ptr &failure)
{
    if (!failure)
        return QStringLiteral("Unknown error");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Not a standard exception: there is no text to give.
    }
    return QStringLiteral("Unknown error");
}

} // namespace kivo
