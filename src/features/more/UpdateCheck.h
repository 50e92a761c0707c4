#pragma once

// The steps of the More tab's update check: read the release the server
// offers, offer a newer build, download and start its installer.

#include "features/more/MoreScreen.h"
#include "net/WindowsUpdaterIo.h"
#include "ui/DialogService.h"

#include <optional>

class QDialog;

namespace kivo {

// The release the server offers and the build that runs; why when the
// release could not be read.
struct ReleaseCheck {
    std::optional<WindowsRelease> release;
    qint64 running = 0;
    QString why;
};
QCoro::Task<ReleaseCheck> readOfferedRelease(AppState &state, MoreServices services);

// The progress dialog while the server is asked ("updateProgressDialog"),
// modal so that a click outside does not close it; open.
QDialog *openUpdateProgress(QWidget *page, AppState &state);

// The question that offers a newer build.
ConfirmRequest updateOffer(AppState &state, const WindowsRelease &release, qint64 running);

// The installer downloaded, verified and started: where it was saved, or
// why not (an unverified installer is never started).
struct InstallerRun {
    QString path;
    QString failure;
};
QCoro::Task<InstallerRun> runUpdateInstaller(AppState &state, MoreServices services, QString url);
// Whether this build can install an update: its installer verifier checks
// signatures (a platform without such a check never downloads one).
bool updateCanBeInstalled(const MoreServices &services);

} // namespace kivo
