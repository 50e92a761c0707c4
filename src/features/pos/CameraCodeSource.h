#pragma once

#include "features/pos/CodeScanSource.h"

#include <QCameraDevice>
#include <QList>
#include <QSet>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace kivo {

// Codes read from the device's cameras: Qt Multimedia delivers the frames,
// zxing reads the codes in them, one frame at a time off the UI thread
// (frames that arrive meanwhile are only shown). Starts on a back camera when
// there is one. Each code is reported once.
class CameraCodeSource final : public CodeScanSource {
    Q_OBJECT
public:
    explicit CameraCodeSource(QObject *parent = nullptr);
    ~CameraCodeSource() override;

    bool hasCamera() const override { return !m_devices.isEmpty(); }
    int cameraCount() const override { return static_cast<int>(m_devices.size()); }
    bool torchSupported() const override;
    bool torchOn() const override;
    void setTorchOn(bool on) override;
    void switchCamera() override;
    void start() override;
    void stop() override;

private:
    void openCamera();
    void onFrame(const QVideoFrame &frame);
    void onCodes(const QList<ScannedCode> &codes);

    QList<QCameraDevice> m_devices;
    int m_index = 0;
    QCamera *m_camera = nullptr;
    // Made only when there is a camera: without one nothing of the media
    // framework is started.
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    bool m_running = false;
    bool m_decoding = false;
    QSet<QString> m_reported;
};

} // namespace kivo
