#pragma once

#include "ui/ShellPage.h"

#include <QCoroTask>
#include <QString>

class QLabel;

namespace kivo {

class AppState;

// The QR code a waiter shows so that the customer of a table can follow the
// order on a read-only public page. The link is asked of the server each
// time the page loads (Refresh asks again); it needs the server.
class ServiceTabViewQrScreen : public ShellPage {
    Q_OBJECT
public:
    ServiceTabViewQrScreen(AppState &state, QString tabId, QString label, QWidget *parent = nullptr);

    const QString &tabId() const { return m_tabId; }
    const QString &label() const { return m_label; }
    // The link shown now ("" while there is none).
    QString link() const { return m_link; }
    // The page's title: "Order QR", or "Customer Order QR" once a link shows.
    QString title() const { return m_title; }

Q_SIGNALS:
    void titleChanged(const QString &title);

protected:
    QCoro::Task<void> load() override;

private:
    void setTitle(const QString &title);

    QString m_tabId;
    QString m_label;
    QString m_link;
    QString m_title;
    QWidget *m_code = nullptr;
    QLabel *m_linkLabel = nullptr;
};

// Pushes the order QR page of a tab over the context's page (in the shell's
// page stack); completes when it is closed.
QCoro::Task<void> showServiceTabViewQr(AppState &state, QWidget *context, QString tabId, QString label);

} // namespace kivo
