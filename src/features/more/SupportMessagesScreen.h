#pragma once

#include "ui/RecordList.h"
#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>

class QLabel;
class QPushButton;

namespace kivo {

// The looked-up texts of a support message's tile.
struct SupportMessageTexts {
    QString answered;
    QString waiting;
    QString replyLabel;
    QString language = QStringLiteral("en"); // of the texts the application wrote into a message
};

// One support message as a tile: the subject with its state chip
// ("Answered" / "Waiting for reply"), the message, and support's reply under
// a rule when there is one; the text wraps.
RecordTile supportMessageTile(const QJsonObject &row, const SupportMessageTexts &texts);

// The private support inbox: the person's messages to support with their
// state and support's replies, and a "Contact Us" button that writes a new
// one. Every load from the server marks the inbox read (the unread badge
// goes to 0); a list answered from the device's kept copy is shown but
// leaves the read mark and the count as they were.
class SupportMessagesScreen : public ShellPage {
    Q_OBJECT
public:
    explicit SupportMessagesScreen(AppState &state, QWidget *parent = nullptr);

    // Asks for a subject and a message and sends them to support.
    QCoro::Task<void> contactSupport();

    QList<QJsonObject> shownMessages() const;
    bool showsNoMessagesText() const;

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<void> refreshCountOnOpen();

    RecordListModel *m_model = nullptr;
    RecordTileView *m_list = nullptr;
    QPushButton *m_contact = nullptr;
    // A load from the server has marked the inbox read.
    bool m_markedRead = false;
};

} // namespace kivo
