// The records with which one game entity asks another where it is, what its collision object
// is and what it is worth as a target, tells it that it was hurt, or tells a volume's owner
// that an entity came or went; and the senders that deliver them by entity id.
//
// Game objects never keep each other's pointers: they keep ids and ask through the scene.
// Every vehicle, character, pedestrian, projectile, explosion, detector and mission node uses
// these. A query is answered in place: the receiver fills the record and returns non-zero.
//
// The one thing to know: kxGetGeometry and kxTargetMessage carry a collision-object pointer,
// so they are in-process records only (passed with sizeof, never accepted from a peer);
// kxOrientation, kxVolumeEnter, kxVolumeLeave and the damage records of world/WorldMessages.h
// hold no pointer and keep their fixed layouts. Make a record with its constructor before
// sending it: that registers the type's name (once per program run) and sets the defaults.
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/math/Math.h"
#include "world/WorldMessages.h"

#include <cstddef>
#include <cstdint>

class kxPhysicsObject;
class kxScene;

KX_TYPE_RECORD(kxOrientation)
KX_TYPE_RECORD(kxGetGeometry)
KX_TYPE_RECORD(kxVolumeEnter)
KX_TYPE_RECORD(kxVolumeLeave)

// Where the receiver is.
struct kxOrientation
{
    kxOrientation();
    kxVector3 position;
    kxQuaternion rotation; // x, y, z, w
};
static_assert(sizeof(kxOrientation) == 28 && offsetof(kxOrientation, rotation) == 12,
              "kxOrientation is the 28-byte placement record");

// The receiver's collision object; valid only when the receiver answered.
struct kxGetGeometry
{
    kxGetGeometry();
    kxPhysicsObject* object;
};

// What the receiver is worth as a target. A health or a priority of 0 means "not a target".
struct kxTargetMessage
{
    kxTargetMessage();
    kxPhysicsObject* object;
    kxVector3 position;
    kxQuaternion rotation;
    kxVector3 velocity; // units per second
    float health;
    float maxHealth;
    float radius;   // rough size of the entity
    float priority; // preference among targets; 0 = never a seek candidate
};

// A watched entity entered or left a volume.
struct kxVolumeEnter
{
    kxVolumeEnter();
    int32_t anchorId; // the entity the volume follows, 0 for none
    int32_t entityId; // the watched entity
};
struct kxVolumeLeave
{
    kxVolumeLeave();
    int32_t anchorId;
    int32_t entityId;
};
static_assert(sizeof(kxVolumeEnter) == 8 && sizeof(kxVolumeLeave) == 8, "volume records are 8 bytes");

// The damage records register their names through these (the extended one registers both,
// since a sender falls back to the plain type with the same record).
kxDamageMessage MakeDamageMessage();
kxExtDamageMessage MakeExtDamageMessage();

// The by-id senders: 0 for a null scene, id 0 or an id no entity holds; otherwise the
// receiver's HandleMessage result for the type, with the record's size.
int32_t SendOrientation(kxScene* scene, int32_t id, kxOrientation& record, int32_t flag = 0);
int32_t SendGetGeometry(kxScene* scene, int32_t id, kxGetGeometry& record, int32_t flag = 0);
int32_t SendTargetMessage(kxScene* scene, int32_t id, kxTargetMessage& record, int32_t flag = 0);
int32_t SendDamageMessage(kxScene* scene, int32_t id, kxDamageMessage& record, int32_t flag = 0);
int32_t SendVolumeEnter(kxScene* scene, int32_t id, kxVolumeEnter& record, int32_t flag = 0);
int32_t SendVolumeLeave(kxScene* scene, int32_t id, kxVolumeLeave& record, int32_t flag = 0);

// The extended damage record first; when the receiver has no handler for it (answer 0) the
// same record again as the plain kxDamageMessage, of which it is the first 36 bytes.
class kxEntity;
int32_t SendExtDamageMessage(kxEntity* receiver, kxExtDamageMessage& record, int32_t flag = 0);
