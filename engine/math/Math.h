// The engine's small value types and the free helpers around them.
//
// Vectors, quaternions, matrices, planes, spheres, boxes, rectangles and colours, used by
// everything that places, moves, culls or draws things. They keep Direct3D's conventions:
// left-handed space, row vectors (a point p maps to p x M, translation in row 3), projection
// depth 0..1, quaternions stored x, y, z, w with the identity (0, 0, 0, 1). Y is the world's up.
// The one thing to know: products read left to right in the order the transforms apply, for
// matrices (A x B applies A first) and for MultiplyQuaternions(q, r) (q first, then r).
//
// All values are plain 32-bit floats; the in-memory layouts (vector 12 bytes, quaternion 16,
// matrix 64 row-major) are the ones the data files store. This header is included almost
// everywhere, so it pulls in nothing heavier than <cstdint>; anything that needs <cmath>
// lives in Math.cpp.
#pragma once

#include <cstdint>

struct kxMatrix3;
struct kxMatrix4;

struct kxVector2
{
    float x, y;

    constexpr kxVector2() : x(0.0f), y(0.0f) {}
    constexpr kxVector2(float x_, float y_) : x(x_), y(y_) {}
};

struct kxVector3
{
    float x, y, z;

    constexpr kxVector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr kxVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    constexpr kxVector3 Sum(const kxVector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr kxVector3 Difference(const kxVector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr kxVector3 Scaled(float s) const { return {x * s, y * s, z * s}; }
    // Multiplies by 1 / s; no check for 0, the float division gives infinities or NaN.
    constexpr kxVector3 Divided(float s) const { return Scaled(1.0f / s); }
    constexpr void Scale(float s)
    {
        x *= s;
        y *= s;
        z *= s;
    }
    constexpr kxVector3 Cross(const kxVector3& v) const
    {
        return {y * v.z - v.y * z, z * v.x - v.z * x, x * v.y - y * v.x};
    }
    constexpr float Dot(const kxVector3& v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr float LengthSquared() const { return x * x + y * y + z * z; }

    // Unit length in place; a vector of length exactly 0 becomes the Z axis (0, 0, 1).
    void Normalize();
    kxVector3 Normalized() const
    {
        kxVector3 v = *this;
        v.Normalize();
        return v;
    }

    // This as a point through M (rotation rows and translation row).
    kxVector3 Transform(const kxMatrix4& m) const;
    void TransformInPlace(const kxMatrix4& m) { *this = Transform(m); }
    // This as a direction: the rotation rows only.
    kxVector3 Rotated(const kxMatrix4& m) const;
    kxVector3 Rotated(const kxMatrix3& m) const;

    constexpr kxVector3 operator+(const kxVector3& v) const { return Sum(v); }
    constexpr kxVector3 operator-(const kxVector3& v) const { return Difference(v); }
    constexpr kxVector3 operator-() const { return {-x, -y, -z}; }
    constexpr kxVector3 operator*(float s) const { return Scaled(s); }
    constexpr kxVector3& operator+=(const kxVector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    constexpr kxVector3& operator-=(const kxVector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    constexpr kxVector3& operator*=(float s)
    {
        Scale(s);
        return *this;
    }
    constexpr bool operator==(const kxVector3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const kxVector3& v) const { return !(*this == v); }

    // Engine constants.
    static const kxVector3 Zero;  // (0, 0, 0)
    static const kxVector3 One;   // (1, 1, 1)
    static const kxVector3 AxisX; // (1, 0, 0)
    static const kxVector3 AxisY; // (0, 1, 0), the world's up
    static const kxVector3 AxisZ; // (0, 0, 1), the fall-back of Normalize
};

inline constexpr kxVector3 kxVector3::Zero{0.0f, 0.0f, 0.0f};
inline constexpr kxVector3 kxVector3::One{1.0f, 1.0f, 1.0f};
inline constexpr kxVector3 kxVector3::AxisX{1.0f, 0.0f, 0.0f};
inline constexpr kxVector3 kxVector3::AxisY{0.0f, 1.0f, 0.0f};
inline constexpr kxVector3 kxVector3::AxisZ{0.0f, 0.0f, 1.0f};

constexpr kxVector3 operator*(float s, const kxVector3& v)
{
    return v.Scaled(s);
}
constexpr float Dot(const kxVector3& a, const kxVector3& b)
{
    return a.Dot(b);
}
constexpr kxVector3 Vec3Negate(const kxVector3& v)
{
    return {-v.x, -v.y, -v.z};
}
float VectorLength(const kxVector3& v);
constexpr float VectorLengthSquared(const kxVector3& v)
{
    return v.LengthSquared();
}
// a + t (b - a) per component, t clamped to [0, 1]; exactly a at t <= 0 and b at t >= 1.
kxVector3 LerpVector3(const kxVector3& a, const kxVector3& b, float t);
// Squared distance from p to the segment a-b; *t (when given) receives the segment
// parameter of the nearest point, clamped to [0, 1] (0 for a segment of length 0).
float PointSegmentDistanceSquared(const kxVector3& p, const kxVector3& a, const kxVector3& b, float* t = nullptr);

struct kxQuaternion
{
    float x, y, z, w;

    constexpr kxQuaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr kxQuaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    // This becomes the rotation of the matrix's 3 x 3 part.
    void FromMatrix(const kxMatrix3& m);
    void FromMatrix(const kxMatrix4& m);
    // Rows 0 to 2 from MatrixFromQuaternion, row 3 = (0, 0, 0, 1).
    kxMatrix4 ToMatrix4() const;

    // Divides all four components by the length of the four-component vector.
    void Normalize();
    void SetRotationZ(float angle);    // about (0, 0, 1)
    void SetRotationNegX(float angle); // about (-1, 0, 0)
    // This becomes this followed by r (MultiplyQuaternions(this, r)).
    void MultiplyBy(const kxQuaternion& r);
    // The inverse rotation of a unit quaternion: (-x, -y, -z, w).
    constexpr kxQuaternion Conjugate() const { return {-x, -y, -z, w}; }
    constexpr float Dot(const kxQuaternion& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }

    constexpr bool operator==(const kxQuaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const kxQuaternion& q) const { return !(*this == q); }

    static const kxQuaternion Identity;
};

inline constexpr kxQuaternion kxQuaternion::Identity{0.0f, 0.0f, 0.0f, 1.0f};

// The rotation by angle (radians) about axis: (sin(angle / 2) axis, cos(angle / 2)); the axis
// is used as given, not normalised.
kxQuaternion QuaternionFromAxisAngle(const kxVector3& axis, float angle);
// The rotation q followed by the rotation r (the Hamilton product r q).
kxQuaternion MultiplyQuaternions(const kxQuaternion& q, const kxQuaternion& r);
// q := q followed by the rotation about axis (MultiplyQuaternions(q, rotation)).
void RotateQuaternionAboutAxis(kxQuaternion& q, const kxVector3& axis, float angle);
void RotateQuaternionAboutY(kxQuaternion& q, float angle);
// q := the rotation about axis followed by q (MultiplyQuaternions(rotation, q)).
void QuaternionRotateAxisAngle(kxQuaternion& q, const kxVector3& axis, float angle);
void QuaternionPreRotateY(kxQuaternion& q, float angle);
// Spherical linear interpolation along the shorter arc: when q1 . q2 < 0 the path goes to
// -q2, the same rotation, so t = 1 gives -q2. Nearly equal ends blend linearly. t is not clamped.
kxQuaternion QuaternionSlerp(const kxQuaternion& q1, const kxQuaternion& q2, float t);
// The blend cameras and animated objects use: t clamped to [0, 1], QuaternionSlerp, then the
// result divided by its own length.
kxQuaternion InterpolateQuaternion(const kxQuaternion& q1, const kxQuaternion& q2, float t);

// A rotation: three rows of {x, y, z, fourth}, the first 12 floats of a kxMatrix4. The fourth
// element of each row is 0 in every result the helpers build.
struct kxMatrix3
{
    float m[3][4];

    constexpr kxMatrix3() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}} {}
    // The first three rows of a 4 x 4 matrix.
    explicit kxMatrix3(const kxMatrix4& full);

    constexpr kxVector3 Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    constexpr void SetRow(int i, const kxVector3& v)
    {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }

    // this x other over the 3 x 3 parts; the fourth float of each result row is 0.
    kxMatrix3 Multiplied(const kxMatrix3& other) const;
    // The transpose of the 3 x 3 part; the fourth float of each row is 0.
    kxMatrix3 Transposed() const;
    // this := this x R, R the rotation of the unit axis by angle (radians).
    void RotateAxisAngle(const kxVector3& axis, float angle);
};

// 16 floats, row-major, row-vector convention: the Direct3D matrix layout. Rows 0 to 2 hold
// rotation and scale, row 3 the translation; column 3 is (0, 0, 0, 1) for affine matrices.
// A default-built matrix is the identity.
struct kxMatrix4
{
    float m[4][4];

    constexpr kxMatrix4() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}
    constexpr kxMatrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                        float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}}
    {
    }

    constexpr kxVector3 Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    constexpr void SetRow(int i, const kxVector3& v)
    {
        m[i][0] = v.x;
        m[i][1] = v.y;
        m[i][2] = v.z;
    }
    constexpr kxVector3 GetTranslation() const { return Row(3); }

    // this := this x other.
    void Multiply(const kxMatrix4& other);
    // A new matrix: this x other.
    kxMatrix4 Multiplied(const kxMatrix4& other) const;
    // this := this x T, T the identity with row 3 = (v, 1): translate after this.
    void Translate(const kxVector3& v);
    // this := this x S, S the identity with diagonal (sx, sy, sz, 1).
    void Scale(float sx, float sy, float sz);
    void Scale(const kxVector3& s) { Scale(s.x, s.y, s.z); }
    // Rows 0 to 2 copied from r (all 12 floats), row 3 = (p, 1).
    void SetRotationPosition(const kxMatrix3& r, const kxVector3& p);
    // The inverse of a rotation-and-translation matrix: the transposed rotation and the
    // translation -t x transposed rotation. Not valid for scaled or projective matrices.
    kxMatrix4 InverseRigid() const;

    constexpr bool operator==(const kxMatrix4& o) const
    {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (m[i][j] != o.m[i][j])
                    return false;
        return true;
    }

    static const kxMatrix4 Identity;
};

inline constexpr kxMatrix4 kxMatrix4::Identity{};

// out = a x b in row-vector order (a applies first); out may be a or b.
void MatrixMultiply(kxMatrix4& out, const kxMatrix4& a, const kxMatrix4& b);
kxMatrix4 TransposeMatrix(const kxMatrix4& m);
// Rows 0 to 2 of out from q (fourth column 0); row 3 of a kxMatrix4 is left untouched.
void MatrixFromQuaternion(kxMatrix4& out, const kxQuaternion& q);
void MatrixFromQuaternion(kxMatrix3& out, const kxQuaternion& q);
// MatrixFromQuaternion, then row 3 = (p, 1).
void MatrixFromQuaternionAndPosition(kxMatrix4& out, const kxQuaternion& q, const kxVector3& p);
// Rows 0 to 2 the rotation of the unit axis by angle, row 3 = (translation, 1).
void MatrixFromAxisAngleTranslation(kxMatrix4& out, const kxVector3& axis, float angle, const kxVector3& translation);
// m := m x R, R the 4 x 4 rotation of angle about axis with a zero translation row.
void MatrixPostRotateAxis(kxMatrix4& m, const kxVector3& axis, float angle);
// m := R x m, R the rotation of angle about axis: the turn happens in the object's own space,
// before m places it.
void MatrixPreRotateAxis(kxMatrix4& m, const kxVector3& axis, float angle);
// m := T x m, T the translation by v: translate first, then m.
void MatrixPreTranslate(kxMatrix4& m, const kxVector3& v);

// Direct3D-compatible projections (left-handed, depth 0..1).
// y scale = cot(fovY / 2), x scale = y scale / aspect, m22 = zf / (zf - zn), m23 = 1,
// m32 = -zn zf / (zf - zn).
void MatrixPerspectiveFovLH(kxMatrix4& out, float fovY, float aspect, float zn, float zf);
// m00 = 2 / w, m11 = 2 / h, m22 = 1 / (zf - zn), m32 = zn / (zn - zf), m33 = 1.
void MatrixOrthoLH(kxMatrix4& out, float w, float h, float zn, float zf);

// A screen viewport as Direct3D describes it: pixels from the top-left, depth range.
struct kxViewport
{
    float x, y, width, height, minZ, maxZ;
};

// The point through world x view x projection (divided by w), then onto the viewport:
// x grows to the right, y downwards, z from minZ to maxZ. Points behind the eye are
// projected as they come (no clipping).
kxVector3 Vec3Project(const kxVector3& v, const kxViewport& viewport, const kxMatrix4& projection,
                      const kxMatrix4& view, const kxMatrix4& world);

// Planes, spheres, boxes.
struct kxPlane
{
    kxVector3 normal;
    float d = 0.0f; // normal . p for every point p on the plane

    constexpr kxPlane() = default;
    // Through point p with normal n; n is not normalised here.
    constexpr kxPlane(const kxVector3& p, const kxVector3& n) : normal(n), d(n.Dot(p)) {}
};

struct kxSphere
{
    kxVector3 centre;
    float radius = 0.0f;
};

// An axis-aligned box: centre and half extents.
struct kxBox
{
    kxVector3 centre;
    kxVector3 halfExtents;
};

// The axis-aligned box around a box moved by a rotation-and-translation matrix: the centre
// transformed as a point, each half extent the sum of |matrix entry| x half extents.
kxBox TransformAabb(const kxBox& box, const kxMatrix4& m);

// Two unit vectors perpendicular to the unit normal n: b, and a = n x b.
void BuildPlaneSpace(const kxVector3& n, kxVector3& a, kxVector3& b);
// Row 0 = normalise(up x dir), row 1 = dir x row 0, row 2 = dir. Only the nine rotation
// values are written. A dir parallel to up gives the Z axis as row 0.
void BasisFromDirection(const kxVector3& dir, const kxVector3& up, kxMatrix3& out);
void BasisFromDirection(const kxVector3& dir, const kxVector3& up, kxMatrix4& out);
// Row 0 = normalise(up x dir), row 1 = up, row 2 = normalise(row 0 x up).
void BasisFromUp(const kxVector3& dir, const kxVector3& up, kxMatrix3& out);
void BasisFromUp(const kxVector3& dir, const kxVector3& up, kxMatrix4& out);
// BasisFromDirection with the world's up (0, 1, 0).
void BasisFromDirectionWorldUp(const kxVector3& dir, kxMatrix3& out);
void BasisFromDirectionWorldUp(const kxVector3& dir, kxMatrix4& out);

// True on the surface too.
bool SphereContainsPoint(const kxSphere& sphere, const kxVector3& p);
// True for spheres that just touch.
bool SpheresOverlap(const kxSphere& s1, const kxSphere& s2);

// Rectangles: the float one {x0, y0, x1, y1}, the integer one in pixels.
struct kxFloatRect
{
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
};

struct kxRect
{
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// A pixel position.
struct kxPoint
{
    int32_t x = 0, y = 0;
};

// True on the left and top edges, false on the right and bottom edges.
constexpr bool RectContainsPoint(const kxFloatRect& r, const kxVector2& p)
{
    return r.x0 <= p.x && p.x < r.x1 && r.y0 <= p.y && p.y < r.y1;
}
constexpr kxFloatRect RectFromPositionSize(const kxVector2& position, const kxVector2& size)
{
    return {position.x, position.y, position.x + size.x, position.y + size.y};
}
// Each value truncated toward zero.
kxRect RectToIntegers(const kxFloatRect& r);

// RGBA as four floats 0..1.
struct kxColour
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    constexpr kxColour() = default;
    constexpr kxColour(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

    // The component-wise product.
    constexpr kxColour Modulate(const kxColour& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    // from + t (to - from) per component, t clamped to [0, 1].
    static kxColour Lerp(const kxColour& from, const kxColour& to, float t);
    // The 32-bit vertex colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7, each
    // component x 255 truncated toward zero (not clamped; only its low 8 bits are kept).
    uint32_t ToARGB() const;

    constexpr bool operator==(const kxColour& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }

    // The named colours (the text colour codes use them).
    static const kxColour White, LightGrey, Grey, DarkGrey, Black, Red, Green, Blue, Yellow, Magenta, Cyan;
};

inline constexpr kxColour kxColour::White{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr kxColour kxColour::LightGrey{0.75f, 0.75f, 0.75f, 1.0f};
inline constexpr kxColour kxColour::Grey{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr kxColour kxColour::DarkGrey{0.25f, 0.25f, 0.25f, 1.0f};
inline constexpr kxColour kxColour::Black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr kxColour kxColour::Red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr kxColour kxColour::Green{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr kxColour kxColour::Blue{0.0f, 0.0f, 1.0f, 1.0f};
inline constexpr kxColour kxColour::Yellow{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr kxColour kxColour::Magenta{1.0f, 0.0f, 1.0f, 1.0f};
inline constexpr kxColour kxColour::Cyan{0.0f, 1.0f, 1.0f, 1.0f};

// {r, g, b} x 0.003921569 (1 / 255) and the alpha as given.
constexpr kxColour ColourFromBytes(int32_t r, int32_t g, int32_t b, float alpha)
{
    return {static_cast<float>(r) * 0.003921569f, static_cast<float>(g) * 0.003921569f,
            static_cast<float>(b) * 0.003921569f, alpha};
}

// Scalars.
constexpr float Clamp(float x, float low, float high)
{
    return x < low ? low : (x > high ? high : x);
}
constexpr int32_t ClampInt(int32_t x, int32_t low, int32_t high)
{
    return x < low ? low : (x > high ? high : x);
}
// a + (b - a) t, t clamped to [0, 1]; exactly a at t <= 0 and b at t >= 1.
float Lerp(float a, float b, float t);
// The integer form (its own name, so that Lerp(x, 0, t) with a float x stays unambiguous):
// the float result truncated toward zero.
int32_t LerpInt(int32_t a, int32_t b, float t);
// 1, -1 or 0 (also for NaN).
constexpr int Sign(float x)
{
    return x > 0.0f ? 1 : (x < 0.0f ? -1 : 0);
}
// Float to int truncated toward zero. NaN and values outside the int32 range give INT32_MIN,
// as the x86 conversion instruction does, instead of undefined behaviour.
int32_t TruncateToInt(float x);
// A random float in [a, b]: a + r ((b - a) / 32767) with r = kxRand(), so r = 32767 gives b.
float RandomRange(float a, float b);
// The reference to the larger value; the first one when both are equal.
constexpr float& PickMaxFloat(float& a, float& b)
{
    return b > a ? b : a;
}
constexpr const float& PickMaxFloat(const float& a, const float& b)
{
    return b > a ? b : a;
}

constexpr float kxPi = 3.1415927f;

// Deletes an owned object (through its virtual destructor) and nulls the pointer.
template <class T>
void DeleteAndNull(T*& object)
{
    delete object;
    object = nullptr;
}

static_assert(sizeof(kxVector3) == 12, "kxVector3 is stored as 12 bytes");
static_assert(sizeof(kxQuaternion) == 16, "kxQuaternion is stored as 16 bytes (x, y, z, w)");
static_assert(sizeof(kxMatrix3) == 48, "kxMatrix3 is the first 12 floats of a kxMatrix4");
static_assert(sizeof(kxMatrix4) == 64, "kxMatrix4 is stored as 64 bytes, row-major");
static_assert(sizeof(kxPlane) == 16 && sizeof(kxSphere) == 16, "four floats each");
static_assert(sizeof(kxColour) == 16 && sizeof(kxRect) == 16, "four values each");
