#pragma once

#include "ui/ShellPage.h"

#include <QJsonObject>
#include <QList>
#include <QStyledItemDelegate>

class QLabel;
class QListView;
class QPushButton;

namespace kivo {

class RecordListModel;

// Paints one support message as a card: the subject in bold with its state
// chip ("Answered" / "Waiting for reply"), the message, and support's reply
// under a divider when there is one. Rows are painted, never widgets.
class SupportMessageDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SupportMessageDelegate(QString answered, QString waiting, QString replyLabel, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QString m_answered;
    QString m_waiting;
    QString m_replyLabel;
};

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

    const QList<QJsonObject> &shownMessages() const;
    bool showsNoMessagesText() const;

protected:
    QCoro::Task<void> load() override;

private:
    QCoro::Task<void> refreshCountOnOpen();

    RecordListModel *m_model = nullptr;
    QListView *m_list = nullptr;
    QPushButton *m_contact = nullptr;
    // A load from the server has marked the inbox read.
    bool m_markedRead = false;
};

} // namespace kivo
