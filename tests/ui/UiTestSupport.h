#pragma once

#include "support/ManualClock.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace kivo::test {

// A shown top-level window for screen tests, active so focus works.
struct TestWindow {
    explicit TestWindow(QSize size = QSize(900, 700))
    {
        window.resize(size);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window, 1000);
    }
    QWidget window;
};

// Finds a widget by object name below a root; fails the test when missing.
template<typename T = QWidget>
T *child(const QObject *root, const QString &name)
{
    T *found = root->findChild<T *>(name);
    EXPECT_NE(found, nullptr) << "no child named " << name.toStdString();
    return found;
}

} // namespace kivo::test
