/*
 * Turns the particles of the emitter on the same game object into quads and draws them through the
 * device's dynamic vertex buffer. UpdateRenderer shows or hides the renderer by whether there are
 * particles, and UpdateTransformInfo derives the boxes from the emitter's frame state. Render
 * fetches the camera, lets BuildQuads write view-space corners into a buffer chunk and draws that
 * with identity matrices. The texture sheet's frame table is made by GenerateUVFrames after
 * loading and read by BuildQuads. The sorted mode reorders the emitter's own array through scratch
 * vectors shared by all renderers, so two sorts must not run at once.
 */
#include "Runtime/Particles/ParticleRenderer.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/MathTransfer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr uint32_t kParticleRendererEditableFlag = 0x800;
    // Position, normal, colour and the first texture coordinate.
    constexpr uint32_t kLegacyQuadChannels = 15;
    // Half the diagonal of a unit square. However a square of edge s is turned about its centre,
    // its corners stay within s * 0.7071 of it; for s = 2 that is 1.414.
    constexpr float kHalfDiagonal = 0.70710677f;

    // The texture sheet as the record "UV Animation".
    struct SerializedUVAnimation
    {
        // References to the renderer's own fields, so a value read from the record lands in the
        // renderer without a copy back. The record must not outlive the renderer it was made from.
        int& xTile;
        int& yTile;
        float& cycles;

        static const char* GetTypeString() { return "UVAnimation"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(xTile, "x Tile", kParticleRendererEditableFlag);
            transfer.Transfer(yTile, "y Tile", kParticleRendererEditableFlag);
            transfer.Transfer(cycles, "cycles", kParticleRendererEditableFlag);
        }
    };

    // Returns false with the output untouched when there is no render manager or current camera,
    // and Render then draws nothing. A camera without a transform looks along +Z.
    bool RenderManagerParticleCamera(LegacyParticleCamera& out)
    {
        RenderManager* manager = GetRenderManagerPtr();
        Camera* camera = manager != nullptr ? PPtr<Camera>::Resolve(manager->GetCurrentCameraID()) : nullptr;
        if (camera == nullptr)
            return false;
        out.velocity = camera->GetVelocity();
        out.farPlaneWorldWidth = camera->GetFarPlaneWorldWidth();
        out.farClip = camera->GetFar();
        out.orthographic = camera->GetOrthographic();
        GameObject* gameObject = camera->GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        out.forward = transform != nullptr ? RotateVectorByQuat(transform->GetRotation(), Vector3f(0, 0, 1))
                                           : Vector3f(0, 0, 1);
        return true;
    }

    // The scratch of the sorted mode, shared by all particle renderers and only ever grown.
    std::vector<std::pair<float, int>>& SortScratch()
    {
        // Allocated once and never deleted, so no destructor runs at exit while something might
        // still draw.
        static auto* const scratch = new std::vector<std::pair<float, int>>;
        return *scratch;
    }
    std::vector<Particle>& SortedParticlesScratch()
    {
        static auto* const scratch = new std::vector<Particle>;
        return *scratch;
    }

    // Ascending, not-a-number last, equal depths in their old order.
    void SortParticlesBackToFront(LegacyParticleArray& particles, const Matrix4x4f& view)
    {
        std::vector<std::pair<float, int>>& depths = SortScratch();
        const size_t count = particles.size();
        depths.resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f& p = particles[i].position;
            // Only the third row of the view matrix is needed for depth. Its translation is left
            // out because it shifts every depth equally and cannot change the order. The camera
            // looks down negative z, so ascending means farthest first: -10 is drawn before -2.
            depths[i] = {view.Get(2, 0) * p.x + view.Get(2, 1) * p.y + view.Get(2, 2) * p.z, static_cast<int>(i)};
        }
        // A plain less-than would make a not-a-number equivalent to every depth, which is no valid
        // ordering for the sort. The second clause ranks every number before it and leaves two of
        // them equal.
        std::stable_sort(depths.begin(), depths.end(), [](const auto& a, const auto& b) {
            return a.first < b.first || (!std::isnan(a.first) && std::isnan(b.first));
        });
        // The records are gathered in a second buffer because moving them in place would overwrite
        // some that are still to be read. The result goes back into the emitter's array, so the
        // new order outlasts the draw.
        std::vector<Particle>& sorted = SortedParticlesScratch();
        sorted.resize(count);
        for (size_t i = 0; i < count; ++i)
            sorted[i] = particles[static_cast<size_t>(depths[i].second)];
        std::copy(sorted.begin(), sorted.end(), particles.begin());
    }
}

// Constant-initialised, so the default query is in place before any dynamic initialiser runs.
// Whatever is installed instead must fill the whole camera record when it returns true, as Render
// uses it unchecked.
constinit InstallSlot<LegacyParticleCameraQuery> gLegacyParticleCamera{&RenderManagerParticleCamera};

template<>
struct SerializeTraits<SerializedUVAnimation> : RecordSerializeTraits<SerializedUVAnimation, 12, false> {};

ParticleRenderer::ParticleRenderer(MemoryLabel label) : Renderer(kRendererParticle, label)
{
    // Nothing to show until UpdateRenderer finds an emitter with particles.
    SetVisible(false);
}

void ParticleRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ParticleRenderer::RegisterClass, nullptr, nullptr, nullptr);
}

void ParticleRenderer::RegisterClass()
{
    RegisterClassAfterBase<ParticleRenderer, Renderer>(&ProduceObjectOfClass<ParticleRenderer>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ParticleRenderer)

template<class TransferFunction>
void ParticleRenderer::TransferFields(TransferFunction& transfer)
{
    Renderer::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles", kParticleRendererEditableFlag);
    transfer.Transfer(m_LengthScale, "m_LengthScale", kParticleRendererEditableFlag);
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    SerializedUVAnimation uvAnimation{m_UVAnimationXTile, m_UVAnimationYTile, m_UVAnimationCycles};
    transfer.Transfer(uvAnimation, "UV Animation");
}

void ParticleRenderer::ResetToDefaults()
{
    m_StretchParticles = kParticleCameraFacing;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    // A quarter of the view's width at the particle's depth; BuildQuads shrinks larger particles
    // to it.
    m_MaxParticleSize = 0.25f;
    // One by one means no sheet: GenerateUVFrames makes no table and each quad shows the whole
    // texture.
    m_UVAnimationXTile = 1;
    m_UVAnimationYTile = 1;
    m_UVAnimationCycles = 1.0f;
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::PostLoad(int awakeMode)
{
    Renderer::PostLoad(awakeMode);
    // The frame table is not stored, so it has to be rebuilt from the tile counts once they are
    // loaded.
    GenerateUVFrames();
}

void ParticleRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // The test is negated so that a not-a-number, which fails every comparison, becomes 0 as well.
    // With 0 the size cap is 0 and the quads lose their width.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    if (m_UVAnimationXTile < 2)
        m_UVAnimationXTile = 1;
    if (m_UVAnimationYTile < 2)
        m_UVAnimationYTile = 1;
    // Zero cycles keep every particle on the first frame of the sheet for its whole life.
    if (!(m_UVAnimationCycles > 0.0f))
        m_UVAnimationCycles = 0.0f;
}

void ParticleRenderer::GenerateUVFrames()
{
    // Clamped here too, since x and y are divisors below and a zero would break the modulus.
    m_UVAnimationXTile = std::max(m_UVAnimationXTile, 1);
    m_UVAnimationYTile = std::max(m_UVAnimationYTile, 1);
    const int x = m_UVAnimationXTile, y = m_UVAnimationYTile;
    // Multiplied in 64 bits, as 65536 x 65536 does not fit in an int.
    const int64_t count = static_cast<int64_t>(x) * y;
    // Cleared before any return, so each early exit leaves the state that means no sheet.
    // BuildQuads tests the count alone, so a positive count must always come with a table.
    m_UVFrameCount = 0;
    m_UVFrames.reset();
    if (count == 1)
        return;
    // A sheet of more frames than a table of 16 MiB holds (1024 x 1024 frames; a stored sheet of
    // 65536 x 65536 would ask for 64 GiB), or whose frame table cannot be had, draws without a sheet.
    constexpr int64_t kMaxFrames = int64_t(1) << 20;
    // An oversized sheet skips the allocation and a failed one yields null instead of throwing, so
    // both end in the same report below.
    if (count <= kMaxFrames)
        m_UVFrames.reset(new (std::nothrow) Rectf[static_cast<size_t>(count)]);
    if (m_UVFrames == nullptr)
    {
        GameObject* gameObject = GetGameObjectPtr();
        const std::string message = "The texture sheet of the particle renderer on '" +
                                    std::string(gameObject != nullptr ? gameObject->GetName() : "") + "' has " +
                                    std::to_string(x) + " x " + std::to_string(y) +
                                    " frames, more than can be held; it is drawn without the sheet.";
        ReportError(message.c_str(), __LINE__, GetInstanceID());
        return;
    }
    m_UVFrameCount = static_cast<int>(count);
    // Frames run left to right from the top row down, while v grows upwards, hence the subtraction
    // from 1. In a 4 x 2 sheet frame 1 starts at (0.25, 0.5) and frame 5 at (0.25, 0), each 0.25
    // wide and 0.5 high.
    for (int i = 0; i < m_UVFrameCount; ++i)
        m_UVFrames[static_cast<size_t>(i)] =
            Rectf(static_cast<float>(i % x) / static_cast<float>(x),
                  1.0f - 1.0f / static_cast<float>(y) - static_cast<float>(i / x) / static_cast<float>(y),
                  1.0f / static_cast<float>(x), 1.0f / static_cast<float>(y));
}

// Looked up on each call instead of being kept, so there is no pointer to go stale when components
// change. Null without a game object or an emitter, which callers must check.
ParticleEmitter* ParticleRenderer::FindEmitter() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<ParticleEmitter*>(gameObject->FindComponentDerivedFrom(ParticleEmitter::kClassID))
                                 : nullptr;
}

void ParticleRenderer::UpdateRenderer()
{
    if (ParticleEmitter* emitter = FindEmitter())
    {
        const bool hasParticles = !emitter->GetParticles().empty();
        // Becoming visible queues the renderer again; this pass is that update already, and a renderer
        // the scene refuses would otherwise come back in the same pass for ever.
        const bool wasQueued = IsQueuedForUpdate();
        SetVisible(hasParticles);
        // Only a flag raised by this very call is taken back; a renderer that was queued
        // beforehand stays so.
        if (!wasQueued)
            SetQueuedForUpdate(false);
        // Particles move and are born between frames, so boxes from the last update no longer fit.
        // A hidden renderer can skip this.
        if (hasParticles)
            BoundsChanged();
    }
    Renderer::UpdateSceneHandle();
}

// Grows the box by the far end of each streak, since the emitter's bounds are taken as covering
// positions only. With size 0.5, length scale 2, velocity scale 0 and speed 4 the factor is 2 *
// 0.5 / 4 = 0.25, which puts the tail 1 unit behind the particle.
void ParticleRenderer::ExtendBoundsForTails(const ParticleEmitter& emitter, Vector3f& boundsMin, Vector3f& boundsMax) const
{
    for (const Particle& p : emitter.GetParticles())
    {
        const float speed2 = SqrMagnitude(p.velocity);
        // Below this speed BuildQuads gives the streak no length either, and the division by the
        // speed is avoided. A not-a-number is skipped too and cannot spoil the box.
        if (!(speed2 > 1e-5f))
            continue;
        const float length = m_VelocityScale + m_LengthScale * p.size / std::sqrt(speed2);
        const Vector3f tail = p.position - p.velocity * length;
        boundsMin = Min(boundsMin, tail);
        boundsMax = Max(boundsMax, tail);
    }
}

// Matrix and boxes are refreshed independently, each under its own dirty flag. Neither flag is
// cleared here.
void ParticleRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_TransformInfo;
    Transform* transform = GetRenderTransform();
    if (m_TransformDirty)
    {
        if (transform != nullptr)
            info.transformType = transform->CalculateTransformMatrix(info.worldMatrix);
        else
        {
            info.worldMatrix.SetIdentity();
            info.transformType = 0;
        }
        info.invScale = 1.0f;
    }
    if (!m_BoundsDirty)
        return;
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr)
    {
        info.worldAABB = kEmptyAABB;
        info.localAABB = kEmptyAABB;
        return;
    }
    const EmitterFrameState& state = emitter->GetFrameState();
    Vector3f boundsMin = state.boundsMin, boundsMax = state.boundsMax;
    if (m_StretchParticles == kParticleTailStretch)
        ExtendBoundsForTails(*emitter, boundsMin, boundsMax);
    AABB box = kEmptyAABB;
    // Without particles the box is empty (minimum above maximum): a point at the emitter.
    if (boundsMin.x <= boundsMax.x && boundsMin.y <= boundsMax.y && boundsMin.z <= boundsMax.z)
    {
        // Positions bound only the centres. Half the diagonal of the largest particle is added on
        // every side so that a quad at any rotation still fits.
        const float margin = state.maxParticleSize * kHalfDiagonal;
        boundsMin = boundsMin - Vector3f(margin, margin, margin);
        boundsMax = boundsMax + Vector3f(margin, margin, margin);
        box = AABB((boundsMin + boundsMax) * 0.5f, (boundsMax - boundsMin) * 0.5f);
    }
    // Only position and rotation place the box, without scale, in keeping with the scale-free
    // matrix Render uses for local particles.
    Vector3f position(0, 0, 0);
    Quaternionf rotation(0, 0, 0, 1);
    if (transform != nullptr)
        transform->GetPositionAndRotation(position, rotation);
    if (state.useWorldSpace)
    {
        // A box of no extent at the origin is moved to the emitter. The local branch needs no such
        // step, because there the origin is the emitter already.
        if (box.m_Extents == Vector3f(0, 0, 0) && box.m_Center == Vector3f(0, 0, 0))
            box.m_Center = position;
        info.worldAABB = box;
        InverseTransformAABB(box, position, rotation, info.localAABB);
    }
    else
    {
        info.localAABB = box;
        TransformAABB(box, position, rotation, info.worldAABB);
    }
}

// Writes four vertices per particle, in array order, and returns the number of quads. The output
// must have room for 4 * size vertices, and view must lead from the particles' own space to view
// space, because positions are used as stored.
int ParticleRenderer::BuildQuads(LegacyParticleArray& particles, const Matrix4x4f& view,
                                 const LegacyParticleCamera& camera, LegacyParticleVertex* out)
{
    const int count = static_cast<int>(particles.size());
    const int mode = m_StretchParticles;
    if (mode == kParticleSortedCameraFacing && count >= 2)
        SortParticlesBackToFront(particles, view);

    const float capWidth = camera.farPlaneWorldWidth * m_MaxParticleSize;
    const bool orthographic = camera.orthographic;
    const float farClip = camera.farClip;
    // Half the edge of a quad at view depth z, after the size cap. In perspective the cap grows
    // with distance, so it stays a fixed share of the screen. With a far plane 200 wide at 100 and
    // a maximum of 0.25, capWidth is 50; at z = -10 the cap is 5, and a particle of size 8 gets
    // 2.5.
    auto half = [&](float z, float s) {
        const float cap = orthographic ? capWidth : -capWidth * z / farClip;
        return std::min(cap, s) * 0.5f;
    };
    Vector3f axis1(0, 0, 0), axis2(0, 0, 0);
    if (mode == kParticleHorizontalQuad)
    {
        axis1 = Vector3f(1, 0, 0);
        axis2 = Vector3f(0, 0, 1);
    }
    else if (mode == kParticleVerticalQuad)
    {
        const Vector3f f = camera.forward;
        const float length = std::sqrt(f.x * f.x + f.z * f.z);
        // The horizontal direction at right angles to the camera's forward: (0, 0, 1) gives (1, 0,
        // 0). Looking straight up or down leaves no such direction, so the axis becomes zero
        // instead of dividing by almost nothing, and the quads collapse.
        axis1 = length > 1e-5f ? Vector3f(f.z, 0, -f.x) / length : Vector3f(0, 0, 0);
        axis2 = Vector3f(0, 1, 0);
    }
    // Subtracted from particle velocities in the two stretch modes, so streaks can follow motion
    // relative to the camera. Both must be in the same space, which Render sees to.
    const Vector3f cameraVelocity = camera.velocity * m_CameraVelocityScale;

    const double frameCount = m_UVFrameCount;
    // Frame steps over a whole life: 8 frames at 1.5 cycles give 12. A negative or not-a-number
    // product becomes 0.
    double frameSteps = std::trunc(frameCount * static_cast<double>(m_UVAnimationCycles));
    if (!(frameSteps >= 0.0))
        frameSteps = 0.0;
    // Below 2^53 a double holds every whole number exactly. The limit also makes an infinite
    // product finite, which the fmod and the cast to int below depend on.
    frameSteps = std::min(frameSteps, 1e15);

    for (int i = 0; i < count; ++i)
    {
        const Particle& p = particles[static_cast<size_t>(i)];
        LegacyParticleVertex* quad = out + 4 * i;
        const float s = p.size;
        const float theta = p.rotation;
        Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        switch (mode)
        {
        case kParticleCameraFacing:
        case kParticleSortedCameraFacing:
        {
            const Vector3f c = view.MultiplyPoint3(p.position);
            const float h = half(c.z, s);
            // Top left, top right, bottom right, bottom left; the texture coordinates further down
            // rely on this order. The offsets are added in view space, which is what makes the
            // quad face the camera.
            const float offsets[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
            const float cosine = theta != 0.0f ? std::cos(theta) : 1.0f;
            const float sine = theta != 0.0f ? std::sin(theta) : 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                const float x = offsets[k][0], y = offsets[k][1];
                // A positive angle, in radians, turns the quad clockwise: at a quarter turn the
                // top left corner (-h, h) lands on (h, h).
                corners[k] = theta != 0.0f ? Vector3f(c.x + x * cosine + y * sine, c.y - x * sine + y * cosine, c.z)
                                           : Vector3f(c.x + x, c.y + y, c.z);
            }
            break;
        }
        case kParticleVelocityStretch:
        {
            const Vector3f v = p.velocity - cameraVelocity;
            const float speed2 = SqrMagnitude(v);
            // Dividing by the speed makes the streak's length size * m_LengthScale + speed *
            // m_VelocityScale. Size 1, length scale 2, velocity scale 0 and speed 4 give a factor
            // of 0.5 and a streak 2 long. A particle almost at rest gets none.
            const float length = speed2 > 1e-5f ? m_VelocityScale + s * m_LengthScale / std::sqrt(speed2) : 0.0f;
            const Vector3f start = view.MultiplyPoint3(p.position);
            const Vector3f end = view.MultiplyPoint3(p.position + v * length);
            float dx = end.x - start.x, dy = end.y - start.y;
            // Flying straight at or away from the camera leaves no direction on screen, so the
            // streak is taken as pointing right. This keeps the division below away from zero, and
            // the negated test catches a not-a-number as well.
            if (!(dx * dx + dy * dy >= 1e-5f))
                dx = 1.0f, dy = 0.0f;
            const float scale = half(end.z, s) / std::sqrt(dx * dx + dy * dy);
            // The screen direction turned by 90 degrees and scaled to half the width. For (3, 4)
            // the length is 5 and the normal is (-4, 3) * half / 5.
            const Vector3f n(-dy * scale, dx * scale, 0.0f);
            corners[0] = start + n;
            corners[1] = end + n;
            corners[2] = end - n;
            corners[3] = start - n;
            break;
        }
        case kParticleTailStretch:
        {
            const Vector3f v = p.velocity - cameraVelocity;
            const float speed2 = SqrMagnitude(v);
            const float length = speed2 > 1e-5f ? m_VelocityScale + s * m_LengthScale / std::sqrt(speed2) : 0.0f;
            const Vector3f head = view.MultiplyPoint3(p.position);
            const Vector3f tail = view.MultiplyPoint3(p.position - v * length);
            const Vector3f d = head - tail;
            // The x and y of the cross product of head and streak. The eye is at the origin of
            // view space, so this is at right angles to both the line of sight and the streak,
            // turning the ribbon towards the viewer.
            float wx = head.y * d.z - head.z * d.y, wy = head.z * d.x - head.x * d.z;
            const float wLength = std::sqrt(wx * wx + wy * wy);
            // A streak of no length, or one pointing exactly at the eye, gives a zero vector.
            // Dividing by 1 then keeps the width at zero, where 0 / 0 would send not-a-numbers to
            // the buffer.
            const float scale = half(tail.z, s) / (wLength > 0.0f ? wLength : 1.0f);
            wx *= scale;
            wy *= scale;
            const Vector3f w(wx, wy, 0.0f);
            corners[0] = head + w;
            corners[1] = tail + w;
            corners[2] = tail - w;
            corners[3] = head - w;
            break;
        }
        case kParticleHorizontalQuad:
        case kParticleVerticalQuad:
        {
            const Vector3f c = view.MultiplyPoint3(p.position);
            if (theta == 0.0f)
            {
                // These quads can lean away from the viewer, so the cap is taken half a diagonal
                // beyond the centre: size 2 at z = -10 is measured at -11.414.
                const float h = half(c.z - kHalfDiagonal * s, s);
                const Vector3f a1 = axis1 * h, a2 = axis2 * h;
                corners[0] = view.MultiplyPoint3(p.position - a1 + a2);
                corners[1] = view.MultiplyPoint3(p.position + a1 + a2);
                corners[2] = view.MultiplyPoint3(p.position + a1 - a2);
                corners[3] = view.MultiplyPoint3(p.position - a1 - a2);
            }
            else
            {
                const float h = half(c.z, s);
                const Vector3f a1 = axis1 * h, a2 = axis2 * h;
                const float cosine = std::cos(theta), sine = std::sin(theta);
                corners[0] = view.MultiplyPoint3(p.position + a1 * cosine + a2 * sine);
                corners[1] = view.MultiplyPoint3(p.position + a2 * cosine - a1 * sine);
                corners[2] = view.MultiplyPoint3(p.position - a1 * cosine - a2 * sine);
                corners[3] = view.MultiplyPoint3(p.position + a1 * sine - a2 * cosine);
            }
            break;
        }
        // The corners stay at zero, giving a quad without area. Its vertices are still written
        // below, so the buffer holds no unset data and the returned count stays right.
        default:
            break;
        }

        float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        if (m_UVFrameCount > 0)
        {
            // The share of life left. 0 / 0 counts as newborn, and this must be settled before the
            // clamp, which would let a not-a-number through to the table index.
            float life = p.energy / p.startEnergy;
            if (std::isnan(life))
                life = 1.0f;
            life = std::clamp(life, 0.0f, 1.0f);
            // With 8 frames and 2 cycles there are 16 steps; at a quarter of life left the step is
            // 12, and 12 mod 8 picks frame 4. The remainder is always below the frame count, so
            // the index stays within the table.
            const double step = std::trunc(frameSteps * (1.0 - static_cast<double>(life)));
            const int frame = static_cast<int>(std::fmod(step, frameCount));
            const Rectf& r = m_UVFrames[static_cast<size_t>(frame)];
            const float frameUV[4][2] = {{r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y},
                                         {r.x, r.y}};
            std::copy(&frameUV[0][0], &frameUV[0][0] + 8, &uv[0][0]);
        }
        for (int k = 0; k < 4; ++k)
        {
            quad[k].position = corners[k];
            quad[k].normal = Vector3f(0, 0, 1);
            quad[k].color = p.color;
            quad[k].u = uv[k][0];
            quad[k].v = uv[k][1];
        }
    }
    return count;
}

void ParticleRenderer::Render(int, const ChannelAssignments& channels)
{
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr || emitter->GetParticles().empty())
        return;
    LegacyParticleCamera camera;
    LegacyParticleCameraQuery* query = gLegacyParticleCamera.Get();
    // Checked before anything on the device is touched, so leaving here needs no clean-up.
    if (query == nullptr || !query(camera))
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    Matrix4x4f view = savedView;
    const bool world = emitter->GetFrameState().useWorldSpace;
    if (!world)
    {
        GameObject* gameObject = emitter->GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform != nullptr)
        {
            // For particles simulated in the emitter's space the view has to take them to the
            // world first. The camera velocity goes the opposite way, into the emitter's space,
            // because it is subtracted from the particles' local velocities.
            view *= transform->GetLocalToWorldMatrixNoScale();
            camera.velocity = transform->InverseTransformDirection(camera.velocity);
        }
    }

    LegacyParticleArray& particles = emitter->GetParticles();
    const uint32_t vertexCount = 4u * static_cast<uint32_t>(particles.size());
    DynamicVBO& buffer = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // When no chunk is to be had the draw is skipped, with the device's matrices still as they
    // were.
    if (!buffer.BeginChunk(kLegacyQuadChannels, vertexCount, 0, DynamicVBO::kChunkQuads, &vertices, &indices))
        return;
    const int written = BuildQuads(particles, view, camera, static_cast<LegacyParticleVertex*>(vertices));
    // The chunk has to be closed with the number of vertices really written before it can be
    // drawn.
    buffer.EndChunk(4u * static_cast<uint32_t>(written), 0);

    Matrix4x4f identity;
    identity.SetIdentity();
    // The corners are in view space already; with the camera's view still set they would be
    // transformed twice.
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    ApplyCustomProperties();
    buffer.DrawChunk(channels);
    // Later draws count on the camera's view, so it is put back. The world matrix stays at
    // identity.
    device.SetViewMatrix(savedView);
}
