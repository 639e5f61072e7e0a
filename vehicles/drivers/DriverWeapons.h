// How a computer-controlled driver uses its car's weapon on a target: the firing rules shared by
// the drivers that attack (the race driver; the computer driver's rules are the same).
//
// The one thing to know: a rule fires only when the target lies where the weapon can hit it
// (ahead for launchers, behind for mines) and the car is moving; each shot sets the cooldown
// the caller counts down before the next try. Kinds without a rule here do nothing.
#pragma once

class kxCar;
class kxCarWeapon;
struct kxTargetMessage;

// Fires the weapon at the target (its answer to kxTargetMessage) when the rule of its kind
// allows, and sets the cooldown; leaves the cooldown alone when it holds fire.
void UseWeaponOn(kxCar& car, kxCarWeapon& weapon, const kxTargetMessage& target, float& cooldown);
// With no target: continuous weapons stop.
void StopWeapon(kxCarWeapon& weapon);
