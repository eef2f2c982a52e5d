/*
 * Records the world positions of a moving object, drops them as they age and draws the rest as a
 * ribbon. A transform message sets m_Moved; the next UpdateSceneHandle lets UpdateTrail expire and
 * add points, then clears the flag. m_Points and m_PointTimes run in parallel, newest first, and
 * must change together. m_Bounds is in world space: UpdateTrail only widens it, while Render
 * replaces it with the box of what was drawn, and UpdateTransformInfo derives the renderer's boxes
 * from it.
 */
#include "Runtime/Particles/TrailRenderer.h"

#include "Runtime/Particles/CameraFacingStrip.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Time/DelayedCallManager.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <memory>

namespace
{
    constexpr uint32_t kTrailSerializedFlag = 2048;

    // The five colours as the record "Gradient" of "m_Color0" to "m_Color4".
    struct SerializedTrailGradient
    {
        ColorRGBA32* colors;

        static const char* GetTypeString() { return "Gradient"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[TrailRenderer::kColorCount] = {"m_Color0", "m_Color1", "m_Color2",
                                                                           "m_Color3", "m_Color4"};
            for (int i = 0; i < TrailRenderer::kColorCount; ++i)
                transfer.Transfer(colors[i], kNames[i]);
        }
    };

    // Without a time manager the clock stands at 0, so new points are stamped 0.
    float TrailFrameTime()
    {
        TimeManager* time = GetTimeManager();
        return time != nullptr ? static_cast<float>(time->GetCurrentTime()) : 0.0f;
    }
}

template<>
struct SerializeTraits<SerializedTrailGradient> : RecordSerializeTraits<SerializedTrailGradient, 20, false> {};

ColorRGBA32 EvaluateTrailColor(const ColorRGBA32 colors[TrailRenderer::kColorCount], uint32_t position)
{
    uint32_t packed[TrailRenderer::kColorCount];
    for (int i = 0; i < TrailRenderer::kColorCount; ++i)
        packed[i] = colors[i].GetUInt32();
    // The clamp keeps position >> 16 at 3 or less, so the next colour is at most index 4, the last
    // of the five.
    return ColorRGBA32::FromUInt32(SampleColorGradient(packed, std::min(position, 262143u)));
}

TrailRenderer::TrailRenderer(MemoryLabel label) : Renderer(kRendererTrail, label)
{
}

void TrailRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &TrailRenderer::RegisterClass, &TrailRenderer::InitializeClass, nullptr, nullptr);
}

void TrailRenderer::RegisterClass()
{
    RegisterClassAfterBase<TrailRenderer, Renderer>(&ProduceObjectOfClass<TrailRenderer>, false);
}

void TrailRenderer::InitializeClass()
{
    RegisterMessageCallback(kClassID, kTransformChanged, &TrailRenderer::OnTransformChangedMessage,
                            kMessageParameterInt);
}

void TrailRenderer::OnTransformChangedMessage(Object* receiver, int, MessageData&)
{
    auto* trail = static_cast<TrailRenderer*>(receiver);
    trail->TransformChanged();
    // Stays set until UpdateSceneHandle has run, so several moves between two updates add at most
    // one point.
    trail->m_Moved = true;
}

IMPLEMENT_OBJECT_TRANSFER(TrailRenderer)

template<class TransferFunction>
void TrailRenderer::TransferFields(TransferFunction& transfer)
{
    Renderer::TransferFields(transfer);
    transfer.Transfer(m_Time, "m_Time", kTrailSerializedFlag);
    transfer.Transfer(m_StartWidth, "m_StartWidth", kTrailSerializedFlag);
    transfer.Transfer(m_EndWidth, "m_EndWidth", kTrailSerializedFlag);
    // The wrapper only points at m_Colors, so reading writes straight into the member and nothing
    // has to be copied back.
    SerializedTrailGradient gradient{m_Colors};
    transfer.Transfer(gradient, "m_Colors", kTrailSerializedFlag);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Align();
    // Reading with m_Autodestruct off forgets an earlier trail; with it on the flag survives, so a
    // trail that is already fading can still end its object.
    if constexpr (TransferFunction::IsReading())
        if (!m_Autodestruct)
            m_HadTrail = false;
}

void TrailRenderer::ResetToDefaults()
{
    for (int i = 0; i < 4; ++i)
        m_Colors[i] = ColorRGBA32(255, 255, 255, 255);
    // White with alpha 0 at the oldest end, so the default ribbon fades out along its length.
    m_Colors[4] = ColorRGBA32(255, 255, 255, 0);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    // Lets the first update place a point even if the object has not moved yet.
    m_Moved = true;
    m_Points.clear();
    m_PointTimes.clear();
}

void TrailRenderer::UpdateSceneHandle()
{
    Renderer::UpdateSceneHandle();
    UpdateTrail();
    // Points age even while the object stands still, so the trail must be updated again without
    // waiting for a transform change.
    if (ShouldBeInScene())
        RequeueAfterSceneUpdate();
    // Cleared last, because UpdateTrail reads it to decide whether to add a point.
    m_Moved = false;
}

void TrailRenderer::UpdateTrail()
{
    const float now = TrailFrameTime();
    // The oldest point is at the back, so the loop can stop at the first one still young enough.
    // With m_Time 5, a point stamped 2 goes once the clock passes 7.
    while (!m_Points.empty() && now > m_PointTimes.back() + m_Time)
    {
        m_Points.pop_back();
        m_PointTimes.pop_back();
    }
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_Moved && transform != nullptr)
    {
        const Vector3f p = transform->GetPosition();
        // Compares squares to spare the root: a minimum of 0.1 needs a squared distance above
        // 0.01. The test for an empty trail must come first, since front() needs an element.
        if (m_Points.empty() || SqrMagnitude(p - m_Points.front()) > m_MinVertexDistance * m_MinVertexDistance)
        {
            m_Points.push_front(p);
            m_PointTimes.push_front(now);
        }
        const float h = std::max(m_StartWidth, m_EndWidth) * 0.5f;
        // The step above guarantees at least one point here. The box is widened by half the larger
        // width on each axis, because the ribbon reaches that far to either side of its centre
        // line whatever way it faces the camera.
        const Vector3f newest = m_Points.front();
        m_Bounds.m_Min = Min(m_Bounds.m_Min, newest - Vector3f(h, h, h));
        m_Bounds.m_Max = Max(m_Bounds.m_Max, newest + Vector3f(h, h, h));
        BoundsChanged();
    }
    // Autodestruct waits for a trail of two or more points to have existed; otherwise an object
    // that has not moved yet would be destroyed at once.
    if (m_Points.size() > 1)
        m_HadTrail = true;
    else if (m_Autodestruct && m_HadTrail && gameObject != nullptr && IsPlayMode())
    {
        // Without the manager m_HadTrail stays set, so the request is tried again on the next
        // update.
        if (GetDelayedCallManager() != nullptr)
        {
            DestroyObjectDelayed(gameObject, -100.0f);
            // Asked for once: the object goes at the next pass of the delayed calls.
            m_HadTrail = false;
        }
    }
}

void TrailRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_TransformInfo;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
        info.transformType = transform->CalculateTransformMatrix(info.worldMatrix);
    else
    {
        info.worldMatrix.SetIdentity();
        info.transformType = 0;
    }
    info.invScale = 1.0f;
    // Centre and half size from the two corners: 0 to 4 on an axis becomes centre 2, extent 2.
    info.worldAABB = AABB((m_Bounds.m_Min + m_Bounds.m_Max) * 0.5f, (m_Bounds.m_Max - m_Bounds.m_Min) * 0.5f);
    if (transform != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        // The points are already in world space, so the local box is derived backwards from the
        // world box, using position and rotation without scale.
        InverseTransformAABB(info.worldAABB, position, rotation, info.localAABB);
    }
    else
        info.localAABB = info.worldAABB;
}

void TrailRenderer::Render(int, const ChannelAssignments& channels)
{
    const int count = static_cast<int>(m_Points.size());
    Matrix4x4f worldToCamera;
    CurrentCameraWorldToCamera* camera = gCurrentCameraWorldToCamera.Get();
    // A strip needs two points and a camera matrix; leaving here keeps m_Bounds as it was.
    if (count < 2 || camera == nullptr || !camera(worldToCamera))
        return;

    // Works on a copy because the first point is overwritten below; the stored points must keep
    // their recorded places.
    StripPoints staged(count);
    Vector3f* points = staged.Data();
    std::copy(m_Points.begin(), m_Points.end(), points);
    GameObject* gameObject = GetGameObjectPtr();
    // The newest stored point can lag behind by up to m_MinVertexDistance, so the live position
    // takes its place and the ribbon stays attached to the object.
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        points[0] = transform->GetPosition();

    uint32_t gradient[kColorCount];
    for (int i = 0; i < kColorCount; ++i)
        gradient[i] = m_Colors[i].GetUInt32();
    MinMaxAABB drawn;
    LineStripParams params;
    params.bounds = &drawn;
    params.gradient = gradient;
    params.m_StartColor = ColorRGBA32();
    params.m_EndColor = ColorRGBA32();
    params.matrix = worldToCamera;
    params.startWidth = m_StartWidth;
    params.endWidth = m_EndWidth;
    if (!DrawCameraFacingStrip(params, points, count, channels, [this] { ApplyCustomProperties(); }))
        return;

    // The drawn box is padded like the one in UpdateTrail: widths 1 and 0.5 add 0.5 on each side.
    const float h = std::max(m_StartWidth, m_EndWidth) * 0.5f;
    drawn.m_Min = drawn.m_Min - Vector3f(h, h, h);
    drawn.m_Max = drawn.m_Max + Vector3f(h, h, h);
    // Assigning instead of merging lets the box shrink as old points go; an unchanged box skips
    // the notification.
    if (!(drawn.m_Min == m_Bounds.m_Min) || !(drawn.m_Max == m_Bounds.m_Max))
    {
        m_Bounds = drawn;
        BoundsChanged();
    }
}
