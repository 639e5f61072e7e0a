// A pose sent from the game window (Backspace or "=" with boxes selected, as the game screen sends
// it) moves the placed nodes that take poses, and leaves the document holding them with edits to
// save: nothing in the editor's windows changed, so without that a placement made after the last
// save would be lost on closing.
#include "editor/Document.h"
#include "editor/nodes/car/EditCreateCarTrigger.h"
#include "editor/nodes/rush/EditRushEndGame.h"
#include "tests/editor/EditorTestSupport.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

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

} // namespace
