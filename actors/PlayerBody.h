// kxPlayerBody: the body definition of a player figure: its folder under "Players", its
// skeleton, one joint record per parent-child bone pair (the masses and limits of a rider's
// ragdoll) and the melee moves its body file lists; and kxMeleeMove, one move read from a
// melee-move file.
//
// The create-car node makes one for each rider it builds (Load("<name>.KXC")) and hands it to
// the rider, which reads the folder and the joint records and may add default records for bone
// pairs the file does not name.
//
// Files: the body file "Players\<name>.KXC" ("KX2", two int32, the version 0..2, the count of
// joint entries, the entries, and from version 2 the melee-move file names) and the melee-move
// files, XML whose every attribute of every element fills the file's one move. A move file may
// name others as combos; each file is read once per body (the cache), so a combo naming its own
// file, directly or round a ring, reuses the move instead of looping.
//
// The one thing to know: the body owns every move (through the cache); the move lists hold
// pointers that live as long as the body. Counts and lengths from the body file are checked
// against what the file holds before they size anything. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "render/Animation.h"
#include "render/Skeleton.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

struct kxBodyJointLimits
{
    int32_t enabled = 0;           // non-zero: the stops apply
    float low = 0.0f, high = 0.0f; // degrees
    float further1 = 0.0f, further2 = 0.0f;
};

struct kxBodyJointRecord
{
    kxString parent, child;
    int32_t depth = 0; // the parent's depth in the bone tree (the root 0); not in the file
    float mass = 10.0f;
    int32_t second = 2;
    kxBodyJointLimits limits1; // the rider's hinge stops
    kxBodyJointLimits limits2;
};

// Key codes of the moves (KeyNameToCode).
enum kxMeleeKey : int32_t
{
    kxKey_HiPunch = 1,
    kxKey_LoPunch = 2,
    kxKey_HiKick = 3,
    kxKey_LoKick = 4,
    kxKey_Walk = 32,
    kxKey_Run = 64,
    kxKey_Jump = 128,
};

struct kxMeleeMove
{
    int32_t key = 0;
    int32_t keyModifier = 0; // bits of the modifier keys named
    std::unique_ptr<kxAnimation> begin;
    std::unique_ptr<kxAnimation> end;
    std::vector<kxMeleeMove*> combos;
    float damage = 0.0f;
    float force = 0.0f;
    float ragdollTime = 0.0f;
    kxString beginSound, hitSound, endSound;
    std::vector<int32_t> damageBones; // indices into the body's bone names
};

// "AK_HIPUNCH" 1, "AK_LOPUNCH" 2, "AK_HIKICK" 3, "AK_LOKICK" 4, "AK_WALK" 32, "AK_RUN" 64,
// "AK_JUMP" 128, in any letter case; 0 for any other name.
int32_t KeyNameToCode(const kxString& name);
bool EqualsIgnoreCase(const kxString& a, const kxString& b);

class kxPlayerBody
{
public:
    kxPlayerBody();
    ~kxPlayerBody();
    kxPlayerBody(const kxPlayerBody&) = delete;
    kxPlayerBody& operator=(const kxPlayerBody&) = delete;

    // fileName: the body's name followed by ".KXC" ("Hero.KXC"). A missing or foreign body
    // file leaves the default joint records of the skeleton and no moves.
    void Load(const kxString& fileName);
    // Appends the move of the file to moves (from the cache when it was read before); a file
    // that does not exist adds nothing. A file that does not parse is reported ("%s contains
    // errors") and keeps what was read before the error.
    void LoadMoveFile(const kxString& fileName, std::vector<kxMeleeMove*>& moves);

    // The record of exactly this pair (letter case counts), or null.
    kxBodyJointRecord* FindJoint(const kxString& parent, const kxString& child);

    int32_t GetNameHash() const { return m_nameHash; }
    const kxString& GetName() const { return m_name; }
    const kxString& GetFolder() const { return m_folder; }
    std::vector<kxBodyJointRecord>& GetJoints() { return m_joints; }
    const std::vector<kxString>& GetBoneNames() const { return m_boneNames; }
    const std::vector<kxString>& GetMoveFileNames() const { return m_moveFileNames; }
    const std::vector<kxMeleeMove*>& GetMoves() const { return m_moves; }
    kxSkeleton* GetSkeleton() const { return m_skeleton.get(); }

private:
    struct ParseState;

    void AddDefaultJoints(const SkeletonBone& bone, int32_t depth);
    void ReadBodyFile(const kxString& path);
    void ApplyAttribute(kxMeleeMove& move, const kxString& name, const kxString& value);
    static void OnMoveElement(void* userData, const char* element, const char** attributes);

    int32_t m_nameHash = 0;
    kxString m_name;
    kxString m_folder;
    std::vector<kxBodyJointRecord> m_joints;
    std::vector<kxString> m_boneNames; // upper case, depth-first from the root
    std::vector<kxString> m_moveFileNames;
    std::vector<kxMeleeMove*> m_moves;
    std::map<kxString, std::unique_ptr<kxMeleeMove>> m_moveCache;
    std::unique_ptr<kxSkeleton> m_skeleton;
};
