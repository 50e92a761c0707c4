#pragma once

// Answering an open form the way a person does: typing into its fields and
// pressing its confirm button.

#include "ui/AppForm.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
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

// The dialog of that object name shown under root, or nullptr.
inline QDialog *shownDialog(const QWidget *root, const QString &name)
{
    for (QDialog *dialog : root->findChildren<QDialog *>(name)) {
        if (dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// The text in a line or multi-line editor of that name inside the dialog.
inline QString dialogFieldText(const QWidget *dialog, const QString &name)
{
    if (auto *line = dialog->findChild<QLineEdit *>(name))
        return line->text();
    if (auto *plain = dialog->findChild<QPlainTextEdit *>(name))
        return plain->toPlainText();
    ADD_FAILURE() << "no field " << name.toStdString();
    return {};
}

// The error shown under the editor of that name (its decoration's), or "".
inline QString dialogFieldError(const QWidget *dialog, const QString &name)
{
    QWidget *editor = dialog->findChild<QWidget *>(name);
    for (QWidget *up = editor; up && up != dialog; up = up->parentWidget()) {
        if (auto *field = qobject_cast<AppDecoratedField *>(up))
            return field->error();
    }
    ADD_FAILURE() << "no decorated field " << name.toStdString();
    return {};
}

// Types into the named editors of the dialog (clearing each first), then
// presses its confirm button when asked, as a person would.
inline void typeIntoDialog(QWidget *dialog, const std::vector<std::pair<QString, QString>> &texts, bool confirm = true)
{
    for (const auto &[name, text] : texts) {
        if (auto *line = dialog->findChild<QLineEdit *>(name)) {
            line->clear();
            QTest::keyClicks(line, text);
        } else if (auto *plain = dialog->findChild<QPlainTextEdit *>(name)) {
            plain->clear();
            QTest::keyClicks(plain, text);
        } else {
            ADD_FAILURE() << "no field " << name.toStdString();
        }
    }
    if (confirm) {
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("dialogConfirmButton"));
        EXPECT_NE(button, nullptr);
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QCoreApplication::processEvents();
}

} // namespace kivo::test
