#include "core/Async.h"

#include "core/Logging.h"

#include <QUuid>

#include <array>
#include <cerrno>

#ifdef Q_OS_LINUX
#include <sys/random.h>
#endif

namespace kivo {

namespace {

#ifdef Q_OS_LINUX
// Random bytes for new ids, taken from the kernel's generator a block at a
// time: one system call serves sixteen ids (Qt's generator may ask the
// processor's instruction for every eight bytes, which is slow on many
// virtual machines).
struct UuidBytes {
    std::array<unsigned char, 256> block{};
    std::size_t used = 256;

    // The next 16 bytes, or nothing when the kernel gave none.
    const unsigned char *take()
    {
        if (used + 16 > block.size()) {
            std::size_t filled = 0;
            while (filled < block.size()) {
                const ssize_t got = getrandom(block.data() + filled, block.size() - filled, 0);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    return nullptr;
                filled += std::size_t(got);
            }
            used = 0;
        }
        const unsigned char *bytes = block.data() + used;
        used += 16;
        return bytes;
    }
};
#endif

} // namespace

QString newUuidV4()
{
#ifdef Q_OS_LINUX
    thread_local UuidBytes pool;
    if (const unsigned char *random = pool.take()) {
        std::array<unsigned char, 16> b{};
        std::copy(random, random + 16, b.begin());
        b[6] = (b[6] & 0x0f) | 0x40; // version 4
        b[8] = (b[8] & 0x3f) | 0x80; // the RFC 4122 variant
        static constexpr char kHex[] = "0123456789abcdef";
        QString text(36, Qt::Uninitialized);
        QChar *out = text.data();
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10)
                *out++ = QLatin1Char('-');
            *out++ = QLatin1Char(kHex[b[i] >> 4]);
            *out++ = QLatin1Char(kHex[b[i] & 0x0f]);
        }
        return text;
    }
#endif
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

void deferCall(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

namespace {
QCoro::Task<void> guardTask(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onError)
{
    try {
        co_await std::move(task);
    } catch (const OwnerGone &) {
        // The widget it worked for is gone: it ended without going on.
    } catch (...) {
        if (onError)
            onError(std::current_exception());
        else
            qCWarning(lcCore).noquote() << "background task failed:" << failureText(std::current_exception());
    }
}
} // namespace

void runDetached(QCoro::Task<void> task, std::function<void(std::exception_ptr)> onError)
{
    // Dropping the guard's task lets the coroutine finish on its own.
    [[maybe_unused]] auto detached = guardTask(std::move(task), std::move(onError));
}

} // namespace kivo
