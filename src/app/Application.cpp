/*
 * Builds a plain window of 1100 by 760 with one centred label, and stores a reference to the
 * application state without reading it.
 */
#include "app/Application.h"

#include "core/AppState.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivo {

ApplicationWindow::ApplicationWindow(AppState &state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setWindowTitle(QStringLiteral("Kivo Revaz"));
    setObjectName(QStringLiteral("applicationWindow"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Kivo Revaz"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    resize(1100, 760);
}

} // namespace kivo
