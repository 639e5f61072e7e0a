// The one place where the physics layer meets ODE's own types and conventions.
//
// Included only by the physics layer's .cpp files (PhysicsWorld, PhysicsObject and the shapes,
// RigidBody, PhysicsJoint); every other header of the engine names ODE's objects only through
// the forward-declared handles (dxWorld, dxGeom, dxBody, ...), so nothing else depends on ODE.
//
// The one thing to know: the engine keeps Direct3D's conventions (quaternions x, y, z, w;
// row vectors, p x M, so a rotation matrix's rows are the rotated axes) while ODE stores
// quaternions w, x, y, z and multiplies column vectors (R v). The helpers below reorder the
// quaternion and transpose the 3 x 3 part; no other code of the engine does either. ODE is
// built in double precision here (dReal is double), while the engine stores floats.
#pragma once

#include "engine/math/Math.h"

#include <ode/ode.h>

namespace kxOde
{
// dInitODE2 once per process, before the first ODE object is made.
void EnsureInitialised();

// Planes and spaces have no position or rotation of their own.
inline bool IsPlaceable(dGeomID geom)
{
    return dGeomGetClass(geom) != dPlaneClass && !dGeomIsSpace(geom);
}

// A triangle mesh whose data holds no triangles (never built): ODE must not collide it.
inline bool IsEmptyMesh(dGeomID geom)
{
    return dGeomGetClass(geom) == dTriMeshClass && dGeomTriMeshGetTriangleCount(geom) == 0;
}

// ODE 0.16 marks geometry transforms and the ray parameters as deprecated (geom offsets and
// separate setters replace them); the engine's wrapped objects are built on them, so the calls
// are gathered here, once.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
inline dGeomID CreateTransform()
{
    return dCreateGeomTransform(nullptr);
}

inline void SetTransformContents(dGeomID transform, dGeomID shape)
{
    dGeomTransformSetInfo(transform, 1);
    dGeomTransformSetGeom(transform, shape);
    dGeomTransformSetCleanup(transform, 1);
}

// The shape inside a geometry transform, or none for any other geom.
inline dGeomID TransformContents(dGeomID geom)
{
    return dGeomGetClass(geom) == dGeomTransformClass ? dGeomTransformGetGeom(geom) : nullptr;
}

inline void SetRayParams(dGeomID ray, int firstContact, int backfaceCull)
{
    dGeomRaySetParams(ray, firstContact, backfaceCull);
}
#pragma GCC diagnostic pop

inline kxVector3 ToVector(const dReal* v)
{
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

inline void FromVector(const kxVector3& v, dVector3 out)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = 0.0;
}

// ODE's (w, x, y, z) to the engine's (x, y, z, w).
inline kxQuaternion ToQuaternion(const dReal* q)
{
    return {static_cast<float>(q[1]), static_cast<float>(q[2]), static_cast<float>(q[3]), static_cast<float>(q[0])};
}

// The engine's (x, y, z, w) to ODE's (w, x, y, z).
inline void FromQuaternion(const kxQuaternion& q, dQuaternion out)
{
    out[0] = q.w;
    out[1] = q.x;
    out[2] = q.y;
    out[3] = q.z;
}

// ODE's rotation (3 rows of 4, column-vector convention) into rows 0 to 2 of m, transposed,
// with their fourth elements 0. Row 3 is left as it is.
inline void ToRotationRows(const dReal* r, kxMatrix4& m)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            m.m[row][column] = static_cast<float>(r[column * 4 + row]);
        m.m[row][3] = 0.0f;
    }
}

// Rows 0 to 2 of m, transposed, into ODE's rotation with zero fourth elements.
inline void FromRotationRows(const kxMatrix4& m, dMatrix3 out)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            out[row * 4 + column] = m.m[column][row];
        out[row * 4 + 3] = 0.0;
    }
}

// A quaternion as ODE's rotation matrix (dQtoR after the reordering).
inline void RotationFromQuaternion(const kxQuaternion& q, dMatrix3 out)
{
    dQuaternion odeQ;
    FromQuaternion(q, odeQ);
    dQtoR(odeQ, out);
}

inline kxQuaternion QuaternionFromRotation(const dReal* r)
{
    dQuaternion odeQ;
    dRtoQ(r, odeQ);
    return ToQuaternion(odeQ);
}
} // namespace kxOde
