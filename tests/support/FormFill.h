#pragma once

// Answering an open form the way a person does: typing into its fields and
// pressing its confirm button.

#include "ui/AppForm.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace kivo::test {

// The form shown under that widget (a window or a page), or nullptr.
inline AppForm *shownForm(const QWidget *root)
{
    for (AppForm *form : root->findChildren<AppForm *>()) {
        if (form->isVisible())
            return form;
    }
    return nullptr;
}

// Clears each named line field of the form shown under root and types its
// text (the field's own input rule applies, as for a person), then presses
// confirm when asked. Gives the form, or nullptr (a test failure) when none
// is shown.
inline AppForm *typeIntoForm(const QWidget *root, const std::vector<std::pair<QString, QString>> &texts,
                             bool confirm = true)
{
    AppForm *form = shownForm(root);
    EXPECT_NE(form, nullptr) << "no form is shown";
    if (!form)
        return nullptr;
    for (const auto &[name, text] : texts) {
        auto *line = form->findChild<QLineEdit *>(name);
        EXPECT_NE(line, nullptr) << "no field " << name.toStdString();
        if (!line)
            continue;
        line->clear();
        QTest::keyClicks(line, text);
    }
    if (confirm)
        QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    return form;
}

} // namespace kivo::test
