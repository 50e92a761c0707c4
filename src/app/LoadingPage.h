#pragma once

#include <QWidget>

class QLayout;

namespace kivo {

// Takes a gate's page out of its layout and deletes it once control returns
// to the event loop (the page may be running the click that replaced it);
// clears the pointer.
void retireGatePage(QLayout *layout, QWidget *&page);

// A page with a centred progress spinner.
class LoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit LoadingPage(QWidget *parent = nullptr);
};

} // namespace kivo
