#pragma once

#include "ui/FilePicker.h"

#include <deque>
#include <vector>

namespace kivo::test {

// A file picker whose answers the test scripts. Parent it to the test window
// (FilePicker::of finds it there). Answers are used in order; a pick with no
// scripted answer is taken as dismissed. Like the desktop picker, a file
// larger than the request's limit comes back without its content.
class FakeFilePicker final : public FilePicker {
    Q_OBJECT
public:
    using FilePicker::FilePicker;

    void answer(std::optional<PickedFile> file) { m_answers.push_back(std::move(file)); }
    // A file of that name and size whose content is the byte repeated.
    void answerFile(const QString &name, qint64 size, char fill = 'x')
    {
        answer(PickedFile{name, size, QByteArray(size, fill)});
    }

    // Every request, in order.
    std::vector<FilePickRequest> requests;

    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent, FilePickRequest request) override;

private:
    std::deque<std::optional<PickedFile>> m_answers;
};

} // namespace kivo::test
