#pragma once

#include <QWidget>

class QLabel;

namespace kivo {

class AppState;

// The full page that shows a team invitation: who it is for and the QR code
// of the invitation text exactly as the server gave it, with how to scan it.
// "Done" closes the page.
class InvitationQrPage : public QWidget {
    Q_OBJECT
public:
    InvitationQrPage(AppState &state, QString recipient, QString invitationText, QWidget *parent = nullptr);

    QString invitationText() const { return m_text; }
    // The code as drawn (null when the text could not be encoded).
    QImage codeImage() const;

private:
    QString m_text;
    QLabel *m_code = nullptr;
};

} // namespace kivo
