/*
 * Holds a camera's settings and derives from them the view and projection matrices, the frustum
 * and its eight world-space corners. The setters store values and simple ratios; the matrices
 * change only in Update, so call it after changing settings and before Project or GetScreenRect,
 * which read the matrices it left.
 */
#include "engine/math/Camera.h"

namespace
{

constexpr float MinFieldOfView = 0.017453294f;   // 1 degree
constexpr float MaxFieldOfView = 2.6179941f;     // 150 degrees
constexpr float DefaultFieldOfView = 1.3089970f; // 75 degrees

} // namespace

kxCamera::kxCamera() : m_viewScale(kxVector3::Zero)
{
    Reset();
}

// Leaves the viewport, aspect ratio and orthographic size as they are, and the matrices stay old
// until the next Update.
void kxCamera::Reset()
{
    SetNearPlane(1.0f);
    SetFarPlane(8192.0f);
    SetFieldOfView(DefaultFieldOfView);
    m_frustum.position = kxVector3::Zero;
    m_orientation = kxQuaternion::Identity;
    m_viewScale = kxVector3::One;
    m_orthographic = false;
}

void kxCamera::SetFieldOfView(float radians)
{
    // Written so that NaN fails the first test and takes the lower bound.
    if (!(radians >= MinFieldOfView))
        radians = MinFieldOfView;
    else if (radians > MaxFieldOfView)
        radians = MaxFieldOfView;
    m_fieldOfView = radians;
}

// Keeps the detail distances as fixed fractions of the far plane, in falling order: 8192 gives
// 3072, about 2731, 2048, about 1365 and 1024.
void kxCamera::SetFarPlane(float distance)
{
    m_far = distance;
    m_lodDistances[0] = distance * 0.375f;
    m_lodDistances[1] = distance * 0.33333334f;
    m_lodDistances[2] = distance * 0.25f;
    m_lodDistances[3] = distance * 0.16666667f;
    m_lodDistances[4] = distance * 0.125f;
}

// Converts both sides to float before dividing, so 1024 by 768 gives 1.333. The height must not be
// zero.
void kxCamera::SetViewport(const kxRect& viewport)
{
    m_viewport = viewport;
    m_aspect = static_cast<float>(viewport.right - viewport.left) / static_cast<float>(viewport.bottom - viewport.top);
}

// The order matters: the frustum needs both matrices, and the corners need the new view matrix.
void kxCamera::Update()
{
    BuildViewMatrix(m_view, m_frustum.position, m_orientation, m_viewScale);
    BuildProjection();
    m_frustum.Build(m_view, m_projection);
    ComputeCorners();
}

void kxCamera::BuildProjection()
{
    if (m_orthographic)
        MatrixOrthoLH(m_projection, m_orthoWidth, m_orthoHeight, 0.0f, m_far);
    else
        MatrixPerspectiveFovLH(m_projection, m_fieldOfView, m_aspect, m_near, m_far);
}

// The position is negated because a view matrix moves the world, not the camera. The closing half
// turn about Y flips x and z, so an unrotated camera looks along negative world z.
void BuildViewMatrix(kxMatrix4& out, const kxVector3& position, const kxQuaternion& q, const kxVector3& s)
{
    out = kxMatrix4::Identity;
    out.Scale(s);
    out.Translate(Vec3Negate(position));
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, q);
    out.Multiply(rotation);
    MatrixPostRotateAxis(out, kxVector3::AxisY, kxPi);
}

void kxCamera::ComputeCorners()
{
    // The columns of the view matrix are the camera's axes in world space.
    const kxMatrix4 axes = TransposeMatrix(m_view);
    const kxVector3 right = axes.Row(0), up = axes.Row(1), forward = axes.Row(2);

    // The field of view is used as an angle here, not through its tangent; the users of the
    // corners are tuned to that.
    const float n = m_near;
    // The far corners are the near ones scaled by this ratio, so the near distance must not be
    // zero.
    const float r = m_far / n;
    const kxVector3 centre = forward * n;
    const kxVector3 halfWidth = right * (n * m_aspect * m_fieldOfView / 2.0f);
    // With near 1 and the default 75 degrees (1.309 radians) this is 0.654 up; the tangent would
    // give 0.767.
    const kxVector3 halfHeight = up * (n * m_fieldOfView / 2.0f);

    m_corners[0] = centre - halfWidth - halfHeight;
    m_corners[1] = centre - halfWidth + halfHeight;
    m_corners[2] = centre + halfWidth + halfHeight;
    m_corners[3] = centre + halfWidth - halfHeight;
    for (int i = 0; i < 4; ++i)
        m_corners[i + 4] = m_corners[i] * r;
    // The position is added last, since the scaling above works only on offsets from the camera.
    for (kxVector3& corner : m_corners)
        corner += m_frustum.position;
}

kxVector2 kxCamera::Project(const kxVector3& worldPoint) const
{
    // The origin is zero, so results are relative to the viewport's corner, not the window's.
    const kxViewport viewport = {0.0f,
                                 0.0f,
                                 static_cast<float>(m_viewport.right - m_viewport.left),
                                 static_cast<float>(m_viewport.bottom - m_viewport.top),
                                 0.0f,
                                 1.0f};
    const kxVector3 screen = Vec3Project(worldPoint, viewport, m_projection, m_view, kxMatrix4::Identity);
    return {screen.x, screen.y};
}

kxFloatRect kxCamera::GetScreenRect(const kxBox& box) const
{
    // Starts inside out, so the first corner projected replaces these limits.
    kxFloatRect rect = {1e8f, 1e8f, -1e8f, -1e8f};
    for (int i = 0; i < 8; ++i)
    {
        // The three bits of i pick the signs: i = 5 gives +x, -y, +z.
        const kxVector3 offset = {(i & 1) ? box.halfExtents.x : -box.halfExtents.x,
                                  (i & 2) ? box.halfExtents.y : -box.halfExtents.y,
                                  (i & 4) ? box.halfExtents.z : -box.halfExtents.z};
        const kxVector2 p = Project(box.centre + offset);
        rect.x0 = p.x < rect.x0 ? p.x : rect.x0;
        rect.y0 = p.y < rect.y0 ? p.y : rect.y0;
        rect.x1 = p.x > rect.x1 ? p.x : rect.x1;
        rect.y1 = p.y > rect.y1 ? p.y : rect.y1;
    }
    return rect;
}
