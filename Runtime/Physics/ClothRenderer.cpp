/*
 * Draws the interactive cloth found on the same game object from one interleaved vertex buffer. A
 * nonzero kit vertex count on the cloth marks a step not taken over yet. Either the bounds update
 * or a draw takes that step and sets the count to zero. When the bounds come first, the stale flag
 * tells the next draw that the buffer still lacks the step. Visibility events add one pause reason
 * to the cloth and later take it back.
 */
#include "Runtime/Physics/ClothRenderer.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Graphics/Device/VBO.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Physics/InteractiveCloth.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cstring>

namespace
{
// Bytes per vertex for each channel, indexed by channel number. UploadVertices divides by four to
// get the number of floats, so 12 means three. All six together make 60 bytes, which fits the
// 8-bit stride and offsets.
constexpr uint32_t kClothChannelBytes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};

// Position, normal and colour always; the texture coordinates and tangents when the cloth has one for
// every drawn vertex.
uint32_t AvailableClothChannels(Vorna::InteractiveCloth& cloth)
{
    // The sizes are measured against all active positions, spare room included. For 100 positions
    // a texture coordinate set needs 200 floats and the tangents 400; with any other size the
    // channel counts as absent and is never read.
    const size_t n = cloth.GetActivePositions().size();
    uint32_t available = (1u << kChannelVertex) | (1u << kChannelNormal) | (1u << kChannelColor);
    if (cloth.GetUV0().size() == 2 * n)
        available |= 1u << kChannelTexCoord0;
    if (cloth.GetUV1().size() == 2 * n)
        available |= 1u << kChannelTexCoord1;
    if (cloth.GetTangents().size() == 4 * n)
        available |= 1u << kChannelTangent;
    return available;
}
}

ClothRenderer::ClothRenderer(MemoryLabel label) : Renderer(kRendererCloth, label) {}

ClothRenderer::~ClothRenderer()
{
    // The buffer belongs to the device, so without a device only the pointer is dropped.
    if (m_VBO != nullptr && IsGfxDevicePresent())
        GetGfxDevice().DeleteVBO(m_VBO);
    m_VBO = nullptr;
}

void ClothRenderer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &ClothRenderer::RegisterClass, nullptr, nullptr, nullptr);
}

void ClothRenderer::RegisterClass()
{
    RegisterClassAfterBase<ClothRenderer, Renderer>(&ProduceObjectOfClass<ClothRenderer>, false);
}

IMPLEMENT_OBJECT_TRANSFER(ClothRenderer)

template<class TransferFunction>
void ClothRenderer::TransferFields(TransferFunction& transfer)
{
    Renderer::TransferFields(transfer);
    transfer.Transfer(m_PauseWhenNotVisible, "m_PauseWhenNotVisible");
}

void ClothRenderer::ResetToDefaults() { m_PauseWhenNotVisible = true; }

void ClothRenderer::PostLoad(int awakeMode)
{
    Renderer::PostLoad(awakeMode);
    // The null check keeps an existing buffer when the object is loaded again.
    if (m_VBO == nullptr && IsGfxDevicePresent())
    {
        m_VBO = GetGfxDevice().CreateVBO();
        if (m_VBO != nullptr)
        {
            m_VBO->SetStreamMode(0, kStreamModeDynamic);
            m_VBO->SetIndexDataDynamic(true);
        }
        // An empty channel mask makes the next Render find its wanted channels missing and fill
        // the new buffer.
        m_BufferChannels = 0;
    }
}

Vorna::InteractiveCloth* ClothRenderer::GetCloth() const
{
    // The cloth is looked up on each call and not cached, so callers must handle null when there
    // is no game object or no such component.
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr
               ? static_cast<Vorna::InteractiveCloth*>(gameObject->FindComponentDerivedFrom(Vorna::InteractiveCloth::kClassID))
               : nullptr;
}

void ClothRenderer::GiveBackVisibilityPause()
{
    if (m_PausedByVisibility)
    {
        // The flag is cleared before the lookup, so repeated calls give back one pause at most,
        // and a cloth that is already gone leaves no pause recorded here.
        m_PausedByVisibility = false;
        if (Vorna::InteractiveCloth* cloth = GetCloth())
            cloth->SetVisibilityPause(false);
    }
}

void ClothRenderer::OnBecameVisibleEvent()
{
    Renderer::OnBecameVisibleEvent();
    GiveBackVisibilityPause();
}

void ClothRenderer::WillDestroyComponent()
{
    Renderer::WillDestroyComponent();
    // The pause count lives in the cloth, which can outlast this renderer; a reason left behind
    // would keep it asleep with nobody to take it back.
    GiveBackVisibilityPause();
}

void ClothRenderer::OnBecameInvisibleEvent()
{
    Renderer::OnBecameInvisibleEvent();
    // One pause reason per renderer: a second invisible event while paused adds none.
    if (m_PauseWhenNotVisible && !m_PausedByVisibility)
    {
        // Without a cloth the flag stays clear, so no later event gives back a pause that was
        // never taken.
        Vorna::InteractiveCloth* cloth = GetCloth();
        if (cloth == nullptr)
            return;
        m_PausedByVisibility = true;
        cloth->SetVisibilityPause(true);
    }
}

void ClothRenderer::UpdateTransformInfo()
{
    TransformInfo& info = m_TransformInfo;
    // The drawn positions are already in world space, so the world matrix is the identity and the
    // cloth's bounds serve directly as the world box.
    info.worldMatrix.SetIdentity();
    info.invScale = 1.0f;
    info.transformType = 0;
    if (m_ClothBoundsDirty)
        UpdateClothData();
    info.worldAABB = m_Bounds;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    if (transform != nullptr)
    {
        // The local box comes from undoing only the object's position and rotation; its scale is
        // left out.
        Matrix4x4f inverseTR;
        inverseTR.SetTRInverse(transform->GetPosition(), transform->GetRotation());
        TransformAABB(m_Bounds, inverseTR, info.localAABB);
    }
    else
        info.localAABB = m_Bounds;
}

void ClothRenderer::UpdateClothData()
{
    if (Vorna::InteractiveCloth* cloth = GetCloth())
    {
        // Setting the count to zero below hides the step from Render, so the flag must be set
        // first or the buffer would keep the old vertices.
        if (cloth->GetSdkVertexCount() != 0)
            m_VerticesStale = true;
        cloth->UpdateMeshData();
        cloth->SetSdkVertexCount(0);
    }
    UpdateBounds();
}

void ClothRenderer::MarkBoundsDirty()
{
    // Only marks the box; the positions are read again in the next UpdateTransformInfo, once the
    // step has had its chance to write them.
    m_ClothBoundsDirty = true;
    BoundsChanged();
}

void ClothRenderer::UpdateBounds()
{
    Vorna::InteractiveCloth* cloth = GetCloth();
    if (cloth != nullptr && cloth->GetParticleCount() > 0 && !cloth->GetActivePositions().empty())
    {
        const std::vector<Vector3f>& positions = cloth->GetActivePositions();
        // Both corners start from the first position, not from zero, so the box does not stretch
        // to the origin.
        Vector3f lo = positions[0], hi = positions[0];
        const size_t count = std::min<size_t>(cloth->GetParticleCount(), positions.size());
        for (size_t i = 1; i < count; ++i)
        {
            lo = Vector3f(std::min(lo.x, positions[i].x), std::min(lo.y, positions[i].y), std::min(lo.z, positions[i].z));
            hi = Vector3f(std::max(hi.x, positions[i].x), std::max(hi.y, positions[i].y), std::max(hi.z, positions[i].z));
        }
        // The box is stored as centre and half size: corners (0,0,0) and (2,4,6) give centre
        // (1,2,3) and half size (1,2,3).
        m_Bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    }
    else
        m_Bounds = kEmptyAABB;
    BoundsChanged();
    m_ClothBoundsDirty = false;
}

void ClothRenderer::UploadVertices(uint32_t wantedChannels)
{
    Vorna::InteractiveCloth* cloth = GetCloth();
    if (cloth == nullptr || m_VBO == nullptr)
        return;
    const std::vector<Vector3f>& positions = cloth->GetActivePositions();
    const std::vector<Vector3f>& normals = cloth->GetActiveNormals();
    const size_t n = positions.size();
    std::vector<uint32_t>& colors = cloth->GetColors();
    // Colours added here are opaque white; those already present are kept when the array grows.
    if (colors.size() != n)
        colors.resize(n, 0xFFFFFFFFu);
    // Position is always included, and the mask with the available channels keeps the copy loop
    // from reading arrays that are too short.
    const uint32_t channels = (wantedChannels | (1u << kChannelVertex)) & AvailableClothChannels(*cloth);

    VertexBufferData data;
    uint32_t stride = 0;
    // Offsets grow in channel order. Position, normal and the first texture coordinates, for
    // example, land at 0, 12 and 24 with a stride of 32.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channels & (1u << c)) == 0)
            continue;
        data.channels[c].stream = 0;
        data.channels[c].offset = uint8_t(stride);
        data.channels[c].format = uint8_t(c == kChannelColor ? kChannelFormatColor : kChannelFormatFloat);
        data.channels[c].dimension = uint8_t(c == kChannelColor ? 1 : kClothChannelBytes[c] / 4);
        stride += kClothChannelBytes[c];
    }
    data.streams[0].channelMask = channels;
    data.streams[0].stride = uint8_t(stride);
    // Only the drawn vertices go to the buffer, not the spare room kept for tearing.
    const size_t vertexCount = std::min<size_t>(cloth->GetRenderVertexCount(), n);
    m_Vertices.assign(vertexCount * stride, 0);
    for (size_t i = 0; i < vertexCount; ++i)
    {
        uint8_t* out = m_Vertices.data() + i * stride;
        // Each call moves the write position on, so the calls below must follow the same channel
        // order as the offsets above.
        auto put = [&out](const void* source, size_t bytes) {
            std::memcpy(out, source, bytes);
            out += bytes;
        };
        put(&positions[i], 12);
        // Twelve bytes are written even where the normals run short, with the position filling the
        // slot, so that the following channels stay at their offsets.
        if (channels & (1u << kChannelNormal))
            put(i < normals.size() ? &normals[i] : &positions[i], 12);
        if (channels & (1u << kChannelColor))
            put(&colors[i], 4);
        if (channels & (1u << kChannelTexCoord0))
            put(&cloth->GetUV0()[2 * i], 8);
        if (channels & (1u << kChannelTexCoord1))
            put(&cloth->GetUV1()[2 * i], 8);
        if (channels & (1u << kChannelTangent))
            put(&cloth->GetTangents()[4 * i], 16);
    }
    data.data = m_Vertices.data();
    data.dataSize = uint32_t(m_Vertices.size());
    data.vertexCount = uint32_t(vertexCount);
    m_VBO->SetVertexData(data);

    IndexBufferData indices;
    indices.indices = cloth->GetActiveIndices().data();
    indices.count = uint32_t(std::min<size_t>(cloth->GetRenderIndexCount(), cloth->GetActiveIndices().size()));
    indices.topologyMask = 1u << kPrimitiveTriangles;
    m_VBO->SetIndexData(indices);
    // Records what the buffer really holds, which Render compares with the next request.
    m_BufferChannels = channels;
    m_VerticesStale = false;
    ++m_UploadCount;
}

void ClothRenderer::Render(int subsetIndex, const ChannelAssignments& channels)
{
    Vorna::InteractiveCloth* cloth = GetCloth();
    if (cloth == nullptr || m_VBO == nullptr || (cloth->GetParticleCount() == 0 && cloth->GetSdkVertexCount() == 0))
        return;
    const uint32_t wanted = channels.GetSourceMask();
    // A wanted channel the cloth cannot give never reaches the buffer: asking for it again is no reason
    // to upload.
    const uint32_t missing = wanted & AvailableClothChannels(*cloth) & ~m_BufferChannels;
    // The buffer is refilled for a missing channel, an untaken step, a step taken by the bounds
    // update, or a buffer the device lost. Otherwise the last contents are drawn again.
    if (missing != 0 || cloth->GetSdkVertexCount() != 0 || m_VerticesStale ||
        m_VBO->HasLostVertexBuffer())
    {
        // A step the bounds update already took has a count of zero here and needs only the
        // upload.
        if (cloth->GetSdkVertexCount() != 0)
            UpdateClothData();
        UploadVertices(wanted);
    }
    ApplyCustomProperties();
    m_VBO->Draw(channels, 0, cloth->GetProcessedIndexCount(), kPrimitiveTriangles, 0, cloth->GetRenderVertexCount());
}
