// The car's lamps and its answer to the visibility test: the halo sprites at its headlight,
// brake-light and reversing-light markers, the blob shadow under its wheels, and the headlight
// projector that it places every tick.

#include "vehicles/CarLights.h"

#include "effects/CarShadow.h"
#include "effects/SharedEffects.h"
#include "effects/ViewRay.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleGroupImpl.h"
#include "engine/core/Log.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "render/ShaderDescription.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/VehicleDesc.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldRender.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

#include <algorithm>
#include <cmath>

namespace
{
// A wheel that has not touched the ground for longer is airborne; its shadow corner is looked
// for this far below it.
constexpr float kShadowGroundContact = 0.05f;
constexpr float kShadowGroundReach = 1000.0f;

// Headlights and reversing lights share the white halo; brake lights have the red one.
constexpr const char* kWhiteHalo = "Halo02.KXT";
constexpr const char* kRedHalo = "Halo01.KXT";

const char* HaloOf(int32_t lamp)
{
    return lamp == kxCar::kBrakeLight ? kRedHalo : kWhiteHalo;
}

const std::vector<kxLightPoint>& MarkersOf(const kxVehicleDesc& desc, int32_t lamp)
{
    if (lamp == kxCar::kHeadlight)
        return desc.headlights;
    return lamp == kxCar::kBrakeLight ? desc.brakeLights : desc.reversingLights;
}

// Null when there is no screen, no game camera, or the camera's entity is of another kind;
// OnVisTest then takes it that nobody looks out from the driver's seat.
kxEntityCamera* GameEntityCamera()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxGameCamera* camera = screen ? screen->GetGameCamera() : nullptr;
    return camera ? dynamic_cast<kxEntityCamera*>(&camera->GetEntity()) : nullptr;
}

const kxCamera* GameCamera()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxGameCamera* camera = screen ? screen->GetGameCamera() : nullptr;
    return camera ? &camera->GetCamera() : nullptr;
}

// The local z axis in world space. It points backwards for both car and camera, so the dot product
// of the two is 1 when the camera looks the way the car drives and -1 when it looks straight at
// the car's nose.
kxVector3 BackwardAxis(const kxQuaternion& orientation)
{
    return orientation.ToMatrix4().Row(2);
}
} // namespace

// Takes the dot product of the two backward axes. Head-on, d = -1 gives sqrt(0.67), about 0.82;
// the value falls to 0 at d = -0.33, roughly 71 degrees off, and the max keeps the root from a
// negative argument beyond that.
float HeadlightFacing(float d)
{
    return std::sqrt(std::max(0.0f, -d - 0.33f));
}

// The mirror image of HeadlightFacing: largest when the camera looks along the car's own
// direction, and 0 for d of 0.33 or less.
float TailLightFacing(float d)
{
    return std::sqrt(std::max(0.0f, d - 0.33f));
}

// Makes halos larger with distance, so that far lamps do not shrink away. It works on the squared
// distance: up to about 387 units the factor is 1.5, at 500 it is 2.5, and from about 775 on it
// stays at 6.
float LampDistanceFactor(float distanceSquared)
{
    return std::clamp(distanceSquared * 0.00001f, 1.5f, 6.0f);
}

// --- The halo sprites ---

void kxCar::TakeLightSprites()
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    if (!effects)
        return;
    for (int32_t lamp = kHeadlight; lamp <= kReversingLight; ++lamp)
    {
        std::vector<LightSprite>& sprites = m_lightSprites[size_t(lamp)];
        // A lamp kind that already holds sprites is left alone, so a repeated call fills only the
        // empty lists and adds no second halo to a marker.
        if (!sprites.empty())
            continue;
        kxParticleGroupImpl* group = effects->GetHaloGroup(HaloOf(lamp));
        if (!group)
            continue;
        for (const kxLightPoint& marker : MarkersOf(*m_desc, lamp))
        {
            kxParticle* sprite = group->AddParticle(kxAdd_Grow);
            if (!sprite)
                break;
            // One quad centred on the marker, 5 units wide. UpdateLightSprite sets its real size
            // later, and the alpha of 0 below makes a new lamp fade in instead of popping up.
            sprite->quads.assign(1, kxParticleQuad{0.0f, 0.0f, 1.0f, 1.0f, -2.5f, -2.5f, 5.0f, 5.0f});
            sprite->colour = marker.colour;
            sprite->colour.a = 0.0f;
            // Drawn only in frames whose visibility test placed it.
            sprite->flags = uint16_t((sprite->flags | kxParticle_ShowOnce) & ~kxParticle_Visible);
            sprite->UpdateRadius();
            sprites.push_back({sprite, marker.position});
        }
    }
}

// Gives each sprite back to the group that HaloOf names, the same choice as in TakeLightSprites.
// Without the shared effects or the group the pointers are only forgotten. The lists end up empty
// either way, so no stale pointer is used and the sprites can be taken again.
void kxCar::ReturnLightSprites()
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    for (int32_t lamp = kHeadlight; lamp <= kReversingLight; ++lamp)
    {
        std::vector<LightSprite>& sprites = m_lightSprites[size_t(lamp)];
        kxParticleGroupImpl* group = effects ? effects->GetHaloGroup(HaloOf(lamp)) : nullptr;
        if (group)
        {
            for (const LightSprite& sprite : sprites)
                group->RemoveParticle(sprite.sprite);
        }
        sprites.clear();
    }
}

void kxCar::UpdateLightSprite(kxParticle& sprite, float size, bool on, float dt) const
{
    // The alpha rises by 10 per second and falls by 5, so a lamp takes 0.1 seconds to light up
    // fully and 0.2 to go out.
    sprite.colour.a = std::clamp(sprite.colour.a + (on ? 10.0f * dt : -5.0f * dt), 0.0f, 1.0f);
    if (sprite.quads.empty())
        sprite.quads.resize(1);
    kxParticleQuad& quad = sprite.quads[0];
    // The offset is minus half the side, which keeps the quad centred on the marker: size 2 gives
    // a side of 20 and an offset of -10. The radius has to be updated after the quad it depends
    // on.
    quad.offsetX = quad.offsetY = -5.0f * size;
    quad.sizeX = quad.sizeY = 10.0f * size;
    sprite.UpdateRadius();
}

void kxCar::UpdateLightSprites(float dt)
{
    // Eases towards the brake pedal's value, held between 0.75 and 1, so tail lamps without
    // braking settle at three quarters of their full size. It comes before the camera check and so
    // goes on without a camera.
    m_brakeLightBrightness = Lerp(m_brakeLightBrightness, std::clamp(m_brake, 0.75f, 1.0f), 2.0f * dt);
    const kxCamera* camera = GameCamera();
    if (!camera)
        return;
    const float d = BackwardAxis(m_body.GetOrientation()).Dot(BackwardAxis(camera->GetOrientation()));
    for (int32_t lamp = kHeadlight; lamp <= kReversingLight; ++lamp)
    {
        const float facing = lamp == kHeadlight ? HeadlightFacing(d) : TailLightFacing(d);
        bool on = m_lightsOn;
        float scale = 1.0f;
        if (lamp == kBrakeLight)
        {
            // The brake lamps double as tail lights: they burn with the headlights or above a
            // tenth of full braking. Braking also enlarges them, through the scale, while the
            // reversing lamps below depend on the gear alone.
            on = m_lightsOn || m_brake > 0.1f;
            scale = m_brakeLightBrightness;
        }
        else if (lamp == kReversingLight)
        {
            on = m_gear == -1;
        }
        for (const LightSprite& entry : m_lightSprites[size_t(lamp)])
        {
            // Where the last visibility test placed the sprite.
            const float k = LampDistanceFactor(VectorLengthSquared(camera->GetPosition() - entry.sprite->position));
            // Direction and distance change only the size. Seen from the wrong side a lamp has
            // size 0, yet its alpha keeps following the switch, so it is already at the right
            // brightness when the camera comes round.
            UpdateLightSprite(*entry.sprite, facing * k * scale, on, dt);
        }
    }
}

// --- Visibility and the blob shadow ---

void kxCar::OnVisTest(kxVisTestData& test)
{
    const kxCamera* gameCamera = GameCamera();
    // The null check matters: without a game camera, a test that has no camera either would
    // otherwise count as the game camera's.
    const bool fromGameCamera = test.camera && test.camera == gameCamera;
    bool visible = false;
    // 1. The car's own headlights do not light the car.
    if (m_inProjectorPass)
    {
        // Returning here leaves m_visible as the game camera last set it, so the light pass does
        // not disturb the sparks and smoke.
        test.inView = 0;
        return;
    }
    // 2. A camera in the driver's seat does not show its own car.
    kxEntityCamera* entityCamera = GameEntityCamera();
    // The camera may follow the car itself or the player who owns it. An owner id of 0 means no
    // owner and must not match a camera whose target id is 0.
    const bool seatView = entityCamera && !entityCamera->ShowsTarget() &&
                          (entityCamera->GetTargetId() == GetId() ||
                           (m_ownerPlayerId != 0 && entityCamera->GetTargetId() == m_ownerPlayerId));
    // 3. Within range and in the view.
    if (!seatView && test.camera)
    {
        const kxPhysicsObject::BoundingBox bounds = m_box.GetBoundingBox();
        // The half extents' length is added to the range, so a car counts as near enough while its
        // bounding sphere reaches within 3000 units. The frustum is tested only after that.
        visible =
            VectorLength(bounds.centre - test.camera->GetPosition()) <= VectorLength(bounds.halfExtents) + 3000.0f &&
            test.camera->GetFrustum().TestBox({bounds.centre, bounds.halfExtents});
    }
    // Every camera gets this answer, but only the game camera goes further. Another camera's test
    // would otherwise add a second shadow or overwrite m_visible with what the player does not
    // see.
    test.inView = visible ? 1 : 0;
    if (!fromGameCamera)
        return;
    // 4. The game camera sees the car: its shadow and lamps are placed for this frame.
    if (visible && m_health != 0.0f)
    {
        CastShadow();
        // The lamps show only while the first chassis model is the one drawn. With another model
        // the sprites are not marked visible and stay hidden.
        if (!m_chassis.empty() && ChooseModel() == m_chassis[0].get())
        {
            const kxMatrix4 seat = GetSeatTransform(true, true, false);
            for (const std::vector<LightSprite>& sprites : m_lightSprites)
            {
                for (const LightSprite& entry : sprites)
                {
                    entry.sprite->position = entry.marker.Transform(seat);
                    entry.sprite->flags |= kxParticle_Visible;
                }
            }
        }
    }
    // 5. Sparks and smoke follow what the player sees.
    m_visible = visible;
}

void kxCar::CastShadow()
{
    kxSharedEffects* effects = kxSharedEffects::Get();
    kxCarShadow* shadow = effects ? effects->GetCarShadow() : nullptr;
    if (!shadow)
        return;
    const kxMatrix4 seat = GetSeatTransform(true, true, false);
    // Each wheel is taken into the seat's frame, where the sides of the car line up with x and z,
    // moved out to a corner there, and brought back to world space.
    const kxMatrix4 intoSeat = seat.InverseRigid();
    const kxVector3 half = m_desc->boxHalfExtents, centre = m_desc->boxCentre;
    kxVector3 corners[4];
    for (size_t i = 0; i < 4; ++i)
    {
        const Wheel& wheel = m_wheels[i];
        // A missing wheel radius counts as 1, so the point still lies below the hub.
        const float radius = m_desc->wheelRadii[i] > 0.0f ? m_desc->wheelRadii[i] : 1.0f;
        kxVector3 p = (wheel.probe.GetPosition() - kxVector3(0.0f, radius, 0.0f)).Transform(intoSeat);
        // Only the wheel's side is kept from its x and z; the distance comes from the body box.
        // With half extents of 10 and 20 and the centre at 0, a wheel at (8, -15) goes to (10,
        // -20), and the margin of 1 then makes it (11, -21). The height stays the wheel's, so the
        // shadow tilts with the ground.
        p.x = Sign(p.x) * half.x + centre.x;
        p.z = Sign(p.z) * half.z + centre.z;
        const float margin = 0.1f * std::min(std::abs(p.x), std::abs(p.z));
        p.x += Sign(p.x) * margin;
        p.z += Sign(p.z) * margin;
        p = p.Transform(seat);
        // A wheel off the ground puts its corner on the ground below it; with no ground within
        // reach there is no shadow this frame.
        if (wheel.timeSinceContact > kShadowGroundContact)
        {
            kxViewRay* ray = kxViewRay::Get();
            if (!ray)
                return;
            ray->Point(p, kxVector3(0.0f, -1.0f, 0.0f));
            // One corner without ground gives up the whole quad; nothing has been handed to the
            // shadow yet, because AddQuad runs only when all four corners are known.
            if (!ray->Cast(kShadowGroundReach, p))
                return;
        }
        // Raised by one unit, so the shadow does not lie in the same plane as the ground.
        corners[i] = p + kxVector3(0.0f, 1.0f, 0.0f);
    }
    shadow->AddQuad(corners);
}

// --- The headlight projector ---

void kxCar::MakeHeadlightProjector()
{
    // The projector sits at the mean of the headlights; a car without any has nowhere to put it.
    if (!m_spotLightAllowed || m_desc->headlights.empty() || m_projector)
        return;
    m_projector = std::make_unique<kxCarLight>(this);
}

// Has to run every tick, as the projector keeps the last placement it was given. With the lights
// off or another model than the first drawn it is still moved, but marked inactive, and Draws then
// refuses it.
void kxCar::PlaceHeadlightProjector()
{
    if (!m_projector)
        return;
    kxVector3 mean;
    for (const kxLightPoint& marker : m_desc->headlights)
        mean += marker.position;
    // MakeHeadlightProjector makes no projector for a car without headlights, which keeps this
    // from dividing by zero.
    mean = mean * (1.0f / float(m_desc->headlights.size()));
    // Keeps the headlights' mean side and height but moves the light lengthways to the seat
    // frame's origin, behind the lamps at the nose.
    mean.z = 0.0f;
    const kxMatrix4 seat = GetSeatTransform(true, true, true);
    kxQuaternion orientation;
    orientation.FromMatrix(seat);
    const bool intact = !m_chassis.empty() && ChooseModel() == m_chassis[0].get();
    m_projector->Place(mean.Transform(seat), orientation, m_lightsOn && intact);
}

// --- kxCarLight ---

namespace
{
constexpr const char* kPatternTexture = "CarLight.KXT";
constexpr const char* kFadeTexture = "CarLightFade.KXT";
constexpr int32_t kTextureStorage = 4;
// The light passes draw in the off-screen pass 0 with the materials' light styles.
constexpr int32_t kLightPassKey = 0;

// The light camera that drew last; its matrices stay for the world renderer.
kxMatrix4 g_lightView, g_lightProjection;
// False until a projector has drawn for the first time; until then both matrix getters return
// null.
bool g_lightMatricesSet = false;

int32_t StyleId(const char* name)
{
    return ShaderStyleId(kxString(name));
}
} // namespace

// The "ShadowMap" target and its depth surface: made by the first projector that draws, gone
// with the last projector.
struct kxCarLight::SharedTargets
{
    std::unique_ptr<kxTexture> shadowMap;
    std::unique_ptr<kxDepthStencil> depth;
};

namespace
{
// The slot holds a weak pointer, so it lets projectors find the targets without keeping them
// alive; the projectors' own shared pointers do that.
std::weak_ptr<kxCarLight::SharedTargets>& SharedTargetsSlot()
{
    static std::weak_ptr<kxCarLight::SharedTargets> slot;
    return slot;
}
} // namespace

kxCarLight::kxCarLight(kxCar* owner) : m_owner(owner)
{
    m_lightCamera.SetViewport(kxRect{0, 0, kLightViewportSize, kLightViewportSize});
    m_lightCamera.SetNearPlane(kNearPlane);
    m_lightCamera.SetFarPlane(kFarPlane);
    m_lightCamera.SetFieldOfView(m_fieldOfView);
}

kxCarLight::~kxCarLight() = default;

const kxMatrix4* kxCarLight::GetLightView()
{
    return g_lightMatricesSet ? &g_lightView : nullptr;
}

const kxMatrix4* kxCarLight::GetLightProjection()
{
    return g_lightMatricesSet ? &g_lightProjection : nullptr;
}

// The lock ends on return, so the pointer is good only as long as some projector still holds the
// targets. It is null before the first projector has made them.
kxTexture* kxCarLight::GetShadowMap()
{
    const std::shared_ptr<SharedTargets> targets = SharedTargetsSlot().lock();
    return targets ? targets->shadowMap.get() : nullptr;
}

void kxCarLight::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

void kxCarLight::Place(const kxVector3& position, const kxQuaternion& orientation, bool active)
{
    m_position = position;
    m_orientation = orientation;
    m_active = active;
}

// Option 0 turns the projectors off, 1 and 2 leave only the local player's car, and 3 or more lets
// every active projector draw.
bool kxCarLight::Draws(int32_t carLightsOption, bool localPlayerCar) const
{
    if (!m_active || carLightsOption <= 0)
        return false;
    return carLightsOption >= 3 || localPlayerCar;
}

void kxCarLight::SetUpLightCamera()
{
    m_lightCamera.SetPosition(m_position);
    m_lightCamera.SetOrientation(m_orientation);
    m_lightCamera.SetFieldOfView(m_fieldOfView);
    // Comes last, so that the view and projection read afterwards match the new position,
    // orientation and field of view.
    m_lightCamera.Update();
}

// Makes or finds what drawing needs, and returns false if the projector cannot draw. A failure is
// remembered in m_unavailable, so a missing texture or target is not asked for again every frame.
bool kxCarLight::Prepare(kxVideo& video, kxWorldScene& world)
{
    if (m_unavailable)
        return false;
    if (!m_targets)
    {
        // Targets made by another projector are shared; new ones are made only when no projector
        // holds any.
        m_targets = SharedTargetsSlot().lock();
        if (!m_targets)
        {
            auto targets = std::make_shared<SharedTargets>();
            TextureDesc desc;
            desc.imageWidth = desc.imageHeight = desc.width = desc.height = kShadowMapSize;
            desc.renderTarget = true;
            targets->shadowMap.reset(video.CreateTexture(desc));
            if (targets->shadowMap)
            {
                targets->shadowMap->SetName(kxString("ShadowMap"));
                targets->depth.reset(video.CreateDepthStencil({kShadowMapSize, kShadowMapSize}, kxFormat_D24S8, false,
                                                              targets->shadowMap.get()));
            }
            if (!targets->shadowMap || !targets->depth)
            {
                kxLog::Print("The headlights have no shadow map: the video device cannot make it");
                m_unavailable = true;
                return false;
            }
            // The slot is set before the move, which empties the local pointer. On failure above
            // it is not set at all, so half-made targets are freed and never shared.
            SharedTargetsSlot() = targets;
            m_targets = std::move(targets);
        }
        // The textures are looked for once (the texture factory says which one is missing); a
        // projector without them stays dark.
        m_pattern.reset(video.LoadTexture(kxString(kPatternTexture)));
        m_fade.reset(video.LoadTexture(kxString(kFadeTexture)));
        m_unavailable = !m_pattern || !m_fade;
    }
    // The lists are sized by the world's materials, so they are set up anew when that number
    // changes, as on the first call.
    if (m_lightLists.size() != world.GetMaterials().size())
    {
        world.InitDrawLists(m_shadowLists);
        world.InitDrawLists(m_lightLists);
    }
    return !m_unavailable;
}

// Sends every static and dynamic object a visibility test from the light camera while the world's
// queue points at m_lightLists, so what answers is queued there for DrawLight. The count returned
// lets OnRender stop early when the light reaches nothing.
int32_t kxCarLight::CollectLitMeshes(kxWorldScene& world)
{
    world.GetRenderer()->ClearDrawLists(&m_lightLists);
    world.SetQueueLists(&m_lightLists);
    int32_t seen = 0;
    const auto test = [&](kxEntity& entity) {
        kxVisTestData visTest;
        visTest.camera = &m_lightCamera;
        visTest.exclusion = 1; // water takes no light
        entity.HandleMessage(kxVisTest_Type().id, &visTest, sizeof(visTest), 0);
        seen += visTest.inView ? 1 : 0;
    };
    for (kxWorldObject& object : world.GetStaticObjects())
        test(object);
    for (const std::unique_ptr<kxDynamicObject>& object : world.GetDynamicObjects())
        test(*object);
    // The redirection has to end here, or later meshes would be queued into this projector's
    // lists.
    world.SetQueueLists(nullptr);
    return seen;
}

void kxCarLight::DrawShadowMap(kxVideo& video, kxWorldScene& world)
{
    // What the light sees, gathered as the game camera's view is.
    world.GetRenderer()->ClearDrawLists(&m_shadowLists);
    world.SetQueueLists(&m_shadowLists);
    VisLists seen;
    world.GetVisibility()->GatherVisible(&m_lightCamera, kLightPassKey, 1, &seen);
    world.SetQueueLists(nullptr);
    world.GetRenderer()->FillDynamicBuffers(&m_shadowLists);

    video.PushRenderTarget(m_targets->shadowMap.get());
    video.PushDepthStencil(m_targets->depth.get());
    video.Clear(kxClear_Target | kxClear_Depth, VideoColour{1.0f, 1.0f, 1.0f, 1.0f}, 1.0f, 0);
    // These are the transposed matrices that OnRender works out just before. They replace the view
    // and projection in use, which is why DrawLight sets those of the pass's camera again.
    world.SetMatrix(g_kxViewMatrixVariable, &m_viewT.m[0][0]);
    world.SetMatrix(g_kxProjMatrixVariable, &m_projectionT.m[0][0]);
    kxRenderPass shadowPass;
    shadowPass.camera = &m_lightCamera;
    shadowPass.pass = kLightPassKey;
    shadowPass.passBit = 1 << kLightPassKey;
    shadowPass.style = StyleId("GenShadow");
    world.RenderObjects(shadowPass, seen.toRender, &m_shadowLists);
    // Popped in the reverse order of the pushes, so DrawLight draws into the targets that the pass
    // had before.
    video.PopDepthStencil();
    video.PopRenderTarget();
}

void kxCarLight::DrawLight(kxWorldScene& world, const kxRenderPass& pass, bool simple)
{
    world.GetRenderer()->FillDynamicBuffers(&m_lightLists);
    // The pass's own camera: the game camera, or the camera of an off-screen render.
    kxGameScreen::Get()->SetViewProjection(*pass.camera);
    const int32_t pattern = world.GetShaderVariable(u"CarLight", kTextureStorage, false);
    const int32_t fade = world.GetShaderVariable(u"CarLightFade", kTextureStorage, false);
    const int32_t lightMap = world.GetShaderVariable(u"LightMap", kTextureStorage, false);
    world.SetTexture(pattern, m_pattern.get());
    world.SetTexture(fade, m_fade.get());
    // The simple style draws no shadow map this frame, so it binds none rather than an old
    // picture, perhaps another car's.
    world.SetTexture(lightMap, simple ? nullptr : m_targets->shadowMap.get());
    // A copy keeps the caller's camera and leaves the pass itself unchanged for whoever receives
    // it next.
    kxRenderPass lightPass = pass;
    lightPass.pass = kLightPassKey;
    lightPass.passBit = 1 << kLightPassKey;
    lightPass.style = StyleId(simple ? "CarLightSimple" : "CarLight");
    world.GetRenderer()->DrawPass(lightPass, &m_lightLists);
    // No binding outlives the projector.
    world.SetTexture(pattern, nullptr);
    world.SetTexture(fade, nullptr);
    world.SetTexture(lightMap, nullptr);
}

void kxCarLight::OnRender(const kxRenderPass& pass)
{
    if (pass.pass != kRenderPass || pass.style != 0 || !pass.camera)
        return;
    kxGameScreen* screen = kxGameScreen::Get();
    // Without a screen the option is 0 and Draws refuses, so the lines after that check can use
    // the screen without testing it.
    const int32_t option = screen ? screen->GetServices().GetCarLightsOption() : 0;
    if (!Draws(option, m_owner->IsLocalPlayerCar()))
        return;
    SetUpLightCamera();
    kxVideo* video = screen->GetVideo();
    kxWorldScene& world = screen->GetWorld();
    if (!video || !world.GetRenderer() || !world.GetVisibility() || !Prepare(*video, world))
        return;
    // Leaves before the shared light matrices are touched, so they still belong to the last
    // projector that did draw.
    if (CollectLitMeshes(world) == 0)
        return;

    // The car does not light itself: its visibility test answers "not visible" meanwhile.
    m_owner->SetInProjectorPass(true);
    // The matrices are published before UpdateShadowMatrices and both draws, because the getters
    // hand out these globals. With several cars each projector overwrites them in turn, so each
    // must finish its drawing within this call.
    g_lightView = m_lightCamera.GetView();
    g_lightProjection = m_lightCamera.GetProjection();
    g_lightMatricesSet = true;
    m_viewT = TransposeMatrix(g_lightView);
    m_projectionT = TransposeMatrix(g_lightProjection);
    world.GetRenderer()->UpdateShadowMatrices();

    const bool simple = IsSimple(option);
    if (!simple)
        DrawShadowMap(*video, world);
    DrawLight(world, pass, simple);
    // No return may come between setting and clearing this flag: while it is set, OnVisTest hides
    // the car from every camera, the player's included.
    m_owner->SetInProjectorPass(false);
}
