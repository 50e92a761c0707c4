/*
 * Runs one camera at a time and passes its frames on as images. The constructor lists the cameras
 * once and builds a capture session with a video sink; openCamera puts the chosen camera into that
 * session, and the sink's frames go through onFrame to frameReady. Without a camera m_camera stays
 * null, and the methods that use it test for that.
 */
#include "CameraDevice.h"

#include <QCamera>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcCamera, "kivo.camera", QtInfoMsg)

// How long a stop may take before the page goes on without the camera's word.
constexpr int kStopLimitMs = 2000;

} // namespace

CameraDevice::CameraDevice(QObject *parent) : QObject(parent)
{
    m_devices = QMediaDevices::videoInputs();
    // A back camera when there is one, else the system's default.
    const QCameraDevice preferred = QMediaDevices::defaultVideoInput();
    // A back camera ends the search, while the default is only noted and may still be overruled:
    // with the default front camera at 0 and a back camera at 1, m_index ends as 1. With neither
    // found it stays 0.
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).position() == QCameraDevice::BackFace) {
            m_index = i;
            break;
        }
        if (m_devices.at(i) == preferred)
            m_index = i;
    }
    if (m_devices.isEmpty())
        return;
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraDevice::onFrame);
    openCamera();
}

CameraDevice::~CameraDevice()
{
    // The camera is released with the page.
    if (m_camera)
        m_camera->stop();
}

void CameraDevice::openCamera()
{
    if (m_camera) {
        m_camera->stop();
        m_session->setCamera(nullptr);
        // Deleted later rather than at once, so a signal of the old camera that is still being
        // delivered can finish.
        m_camera->deleteLater();
    }
    m_camera = new QCamera(m_devices.at(m_index), this);
    connect(m_camera, &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
        qCWarning(lcCamera).noquote() << "Camera failed:" << text;
    });
    m_session->setCamera(m_camera);
}

bool CameraDevice::torchSupported() const { return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn); }

bool CameraDevice::torchOn() const { return m_camera && m_camera->torchMode() == QCamera::TorchOn; }

void CameraDevice::setTorchOn(bool on)
{
    if (torchSupported())
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

void CameraDevice::switchCamera()
{
    if (m_devices.size() < 2)
        return;
    // Wraps round: with three cameras, index 2 goes to 0.
    m_index = (m_index + 1) % static_cast<int>(m_devices.size());
    openCamera();
    if (m_running)
        m_camera->start();
    Q_EMIT capabilitiesChanged();
}

void CameraDevice::start()
{
    if (!m_camera)
        return;
    // Records that the camera is wanted, not that it is active; switchCamera reads it to decide
    // whether the next camera starts.
    m_running = true;
    m_camera->start();
}

void CameraDevice::stop()
{
    m_running = false;
    // An inactive camera would send no activeChanged, so stopped() is emitted before this call
    // returns; a listener must be connected beforehand.
    if (!m_camera || !m_camera->isActive()) {
        Q_EMIT stopped();
        return;
    }
    // stopped() once: when the camera says it is inactive, or after the limit.
    auto once = std::make_shared<bool>(false);
    QPointer<CameraDevice> self(this);
    // The signal connection, the timer and the direct call below share one flag through the shared
    // pointer, so whichever comes first reports and the others do nothing.
    const auto report = [self, once] {
        if (*once || !self)
            return;
        *once = true;
        Q_EMIT self->stopped();
    };
    connect(m_camera, &QCamera::activeChanged, this, [report](bool active) {
        if (!active)
            report();
    });
    QTimer::singleShot(kStopLimitMs, this, report);
    m_camera->stop();
    if (!m_camera->isActive())
        report();
}

void CameraDevice::onFrame(const QVideoFrame &frame)
{
    // A frame that cannot be converted gives a null image and is dropped.
    const QImage image = frame.toImage();
    if (!image.isNull())
        Q_EMIT frameReady(image);
}

// The module's one entry point: a new camera device owned by parent.
extern "C" Q_DECL_EXPORT QObject *kivo_camera_create(QObject *parent) { return new CameraDevice(parent); }
