// What the editor's widget tests share: one QApplication for the test process (on the platform
// the environment names, "offscreen" in the test runs), editor settings in a folder of the test's
// own, and the palette's window released and its tool back at the arrow after each test; and a
// way to work a modal dialog from a test: the steps run once the dialog is up, and end by pressing
// one of its buttons.
#pragma once

#include "editor/EditorSettings.h"
#include "editor/dialogs/SettingsDialog.h"
#include "editor/ToolPalette.h"
#include "tests/support/FileFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "kx_editor_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv); // lives as long as the process
    }();
    return *application;
}

class EditorWidgetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TestApplication();
        SetEditorSettingsPath(QString::fromStdString(settingsFolder.HostPath("Editor.ini")));
        CToolPalette::Get().SetCurrentTool(1);
    }
    void TearDown() override
    {
        CToolPalette::Get().ReleaseWindow();
        CToolPalette::Get().SetCurrentTool(1);
        SetEditorSettingsPath({});
    }

    kxTempFolder settingsFolder;
};

// The process's QApplication, for tests that need no fixture.
inline QApplication& EditorTestApplication()
{
    return TestApplication();
}

template <typename Dialog>
void RunStepsWhenUp(std::function<void(Dialog&)> steps, bool* seen, int triesLeft)
{
    QTimer::singleShot(triesLeft > 0 ? 0 : 10, [steps, seen, triesLeft] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
        {
            // Not up yet (the first box of a process may take a pass of the event loop).
            if (triesLeft > 0)
                RunStepsWhenUp(steps, seen, triesLeft - 1);
            return;
        }
        if (seen)
            *seen = true;
        steps(*dialog);
        if (dialog->isVisible())
        {
            ADD_FAILURE() << "the steps left the dialog open";
            dialog->done(0);
        }
    });
}

template <typename Dialog, typename Open>
auto WithModal(std::function<void(Dialog&)> steps, Open open, bool* seen = nullptr)
{
    EditorTestApplication();
    if (seen)
        *seen = false;
    RunStepsWhenUp(steps, seen, 50);
    return open();
}

// Presses a dialog button by its control id (1 OK, 2 Cancel). A message box that OK raises
// (a number that does not parse) is closed and its text kept in warning.
inline void PressButton(kxSettingsDialog& dialog, int controlId, std::string* warning = nullptr)
{
    // Lives only while the click runs, so it closes only a box this click raised.
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [warning] {
        if (auto* box = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget()))
        {
            if (warning)
                *warning = box->text().toStdString();
            box->done(QMessageBox::Ok);
        }
    });
    closer.start(0);
    auto* button = dialog.findChild<QAbstractButton*>(QStringLiteral("c%1").arg(controlId));
    ASSERT_NE(button, nullptr);
    button->click();
}
