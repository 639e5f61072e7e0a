// The mission editor's state lives for the whole process (its mode, whether it has been started,
// the selection, the command's editor). A test that opens the editor holds this scope: the test
// begins with the state of a fresh program and leaves it so, however it ends, for the tests that
// run after it in the same process.
#pragma once

#include "editor/EditorState.h"
#include "editor/MissionEditorCommand.h"

struct kxEditorStateScope
{
    kxEditorStateScope() { Reset(); }
    ~kxEditorStateScope() { Reset(); }
    kxEditorStateScope(const kxEditorStateScope&) = delete;
    kxEditorStateScope& operator=(const kxEditorStateScope&) = delete;

    static void Reset()
    {
        MissionEditorCommand().runEditor = nullptr;
        InstallMissionEditorBridge();
        EditorState() = kxEditorState();
    }
};
