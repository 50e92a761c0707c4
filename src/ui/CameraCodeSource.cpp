/*
 * Passes camera frames on as preview pictures and reads codes from them in the background. Each
 * frame enters at onFrame, which starts a decode if none is under way; the result returns through
 * onCodes, which drops what was reported before. m_running gates both ends, and m_decoding keeps
 * it to one decode at a time. The device is reached by method name through ask and tell.
 */
#include "ui/CameraCodeSource.h"

#include "core/Logging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QLibrary>
#include <QMetaObject>
#include <QtConcurrent/QtConcurrentRun>

namespace kivo {

namespace {

using CreateCameraDevice = QObject *(*)(QObject *parent);

// The camera module's entry point, opened once (nullptr when it is missing).
CreateCameraDevice cameraModule()
{
    // The result is kept for the whole run, a failure too: a module that was missing once is not
    // looked for again.
    static const CreateCameraDevice create = []() -> CreateCameraDevice {
        // Destroying a QLibrary does not unload the library, so the entry point stays valid after
        // this local is gone.
        QLibrary module(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("kivo-camera")));
        auto entry = reinterpret_cast<CreateCameraDevice>(module.resolve("kivo_camera_create"));
        if (!entry)
            qCInfo(lcUi).noquote() << "No camera module:" << module.errorString();
        return entry;
    }();
    return create;
}

} // namespace

CameraCodeSource::CameraCodeSource(QObject *parent) : CodeScanSource(parent)
{
    const CreateCameraDevice create = cameraModule();
    if (!create)
        return;
    m_device = create(this);
    // Connected by name: the module and the application share only Qt.
    connect(m_device, SIGNAL(frameReady(QImage)), this, SLOT(onFrame(QImage)));
    connect(m_device, SIGNAL(stopped()), this, SIGNAL(stopped()));
    connect(m_device, SIGNAL(capabilitiesChanged()), this, SIGNAL(capabilitiesChanged()));
}

int CameraCodeSource::cameraCount() const
{
    int count = 0;
    if (m_device)
        QMetaObject::invokeMethod(m_device, "cameraCount", Qt::DirectConnection, Q_RETURN_ARG(int, count));
    return count;
}

bool CameraCodeSource::ask(const char *method) const
{
    bool answer = false;
    // A return value needs a direct call; without a device the answer stays false.
    if (m_device)
        QMetaObject::invokeMethod(m_device, method, Qt::DirectConnection, Q_RETURN_ARG(bool, answer));
    return answer;
}

void CameraCodeSource::tell(const char *method, bool value, bool withValue)
{
    if (!m_device)
        return;
    // invokeMethod matches the argument types as well as the name, so a method without parameters
    // must be called without the value.
    if (withValue)
        QMetaObject::invokeMethod(m_device, method, Qt::DirectConnection, Q_ARG(bool, value));
    else
        QMetaObject::invokeMethod(m_device, method, Qt::DirectConnection);
}

bool CameraCodeSource::torchSupported() const { return ask("torchSupported"); }

bool CameraCodeSource::torchOn() const { return ask("torchOn"); }

void CameraCodeSource::setTorchOn(bool on) { tell("setTorchOn", on, true); }

void CameraCodeSource::switchCamera() { tell("switchCamera"); }

void CameraCodeSource::start()
{
    if (!m_device)
        return;
    m_running = true;
    tell("start");
}

void CameraCodeSource::stop()
{
    // Cleared first, so a decode still under way has its result dropped in onCodes.
    m_running = false;
    if (!m_device) {
        Q_EMIT stopped();
        return;
    }
    tell("stop");
}

void CameraCodeSource::onFrame(const QImage &image)
{
    Q_EMIT frameReady(image);
    if (!m_running || m_decoding)
        return;
    m_decoding = true;
    auto *watcher = new QFutureWatcher<QList<ScannedCode>>(this);
    connect(watcher, &QFutureWatcher<QList<ScannedCode>>::finished, this, [this, watcher] {
        m_decoding = false;
        const QList<ScannedCode> codes = watcher->result();
        watcher->deleteLater();
        onCodes(codes);
    });
    // The lambda holds its own reference to the image and nothing of this object, so the task can
    // outlive the source.
    watcher->setFuture(QtConcurrent::run([image] { return readCodesInImage(image); }));
}

void CameraCodeSource::onCodes(const QList<ScannedCode> &codes)
{
    if (!m_running)
        return;
    QList<ScannedCode> fresh;
    for (const ScannedCode &code : codes) {
        // The set is not cleared by stop() or start(), so a code stays reported for the life of
        // the source. If A was reported and a frame holds A and B, only B is emitted.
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
