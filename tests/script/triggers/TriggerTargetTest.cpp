// The trigger target: its own subject, its pose alone or in the frame of what it is attached
// to, the target record that makes it a valid candidate, and passing a trigger on while enabled.
#include "script/triggers/TriggerTarget.h"
#include "tests/script/ScriptTestSupport.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Stands at (100, 0, 0) turned half round about Y, and answers as a target with health 40.
class Anchor : public kxEntity
{
    KX_ENTITY_CLASS(Anchor, kxEntity)
public:
    static kxQuaternion Turn() { return QuaternionFromAxisAngle(kxVector3::AxisY, 3.14159265f); }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxOrientation_Type(), [](ThisClass&, kxOrientation& pose) {
            pose.position = {100, 0, 0};
            pose.rotation = Turn();
        });
        map.On(kxTargetMessage_Type(), [](ThisClass&, kxTargetMessage& target) {
            target.position = {100, 0, 0};
            target.rotation = Turn();
            target.health = 40.0f;
            target.radius = 12.0f;
        });
    }
};

struct TargetRig
{
    TargetRig()
    {
        for (kxEntity* entity : std::initializer_list<kxEntity*>{&anchor, &target, &next})
            scene.AddEntity(entity);
        target.position = {10, 5, 0};
        target.Links() = {next.GetId()};
    }
    ~TargetRig()
    {
        for (kxEntity* entity : std::initializer_list<kxEntity*>{&next, &target, &anchor})
            scene.RemoveEntity(entity);
    }
    CountingScene scene{100};
    Anchor anchor;
    kxTriggerTarget target;
    Journal journal;
    RecordingNode next{&journal, "next"};
};

TEST(TriggerTargetTest, StandsInItsAttachFrameAndIsAlwaysAValidTarget)
{
    TargetRig rig;
    kxOrientation alone;
    SendOrientation(&rig.scene, rig.target.GetId(), alone);
    EXPECT_EQ(alone.position, kxVector3(10, 5, 0));
    kxTargetMessage unattached;
    SendTargetMessage(&rig.scene, rig.target.GetId(), unattached);
    EXPECT_EQ(unattached.position, kxVector3(10, 5, 0));

    rig.target.attachNode = rig.anchor.GetId();
    kxOrientation attached;
    SendOrientation(&rig.scene, rig.target.GetId(), attached);
    EXPECT_NEAR(attached.position.x, 90.0f, 1e-3f) << "10 to the side, turned half round";
    EXPECT_NEAR(attached.position.y, 5.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(attached.rotation.y), 1.0f, 1e-5f);

    kxTargetMessage target;
    SendTargetMessage(&rig.scene, rig.target.GetId(), target);
    EXPECT_NEAR(target.position.x, 90.0f, 1e-3f);
    EXPECT_EQ(target.health, 1.0f);
    EXPECT_EQ(target.maxHealth, 0.0f);
    EXPECT_EQ(target.priority, 1.0f);
    EXPECT_EQ(target.radius, 12.0f) << "the rest stays as the attach node answered";
    EXPECT_EQ(target.object, nullptr);
}

TEST(TriggerTargetTest, ItsOwnSubjectEvenDisabledAndPassesOnOnlyWhileEnabled)
{
    TargetRig rig;
    int32_t sender = 77;
    rig.target.HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
    EXPECT_EQ(rig.next.senders, std::vector<int32_t>{77});

    rig.target.Disable();
    rig.target.HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
    EXPECT_EQ(rig.next.senders.size(), 1u);
    std::vector<int32_t> subjects = {5};
    rig.target.HandleMessage(kxGetTriggerTarget_TypeId, &subjects, int32_t(sizeof subjects), 0);
    EXPECT_EQ(subjects, (std::vector<int32_t>{5, rig.target.GetId()})) << "appended to the list";
}

} // namespace
