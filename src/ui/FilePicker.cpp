/*
 * Turns one user choice into a file's name, size and content. A caller gets a picker from of() and
 * awaits pickFile(). The desktop picker suspends while its dialog is open, then passes the chosen
 * path to readPickedFile(), which applies the size limit.
 */
#include "ui/FilePicker.h"

#include "ui/DialogAwait.h"
#include "ui/WindowServices.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace kivo {

FilePicker &FilePicker::of(const QWidget *widget)
{
    if (FilePicker *picker = findWindowService<FilePicker>(widget))
        return *picker;
    // Created on first use without a parent and never deleted here, so the returned reference does
    // not depend on any window.
    static auto *desktop = new DesktopFilePicker();
    return *desktop;
}

QString fileDialogFilter(const QString &label, const QStringList &extensions)
{
    QStringList patterns;
    for (const QString &extension : extensions) {
        patterns << QStringLiteral("*.") + extension.toLower();
        // "jpg" gives two patterns, *.jpg and *.JPG; an extension without letters gives only one.
        if (extension.toUpper() != extension.toLower())
            patterns << QStringLiteral("*.") + extension.toUpper();
    }
    return label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

std::optional<PickedFile> readPickedFile(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    PickedFile picked;
    picked.name = info.fileName();
    picked.size = info.size();
    if (maxBytes > 0 && picked.size > maxBytes)
        return picked;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most one byte past the limit: a file that grew meanwhile still shows as too large.
    picked.bytes = maxBytes > 0 ? file.read(maxBytes + 1) : file.readAll();
    // With a limit of 100, a file seen at 90 that has grown to 150 yields 101 bytes: the size
    // becomes 101 and the content is dropped.
    picked.size = std::max<qint64>(picked.size, picked.bytes.size());
    if (maxBytes > 0 && picked.size > maxBytes)
        picked.bytes.clear();
    return picked;
}

QCoro::Task<std::optional<PickedFile>> DesktopFilePicker::pickFile(QWidget *parent, FilePickRequest request)
{
    QPointer<QFileDialog> dialog = new QFileDialog(parent, request.title);
    dialog->setObjectName(QStringLiteral("filePickerDialog"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.extensions.isEmpty())
        dialog->setNameFilter(fileDialogFilter(request.title, request.extensions));
    QCoro::Task<int> answering = awaitDialogResult(dialog.data());
    const int code = co_await std::move(answering);
    // A parent destroyed during the wait takes the dialog with it; the QPointer is then null.
    if (!dialog)
        co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (code != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return readPickedFile(chosen.first(), request.maxBytes);
}

} // namespace kivo
