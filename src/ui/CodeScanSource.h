#pragma once

#include "ui/BarcodeScanRules.h"

#include <QImage>
#include <QObject>
#include <functional>

class QWidget;

namespace kivo {

// Where the scanner page gets its codes from: the camera in the application
// (CameraCodeSource.h), a scripted source in tests. The page owns it.
class CodeScanSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether there is a camera to scan with; without one the page offers
    // only the typed code.
    virtual bool hasCamera() const = 0;
    // How many cameras the source can switch between.
    virtual int cameraCount() const = 0;
    // Whether the camera in use has a torch.
    virtual bool torchSupported() const = 0;
    virtual bool torchOn() const = 0;
    virtual void setTorchOn(bool on) = 0;
    // Moves on to the next camera (after the last, the first again); a
    // running scan goes on with it.
    virtual void switchCamera() = 0;

    // Starts reading codes (again).
    virtual void start() = 0;
    // Stops reading; stopped() follows once the camera has stopped (at once
    // when it was not running). Detections may still arrive before that.
    virtual void stop() = 0;

Q_SIGNALS:
    // The codes found in one camera frame, in the order they were read. A
    // code is reported once.
    void detected(const QList<kivo::ScannedCode> &capture);
    // A new preview picture.
    void frameReady(const QImage &frame);
    void stopped();
    // The camera, its torch support or the list of cameras changed.
    void capabilitiesChanged();
};

// Makes the code source of a scanner page.
using CodeScanSourceMaker = std::function<CodeScanSource *()>;

// Scanner pages opened in this window take their codes from the maker
// (tests); elsewhere they use the camera.
void installCodeScanSourceMaker(QWidget *window, CodeScanSourceMaker maker);

// A new source for a scanner page shown in the context's window.
CodeScanSource *makeCodeScanSource(const QWidget *context);

} // namespace kivo
