// The mission editor's main window as the program under test shows it.
#pragma once

#include "editor/MainFrame.h"

#include <QApplication>
#include <QWidget>

// The editor's main window while one is shown, or nullptr.
inline CMainFrame* EditorMainFrame()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* frame = qobject_cast<CMainFrame*>(widget); frame && frame->isVisible())
            return frame;
    return nullptr;
}
