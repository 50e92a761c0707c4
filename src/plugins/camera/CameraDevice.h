#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QCameraDevice>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// The device's cameras, as the application's camera module gives them: the
// frames as pictures, the torch and the choice between cameras. The
// application opens this module only when a scanner page needs a camera, so
// the media framework is not loaded at start; it talks to the object through
// its meta-object (the invokable methods and the signals below), so the two
// share no code but Qt's.
class CameraDevice final : public QObject {
    Q_OBJECT
public:
    explicit CameraDevice(QObject *parent = nullptr);
    ~CameraDevice() override;

    Q_INVOKABLE int cameraCount() const { return static_cast<int>(m_devices.size()); }
    Q_INVOKABLE bool torchSupported() const;
    Q_INVOKABLE bool torchOn() const;
    Q_INVOKABLE void setTorchOn(bool on);
    // Moves on to the next camera (after the last, the first again); a
    // running camera goes on with it.
    Q_INVOKABLE void switchCamera();
    Q_INVOKABLE void start();
    // stopped() follows once the camera has stopped (at once when it was
    // not running, at the latest after two seconds).
    Q_INVOKABLE void stop();

Q_SIGNALS:
    void frameReady(const QImage &frame);
    void stopped();
    void capabilitiesChanged();

private:
    void openCamera();
    void onFrame(const QVideoFrame &frame);

    QList<QCameraDevice> m_devices;
    int m_index = 0;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    bool m_running = false;
};
