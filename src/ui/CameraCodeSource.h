#pragma once

#include "ui/CodeScanSource.h"

#include <QPointer>
#include <QSet>

namespace kivo {

// Codes read from the device's cameras. The camera module (kivo-camera,
// beside the executable) delivers the frames; it is opened when the first
// scanner page needs it, so the media framework is not loaded at start.
// zxing reads the codes, one frame at a time off the UI thread (frames that
// arrive meanwhile are only shown). Each code is reported once. Without the
// module, or without a camera, the source has no camera.
class CameraCodeSource final : public CodeScanSource {
    Q_OBJECT
public:
    explicit CameraCodeSource(QObject *parent = nullptr);

    bool hasCamera() const override { return cameraCount() > 0; }
    int cameraCount() const override;
    bool torchSupported() const override;
    bool torchOn() const override;
    void setTorchOn(bool on) override;
    void switchCamera() override;
    void start() override;
    void stop() override;

private Q_SLOTS:
    void onFrame(const QImage &image);

private:
    bool ask(const char *method) const;
    void tell(const char *method, bool value = false, bool withValue = false);
    void onCodes(const QList<ScannedCode> &codes);

    QPointer<QObject> m_device; // made by the camera module; a child of this source
    bool m_running = false;
    bool m_decoding = false;
    QSet<QString> m_reported;
};

} // namespace kivo
