// The floor of the cold start: a form window (one label, one line edit and
// one button), started and sized as the application's window is, ending at
// its first paint. Text makes it start the font system, as every page does.

#include "startup/FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setMinimumSize(360, 560);
    window.resize(1100, 760);
    auto *layout = new QVBoxLayout(&window);
    layout->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("Sign in"), &window));
    layout->addWidget(new QLineEdit(&window));
    layout->addWidget(new QPushButton(QStringLiteral("Continue"), &window));
    layout->addStretch(1);
    kivo::bench::ExitOnFirstPaint probe([&window](const QWidget *w) { return w->window() == &window; });
    window.show();
    return app.exec();
}
