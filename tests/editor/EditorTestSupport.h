// What the editor's widget tests share: one QApplication for the test process (on the platform
// the environment names, "offscreen" in the test runs), editor settings in a folder of the test's
// own, and the palette's window released and its tool back at the arrow after each test.
#pragma once

#include "editor/EditorSettings.h"
#include "editor/ToolPalette.h"
#include "tests/support/FileFixtures.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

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
