// kxCamera: turns a position, an orientation and lens settings into the view and projection
// matrices the video device draws with, the view frustum for culling, the eight corner points
// of the view volume and five level-of-detail distances; projects world points to pixels.
//
// Game cameras derive from it or embed it: they set the position, orientation and lens values
// and then call Update once per frame, before anything reads the matrices, planes or corners.
// The one thing to know: the projection depends on the aspect, so the owner sets the viewport
// (or the aspect) before the first Update. An identity orientation looks along world -Z with
// +Y up (the view turns by pi about Y). Main thread only; a camera owns nothing on the heap.
#pragma once

#include "engine/math/Frustum.h"
#include "engine/math/Math.h"

class kxCamera
{
public:
    // Construction ends with Reset: near 1, far 8192, field of view 75 degrees, position zero,
    // identity orientation, view scale (1, 1, 1), perspective projection.
    kxCamera();
    virtual ~kxCamera() = default;

    // Radians, the vertical angle; clamped to [1, 150] degrees, NaN becomes 1 degree.
    virtual void SetFieldOfView(float radians);
    // Rebuilds the view and projection matrices, the frustum planes and the corners.
    virtual void Update();

    void Reset();
    void SetNearPlane(float distance) { m_near = distance; }
    // Also sets the five level-of-detail distances.
    void SetFarPlane(float distance);
    void SetAspect(float aspect) { m_aspect = aspect; }
    // Stores the pixel rectangle and sets aspect = width / height.
    void SetViewport(const kxRect& viewport);

    void SetPosition(const kxVector3& position) { m_frustum.position = position; }
    const kxVector3& GetPosition() const { return m_frustum.position; }
    void SetOrientation(const kxQuaternion& orientation) { m_orientation = orientation; }
    const kxQuaternion& GetOrientation() const { return m_orientation; }
    void SetViewScale(const kxVector3& scale) { m_viewScale = scale; }
    const kxVector3& GetViewScale() const { return m_viewScale; }

    // Orthographic projection of a width x height world-unit volume from depth 0 to far; the
    // near distance, field of view and aspect take no part in it.
    void SetOrthographic(bool on) { m_orthographic = on; }
    bool IsOrthographic() const { return m_orthographic; }
    void SetOrthographicSize(float width, float height)
    {
        m_orthoWidth = width;
        m_orthoHeight = height;
    }

    float GetFieldOfView() const { return m_fieldOfView; }
    float GetAspect() const { return m_aspect; }
    float GetNearPlane() const { return m_near; }
    float GetFarPlane() const { return m_far; }
    // Index 0 to 4: far x 0.375, 1/3, 0.25, 1/6, 0.125.
    float GetLodDistance(int index) const { return m_lodDistances[index]; }
    const kxRect& GetViewport() const { return m_viewport; }
    const kxMatrix4& GetView() const { return m_view; }
    const kxMatrix4& GetProjection() const { return m_projection; }
    const kxFrustum& GetFrustum() const { return m_frustum; }
    // 0 to 3 the near rectangle, 4 to 7 the far one, in world space.
    const kxVector3& GetCorner(int index) const { return m_corners[index]; }

    // The projection matrix for the current lens and orthographic settings.
    void BuildProjection();
    // The corner points from the view matrix, aspect, field of view, near and far.
    void ComputeCorners();

    // Pixels from the viewport's top-left corner; the depth is dropped.
    kxVector2 Project(const kxVector3& worldPoint) const;
    // The bounding rectangle of the eight projected box corners {min x, min y, max x, max y}.
    kxFloatRect GetScreenRect(const kxBox& box) const;

protected:
    kxFrustum m_frustum; // its position is the camera position
    kxQuaternion m_orientation;
    kxVector3 m_viewScale;
    float m_fieldOfView = 0.0f;
    float m_aspect = 1.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
    float m_lodDistances[5] = {};
    kxRect m_viewport;
    kxMatrix4 m_projection;
    kxMatrix4 m_view;
    kxVector3 m_corners[8];
    bool m_orthographic = false;
    float m_orthoWidth = 0.0f;
    float m_orthoHeight = 0.0f;
};

// out = S x T x R x Y: scaling by s, translation by -position, the rotation of q, then a turn
// by pi about the world up axis.
void BuildViewMatrix(kxMatrix4& out, const kxVector3& position, const kxQuaternion& q, const kxVector3& s);
