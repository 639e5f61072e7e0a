/*
 * Pins the conventions of the maths library: vectors, matrices, quaternions, boxes, colours,
 * scalar helpers, random numbers and value checks. Vectors are rows, so in a product the left
 * matrix applies first, and the quaternion product follows the same order. Many tests turn a
 * vector through a matrix built from a quaternion and compare it with a result worked by hand,
 * which would expose a swapped order or a flipped sign. Tests with random input seed the shared
 * generator first, so their values repeat from run to run. Exact comparison is used where a result
 * must not round, and a tolerance elsewhere.
 */
#include "engine/math/Math.h"
#include "engine/math/ValueChecks.h"

#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

constexpr float Tolerance = 1e-5f;
// The sine and cosine of 45 degrees, used both as an axis component and as a quaternion component.
const float HalfRoot2 = std::sqrt(0.5f);

void ExpectNear(const kxVector3& actual, const kxVector3& expected, float tolerance = Tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const kxQuaternion& actual, const kxQuaternion& expected, float tolerance = Tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// q and -q are the same rotation.
void ExpectSameRotation(const kxQuaternion& actual, const kxQuaternion& expected, float tolerance = Tolerance)
{
    // A negative dot product means the two lie on opposite signs of the same rotation, so actual
    // is flipped before the components are compared.
    const float sign = actual.Dot(expected) < 0.0f ? -1.0f : 1.0f;
    ExpectNear({sign * actual.x, sign * actual.y, sign * actual.z, sign * actual.w}, expected, tolerance);
}

void ExpectNear(const kxMatrix4& actual, const kxMatrix4& expected, float tolerance = Tolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << "element " << i << j;
}

// Takes degrees so that the tables stay readable; the library itself works in radians.
kxQuaternion AxisAngle(float x, float y, float z, float degrees)
{
    return QuaternionFromAxisAngle({x, y, z}, degrees * kxPi / 180.0f);
}

// A unit quaternion from the shared generator.
kxQuaternion RandomUnitQuaternion()
{
    // C++ does not fix the order in which these four arguments are evaluated, so the component
    // that gets a given draw may differ between compilers. Tests may rely on unit length, not on a
    // particular quaternion.
    kxQuaternion q(RandomRange(-1, 1), RandomRange(-1, 1), RandomRange(-1, 1), RandomRange(-1, 1));
    q.Normalize();
    return q;
}

} // namespace

TEST(MathTest, VectorNormalize)
{
    struct Case
    {
        kxVector3 in, out;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 1}},      {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, {0, -1, 0}},    {{1e-20f, 0, 0}, {1, 0, 0}}, // the square is a denormal, still not zero
        {{1e-30f, 0, 0}, {0, 0, 1}},                              // the square underflows to exactly 0
    };
    // Where the squared length is exactly 0 there is no direction to keep, and the expected result
    // is +Z instead of a division by zero. 1e-20 squares to 1e-40, which a float can still hold,
    // so that vector keeps its direction.
    for (const Case& c : cases)
    {
        kxVector3 v = c.in;
        v.Normalize();
        ExpectNear(v, c.out);
    }
}

TEST(MathTest, VectorTransformRotateAndCross)
{
    // 90 degrees about Y (X -> -Z in the left-handed row-vector convention), then move by (10, 20, 30).
    kxMatrix4 m;
    MatrixFromQuaternionAndPosition(m, AxisAngle(0, 1, 0, 90), {10, 20, 30});
    // The turn takes (1, 0, 0) to (0, 0, -1), and adding the position gives (10, 20, 29). Rotated,
    // below, leaves the position out.
    ExpectNear(kxVector3(1, 0, 0).Transform(m), {10, 20, 29});
    ExpectNear(kxVector3(1, 0, 0).Rotated(m), {0, 0, -1});
    ExpectNear(kxVector3(1, 0, 0).Rotated(kxMatrix3(m)), {0, 0, -1});
    kxVector3 p(0, 0, 1);
    p.TransformInPlace(m);
    ExpectNear(p, {11, 20, 30});

    EXPECT_EQ(kxVector3::AxisX.Cross(kxVector3::AxisY), kxVector3::AxisZ);
    // By components: 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3.
    EXPECT_EQ(kxVector3(1, 2, 3).Cross({4, 5, 6}), kxVector3(-3, 6, -3));
    EXPECT_EQ(Vec3Negate({1, -2, 3}), kxVector3(-1, 2, -3));
    EXPECT_FLOAT_EQ(VectorLength({2, 3, 6}), 7.0f);
}

TEST(MathTest, DividedByZeroFollowsFloatDivision)
{
    // Divided does not guard against zero: 1 / 0 and -1 / 0 give signed infinities and 0 / 0 gives
    // NaN. Callers that may pass 0 have to check first.
    const kxVector3 v = kxVector3(1, -1, 0).Divided(0.0f);
    EXPECT_EQ(v.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(v.y, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(v.z));
}

TEST(MathTest, MatrixProductIsRowVectorOrder)
{
    const kxMatrix4 a(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const kxMatrix4 b(2, 0, 0, 1, 0, 3, 1, 0, 1, 0, 4, 0, 0, 1, 0, 5);
    // Worked by hand: row i of a times the columns of b.
    const kxMatrix4 expected(5, 10, 14, 21, 17, 26, 34, 45, 29, 42, 54, 69, 41, 58, 74, 93);
    // The first element, for instance, is 1 * 2 + 2 * 0 + 3 * 1 + 4 * 0 = 5.
    EXPECT_EQ(a.Multiplied(b), expected);

    // The destination may also be the left or the right operand. Writing results straight into it
    // would overwrite elements that later sums still need.
    kxMatrix4 aliased = a;
    MatrixMultiply(aliased, aliased, b);
    EXPECT_EQ(aliased, expected);
    aliased = b;
    MatrixMultiply(aliased, a, aliased);
    EXPECT_EQ(aliased, expected);

    EXPECT_EQ(TransposeMatrix(a), kxMatrix4(1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16));
}

TEST(MathTest, TranslateScaleAndRotateApplyAfterTheMatrix)
{
    kxMatrix4 m;
    // Relies on a new matrix starting as identity. Scaling gives (2, 3, 4), and the move that
    // follows is not scaled, so the point ends at (3, 4, 5).
    m.Scale(2, 3, 4);
    m.Translate({1, 1, 1});
    ExpectNear(kxVector3(1, 1, 1).Transform(m), {3, 4, 5});

    MatrixPostRotateAxis(m, {0, 0, 1}, kxPi / 2); // then 90 degrees about Z: X -> Y
    ExpectNear(kxVector3(1, 1, 1).Transform(m), {-4, 3, 5});

    // The pre form acts on the point before the rest: (0, 1, 1) becomes (1, 1, 1), and from there
    // the earlier result repeats.
    MatrixPreTranslate(m, {1, 0, 0}); // before everything
    ExpectNear(kxVector3(0, 1, 1).Transform(m), {-4, 3, 5});

    // A turn in the object's own space: half a turn about Y flips the object's X and Z before
    // the placement, which stays where it was.
    kxMatrix4 placed;
    placed.SetRow(3, {10, 20, 30});
    // (1, 2, 3) turns to (-1, 2, -3), then the position is added to give (9, 22, 27). Turning
    // after the placement would swing the position round as well.
    MatrixPreRotateAxis(placed, {0, 1, 0}, kxPi);
    ExpectNear(kxVector3(1, 2, 3).Transform(placed), {9, 22, 27});

    kxMatrix3 r;
    MatrixFromQuaternion(r, AxisAngle(1, 0, 0, 30));
    // The fourth column starts as 9 to prove that SetRotationPosition writes it too and leaves a
    // proper 0, 0, 0, 1 there.
    kxMatrix4 full(0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0, 9);
    full.SetRotationPosition(r, {7, 8, 9});
    EXPECT_EQ(kxMatrix3(full).m[1][2], r.m[1][2]);
    EXPECT_EQ(full.m[0][3], 0.0f);
    EXPECT_EQ(full.GetTranslation(), kxVector3(7, 8, 9));
    EXPECT_EQ(full.m[3][3], 1.0f);
}

TEST(MathTest, TransformAabbHoldsEveryMovedCorner)
{
    // The moved box is the tightest axis-aligned box around the eight moved corners.
    const kxBox box{{1, -2, 3}, {4, 0.5f, 2}};
    const kxQuaternion turns[] = {kxQuaternion::Identity, AxisAngle(0, 1, 0, 90),
                                  QuaternionFromAxisAngle(kxVector3(1, 1, 0).Normalized(), 0.6f),
                                  QuaternionFromAxisAngle(kxVector3(0.3f, -1, 2).Normalized(), 3.5f)};
    for (const kxQuaternion& q : turns)
    {
        kxMatrix4 m;
        MatrixFromQuaternionAndPosition(m, q, {-7, 5, 11});
        // The limits start inside out, so the first corner replaces them both.
        kxVector3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
        for (int corner = 0; corner < 8; ++corner)
        {
            const kxVector3 h = box.halfExtents;
            const kxVector3 p =
                (box.centre + kxVector3(corner & 1 ? h.x : -h.x, corner & 2 ? h.y : -h.y, corner & 4 ? h.z : -h.z))
                    .Transform(m);
            low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
            high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
        }
        const kxBox moved = TransformAabb(box, m);
        // Comparing with the exact span catches a box that is too large as well as one that is too
        // small. For the 90 degree turn the half extents (4, 0.5, 2) become (2, 0.5, 4), and the
        // centre moves to (-4, 3, 10).
        ExpectNear(moved.centre, (low + high) * 0.5f, 1e-4f);
        ExpectNear(moved.halfExtents, (high - low) * 0.5f, 1e-4f);
    }
}

TEST(MathTest, QuaternionMatrixMatchesDirect3DRotations)
{
    // Each row: axis and angle, a vector, where the Direct3D rotation matrices take it.
    struct Case
    {
        kxQuaternion q;
        kxVector3 in, out;
    } cases[] = {
        {AxisAngle(0, 1, 0, 90), {1, 0, 0}, {0, 0, -1}}, {AxisAngle(1, 0, 0, 90), {0, 1, 0}, {0, 0, 1}},
        {AxisAngle(0, 0, 1, 90), {1, 0, 0}, {0, 1, 0}},  {AxisAngle(0, 1, 0, 180), {1, 0, 1}, {-1, 0, -1}},
        {kxQuaternion::Identity, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        // The filler shows which elements are written. MatrixFromQuaternion clears the fourth
        // column of the first three rows but keeps row 3, so a caller has to supply that row;
        // ToMatrix4 fills it in itself.
        kxMatrix4 m(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 5, 6, 7, 8);
        MatrixFromQuaternion(m, c.q);
        ExpectNear(c.in.Rotated(m), c.out);
        EXPECT_EQ(m.m[0][3], 0.0f);
        EXPECT_EQ(m.m[3][0], 5.0f) << "row 3 is left untouched";
        EXPECT_EQ(m.m[3][3], 8.0f);
        ExpectNear(c.in.Rotated(c.q.ToMatrix4()), c.out);
        EXPECT_EQ(c.q.ToMatrix4().m[3][3], 1.0f);
    }
}

TEST(MathTest, QuaternionFromMatrixBranches)
{
    struct Case
    {
        const char* name;
        kxQuaternion rotation, expected;
    } cases[] = {
        {"identity (trace branch)", kxQuaternion::Identity, {0, 0, 0, 1}},
        {"180 about Y (y branch)", AxisAngle(0, 1, 0, 180), {0, 1, 0, 0}},
        {"180 about X (x branch)", AxisAngle(1, 0, 0, 180), {1, 0, 0, 0}},
        {"180 about Z (z branch)", AxisAngle(0, 0, 1, 180), {0, 0, 1, 0}},
        {"170 about (1, 1, 0) (x branch on the m00 = m11 tie)", AxisAngle(HalfRoot2, HalfRoot2, 0, 170),
         AxisAngle(HalfRoot2, HalfRoot2, 0, 170)},
        {"160 about (0, 1, 1) (y branch on the m11 = m22 tie)", AxisAngle(0, HalfRoot2, HalfRoot2, 160),
         AxisAngle(0, HalfRoot2, HalfRoot2, 160)},
    };
    // The trace is 1 + 2 cos(angle), so it is negative for the large turns: -1 at 180 degrees and
    // about -0.97 at 170. At 180 degrees w is 0 and cannot be divided by, so the largest diagonal
    // element has to lead instead. On a tie the earlier axis is taken.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxMatrix3 m;
        MatrixFromQuaternion(m, c.rotation);
        // Starts from values that are no rotation, so a component left unwritten would show.
        kxQuaternion q(5, 5, 5, 5);
        q.FromMatrix(m);
        // The sign of the result is free, since both signs describe one rotation.
        ExpectSameRotation(q, c.expected);
    }

    // The exact identity keeps w = 1 and zeros.
    kxQuaternion q(1, 2, 3, 4);
    q.FromMatrix(kxMatrix4::Identity);
    EXPECT_EQ(q, kxQuaternion::Identity);
}

TEST(MathTest, QuaternionMatrixRoundTrip)
{
    kxSeedRand(1);
    for (int i = 0; i < 200; ++i)
    {
        const kxQuaternion q = RandomUnitQuaternion();
        kxQuaternion back;
        back.FromMatrix(q.ToMatrix4());
        // The tolerance is doubled because rounding builds up on the way to the matrix and back.
        ExpectSameRotation(back, q, 2e-5f);
    }
}

TEST(MathTest, MultiplyQuaternionsRotatesByTheFirstThenTheSecond)
{
    const kxQuaternion q = AxisAngle(0, 1, 0, 90), r = AxisAngle(1, 0, 0, 90);
    // Multiplying by identity must change no bit, so these two compare exactly.
    EXPECT_EQ(MultiplyQuaternions(kxQuaternion::Identity, r), r);
    EXPECT_EQ(MultiplyQuaternions(q, kxQuaternion::Identity), q);

    // X -> -Z by q, then -Z -> Y by r.
    ExpectNear(kxVector3(1, 0, 0).Rotated(MultiplyQuaternions(q, r).ToMatrix4()), {0, 1, 0});

    kxSeedRand(5);
    for (int i = 0; i < 50; ++i)
    {
        const kxQuaternion a = RandomUnitQuaternion(), b = RandomUnitQuaternion();
        // Ties the two kinds of product together: a on the left is applied first in both, so code
        // may switch between quaternions and matrices without swapping operands.
        ExpectNear(MultiplyQuaternions(a, b).ToMatrix4(), a.ToMatrix4().Multiplied(b.ToMatrix4()), 2e-5f);
    }

    // The in-place forms: RotateQuaternionAboutAxis / MultiplyBy apply after, the pre forms before.
    kxQuaternion after = q, before = q, by = q, preY = r;
    RotateQuaternionAboutAxis(after, {1, 0, 0}, kxPi / 2);
    // Despite a name without "Pre", this one applies the new turn before the existing rotation, so
    // it matches the product (r, q) further down.
    QuaternionRotateAxisAngle(before, {1, 0, 0}, kxPi / 2);
    by.MultiplyBy(r);
    // This starts from r and puts the Y turn in front of it, so it reaches q then r from the other
    // end.
    QuaternionPreRotateY(preY, kxPi / 2);
    ExpectNear(after, MultiplyQuaternions(q, r));
    ExpectNear(by, MultiplyQuaternions(q, r));
    ExpectNear(before, MultiplyQuaternions(r, q));
    ExpectNear(preY, MultiplyQuaternions(q, r));
    kxQuaternion aboutY = kxQuaternion::Identity;
    RotateQuaternionAboutY(aboutY, kxPi / 2);
    ExpectNear(aboutY, q);

    // The conjugate undoes a unit rotation.
    ExpectSameRotation(MultiplyQuaternions(q, q.Conjugate()), kxQuaternion::Identity);
}

TEST(MathTest, QuaternionSettersAndNormalize)
{
    struct Case
    {
        const char* name;
        kxQuaternion q;
        kxVector3 in, out;
    };
    // Both are set before the table is built, because the table stores copies.
    kxQuaternion z, negX;
    z.SetRotationZ(kxPi / 2);
    negX.SetRotationNegX(kxPi / 2);
    const Case cases[] = {
        {"Z 90: X -> Y", z, {1, 0, 0}, {0, 1, 0}},
        {"-X 90: Y -> -Z", negX, {0, 1, 0}, {0, 0, -1}},
        {"-X 90: Z -> Y", negX, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectNear(c.in.Rotated(c.q.ToMatrix4()), c.out);
    }

    // The length of (0, 3, 0, 4) is 5, hence 0.6 and 0.8.
    kxQuaternion q(0, 3, 0, 4);
    q.Normalize();
    ExpectNear(q, {0, 0.6f, 0, 0.8f});
}

TEST(MathTest, SlerpEndsMidpointAndShorterArc)
{
    const kxQuaternion start = kxQuaternion::Identity, end = AxisAngle(0, 1, 0, 90);
    ExpectNear(QuaternionSlerp(start, end, 0), start);
    ExpectNear(QuaternionSlerp(start, end, 1), end);
    ExpectNear(QuaternionSlerp(start, end, 0.5f), AxisAngle(0, 1, 0, 45));
    ExpectNear(QuaternionSlerp(start, end, 0.25f), AxisAngle(0, 1, 0, 22.5f));

    // -end is the same rotation: the blend goes the short way and ends on -(-end).
    const kxQuaternion negated(-end.x, -end.y, -end.z, -end.w);
    // The dot product of start and negated is about -0.707. Without a sign flip the blend would
    // take the long way round, through 270 degrees rather than 90.
    ExpectNear(QuaternionSlerp(start, negated, 0.5f), AxisAngle(0, 1, 0, 45));
    ExpectNear(QuaternionSlerp(start, negated, 1), end);

    // Nearly equal ends blend linearly and stay finite.
    const kxQuaternion close = AxisAngle(0, 1, 0, 0.01f);
    // At 0.01 degrees w rounds to 1 in a float, so the angle between the ends comes out as 0.
    // Weights divided by its sine would be 0 / 0, which the isfinite check would catch.
    const kxQuaternion mid = QuaternionSlerp(start, close, 0.5f);
    EXPECT_TRUE(std::isfinite(mid.w));
    ExpectNear(mid, AxisAngle(0, 1, 0, 0.005f));
}

TEST(MathTest, InterpolateQuaternionClampsAndNormalises)
{
    const kxQuaternion q1(0, 0, 0, 2), q2(0, 3, 0, 0); // not unit; perpendicular
    struct Case
    {
        float t;
        kxQuaternion expected;
    } cases[] = {
        {-1, {0, 0, 0, 1}}, {0, {0, 0, 0, 1}}, {0.5f, {0, 3 / std::sqrt(13.0f), 0, 2 / std::sqrt(13.0f)}},
        {1, {0, 1, 0, 0}},  {2, {0, 1, 0, 0}},
    };
    // The blend runs on the raw values and is normalised afterwards. At 0.5 it is (0, 1.5, 0, 1),
    // and dividing by its length gives 3 / sqrt(13) and 2 / sqrt(13); normalising the inputs first
    // would give two equal parts. Values of t outside 0 to 1 act like the nearer end.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        ExpectNear(InterpolateQuaternion(q1, q2, c.t), c.expected);
    }
}

TEST(MathTest, Matrix3ProductsAndAxisAngle)
{
    kxMatrix3 a, b;
    MatrixFromQuaternion(a, AxisAngle(0, 1, 0, 90));
    MatrixFromQuaternion(b, AxisAngle(1, 0, 0, 90));
    const kxMatrix3 ab = a.Multiplied(b);
    // The first turn takes X to -Z and the second takes -Z to Y. The other order would leave X
    // alone in the first step and end on -Z.
    ExpectNear(kxVector3(1, 0, 0).Rotated(ab), {0, 1, 0});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(ab.m[i][3], 0.0f);

    kxMatrix3 turned = a;
    // Applies the new turn after the existing one, so it must equal a times b.
    turned.RotateAxisAngle({1, 0, 0}, kxPi / 2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(turned.m[i][j], ab.m[i][j], Tolerance);

    kxMatrix3 unchanged = a;
    // A zero angle must leave the matrix as it was, whichever axis comes with it.
    unchanged.RotateAxisAngle({0, 0, 1}, 0.0f);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(unchanged.m[i][j], a.m[i][j], Tolerance);

    kxMatrix4 m;
    MatrixFromAxisAngleTranslation(m, {0, 0, 1}, kxPi / 2, {1, 2, 3});
    // The turn gives (0, 1, 0), and the translation then adds (1, 2, 3).
    ExpectNear(kxVector3(1, 0, 0).Transform(m), {1, 3, 3});
    EXPECT_EQ(m.m[3][3], 1.0f);
}

TEST(MathTest, InverseRigidUndoesTheTransform)
{
    kxSeedRand(9);
    for (int i = 0; i < 20; ++i)
    {
        kxMatrix4 m;
        // The matrices are built from a unit rotation and a position, with no scale; this test
        // says nothing about scaled ones. Positions reach 50, so the tolerance is wider than the
        // default.
        MatrixFromQuaternionAndPosition(m, RandomUnitQuaternion(),
                                        {RandomRange(-50, 50), RandomRange(-50, 50), RandomRange(-50, 50)});
        ExpectNear(m.Multiplied(m.InverseRigid()), kxMatrix4::Identity, 1e-4f);
        const kxVector3 p(3, -4, 5);
        ExpectNear(p.Transform(m).Transform(m.InverseRigid()), p, 1e-4f);
    }
}

TEST(MathTest, ProjectionMatrices)
{
    kxMatrix4 perspective;
    MatrixPerspectiveFovLH(perspective, kxPi / 2, 2.0f, 1.0f, 101.0f);
    // For 90 degrees the y scale is cot(45 degrees) = 1, and the aspect of 2 halves it for x. The
    // depth terms are 101 / 100 = 1.01 and -1.01 times the near distance of 1.
    ExpectNear(perspective, kxMatrix4(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0));

    kxMatrix4 ortho;
    MatrixOrthoLH(ortho, 200, 100, 10, 1010);
    // Depth is (z - 10) / 1000, so the scale is 0.001 and the offset -0.01. Unlike the perspective
    // matrix, w stays 1.
    EXPECT_EQ(ortho, kxMatrix4(0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, 0.001f, 0, 0, 0, -0.01f, 1));

    // The near and far planes land on depth 0 and 1.
    const kxViewport viewport = {0, 0, 800, 600, 0, 1};
    // At z = 1 the depth is (1.01 - 1.01) / 1 = 0, and at z = 101 it is (102.01 - 1.01) / 101 = 1.
    EXPECT_NEAR(Vec3Project({0, 0, 1}, viewport, perspective, kxMatrix4::Identity, kxMatrix4::Identity).z, 0,
                Tolerance);
    EXPECT_NEAR(Vec3Project({0, 0, 101}, viewport, perspective, kxMatrix4::Identity, kxMatrix4::Identity).z, 1,
                Tolerance);
    // x = 0.5 x / z, y = y / z in clip space, then onto the 800 x 600 pixels, y downwards.
    const kxVector3 p = Vec3Project({4, 2, 4}, viewport, perspective, kxMatrix4::Identity, kxMatrix4::Identity);
    // Both clip values are 0.5, so x is 400 * (1 + 0.5) = 600 and y is 300 * (1 - 0.5) = 150.
    EXPECT_NEAR(p.x, 600, 1e-3f);
    EXPECT_NEAR(p.y, 150, 1e-3f);
    // The world matrix applies first.
    kxMatrix4 world;
    world.Translate({4, 2, 0});
    // The world move turns (0, 0, 4) into (4, 2, 4), the point used above, so the pixels must be
    // the same.
    const kxVector3 q = Vec3Project({0, 0, 4}, viewport, perspective, kxMatrix4::Identity, world);
    EXPECT_NEAR(q.x, 600, 1e-3f);
    EXPECT_NEAR(q.y, 150, 1e-3f);
}

TEST(MathTest, PlaneSpaceBranches)
{
    struct Case
    {
        const char* name;
        kxVector3 n, b;
    } cases[] = {
        {"n = Z takes the first branch", {0, 0, 1}, {0, -1, 0}},
        {"n.z = 0.70710677 takes the second", {0.70710677f, 0, 0.70710677f}, {0, 1, 0}},
        {"n = X", {1, 0, 0}, {0, 1, 0}},
        {"n = -Z", {0, 0, -1}, {0, 1, 0}},
        {"tilted", kxVector3(1, 2, 3).Normalized(), kxVector3(0, -3, 2).Normalized()},
    };
    // The expected b fits (0, -n.z, n.y) where z dominates and (-n.y, n.x, 0) otherwise, scaled to
    // unit length. One formula would not do: the first collapses to zero for n = X and the second
    // for n = Z. The boundary row tells them apart by sign, (0, 1, 0) against (0, -1, 0).
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxVector3 a, b;
        BuildPlaneSpace(c.n, a, b);
        ExpectNear(b, c.b);
        // The order matters: a is n cross b, so exchanging the operands would reverse a while
        // still passing the length and right-angle checks below.
        ExpectNear(a, c.n.Cross(b));
        EXPECT_NEAR(VectorLength(a), 1, Tolerance);
        EXPECT_NEAR(a.Dot(c.n), 0, Tolerance);
        EXPECT_NEAR(b.Dot(c.n), 0, Tolerance);
        EXPECT_NEAR(a.Dot(b), 0, Tolerance);
    }
}

TEST(MathTest, BasisHelpers)
{
    kxMatrix3 m;
    for (auto& row : m.m)
        row[3] = 7; // the fourth elements are left as they were

    // The direction ends up in row 2, up in row 1, and up cross direction in row 0.
    BasisFromDirectionWorldUp({0, 0, 1}, m);
    ExpectNear(m.Row(0), {1, 0, 0});
    ExpectNear(m.Row(1), {0, 1, 0});
    ExpectNear(m.Row(2), {0, 0, 1});
    EXPECT_EQ(m.m[1][3], 7.0f);

    // With both vectors equal the cross product is zero, and row 0 becomes the same +Z that
    // VectorNormalize expects for a zero vector. Row 1 is then direction cross row 0, Y cross Z =
    // X.
    BasisFromDirection({0, 1, 0}, {0, 1, 0}, m); // parallel: row 0 falls back to Z
    ExpectNear(m.Row(0), {0, 0, 1});
    ExpectNear(m.Row(1), {1, 0, 0});

    kxMatrix4 full;
    // The direction (1, 0, 1) comes out at unit length in row 2, while up stays in row 1 as given.
    BasisFromUp({1, 0, 1}, {0, 1, 0}, full);
    ExpectNear(full.Row(0), {HalfRoot2, 0, -HalfRoot2});
    ExpectNear(full.Row(1), {0, 1, 0});
    ExpectNear(full.Row(2), {HalfRoot2, 0, HalfRoot2});
    EXPECT_EQ(full.m[3][3], 1.0f);

    // BasisFromDirection keeps the direction as given, unnormalised.
    BasisFromDirection({0, 0, 2}, {0, 1, 0}, full);
    // Row 0 is unit length, so row 1, direction cross row 0, takes on the direction's length of 2.
    // Callers that need a pure rotation must pass a unit direction.
    ExpectNear(full.Row(1), {0, 2, 0});
    ExpectNear(full.Row(2), {0, 0, 2});
}

TEST(MathTest, SpheresPlanesAndRectangles)
{
    EXPECT_TRUE(SphereContainsPoint({{1, 1, 1}, 2}, {1, 3, 1})); // on the surface
    EXPECT_FALSE(SphereContainsPoint({{1, 1, 1}, 2}, {1, 3.01f, 1}));
    EXPECT_TRUE(SpheresOverlap({{0, 0, 0}, 1}, {{3, 0, 0}, 2})); // just touching
    EXPECT_FALSE(SpheresOverlap({{0, 0, 0}, 1}, {{3.01f, 0, 0}, 2}));

    const kxPlane plane({1, 2, 3}, {0, 2, 0});
    EXPECT_EQ(plane.normal, kxVector3(0, 2, 0));
    // d is the dot product of point and normal, 2 * 2 = 4. The normal is stored as given, so d is
    // a true distance only for a unit normal.
    EXPECT_EQ(plane.d, 4.0f);

    // Position (10, 20) plus size (30, 40) puts the far edges at 40 and 60. The left and top edges
    // belong to the rectangle, the right and bottom ones do not, so rectangles side by side do not
    // both claim a point on their shared edge.
    const kxFloatRect r = RectFromPositionSize({10, 20}, {30, 40});
    struct Case
    {
        kxVector2 p;
        bool inside;
    } cases[] = {
        {{10, 20}, true},  {{10, 59}, true},    {{39.9f, 20}, true},  {{40, 30}, false},
        {{20, 60}, false}, {{9.9f, 30}, false}, {{20, 19.9f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectContainsPoint(r, c.p), c.inside) << c.p.x << ", " << c.p.y;

    // Fractions are cut towards zero, so -0.5 becomes 0 and not -1.
    const kxRect i = RectToIntegers({-0.5f, 1.7f, 2.5f, 3.9f});
    EXPECT_EQ(i.left, 0);
    EXPECT_EQ(i.top, 1);
    EXPECT_EQ(i.right, 2);
    EXPECT_EQ(i.bottom, 3);
}

TEST(MathTest, Scalars)
{
    struct LerpCase
    {
        float a, b, t, expected;
    } lerps[] = {
        {0.1f, 0.7f, -1, 0.1f}, {0.1f, 0.7f, 0, 0.1f}, {0.1f, 0.7f, 1, 0.7f},
        {0.1f, 0.7f, 5, 0.7f},  {2, 4, 0.25f, 2.5f},
    };
    // The ends are compared exactly: t at or beyond 1 must give b itself, without the rounding
    // that a + (b - a) can bring.
    for (const LerpCase& c : lerps)
    {
        EXPECT_EQ(Lerp(c.a, c.b, c.t), c.expected) << c.t;
        EXPECT_EQ(LerpVector3({c.a, c.b, 0}, {c.b, c.a, 1}, c.t).x, c.expected) << c.t;
    }
    // 5.7 is cut to 5 and -5.7 to -5, both towards zero.
    EXPECT_EQ(LerpInt(0, 10, 0.57f), 5); // the integer form truncates
    EXPECT_EQ(LerpInt(0, -10, 0.57f), -5);
    EXPECT_EQ(Lerp(0.5f, 0, 0.5f), 0.25f); // mixed literals pick the float form

    EXPECT_EQ(Clamp(-1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(Clamp(2.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(Clamp(0.5f, 0, 1), 0.5f);
    EXPECT_EQ(ClampInt(-3, 0, 10), 0);
    EXPECT_EQ(Sign(3.0f), 1);
    EXPECT_EQ(Sign(-0.1f), -1);
    EXPECT_EQ(Sign(0.0f), 0);
    EXPECT_EQ(Sign(-0.0f), 0);

    struct TruncCase
    {
        float in;
        int32_t out;
    } truncs[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {-0.5f, 0},
        {2147483520.0f, 2147483520},
        {-2147483648.0f, INT32_MIN},
        {3e9f, INT32_MIN},
        {-3e9f, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
    };
    // A plain C++ cast is undefined for NaN and for values outside the integer range, so
    // TruncateToInt has to settle on a result: INT32_MIN. 2147483520 is the largest float below
    // 2^31 and still converts normally.
    for (const TruncCase& c : truncs)
        EXPECT_EQ(TruncateToInt(c.in), c.out) << c.in;

    // The addresses are compared because PickMaxFloat returns a reference to one of its arguments.
    // On a tie it is the first.
    float first = 2, second = 2, larger = 3;
    EXPECT_EQ(&PickMaxFloat(first, second), &first);
    EXPECT_EQ(&PickMaxFloat(first, larger), &larger);
    EXPECT_EQ(&PickMaxFloat(larger, first), &larger);
}

TEST(MathTest, RandomRange)
{
    // Seeds whose first draw is 0 and 32767 (solved from the generator's recurrence).
    const uint32_t seedForZero = 0xF34EF585u, seedForTop = 0x41F9F585u;
    kxSeedRand(seedForZero);
    ASSERT_EQ(kxRand(), 0);
    kxSeedRand(seedForTop);
    ASSERT_EQ(kxRand(), KX_RAND_MAX);

    struct Case
    {
        float a, b;
    } cases[] = {
        {0, 1}, {-5, 5}, {0.1f, 0.7f}, {3, 3}, {5, -5}, {-713.25f, 412.8f}, {123.456f, 789.012f},
    };
    // The lowest draw must give a and the highest b exactly, with no rounding at either end. The
    // row (5, -5) shows that the bounds may come in reverse.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        kxSeedRand(seedForZero);
        EXPECT_EQ(RandomRange(c.a, c.b), c.a);
        kxSeedRand(seedForTop);
        EXPECT_EQ(RandomRange(c.a, c.b), c.b);
    }

    // RandomRange(a, a) is a, and every draw stays within the range.
    kxSeedRand(1);
    for (int i = 0; i < 1000; ++i)
    {
        EXPECT_EQ(RandomRange(2.5f, 2.5f), 2.5f);
        const float v = RandomRange(-1.5f, 4.0f);
        EXPECT_GE(v, -1.5f);
        EXPECT_LE(v, 4.0f);
    }
    // The first draw from seed 1 is 41.
    kxSeedRand(1);
    // The range is as wide as the generator's own, so the draw comes through unscaled.
    EXPECT_FLOAT_EQ(RandomRange(0, 32767), 41.0f);
}

TEST(MathTest, Colours)
{
    const kxColour c = ColourFromBytes(255, 128, 0, 0.5f);
    // The factor is 1 / 255 rounded, so 255 may land a hair off 1. The alpha argument is already a
    // float and passes through unscaled.
    EXPECT_FLOAT_EQ(c.r, 255 * 0.003921569f);
    EXPECT_FLOAT_EQ(c.g, 128 * 0.003921569f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 0.5f);

    // Channels are packed as alpha, red, green, blue, and fractions are dropped: 0.5 * 255 = 127.5
    // gives 7F and 0.25 * 255 = 63.75 gives 3F.
    EXPECT_EQ(kxColour(1, 0.5f, 0.25f, 1).ToARGB(), 0xFFFF7F3Fu);
    EXPECT_EQ(kxColour::Black.ToARGB(), 0xFF000000u);
    EXPECT_EQ(kxColour::Cyan, kxColour(0, 1, 1, 1));
    EXPECT_EQ(kxColour::White.Modulate({0.5f, 0.25f, 1, 0}), kxColour(0.5f, 0.25f, 1, 0));
    EXPECT_EQ(kxColour::Lerp(kxColour::Black, kxColour::White, 2), kxColour::White);
    EXPECT_EQ(kxColour::Lerp(kxColour::Black, kxColour::White, 0.5f), kxColour::Grey);
}

TEST(MathTest, PointSegmentDistance)
{
    struct Case
    {
        kxVector3 p;
        float distanceSquared, t;
    } cases[] = {
        {{5, 3, 0}, 9, 0.5f},
        {{-2, 0, 4}, 20, 0},
        {{13, 0, 0}, 9, 1},
        {{10, 0, 0}, 0, 1},
    };
    // t is the fraction along the segment, held to 0..1. For (-2, 0, 4) it stops at 0, and the
    // squared distance to that end is 4 + 16 = 20.
    for (const Case& c : cases)
    {
        float t = -1;
        EXPECT_FLOAT_EQ(PointSegmentDistanceSquared(c.p, {0, 0, 0}, {10, 0, 0}, &t), c.distanceSquared);
        EXPECT_FLOAT_EQ(t, c.t);
    }
    float t = -1;
    // A segment of no length would make t a 0 / 0, so it is expected to be 0 and the distance is
    // measured to the single point.
    EXPECT_FLOAT_EQ(PointSegmentDistanceSquared({1, 1, 1}, {1, 1, 0}, {1, 1, 0}, &t), 1);
    EXPECT_EQ(t, 0.0f);
}

TEST(MathTest, DeleteAndNull)
{
    struct Base
    {
        // The object is deleted through a Base pointer, so the destructor has to be virtual for
        // Derived's counter to run.
        virtual ~Base() = default;
    };
    struct Derived : Base
    {
        int* destroyed;
        explicit Derived(int* d) : destroyed(d) {}
        ~Derived() override { ++*destroyed; }
    };
    int destroyed = 0;
    Base* object = new Derived(&destroyed);
    DeleteAndNull(object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(destroyed, 1);
    // A second call must not destroy anything again, so the count stays at 1.
    DeleteAndNull(object); // null stays null
    EXPECT_EQ(destroyed, 1);
}

TEST(MathTest, ValueChecksRefuseWhatWouldPoisonThePhysicsAndKeepHugeFiniteValuesExact)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 3e38f;

    // The limit applies to each component and includes the limit itself. A NaN is refused even
    // under a huge limit.
    EXPECT_TRUE(IsWithin({-5.0f, 5.0f, 0.0f}, 5.0f));
    EXPECT_FALSE(IsWithin({0.0f, 5.001f, 0.0f}, 5.0f));
    EXPECT_FALSE(IsWithin({nan, 0.0f, 0.0f}, 1e30f));
    EXPECT_FALSE(IsFinite(kxQuaternion{0.0f, 0.0f, inf, 1.0f}));

    const struct
    {
        kxQuaternion q;
        bool unit;
    } quaternions[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, true},
        {{HalfRoot2, 0.0f, 0.0f, HalfRoot2}, true},
        {{0.0f, 0.0f, 0.0f, 1.0009f}, true},
        {{0.0f, 0.0f, 0.0f, 1.002f}, false},
        {{0.0f, 0.0f, 0.0f, 0.0f}, false},
        {{huge, huge, huge, huge}, false}, // its float squares would be infinite
        {{nan, 0.0f, 0.0f, 1.0f}, false},
    };
    // A small drift in length is accepted, as repeated products cause it: 1.0009 passes and 1.002
    // does not.
    for (const auto& c : quaternions)
        EXPECT_EQ(IsUnitQuaternion(c.q), c.unit) << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w;

    const struct
    {
        kxVector3 in;
        bool ok;
        kxVector3 out; // the input itself when refused
    } directions[] = {
        {{0.0f, 3.0f, 4.0f}, true, {0.0f, 0.6f, 0.8f}},
        {{huge, huge, huge}, true, {1.0f / std::sqrt(3.0f), 1.0f / std::sqrt(3.0f), 1.0f / std::sqrt(3.0f)}},
        {{-1e-40f, 0.0f, 0.0f}, true, {-1.0f, 0.0f, 0.0f}}, // a denormal still has a direction
        {{0.0f, 0.0f, 0.0f}, false, {0.0f, 0.0f, 0.0f}},
        {{1.0f, inf, 0.0f}, false, {1.0f, inf, 0.0f}},
    };
    // Unlike Normalize, NormalizeDirection reports a zero vector instead of turning it into +Z. It
    // must also cope with lengths whose squares do not fit a float: 3e38 squared overflows and
    // 1e-40 squared underflows to 0, yet both still have a direction.
    for (const auto& c : directions)
    {
        kxVector3 v = c.in;
        EXPECT_EQ(NormalizeDirection(v), c.ok) << c.in.x << " " << c.in.y << " " << c.in.z;
        if (c.ok)
            ExpectNear(v, c.out);
        else
            EXPECT_TRUE(v.x == c.out.x && v.y == c.out.y && v.z == c.out.z) << "a refused direction is left alone";
    }
}
