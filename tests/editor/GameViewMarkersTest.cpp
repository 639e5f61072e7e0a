// The markers the mission's placed nodes draw in the game window while the editor mode is on:
// the game screen on the OpenGL device (SDL's offscreen driver) over the sample city, asking the
// editor for its scene as the program does; each node placed in front of the camera, a frame
// read back with the mode off and one with it on.
#include "editor/Document.h"
#include "editor/EditNodeFactory.h"
#include "editor/EditorState.h"
#include "editor/MissionEditorCommand.h"
#include "editor/ToolTable.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/world/game/ScreenOnGL.h"
#include "tools/missionmaker/SampleMissions.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

constexpr int32_t kWidth = ScreenOnGL::kWidth, kHeight = ScreenOnGL::kHeight;

// Puts the editor mode back as it was when the test leaves.
struct EditorModeScope
{
    ~EditorModeScope() { EditorState().editorMode = was; }
    bool was = EditorState().editorMode;
};

TEST(GameViewMarkers, APlacedNodeDrawsItsMarkerWhereTheCameraSeesItOnlyWhileTheEditorModeIsOn)
{
    EditorTestApplication();
    BuildToolTable();
    EditorModeScope scope;
    ScreenOnGL gl;
    gl.services.editorScene = [] { return MissionEditorCommand().GetEditorScene(); };
    // The checkpoint's gate is the sample missions' model.
    gl.Build("Skies\\Evening1", {{"Models/Checkpoint.KXM", missionmaker::CheckpointModelBytes()}});
    if (HasFatalFailure())
        return;

    // Each node is placed ahead of the camera, which looks down the street along +z; `drawn` is a
    // point of its marker, relative to the placed point.
    struct Case
    {
        const char16_t* tool;
        const char* marker;
        float ahead;
        kxVector3 drawn;
        bool endPose = false; // the camera also takes an end pose, a little further on
    };
    const Case cases[] = {
        {u"Volume Trigger", "the volume's sphere", 40.0f, {0.0f, 0.0f, 0.0f}},
        {u"Create Camera", "the camera's axes", 40.0f, {0.0f, 0.0f, 0.0f}, true},
        {u"Create Trigger Target", "the trigger target's lines", 40.0f, {0.0f, 0.0f, 0.0f}},
        // The gate's bar, 41 above the ground between its posts.
        {u"Checkpoint", "the checkpoint's gate", 150.0f, {0.0f, 41.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.marker);
        const kxVector3 place{520.0f, 13.0f, -40.0f + c.ahead};
        const kxVector2 seen = gl.camera->camera.Project(place + c.drawn);
        const int cx = int(std::lround(seen.x)), cy = int(std::lround(seen.y));
        ASSERT_TRUE(cx > 10 && cx < kWidth - 10 && cy > 10 && cy < kHeight - 10) << cx << ", " << cy;
        CRelationalEditorDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        ASSERT_EQ(EditorState().currentScene, document.GetNodeScene()) << "a built document is the editor's scene";
        const auto& tools = GetToolTable();
        const auto tool = std::find_if(tools.begin(), tools.end(), [&c](const ToolEntry& entry) {
            return entry.name == kxString(c.tool) && entry.factory != nullptr;
        });
        ASSERT_NE(tool, tools.end());
        CGraphItem* box = document.PlaceNewNode(tool->factory->CreateBare(), 300, 300);
        // Placed as the game window's Backspace places the selected nodes.
        kxTriggerSendOrientation pose;
        pose.position = place;
        kxEntity* node = box->GetGameNode();
        ASSERT_EQ(node->HandleMessage(kxTriggerSendOrientation_TypeId, &pose, int32_t(sizeof pose), 0), 1);
        if (c.endPose)
        {
            // Insert held: the end pose.
            pose.position = place + kxVector3(3.0f, 0.0f, 5.0f);
            pose.place = 1;
            node->HandleMessage(kxTriggerSendOrientation_TypeId, &pose, int32_t(sizeof pose), 0);
        }

        EditorState().editorMode = false;
        const std::vector<uint32_t> without = gl.Frame();
        EditorState().editorMode = true;
        const std::vector<uint32_t> with = gl.Frame();
        ASSERT_EQ(with.size(), size_t(kWidth * kHeight));
        ASSERT_EQ(without.size(), with.size());

        // The marker covers its point and is drawn nowhere far from it.
        int changedNear = 0, changedFar = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
            {
                const size_t at = size_t(y * kWidth + x);
                if (Difference(with[at], without[at]) <= 24)
                    continue;
                const int dx = std::abs(x - cx), dy = std::abs(y - cy);
                if (dx <= 2 && dy <= 2)
                    ++changedNear;
                else if (dx > 60 || dy > 50)
                    ++changedFar;
            }
        EXPECT_GT(changedNear, 0) << "nothing drawn at " << cx << ", " << cy;
        EXPECT_EQ(changedFar, 0);

        // With the mode off again the game window shows no marker.
        EditorState().editorMode = false;
        const std::vector<uint32_t> again = gl.Frame();
        EXPECT_EQ(again, without);
    }
}

} // namespace
