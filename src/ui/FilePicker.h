#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kivo {

// One file the user chose: its name without folder, its size in bytes and
// its whole content. A file larger than the request's limit comes back with
// its name and size but without content, so that the caller can say it is too
// large without the device reading it whole.
struct PickedFile {
    QString name;
    qint64 size = 0;
    QByteArray bytes;
};

struct FilePickRequest {
    QString title;
    // The extensions offered, lower case and without the dot ("jpg", "pdf").
    QStringList extensions;
    // The content is read only up to this size (0: always read).
    qint64 maxBytes = 0;
};

// Asks the user for one file. A window's picker is the FilePicker that is a
// direct child of it (tests parent a scripted one to their window); without
// one, the desktop's file dialog is used. Screens ask FilePicker::of(this).
class FilePicker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Nothing when the user chose no file (or it could not be read).
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent, FilePickRequest request) = 0;

    static FilePicker &of(const QWidget *widget);
};

// The desktop's file dialog (window-modal, opened without a nested event
// loop), filtered to the request's extensions; the chosen file is then read.
class DesktopFilePicker final : public FilePicker {
    Q_OBJECT
public:
    using FilePicker::FilePicker;

    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent, FilePickRequest request) override;
};

// The file at the path as a PickedFile: the content only when the file is not
// larger than maxBytes (0: any size). Nothing when it cannot be read.
std::optional<PickedFile> readPickedFile(const QString &path, qint64 maxBytes);

// The name filter of a file dialog for the extensions, both letter cases
// ("Files (*.jpg *.JPG *.png *.PNG)").
QString fileDialogFilter(const QString &label, const QStringList &extensions);

} // namespace kivo
