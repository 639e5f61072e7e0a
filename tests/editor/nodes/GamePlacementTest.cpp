// A pose sent from the game window (Backspace or "=" with boxes selected, as the game screen sends
// it) moves the placed nodes that take poses, and leaves the document holding them with edits to
// save: nothing in the editor's windows changed, so without that a placement made after the last
// save would be lost on closing.
#include "editor/Document.h"
#include "editor/nodes/car/EditCreateCarTrigger.h"
#include "editor/nodes/create/EditCreateCameraTrigger.h"
#include "editor/nodes/rush/EditRushEndGame.h"
#include "tests/editor/EditorTestSupport.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

void SendPose(CGraphItem& box, kxTriggerSendOrientation pose)
{
    box.GetGameNode()->HandleMessage(kxTriggerSendOrientation_TypeId, &pose, sizeof(pose), 0);
}

TEST(GamePlacementTest, APoseFromTheGameMovesTheCarNodeAndLeavesOnlyItsDocumentToSave)
{
    EditorTestApplication();
    CRelationalEditorDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    CGraphItem* car = document.PlaceNewNode(std::make_unique<kxEditCreateCarTrigger>(), 300, 100);
    CGraphItem* end = document.PlaceNewNode(std::make_unique<kxEditRushEndGame>(), 300, 300);
    ASSERT_TRUE(car && end);
    CRelationalEditorDoc other;
    ASSERT_TRUE(other.OnNewDocument());
    document.SetModified(false);
    other.SetModified(false);

    // A node that keeps no pose ignores it, and nothing is left to save.
    kxTriggerSendOrientation pose;
    pose.position = kxVector3(12.0f, 3.5f, -40.0f);
    pose.orientation = kxQuaternion(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    SendPose(*end, pose);
    EXPECT_FALSE(document.IsModified());

    SendPose(*car, pose);
    const auto& node = dynamic_cast<const kxCreateCar&>(*car->GetGameNode());
    EXPECT_EQ(node.position, pose.position);
    EXPECT_EQ(node.rotation, pose.orientation);
    EXPECT_TRUE(document.IsModified());
    EXPECT_FALSE(other.IsModified());
}

// "=" in the game window places a camera's start pose, "=" with Insert its end pose. A pose not
// given yet follows the other, so one pose given alone makes a still camera there rather than a
// flight to the origin; once both are given each moves alone. A file read back counts a pose as
// given when it is off the origin (the start) or off the start (the end).
TEST(GamePlacementTest, ACameraGivenOnePoseHoldsStillAndOneGivenBothMovesBetweenThem)
{
    EditorTestApplication();
    const kxVector3 a(10.0f, 5.0f, -20.0f);
    const kxVector3 b(40.0f, 8.0f, 30.0f);
    const kxVector3 c(-7.0f, 2.0f, 1.0f);
    const kxQuaternion turn(0.0f, 0.6f, 0.0f, 0.8f);
    struct Step
    {
        uint8_t end; // Insert held
        kxVector3 position;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
        bool reopened; // saved and opened again between the first step and the rest
        kxVector3 start, end;
    };
    const Case cases[] = {
        {"the start alone", {{0, a}}, false, a, a},
        {"the end alone", {{1, b}}, false, b, b},
        {"the start, then the end", {{0, a}, {1, b}}, false, a, b},
        {"the end, then the start", {{1, b}, {0, a}}, false, a, b},
        {"both, then the start again", {{0, a}, {1, b}, {0, c}}, false, c, b},
        {"the start moved twice", {{0, a}, {0, c}}, false, c, c},
        {"a still camera read back, then its end", {{0, a}, {1, b}}, true, a, b},
        {"a still camera read back, then its start", {{0, a}, {0, c}}, true, c, c},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        kxTempFolder folder;
        const std::string path = folder.HostPath("Camera.kxScript");
        auto document = std::make_unique<CRelationalEditorDoc>();
        ASSERT_TRUE(document->OnNewDocument());
        CGraphItem* camera = document->PlaceNewNode(std::make_unique<kxEditCreateCameraTrigger>(), 300, 100);
        document->GetRootBox()->AddLink(camera, Normal);
        for (size_t i = 0; i < test.steps.size(); ++i)
        {
            if (test.reopened && i == 1)
            {
                ASSERT_TRUE(document->SaveMission(path));
                document = std::make_unique<CRelationalEditorDoc>();
                ASSERT_TRUE(document->OnOpenDocument(path));
                ASSERT_EQ(document->Boxes().size(), 2u);
                camera = document->Boxes()[1].get();
            }
            kxTriggerSendOrientation pose;
            pose.position = test.steps[i].position;
            pose.orientation = turn;
            pose.place = test.steps[i].end;
            SendPose(*camera, pose);
        }
        const auto& node = dynamic_cast<const kxCreateCamera&>(*camera->GetGameNode());
        EXPECT_EQ(node.startPosition, test.start);
        EXPECT_EQ(node.endPosition, test.end);
        // The view's turn, axis negated, whichever key placed it.
        const kxQuaternion camerasTurn(0.0f, -0.6f, 0.0f, 0.8f);
        EXPECT_EQ(node.startRotation, camerasTurn);
        EXPECT_EQ(node.endRotation, camerasTurn);
    }
}

} // namespace
