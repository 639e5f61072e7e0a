// Fixtures of the editor tests: the one QApplication on Qt's offscreen platform, and a way to
// work a modal dialog from the test: the steps run once the dialog is up, and end by pressing
// one of its buttons.
#pragma once

#include "editor/dialogs/SettingsDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <string>

// The process's QApplication (made on first use, offscreen unless a platform is set). It goes at
// the end of the test run, before the exit handlers: Qt cannot be torn down after they began.
QApplication& EditorTestApplication();

// Runs steps on the modal widget that open() brings up (a settings dialog, or a message box
// as QWidget), then answers what open() returned. Steps that leave the dialog open fail the
// test by closing it.
template <typename Dialog, typename Open>
auto WithModal(std::function<void(Dialog&)> steps, Open open, bool* seen = nullptr)
{
    EditorTestApplication();
    if (seen)
        *seen = false;
    QTimer::singleShot(0, [steps, seen] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (seen)
            *seen = true;
        steps(*dialog);
        if (dialog->isVisible())
        {
            ADD_FAILURE() << "the steps left the dialog open";
            dialog->done(0);
        }
    });
    return open();
}

// Presses a dialog button by its control id (1 OK, 2 Cancel). A message box that OK raises
// (a number that does not parse) is closed and its text kept in warning.
inline void PressButton(kxSettingsDialog& dialog, int controlId, std::string* warning = nullptr)
{
    QTimer::singleShot(0, [warning] {
        if (auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget()))
        {
            if (warning)
                *warning = box->text().toStdString();
            box->done(QMessageBox::Ok);
        }
    });
    auto* button = dialog.findChild<QAbstractButton*>(QStringLiteral("c%1").arg(controlId));
    ASSERT_NE(button, nullptr);
    button->click();
}
