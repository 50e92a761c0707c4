// The floor of the cold start: a bare window, started and sized as the
// application's window is, ending at its first paint.

#include "startup/FirstPaint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setMinimumSize(360, 560);
    window.resize(1100, 760);
    kivo::bench::ExitOnFirstPaint probe([&window](const QWidget *w) { return w == &window; });
    window.show();
    return app.exec();
}
