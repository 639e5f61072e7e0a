/*
 * Does the floating-point work behind the engine's vectors, quaternions, matrices and colours.
 * Rotations meet in two helpers that read and write bare rows of four floats, so the 3 x 3 and 4 x
 * 4 matrix types share one piece of arithmetic each way. Turns about an axis are first made as a
 * quaternion and then, where a matrix is wanted, expanded into rows and combined by a matrix
 * product. Rotation inputs are taken as unit length and mostly not checked. The functions keep no
 * state of their own; only the random helper draws on a sequence held elsewhere.
 */
#include "engine/math/Math.h"

#include "engine/core/Random.h"

#include <cmath>
#include <cstring>

namespace
{

// Rows 0 to 2 of a row-vector rotation matrix from q; the fourth column becomes 0.
void WriteRotationRows(float (*m)[4], const kxQuaternion& q)
{
    // The formulas hold for a unit quaternion only; any other length gives rows that are not a
    // pure rotation. Row i is where axis i ends up: a quarter turn about Y, (0, 0.7071, 0,
    // 0.7071), gives row 0 = (0, 0, -1) and row 2 = (1, 0, 0), so Z turns to X.
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    m[0][1] = 2.0f * (w * z + x * y);
    m[0][2] = 2.0f * (z * x - w * y);
    m[0][3] = 0.0f;
    m[1][0] = 2.0f * (x * y - w * z);
    m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    m[1][2] = 2.0f * (w * x + z * y);
    m[1][3] = 0.0f;
    m[2][0] = 2.0f * (z * x + w * y);
    m[2][1] = 2.0f * (z * y - w * x);
    m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    m[2][3] = 0.0f;
}

// The reverse of WriteRotationRows, for rows without scale. One component comes from the diagonal
// by a square root, the other three from sums or differences of mirrored elements divided by four
// times that component. Choosing a large component first keeps s at 1 or more before the division,
// apart from rounding.
kxQuaternion QuaternionFromRows(const float (*m)[4])
{
    kxQuaternion q;
    const float trace = (m[1][1] + m[2][2]) + m[0][0];
    // For a rotation the trace is 4 w w - 1, so this branch means |w| is at least 0.5 and s, which
    // is 2 |w|, is a sound divisor.
    if (trace >= 0.0f)
    {
        float s = std::sqrt(trace + 1.0f);
        q.w = s / 2.0f;
        s = 0.5f / s;
        q.x = s * (m[1][2] - m[2][1]);
        q.y = s * (m[2][0] - m[0][2]);
        q.z = s * (m[0][1] - m[1][0]);
        return q;
    }

    // The largest diagonal element picks the branch.
    int branch;
    // Strict comparisons leave ties with the lower index. A half turn about Y has the diagonal
    // (-1, 1, -1) and trace -1, so branch 1 runs: s = 2, q.y = 1 and the rest 0.
    if (m[1][1] > m[0][0])
        branch = m[2][2] > m[1][1] ? 2 : 1;
    else
        branch = m[2][2] > m[0][0] ? 2 : 0;

    if (branch == 0)
    {
        float s = std::sqrt(m[0][0] - (m[1][1] + m[2][2]) + 1.0f);
        q.x = s / 2.0f;
        s = 0.5f / s;
        q.y = s * (m[1][0] + m[0][1]);
        q.z = s * (m[2][0] + m[0][2]);
        q.w = s * (m[1][2] - m[2][1]);
    }
    else if (branch == 1)
    {
        float s = std::sqrt(m[1][1] - (m[2][2] + m[0][0]) + 1.0f);
        q.y = s / 2.0f;
        s = 0.5f / s;
        q.z = s * (m[2][1] + m[1][2]);
        q.x = s * (m[1][0] + m[0][1]);
        q.w = s * (m[2][0] - m[0][2]);
    }
    else
    {
        float s = std::sqrt(m[2][2] - (m[0][0] + m[1][1]) + 1.0f);
        q.z = s / 2.0f;
        s = 0.5f / s;
        q.x = s * (m[2][0] + m[0][2]);
        q.y = s * (m[2][1] + m[1][2]);
        q.w = s * (m[0][1] - m[1][0]);
    }
    return q;
}

// Sums the rows weighted by v's components. Row 3 of a 4 x 4 matrix is never read, so translation
// has no effect, but any scale in the rows does change the length.
kxVector3 RotateByRows(const kxVector3& v, const float (*m)[4])
{
    return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
            v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}

// The nine rotation values only; the fourth element of each row stays as it was.
void WriteBasis(float (*m)[4], const kxVector3& r0, const kxVector3& r1, const kxVector3& r2)
{
    const kxVector3 rows[3] = {r0, r1, r2};
    for (int i = 0; i < 3; ++i)
    {
        m[i][0] = rows[i].x;
        m[i][1] = rows[i].y;
        m[i][2] = rows[i].z;
    }
}

// Keeps dir exactly and tilts up to fit, the opposite of BasisFromUpRows. dir is stored as given,
// so it has to be unit length already.
void BasisFromDirectionRows(const kxVector3& dir, const kxVector3& up, float (*m)[4])
{
    const kxVector3 right = up.Cross(dir).Normalized();
    WriteBasis(m, right, dir.Cross(right), dir);
}

// Keeps up exactly and bends dir to be perpendicular to it. With up = (0, 1, 0) and dir = (0, 1,
// 1), right is (1, 0, 0) and row 2 becomes (0, 0, 1): the climb in dir is dropped.
void BasisFromUpRows(const kxVector3& dir, const kxVector3& up, float (*m)[4])
{
    const kxVector3 right = up.Cross(dir).Normalized();
    WriteBasis(m, right, up, right.Cross(up).Normalized());
}

} // namespace

// Vectors

void kxVector3::Normalize()
{
    const float length = std::sqrt(x * x + y * y + z * z);
    // Without this test the division would spread infinities and NaN. Components so small that
    // their squares underflow to 0 can end here too.
    if (length == 0.0f)
    {
        *this = AxisZ;
        return;
    }
    Scale(1.0f / length);
}

// Column 3 is ignored and nothing is divided by w, so this suits affine matrices only; Vec3Project
// does its own divide for projections.
kxVector3 kxVector3::Transform(const kxMatrix4& m) const
{
    const auto& a = m.m;
    return {x * a[0][0] + y * a[1][0] + z * a[2][0] + a[3][0], x * a[0][1] + y * a[1][1] + z * a[2][1] + a[3][1],
            x * a[0][2] + y * a[1][2] + z * a[2][2] + a[3][2]};
}

kxVector3 kxVector3::Rotated(const kxMatrix4& m) const
{
    return RotateByRows(*this, m.m);
}
kxVector3 kxVector3::Rotated(const kxMatrix3& m) const
{
    return RotateByRows(*this, m.m);
}

float VectorLength(const kxVector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

kxVector3 LerpVector3(const kxVector3& a, const kxVector3& b, float t)
{
    return {Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t)};
}

// Drops p onto the endless line through a and b, then clamps to the segment. For p = (3, 4, 0), a
// = (0, 0, 0) and b = (2, 0, 0), u is 6 / 4 = 1.5, clamped to 1, and the result is 1 + 16 = 17.
float PointSegmentDistanceSquared(const kxVector3& p, const kxVector3& a, const kxVector3& b, float* t)
{
    const kxVector3 ab = b - a;
    const float lengthSquared = ab.LengthSquared();
    float u = 0.0f;
    // A segment of length 0 skips the division and keeps u = 0, so the distance is measured to a.
    if (lengthSquared > 0.0f)
        u = Clamp((p - a).Dot(ab) / lengthSquared, 0.0f, 1.0f);
    if (t)
        *t = u;
    return (p - (a + ab * u)).LengthSquared();
}

// Scalars

float Lerp(float a, float b, float t)
{
    // Exact ends: a + (b - a) x 1 can miss b by a rounding step. A NaN t passes through.
    if (t <= 0.0f)
        return a;
    if (t >= 1.0f)
        return b;
    return a + (b - a) * t;
}

int32_t LerpInt(int32_t a, int32_t b, float t)
{
    // The ends pass through float, which holds whole numbers exactly only up to 2^24, so larger
    // ones may come back rounded even at t = 0. LerpInt(0, -5, 0.5) is -2.5, truncated to -2.
    return TruncateToInt(Lerp(static_cast<float>(a), static_cast<float>(b), t));
}

// The range test is negated so that a NaN, which fails both comparisons, also takes the INT32_MIN
// return and never reaches the cast.
int32_t TruncateToInt(float x)
{
    // The int32 range is [-2^31, 2^31); the float just below -2^31 is -2^31 - 256.
    if (!(x > -2147483904.0f && x < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

float RandomRange(float a, float b)
{
    // One draw is used up on every call, even when a equals b, so adding or removing a call shifts
    // the values later callers get.
    const int r = kxRand();
    // The top draw is b itself: the float product below misses it by a rounding step for
    // about one pair of ends in ten.
    if (r == KX_RAND_MAX)
        return b;
    return a + static_cast<float>(r) * ((b - a) * 3.0518509e-05f);
}

// Quaternions

void kxQuaternion::FromMatrix(const kxMatrix3& m)
{
    *this = QuaternionFromRows(m.m);
}
void kxQuaternion::FromMatrix(const kxMatrix4& m)
{
    *this = QuaternionFromRows(m.m);
}

kxMatrix4 kxQuaternion::ToMatrix4() const
{
    // The default-built identity supplies row 3, which WriteRotationRows does not touch.
    kxMatrix4 out;
    WriteRotationRows(out.m, *this);
    return out;
}

void kxQuaternion::Normalize()
{
    // There is no fall-back as in kxVector3::Normalize: an all-zero quaternion divides 0 by 0 and
    // becomes NaN.
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    x /= length;
    y /= length;
    z /= length;
    w /= length;
}

void kxQuaternion::SetRotationZ(float angle)
{
    *this = QuaternionFromAxisAngle(kxVector3::AxisZ, angle);
}

void kxQuaternion::SetRotationNegX(float angle)
{
    *this = QuaternionFromAxisAngle(kxVector3(-1.0f, 0.0f, 0.0f), angle);
}

void kxQuaternion::MultiplyBy(const kxQuaternion& r)
{
    *this = MultiplyQuaternions(*this, r);
}

kxQuaternion QuaternionFromAxisAngle(const kxVector3& axis, float angle)
{
    // Half the angle is used because the matrix formulas multiply components in pairs, which
    // doubles it again. A longer or shorter axis gives a quaternion that is not unit length.
    const float s = std::sin(angle / 2.0f);
    return {s * axis.x, s * axis.y, s * axis.z, std::cos(angle / 2.0f)};
}

// Order matters. With q a quarter turn about Y and r one about X, the result is (0.5, 0.5, 0.5,
// 0.5), which carries X to -Z and then to Y; swapping the two turns z into -0.5.
kxQuaternion MultiplyQuaternions(const kxQuaternion& q, const kxQuaternion& r)
{
    kxQuaternion out;
    out.x = r.w * q.x + q.z * r.y + q.w * r.x - q.y * r.z;
    out.y = r.w * q.y - q.z * r.x + r.y * q.w + q.x * r.z;
    out.z = r.w * q.z + r.x * q.y - q.x * r.y + q.w * r.z;
    out.w = r.w * q.w - q.x * r.x - r.y * q.y - q.z * r.z;
    return out;
}

// The new turn comes after q, so axis is read in the space q leads into, such as the world, not in
// the object's own space.
void RotateQuaternionAboutAxis(kxQuaternion& q, const kxVector3& axis, float angle)
{
    q = MultiplyQuaternions(q, QuaternionFromAxisAngle(axis, angle));
}

void RotateQuaternionAboutY(kxQuaternion& q, float angle)
{
    RotateQuaternionAboutAxis(q, kxVector3::AxisY, angle);
}

// The new turn comes before q, so axis is read in the object's own space and q then carries it
// along.
void QuaternionRotateAxisAngle(kxQuaternion& q, const kxVector3& axis, float angle)
{
    q = MultiplyQuaternions(QuaternionFromAxisAngle(axis, angle), q);
}

void QuaternionPreRotateY(kxQuaternion& q, float angle)
{
    QuaternionRotateAxisAngle(q, kxVector3::AxisY, angle);
}

kxQuaternion QuaternionSlerp(const kxQuaternion& q1, const kxQuaternion& q2, float t)
{
    // For unit quaternions this is the cosine of half the angle between the two rotations.
    float cosine = q1.Dot(q2);
    float sign = 1.0f;
    if (cosine < 0.0f)
    {
        // q2 and -q2 are the same rotation; going to the nearer one takes the shorter arc.
        cosine = -cosine;
        sign = -1.0f;
    }

    // These straight weights stand when the ends are close. Otherwise, halfway between the
    // identity and a quarter turn, theta is 45 degrees and both weights become 0.3827 / 0.7071 =
    // 0.5412, which gives a 45 degree turn.
    float weight1 = 1.0f - t;
    float weight2 = t;
    // Nearly equal ends: sin(theta) tends to 0, and the straight blend is as good.
    if (1.0f - cosine > 0.001f)
    {
        // The cosine is between 0 and 0.999 here, so acos has a valid argument and sine stays
        // above 0.04.
        const float theta = std::acos(cosine);
        const float sine = std::sin(theta);
        weight1 = std::sin(weight1 * theta) / sine;
        weight2 = std::sin(weight2 * theta) / sine;
    }
    // Weighting -q2 equals negating the weight of q2, so one sign serves both the straight and the
    // curved blend.
    weight2 *= sign;

    return {weight1 * q1.x + weight2 * q2.x, weight1 * q1.y + weight2 * q2.y, weight1 * q1.z + weight2 * q2.z,
            weight1 * q1.w + weight2 * q2.w};
}

kxQuaternion InterpolateQuaternion(const kxQuaternion& q1, const kxQuaternion& q2, float t)
{
    kxQuaternion q = QuaternionSlerp(q1, q2, Clamp(t, 0.0f, 1.0f));
    // The straight blend cuts the corner and comes out slightly short, about 0.99975 midway
    // between ends whose cosine is 0.999, so the length is restored.
    q.Normalize();
    return q;
}

// Matrices

kxMatrix3::kxMatrix3(const kxMatrix4& full)
{
    // Copies 48 bytes, fourth column included, so a projective matrix passes its nonzero column
    // on.
    std::memcpy(m, full.m, sizeof(m));
}

kxMatrix3 kxMatrix3::Transposed() const
{
    kxMatrix3 t;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            t.m[i][j] = m[j][i];
        t.m[i][3] = 0.0f;
    }
    return t;
}

// The result is built apart from both operands, which lets RotateAxisAngle assign it back to the
// matrix it was computed from.
kxMatrix3 kxMatrix3::Multiplied(const kxMatrix3& other) const
{
    kxMatrix3 out;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
        out.m[i][3] = 0.0f;
    }
    return out;
}

void kxMatrix3::RotateAxisAngle(const kxVector3& axis, float angle)
{
    kxMatrix3 r;
    MatrixFromQuaternion(r, QuaternionFromAxisAngle(axis, angle));
    *this = Multiplied(r);
}

void MatrixMultiply(kxMatrix4& out, const kxMatrix4& a, const kxMatrix4& b)
{
    // A separate product lets out be an operand: Multiply, Vec3Project and the pre-multiplying
    // helpers pass the same matrix as both, and writing into it directly would destroy elements
    // still to be read.
    kxMatrix4 product;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            product.m[i][j] =
                a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    out = product;
}

void kxMatrix4::Multiply(const kxMatrix4& other)
{
    MatrixMultiply(*this, *this, other);
}

kxMatrix4 kxMatrix4::Multiplied(const kxMatrix4& other) const
{
    kxMatrix4 out;
    MatrixMultiply(out, *this, other);
    return out;
}

void kxMatrix4::Translate(const kxVector3& v)
{
    kxMatrix4 t;
    t.SetRow(3, v);
    Multiply(t);
}

// Scales the columns, so the translation is scaled as well: a position (1, 2, 3) scaled by 2 moves
// to (2, 4, 6).
void kxMatrix4::Scale(float sx, float sy, float sz)
{
    kxMatrix4 s;
    s.m[0][0] = sx;
    s.m[1][1] = sy;
    s.m[2][2] = sz;
    Multiply(s);
}

void kxMatrix4::SetRotationPosition(const kxMatrix3& r, const kxVector3& p)
{
    // The fourth element of each row comes along, so r needs zeros there for the result to be
    // affine.
    std::memcpy(m, r.m, sizeof(r.m));
    m[3][0] = p.x;
    m[3][1] = p.y;
    m[3][2] = p.z;
    m[3][3] = 1.0f;
}

kxMatrix4 kxMatrix4::InverseRigid() const
{
    kxMatrix4 out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = m[j][i];
    // Needs the transposed rows already in out, so it must follow the loop. For a quarter turn
    // about Y with translation (0, 0, 5), -t is (0, 0, -5) and turns into (5, 0, 0).
    const kxVector3 t = Vec3Negate(GetTranslation()).Rotated(out);
    out.SetRow(3, t);
    return out;
}

kxMatrix4 TransposeMatrix(const kxMatrix4& m)
{
    kxMatrix4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.m[i][j] = m.m[j][i];
    return out;
}

void MatrixFromQuaternion(kxMatrix4& out, const kxQuaternion& q)
{
    WriteRotationRows(out.m, q);
}
void MatrixFromQuaternion(kxMatrix3& out, const kxQuaternion& q)
{
    WriteRotationRows(out.m, q);
}

// The two steps together write all 16 floats, so the old contents of out do not matter.
void MatrixFromQuaternionAndPosition(kxMatrix4& out, const kxQuaternion& q, const kxVector3& p)
{
    MatrixFromQuaternion(out, q);
    out.m[3][0] = p.x;
    out.m[3][1] = p.y;
    out.m[3][2] = p.z;
    out.m[3][3] = 1.0f;
}

void MatrixFromAxisAngleTranslation(kxMatrix4& out, const kxVector3& axis, float angle, const kxVector3& translation)
{
    MatrixFromQuaternionAndPosition(out, QuaternionFromAxisAngle(axis, angle), translation);
}

// The turn also swings the translation about the origin: a quarter turn about Y takes a matrix
// placed at (0, 0, 5) to (5, 0, 0). MatrixPreRotateAxis leaves the position alone.
void MatrixPostRotateAxis(kxMatrix4& m, const kxVector3& axis, float angle)
{
    kxMatrix4 r;
    MatrixFromQuaternion(r, QuaternionFromAxisAngle(axis, angle));
    m.Multiply(r);
}

void MatrixPreRotateAxis(kxMatrix4& m, const kxVector3& axis, float angle)
{
    kxMatrix4 r;
    MatrixFromQuaternion(r, QuaternionFromAxisAngle(axis, angle));
    MatrixMultiply(m, r, m);
}

kxBox TransformAabb(const kxBox& box, const kxMatrix4& m)
{
    kxBox out;
    out.centre = box.centre.Transform(m);
    const kxVector3& h = box.halfExtents;
    // The farthest corner along an axis is the one whose signs make every term positive, hence the
    // absolute values. A box of half extents 1 turned 45 degrees about Y grows to 1.414 in x and
    // z, so boxing a box repeatedly keeps enlarging it.
    out.halfExtents.x = std::fabs(m.m[0][0]) * h.x + std::fabs(m.m[1][0]) * h.y + std::fabs(m.m[2][0]) * h.z;
    out.halfExtents.y = std::fabs(m.m[0][1]) * h.x + std::fabs(m.m[1][1]) * h.y + std::fabs(m.m[2][1]) * h.z;
    out.halfExtents.z = std::fabs(m.m[0][2]) * h.x + std::fabs(m.m[1][2]) * h.y + std::fabs(m.m[2][2]) * h.z;
    return out;
}

// v is read in the space before m, so the position moves by v turned and scaled by m's rows.
void MatrixPreTranslate(kxMatrix4& m, const kxVector3& v)
{
    kxMatrix4 t;
    t.SetRow(3, v);
    MatrixMultiply(m, t, m);
}

void MatrixPerspectiveFovLH(kxMatrix4& out, float fovY, float aspect, float zn, float zf)
{
    const float yScale = 1.0f / std::tan(fovY / 2.0f);
    // The 1 in m23 copies view depth into w, and the later divide makes distant things small.
    // Depth is not linear: with zn = 1 and zf = 5, z = 2 gives (2.5 - 1.25) / 2 = 0.625. aspect
    // must not be 0, nor zn equal zf.
    out = kxMatrix4(yScale / aspect, 0.0f, 0.0f, 0.0f, 0.0f, yScale, 0.0f, 0.0f, 0.0f, 0.0f, zf / (zf - zn), 1.0f, 0.0f,
                    0.0f, -zn * zf / (zf - zn), 0.0f);
}

void MatrixOrthoLH(kxMatrix4& out, float w, float h, float zn, float zf)
{
    // w stays 1, so depth is linear: with zn = 1 and zf = 5, z = 3 gives 0.5.
    out = kxMatrix4(2.0f / w, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f / h, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / (zf - zn), 0.0f, 0.0f,
                    0.0f, zn / (zn - zf), 1.0f);
}

kxVector3 Vec3Project(const kxVector3& v, const kxViewport& viewport, const kxMatrix4& projection,
                      const kxMatrix4& view, const kxMatrix4& world)
{
    kxMatrix4 m;
    MatrixMultiply(m, world, view);
    MatrixMultiply(m, m, projection);

    const auto& a = m.m;
    const float x = v.x * a[0][0] + v.y * a[1][0] + v.z * a[2][0] + a[3][0];
    const float y = v.x * a[0][1] + v.y * a[1][1] + v.z * a[2][1] + a[3][1];
    const float z = v.x * a[0][2] + v.y * a[1][2] + v.z * a[2][2] + a[3][2];
    const float w = v.x * a[0][3] + v.y * a[1][3] + v.z * a[2][3] + a[3][3];

    // Under a perspective projection w is the view depth: 0 in the eye's plane gives infinities or
    // NaN, and a negative w mirrors the point.
    const float nx = x / w, ny = y / w, nz = z / w;
    // Maps -1..1 to the viewport and flips y, as pixels count downwards. On an 800 x 600 viewport
    // at the origin, (0.5, 0.5) lands on (600, 150).
    return {viewport.x + (1.0f + nx) * viewport.width / 2.0f, viewport.y + (1.0f - ny) * viewport.height / 2.0f,
            viewport.minZ + nz * (viewport.maxZ - viewport.minZ)};
}

// Planes, bases, spheres

void BuildPlaneSpace(const kxVector3& n, kxVector3& a, kxVector3& b)
{
    // The threshold is the square root of 1/2. Either way the two components used have squares
    // summing to about 0.5 or more, so the root is never near 0. For n = (0, 0, 1) the result is b
    // = (0, -1, 0) and a = (1, 0, 0).
    if (std::fabs(n.z) > 0.70710677f)
    {
        const float lengthSquared = n.y * n.y + n.z * n.z;
        const float k = 1.0f / std::sqrt(lengthSquared);
        // n is still read after b is written, so neither output may be the same object as n.
        b = {0.0f, -n.z * k, n.y * k};
        a = {lengthSquared * k, -n.x * b.z, n.x * b.y};
    }
    else
    {
        const float lengthSquared = n.x * n.x + n.y * n.y;
        const float k = 1.0f / std::sqrt(lengthSquared);
        b = {-n.y * k, n.x * k, 0.0f};
        a = {-n.z * b.y, n.z * b.x, lengthSquared * k};
    }
}

void BasisFromDirection(const kxVector3& dir, const kxVector3& up, kxMatrix3& out)
{
    BasisFromDirectionRows(dir, up, out.m);
}
void BasisFromDirection(const kxVector3& dir, const kxVector3& up, kxMatrix4& out)
{
    BasisFromDirectionRows(dir, up, out.m);
}
void BasisFromUp(const kxVector3& dir, const kxVector3& up, kxMatrix3& out)
{
    BasisFromUpRows(dir, up, out.m);
}
void BasisFromUp(const kxVector3& dir, const kxVector3& up, kxMatrix4& out)
{
    BasisFromUpRows(dir, up, out.m);
}
// A dir of (0, 1, 0) still gives a proper rotation: row 0 falls back to Z, row 1 becomes X and row
// 2 is dir.
void BasisFromDirectionWorldUp(const kxVector3& dir, kxMatrix3& out)
{
    BasisFromDirection(dir, kxVector3::AxisY, out);
}
void BasisFromDirectionWorldUp(const kxVector3& dir, kxMatrix4& out)
{
    BasisFromDirection(dir, kxVector3::AxisY, out);
}

bool SphereContainsPoint(const kxSphere& sphere, const kxVector3& p)
{
    return sphere.radius * sphere.radius >= (p - sphere.centre).LengthSquared();
}

bool SpheresOverlap(const kxSphere& s1, const kxSphere& s2)
{
    // Comparing squares saves a square root; radii 1 and 2 with centres 3 apart give 9 >= 9, a
    // touch.
    const float reach = s1.radius + s2.radius;
    return reach * reach >= (s2.centre - s1.centre).LengthSquared();
}

// Rectangles and colours

kxRect RectToIntegers(const kxFloatRect& r)
{
    // Truncation moves negative edges up and positive ones down: {-0.5, -0.5, 10.9, 10.9} becomes
    // {0, 0, 10, 10}.
    return {TruncateToInt(r.x0), TruncateToInt(r.y0), TruncateToInt(r.x1), TruncateToInt(r.y1)};
}

kxColour kxColour::Lerp(const kxColour& from, const kxColour& to, float t)
{
    // Only t is clamped, so ends outside 0..1 stay outside. At t = 1 the result can differ from to
    // by a rounding step, unlike the scalar Lerp.
    const float u = Clamp(t, 0.0f, 1.0f);
    return {from.r + u * (to.r - from.r), from.g + u * (to.g - from.g), from.b + u * (to.b - from.b),
            from.a + u * (to.a - from.a)};
}

uint32_t kxColour::ToARGB() const
{
    // The mask keeps a component from spilling into its neighbours, but values above 1 wrap: 2.0
    // gives 510, stored as 0xFE. 0.5 gives 127, and opaque red packs to 0xFFFF0000.
    const auto byte = [](float c) { return static_cast<uint32_t>(TruncateToInt(c * 255.0f)) & 0xFFu; };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}
