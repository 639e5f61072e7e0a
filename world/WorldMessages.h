// The message records of the world and the game that the world's own classes send or answer.
//
// kxRenderPass is the payload of kxRender (one per render pass of the world scene); the damage
// records are the payloads of kxDamageMessage and kxExtDamageMessage, with the byte layout that
// travels between entities (and over the network for the vehicles), pinned below. The type
// records of the remaining world messages live here too, so any class can bind them.
//
// The one thing to know: kxRenderPass carries a pointer, so it is an in-process record only and
// is passed with sizeof; the damage records are fixed 36- and 64-byte layouts.
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/math/Math.h"
#include "engine/scene/FrameMessages.h"

#include <cstddef>
#include <cstdint>

class kxCamera;
class kxMeshInstance;

KX_TYPE_RECORD(kxGameReset)
KX_TYPE_RECORD(kxVisTest)
KX_TYPE_RECORD(kxOcclusionData)
KX_TYPE_RECORD(kxOcclusionRender)
KX_TYPE_RECORD(kxDamageMessage)
KX_TYPE_RECORD(kxExtDamageMessage)
KX_TYPE_RECORD(kxRespawnMessage)
KX_TYPE_RECORD(kxTargetMessage)

// What the game sends to the nodes of a mission script. kxTriggerMessage carries the int32 id of
// the node whose subjects apply (0 when the game sends it); kxTriggerPreCache and
// kxTriggerDestroy carry one byte 0; kxTriggerRender carries kxTriggerRenderPass.
KX_TYPE_RECORD(kxTriggerMessage)
KX_TYPE_RECORD(kxTriggerPreCache)
KX_TYPE_RECORD(kxTriggerDestroy)
KX_TYPE_RECORD(kxTriggerRender)
// Asks a node for its subjects: the payload is a std::vector<int32_t> the node appends their
// ids to (in-process only). Computer drivers ask their target nodes with it.
KX_TYPE_RECORD(kxGetTriggerTarget)
KX_TYPE_RECORD(kxTriggerSendOrientation)

// kxTLData has an id but no name record: nothing asks for its name.
inline constexpr int32_t kxTLData_TypeId = HashTypeName("kxTLData");

// The kxRender payload.
struct kxRenderPass
{
    kxCamera* camera = nullptr;
    int32_t pass = 0;
    int32_t passBit = 0; // 1 << pass
    int32_t style = 0;   // 0 = each shader's current style
};

// The kxVisTest payload: is the receiver in the camera's view, and does it want kxRender?
// World objects queue their meshes for the world renderer instead and clear wantsRender.
struct kxVisTestData
{
    kxCamera* camera = nullptr;
    int32_t values[2] = {0, 0}; // the caller's (the game screen's main view sends 1 and 0x1F)
    uint8_t inView = 0;
    uint8_t wantsRender = 1;
    uint8_t reserved[2] = {};
    int32_t exclusion = 0; // set by senders other than the visibility set
};

// The kxOcclusionData payload (92 bytes): filled by an entity that takes part in the
// visibility compile. The factor times the camera's far distance, plus the box radius, is how
// far away the entity is still considered.
struct kxOcclusionDataRecord
{
    kxVector3 centre;
    kxVector3 halfExtents;
    kxMatrix4 transform;
    float distanceFactor = 0.0f;
};
static_assert(sizeof(kxOcclusionDataRecord) == 92, "kxOcclusionData is the 92-byte record");

// The kxOcclusionRender payload: draw yourself for the occlusion compile.
struct kxOcclusionRenderPass
{
    kxCamera* camera = nullptr;
    int32_t pass = 0;    // 0 fills depth, 1 runs the queries
    int32_t passBit = 0; // 1 << pass
    // The compile's unit box ("Models\UnitBox.KXM"), for entities that stand in with a box.
    kxMeshInstance* unitBox = nullptr;
};

// The pose the testers give the selected nodes of the mission editor from the game view (32
// bytes): place is set while Insert is held.
struct kxTriggerSendOrientation
{
    kxVector3 position;
    kxQuaternion orientation;
    uint8_t place = 0;
    uint8_t padding[3] = {};
};
static_assert(sizeof(kxTriggerSendOrientation) == 32 && offsetof(kxTriggerSendOrientation, place) == 28,
              "kxTriggerSendOrientation is the 32-byte pose record");

// The kxTriggerRender payload: draw the node's marker in this pass. In-process only.
struct kxTriggerRenderPass
{
    kxCamera* camera = nullptr;
    int32_t pass = 0;
    int32_t passBit = 0; // 1 << pass
};

// Damage kinds.
enum kxDamageKind : int32_t
{
    kxDamage_Fire = 0,
    kxDamage_Blast = 1,
    kxDamage_Bullet = 2,
    kxDamage_Melee = 3,
    kxDamage_InstantKill = 4,
};

// Which of the receiver's collision objects a hit struck. The record holds no pointer, so the
// sender, which knows the object it touched, compares it with the receiver's kxGetGeometry
// answer and names the result here.
enum kxHitObject : int32_t
{
    kxHitObject_None = 0,      // the sender names none
    kxHitObject_Main = 1,      // the receiver's own collision object (a vehicle's chassis box)
    kxHitObject_OtherPart = 2, // another object of the receiver (hit mesh, door box, ...)
};

// The hurt notification. The attacker is named by entity id (0 = none), so the record is the
// same bytes in every process.
struct kxDamageMessage
{
    int32_t attackerId = 0;
    kxVector3 direction; // unit direction of the hit or push; zero when the sender has none
    int32_t hitObject = kxHitObject_None;
    float amount = 0.0f;   // before the receiver's own scaling
    int32_t kind = 0;      // kxDamageKind
    int32_t hitHeight = 0; // melee blows: 1 high, 2 low; 0 none
    uint8_t flag = 0;      // forced: the receiver skips its own protections
    uint8_t reserved33[3] = {};
};
static_assert(sizeof(kxDamageMessage) == 36 && offsetof(kxDamageMessage, direction) == 4 &&
                  offsetof(kxDamageMessage, hitObject) == 16 && offsetof(kxDamageMessage, amount) == 20 &&
                  offsetof(kxDamageMessage, kind) == 24 && offsetof(kxDamageMessage, hitHeight) == 28 &&
                  offsetof(kxDamageMessage, flag) == 32,
              "kxDamageMessage is the 36-byte damage record");

struct kxExtDamageMessage
{
    kxDamageMessage damage;
    kxVector3 point;
    kxVector3 normal;
    uint8_t reserved60[4] = {};
};
static_assert(sizeof(kxExtDamageMessage) == 64 && offsetof(kxExtDamageMessage, point) == 36 &&
                  offsetof(kxExtDamageMessage, normal) == 48,
              "kxExtDamageMessage is the 64-byte damage record");
