#pragma once

// The first open of a page after a start, from the server's answer or from
// what the device kept: the applications each run opens anew.

#include "BenchApp.h"
#include "PageBench.h"

#include <QHash>
#include <memory>

namespace kivo::bench {

// A new application whose server answers each path at once with the given
// bytes, on a new data folder (nothing kept yet).
inline std::unique_ptr<BenchApp> answeringApp(const QHash<QString, QByteArray> &bodies)
{
    auto transport = std::make_shared<PathTransport>();
    transport->bodies = bodies;
    return std::make_unique<BenchApp>(transport);
}

// Opens a page once on a data folder with the server answering each path
// with the given bytes, so that the folder keeps what the page read (its
// background writes landed when this returns).
template <typename NewPage>
void keepPageReadsIn(const QString &folder, const QHash<QString, QByteArray> &bodies, NewPage newPage)
{
    auto transport = std::make_shared<PathTransport>();
    transport->bodies = bodies;
    BenchApp app(transport, folder);
    auto page = newPage(app.state());
    page->resize(1100, 760);
    page->show();
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    runUntilIdle();
    page.reset();
    runUntilIdle();
}

// A data folder where a page was opened once with the server answering, so
// that the device keeps what the page read; the server is gone since.
class KeptFolder {
public:
    template <typename NewPage>
    KeptFolder(const QHash<QString, QByteArray> &bodies, NewPage newPage) : m_dir(benchDataDir())
    {
        keepPageReadsIn(m_dir->path(), bodies, newPage);
    }

    // A new application on the folder whose server cannot be reached.
    std::unique_ptr<BenchApp> offlineApp() const
    {
        auto transport = std::make_shared<PathTransport>();
        transport->reachable = false;
        return std::make_unique<BenchApp>(transport, m_dir->path());
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// How a first open is timed: from the answer or from the kept copy, to the
// first paint or settled (the benchmark's second argument).
enum FirstOpenKind { AnswerPaint = 0, AnswerSettled = 1, KeptPaint = 2, KeptSettled = 3 };

inline bool fromKeptCopy(int kind) { return kind == KeptPaint || kind == KeptSettled; }
inline OpenedTo openedTo(int kind) { return kind == AnswerSettled || kind == KeptSettled ? OpenedTo::Settled : OpenedTo::FirstPaint; }

} // namespace kivo::bench
