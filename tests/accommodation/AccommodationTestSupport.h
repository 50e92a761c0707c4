#pragma once

// What the accommodation tests share: finding the open form and typing into it.

#include "ui/AppForm.h"

#include <QLineEdit>
#include <QList>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace kivo::test {

// The form open in the window now (the newest one), or nullptr.
inline AppForm *openForm(const QWidget &window)
{
    const QList<AppForm *> forms = window.findChildren<AppForm *>();
    return forms.isEmpty() ? nullptr : forms.last();
}

// Replaces the text of one of the form's line edits as a person types it.
inline void typeInto(AppForm *form, const QString &name, const QString &text)
{
    auto *line = form->findChild<QLineEdit *>(name);
    ASSERT_NE(line, nullptr) << name.toStdString();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, text);
}

} // namespace kivo::test
