/*
 * Keeps a list of points and draws it as a camera-facing ribbon. Changes to the points or their
 * space mark the bounds as changed, and UpdateTransformInfo later rebuilds both boxes from the
 * points. Render does not use those boxes: on each draw it takes the points to world space and
 * hands them to DrawCameraFacingStrip with the camera matrix. Changes to the point list also
 * decide visibility, which needs at least two points.
 */
#include "Runtime/Particles/LineRenderer.h"

#include "Runtime/Particles/CameraFacingStrip.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/MathTransfer.h"


namespace
{
    constexpr uint32_t kLineSerializedFlag = 2048;

    // The widths and colours as the record "LineParameters".
    struct SerializedLineParameters
    {
        // References into the renderer's own members, so reading the record fills them directly.
        // The record must not outlive the renderer it was made from.
        float& startWidth;
        float& endWidth;
        ColorRGBA32& startColor;
        ColorRGBA32& endColor;

        static const char* GetTypeString() { return "LineParameters"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(startWidth, "startWidth");
            transfer.Transfer(endWidth, "endWidth");
            transfer.Transfer(startColor, "m_StartColor");
            transfer.Transfer(endColor, "m_EndColor");
        }
    };

    // AABB takes a centre and half sizes: points from x = 1 to x = 5 give centre 3 and extent 2.
    // An empty list yields a zero box at the origin, as there is no first point to start from.
    AABB LineBoxOf(const std::vector<Vector3f>& points)
    {
        if (points.empty())
            return AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        Vector3f low = points[0], high = points[0];
        for (const Vector3f& p : points)
        {
            low = Min(low, p);
            high = Max(high, p);
        }
        return AABB((low + high) * 0.5f, (high - low) * 0.5f);
    }
}

// Has to stand before TransferFields, because a specialization must be declared before its first
// use.
template<>
struct SerializeTraits<SerializedLineParameters> : RecordSerializeTraits<SerializedLineParameters, 16, false> {};

LineRenderer::LineRenderer(MemoryLabel label) : Renderer(kRendererLine, label)
{
    // There are no points yet, so the renderer starts hidden.
    SetVisible(false);
}

void LineRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &LineRenderer::RegisterClass, &LineRenderer::InitializeClass, nullptr, nullptr);
}

void LineRenderer::RegisterClass()
{
    RegisterClassAfterBase<LineRenderer, Renderer>(&ProduceObjectOfClass<LineRenderer>, false);
}

void LineRenderer::InitializeClass()
{
    // Data saved under m_WorldSpace is matched to the name that TransferFields uses.
    RegisterFieldRename(GetClassStringStatic(), "m_WorldSpace", "m_UseWorldSpace");
}

IMPLEMENT_OBJECT_TRANSFER(LineRenderer)

template<class TransferFunction>
void LineRenderer::TransferFields(TransferFunction& transfer)
{
    Renderer::TransferFields(transfer);
    transfer.Transfer(m_Positions, "m_Positions", kLineSerializedFlag);
    SerializedLineParameters parameters{m_StartWidth, m_EndWidth, m_StartColor, m_EndColor};
    transfer.Transfer(parameters, "m_Parameters", kLineSerializedFlag);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Align();
}

void LineRenderer::ResetToDefaults()
{
    m_UseWorldSpace = true;
    m_Positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 1)};
    m_StartColor = ColorRGBA32(255, 255, 255, 255);
    m_EndColor = ColorRGBA32(255, 255, 255, 255);
    // Two points have just been set, so the visibility test of the other methods is not needed.
    SetVisible(true);
    BoundsChanged();
}

void LineRenderer::PostLoad(int awakeMode)
{
    Renderer::PostLoad(awakeMode);
    // Loading fills the points directly, without SetPositions, so visibility has to be worked out
    // again here.
    SetVisible(m_Positions.size() >= 2);
    if ((awakeMode & 1) == 0)
        BoundsChanged();
}

void LineRenderer::SetPositions(const Vector3f* positions, int count)
{
    // A zero or negative count empties the list and so hides the line. The points are copied, and
    // the source must not lie inside m_Positions, since assign does not allow a range from the
    // vector itself.
    m_Positions.assign(positions, positions + (count > 0 ? count : 0));
    SetVisible(m_Positions.size() >= 2);
    BoundsChanged();
}

void LineRenderer::SetUseWorldSpace(bool value)
{
    m_UseWorldSpace = value;
    // The same numbers now mean places in another space, so both boxes are out of date.
    BoundsChanged();
}

void LineRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_TransformInfo;
    Transform* transform = GetRenderTransform();
    // The matrix is refreshed before the boxes because the local-space branch below uses it to
    // derive the world box.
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
    const AABB box = LineBoxOf(m_Positions);
    // The box of the raw points is exact in the space they are stored in; the box for the other
    // space is derived from it.
    if (m_UseWorldSpace)
    {
        info.worldAABB = box;
        Matrix4x4f worldToLocal;
        if (transform != nullptr)
            worldToLocal = transform->GetWorldToLocalMatrix();
        else
            worldToLocal.SetIdentity();
        TransformAABB(box, worldToLocal, info.localAABB);
    }
    else
    {
        info.localAABB = box;
        TransformAABB(box, info.worldMatrix, info.worldAABB);
    }
}

void LineRenderer::Render(int, const ChannelAssignments& channels)
{
    const int count = static_cast<int>(m_Positions.size());
    Matrix4x4f worldToCamera;
    CurrentCameraWorldToCamera* camera = gCurrentCameraWorldToCamera.Get();
    // A ribbon needs at least one segment, and its sideways offsets need a camera. The callback
    // both fills the matrix and reports whether there is one.
    if (count < 2 || camera == nullptr || !camera(worldToCamera))
        return;

    // The world-space points go into a separate buffer, so m_Positions stays as it was set.
    StripPoints staged(count);
    Vector3f* points = staged.Data();
    GameObject* gameObject = GetGameObjectPtr();
    // A null transform means that the points are used as stored, either because they are already
    // in world space or because there is no game object.
    Transform* transform = m_UseWorldSpace || gameObject == nullptr ? nullptr : gameObject->GetTransform();
    for (int i = 0; i < count; ++i)
        points[i] = transform != nullptr ? transform->TransformPoint(m_Positions[static_cast<size_t>(i)])
                                         : m_Positions[static_cast<size_t>(i)];

    MinMaxAABB bounds;
    LineStripParams params;
    // Points to a local, which has to stay alive until the strip call returns; the result is not
    // read here.
    params.bounds = &bounds;
    params.gradient = nullptr;
    params.m_StartColor = m_StartColor;
    params.m_EndColor = m_EndColor;
    params.matrix = worldToCamera;
    params.startWidth = m_StartWidth;
    params.endWidth = m_EndWidth;
    // Custom properties are passed as a callback, which leaves the moment of applying them to the
    // strip code.
    DrawCameraFacingStrip(params, points, count, channels, [this] { ApplyCustomProperties(); });
}
