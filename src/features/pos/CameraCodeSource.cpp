/*
 * Feeds camera frames to the page and reports the codes found in them. Frames arrive from the
 * video sink in onFrame(), which passes each readable one on as an image and hands some to a
 * worker thread for decoding; the results come back through onCodes(), which drops codes already
 * reported. m_running gates both ends of that path. Construction only prepares a camera, and
 * start() has to be called before anything is decoded.
 */
#include "features/pos/CameraCodeSource.h"

#include "core/Logging.h"

#include <QCamera>
#include <QFutureWatcher>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

namespace kivo {

namespace {

// How long a stop may take before the page goes on without the camera's word.
constexpr int kStopLimitMs = 2000;

} // namespace

CameraCodeSource::CameraCodeSource(QObject *parent) : CodeScanSource(parent)
{
    m_devices = QMediaDevices::videoInputs();
    m_index = 0;
    const QCameraDevice preferred = QMediaDevices::defaultVideoInput();
    // The first back-facing camera wins, then the system's default, then index 0. Example: with a
    // default front camera at 0 and a back camera at 1, the index becomes 0 and then 1.
    for (int i = 0; i < m_devices.size(); ++i) {
        if (m_devices.at(i).position() == QCameraDevice::BackFace) {
            m_index = i;
            break;
        }
        if (m_devices.at(i) == preferred)
            m_index = i;
    }
    // Without a camera no session or sink is made. The other methods test m_camera for this:
    // start() does nothing and stop() reports at once.
    if (!hasCamera())
        return;
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &CameraCodeSource::onFrame);
    openCamera();
}

CameraCodeSource::~CameraCodeSource()
{
    // The camera is released with the page.
    if (m_camera)
        m_camera->stop();
}

void CameraCodeSource::openCamera()
{
    // The old camera is detached from the session before its deletion is scheduled, so the session
    // does not go on using it.
    if (m_camera) {
        m_camera->stop();
        m_session->setCamera(nullptr);
        m_camera->deleteLater();
    }
    m_camera = new QCamera(m_devices.at(m_index), this);
    connect(m_camera, &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
        qCWarning(lcUi).noquote() << "Camera failed:" << text;
    });
    m_session->setCamera(m_camera);
}

bool CameraCodeSource::torchSupported() const
{
    return m_camera && m_camera->isTorchModeSupported(QCamera::TorchOn);
}

bool CameraCodeSource::torchOn() const { return m_camera && m_camera->torchMode() == QCamera::TorchOn; }

void CameraCodeSource::setTorchOn(bool on)
{
    if (torchSupported())
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
}

void CameraCodeSource::switchCamera()
{
    if (m_devices.size() < 2)
        return;
    // Wraps round: with three cameras, index 2 is followed by 0. openCamera() does not start the
    // new camera, so that is done here if scanning was under way.
    m_index = (m_index + 1) % static_cast<int>(m_devices.size());
    openCamera();
    if (m_running)
        m_camera->start();
    Q_EMIT capabilitiesChanged();
}

void CameraCodeSource::start()
{
    if (!m_camera)
        return;
    m_running = true;
    m_camera->start();
}

void CameraCodeSource::stop()
{
    // Cleared first, so a decode that finishes later is dropped in onCodes().
    m_running = false;
    if (!m_camera || !m_camera->isActive()) {
        Q_EMIT stopped();
        return;
    }
    // stopped() once: when the camera says it is inactive, or after the limit.
    auto once = std::make_shared<bool>(false);
    QPointer<CameraCodeSource> self(this);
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

void CameraCodeSource::onFrame(const QVideoFrame &frame)
{
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    Q_EMIT frameReady(image);
    // Frames that arrive during a decode are shown but not queued, so at most one decode runs and
    // results do not lag behind the picture.
    if (!m_running || m_decoding)
        return;
    m_decoding = true;
    // The finished handler runs in this object's thread, so m_decoding needs no lock. The worker
    // gets its own QImage copy, which shares the pixels.
    auto *watcher = new QFutureWatcher<QList<ScannedCode>>(this);
    connect(watcher, &QFutureWatcher<QList<ScannedCode>>::finished, this, [this, watcher] {
        m_decoding = false;
        const QList<ScannedCode> codes = watcher->result();
        watcher->deleteLater();
        onCodes(codes);
    });
    watcher->setFuture(QtConcurrent::run([image] { return readCodesInImage(image); }));
}

void CameraCodeSource::onCodes(const QList<ScannedCode> &codes)
{
    if (!m_running)
        return;
    QList<ScannedCode> fresh;
    for (const ScannedCode &code : codes) {
        // The display text stands in when the raw value is empty. Example: a frame with A emits A;
        // a later one with A and B emits only B.
        const QString key = code.rawValue.isEmpty() ? code.displayValue : code.rawValue;
        if (m_reported.contains(key))
            continue;
        m_reported.insert(key);
        fresh.append(code);
    }
    if (!fresh.isEmpty())
        Q_EMIT detected(fresh);
}

} // namespace kivo
