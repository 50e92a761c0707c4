#pragma once

#include <QCoroTask>

class QDialog;

namespace kivo {

// Opens the dialog (window-modal, without a nested event loop) and completes
// with its result code once it has finished. A dialog destroyed before it
// finished gives QDialog::Rejected. The awaiting coroutine resumes from the
// event loop, never inside the dialog's own signal or destructor. The dialog
// is not deleted.
QCoro::Task<int> awaitDialogResult(QDialog *dialog);

} // namespace kivo
