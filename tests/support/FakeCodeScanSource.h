#pragma once

#include "ui/CodeScanSource.h"

namespace kivo::test {

// A code source without a camera behind it: the test says what it reads and
// when a stop has finished.
class FakeCodeScanSource final : public CodeScanSource {
public:
    bool camera = true;
    int cameras = 2;
    bool torch = true;
    bool torchIsOn = false;
    // False: stop() waits for finishStop(), as a camera that takes its time.
    bool stopsAtOnce = true;

    int startCalls = 0;
    int stopCalls = 0;
    int switchCalls = 0;
    bool running = false;

    bool hasCamera() const override { return camera; }
    int cameraCount() const override { return camera ? cameras : 0; }
    bool torchSupported() const override { return torch; }
    bool torchOn() const override { return torchIsOn; }
    void setTorchOn(bool on) override { torchIsOn = on; }
    void switchCamera() override
    {
        ++switchCalls;
        Q_EMIT capabilitiesChanged();
    }
    void start() override
    {
        ++startCalls;
        running = true;
    }
    void stop() override
    {
        ++stopCalls;
        running = false;
        if (stopsAtOnce)
            Q_EMIT stopped();
    }
    void finishStop() { Q_EMIT stopped(); }

    // One camera frame with these codes (raw texts).
    void read(const QStringList &texts)
    {
        QList<ScannedCode> capture;
        for (const QString &text : texts)
            capture.append(ScannedCode{text, text});
        Q_EMIT detected(capture);
    }
};

} // namespace kivo::test
