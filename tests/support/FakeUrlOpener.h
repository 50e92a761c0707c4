#pragma once

#include "core/UrlOpener.h"

#include <QList>

namespace kivo::test {

// Records every link it is asked to open; answers with `succeeds`.
class RecordingUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return succeeds;
    }
    QList<QUrl> opened;
    bool succeeds = true;
};

} // namespace kivo::test
