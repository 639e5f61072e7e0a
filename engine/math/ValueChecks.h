// Checks for the values that files and network peers give the physics and the renderer.
//
// Every reader of a file or a wire record that holds positions, directions, rotations or
// physical numbers checks them where it reads them, with these, and refuses (with a log line)
// what fails: NaN or a huge value that reaches ODE aborts the program, and one that reaches a
// matrix draws nothing or everything.
//
// The one thing to know: the checks are exact about overflow. A direction of 3e38 on each axis
// is finite, but its length is not; NormalizeDirection still makes it a unit vector, and
// IsUnitQuaternion computes its sums in double.
#pragma once

#include "engine/math/Math.h"

bool IsFinite(const kxVector3& v);
bool IsFinite(const kxQuaternion& q);
// Finite, and each component within [-limit, limit].
bool IsWithin(const kxVector3& v, float limit);
// Finite and of length 1 within 1e-3.
bool IsUnitQuaternion(const kxQuaternion& q);
// v scaled to length 1, also when its length does not fit in a float. False, and v left as it
// was, when v is zero or not finite.
bool NormalizeDirection(kxVector3& v);
