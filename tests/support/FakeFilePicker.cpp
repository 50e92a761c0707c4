/*
 * Records each request and hands out the scripted answers in order, then nullopt once they run
 * out.
 */
#include "support/FakeFilePicker.h"

namespace kivo::test {

QCoro::Task<std::optional<PickedFile>> FakeFilePicker::pickFile(QWidget *, FilePickRequest request)
{
    requests.push_back(request);
    std::optional<PickedFile> file;
    if (!m_answers.empty()) {
        file = std::move(m_answers.front());
        m_answers.pop_front();
    }
    // A file of exactly maxBytes keeps its content; a limit of 0 checks nothing.
    if (file && request.maxBytes > 0 && file->size > request.maxBytes)
        file->bytes.clear();
    co_return file;
}

} // namespace kivo::test
