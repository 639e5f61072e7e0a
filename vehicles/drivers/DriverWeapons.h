// How a computer-controlled driver uses its car's weapon on a target: the firing rules shared by
// the drivers that attack (the computer driver and the race driver).
//
// The one thing to know: a rule fires only when the target lies where the weapon can hit it
// (ahead for launchers and the minigun, behind for mines) and, for the launchers and mines, the
// car is moving; each shot sets the cooldown that is counted down here before the next try.
// The weapons are called directly, as a player's buttons would not do: a computer's minigun
// shoots with the wider spread and a mine lives as long as the target needs to reach it.
#pragma once

class kxCar;
class kxCarWeapon;
struct kxTargetMessage;

// The cooldown counts down by dt; once below 0 the weapon is used on the target (its answer to
// kxTargetMessage) when the rule of its kind allows, and the cooldown is set anew on a shot.
void UseWeaponOn(kxCar& car, kxCarWeapon& weapon, const kxTargetMessage& target, float& cooldown, float dt);
// With no target: a running minigun stops and a flamer goes out.
void StopWeapon(kxCarWeapon& weapon);
// How long a computer's mine lies: the time the target needs to cover the distance at its
// speed, 1 to 10 s (a standing target: 10 s).
float ComputerMineLife(float distance, float targetSpeed);
