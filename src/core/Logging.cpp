#include "core/Logging.h"

Q_LOGGING_CATEGORY(lcCore, "kivo.core")
Q_LOGGING_CATEGORY(lcNet, "kivo.net")
Q_LOGGING_CATEGORY(lcSync, "kivo.sync")
Q_LOGGING_CATEGORY(lcDb, "kivo.db")
Q_LOGGING_CATEGORY(lcExport, "kivo.export")
Q_LOGGING_CATEGORY(lcUi, "kivo.ui")
Q_LOGGING_CATEGORY(lcApp, "kivo.app")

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
