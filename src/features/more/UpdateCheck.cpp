/*
 * Supplies the separate steps of an update check, which the caller runs in order and joins with
 * its own decisions. It reads the offered release, words the question, tells whether installing is
 * possible, and downloads and starts the installer. The two coroutines turn exceptions into text
 * in their result, so the caller examines fields instead of catching.
 */
#include "features/more/UpdateCheck.h"

#include "core/AppState.h"
#include "core/Logging.h"
#include "core/TextLookup.h"
#include "net/ApiPaths.h"
#include "net/HttpClient.h"
#include "ui/AppComponents.h"
#include "ui/BusySpinner.h"
#include "ui/Theme.h"
#include "ui/UserAction.h"

#include <QDialog>
#include <QHBoxLayout>

namespace kivo {

// The services are taken by value so that the coroutine owns its copy across the wait; state is a
// reference and must outlive it. The running build is read before the request, so it is still
// filled in when the request fails.
QCoro::Task<ReleaseCheck> readOfferedRelease(AppState &state, MoreServices services)
{
    ReleaseCheck check;
    try {
        check.running = (services.packageInfo ? services.packageInfo(state) : state.environment().package).buildNumber;
        const ApiResponse answer = co_await state.api().get(kAppReleasePath);
        // Without this test, toObject() would turn any other JSON value into an empty object, and
        // the reason would be lost.
        if (!answer.data.isObject())
            throw std::runtime_error("the server's release answer is not readable.");
        check.release = readWindowsRelease(answer.data.toObject());
    } catch (...) {
        check.why = actionErrorText(std::current_exception());
        qCInfo(lcUi).noquote() << "release not read:" << check.why;
    }
    co_return check;
}

QDialog *openUpdateProgress(QWidget *page, AppState &state)
{
    auto *progress = new QDialog(page);
    progress->setObjectName(QStringLiteral("updateProgressDialog"));
    progress->setModal(true);
    auto *progressLayout = new QHBoxLayout(progress);
    progressLayout->addWidget(new BusySpinner(28, progress));
    progressLayout->addWidget(
        roleLabel(kivo::tr(state, QStringLiteral("checking_for_updates")), TextRole::Body, progress));
    // Returns at once, unlike exec(), so the check can go on behind the dialog. The caller has to
    // close it.
    progress->open();
    return progress;
}

// Only words the question. It does not compare the two builds, so the caller decides beforehand
// that the release is newer.
ConfirmRequest updateOffer(AppState &state, const WindowsRelease &release, qint64 running)
{
    ConfirmRequest offer;
    offer.title = kivo::tr(state, QStringLiteral("update_available"));
    offer.message = kivo::tr(state, QStringLiteral("a_newer_windows_build_is_available"),
                             {{QStringLiteral("latest"), QString::number(release.latestBuild)},
                              {QStringLiteral("running"), QString::number(running)}});
    offer.confirmLabel = kivo::tr(state, QStringLiteral("download_update"));
    offer.cancelLabel = kivo::tr(state, QStringLiteral("later"));
    return offer;
}

bool updateCanBeInstalled(const MoreServices &services)
{
    // Chooses the installer access just as runUpdateInstaller() does, so the answer applies to
    // what that would use. No verifier counts as no.
    const InstallerIo io = services.installerIo ? services.installerIo() : InstallerIo::platform();
    return io.verifier && io.verifier->checksSignatures();
}

QCoro::Task<InstallerRun> runUpdateInstaller(AppState &state, MoreServices services, QString url)
{
    const InstallerIo io = services.installerIo ? services.installerIo() : InstallerIo::platform();
    InstallerRun run;
    try {
        // The path is set only once this wait has succeeded, so it stays empty whenever a failure
        // is caught below.
        run.path = co_await downloadAndLaunchWindowsInstaller(io, url);
    } catch (const InstallerError &error) {
        run.failure = error.kind() == InstallerError::Kind::Unverified
            ? kivo::tr(state, QStringLiteral("installer_signature_could_not_be_verified"))
            : error.text();
    } catch (...) {
        run.failure = actionErrorText(std::current_exception());
        qCWarning(lcUi).noquote() << "installer not started:" << run.failure;
    }
    co_return run;
}

} // namespace kivo
