/*
 * Holds the single editor state, built on the first call.
 */
#include "editor/EditorState.h"

kxEditorState& EditorState()
{
    static kxEditorState state;
    return state;
}
