/*
 * Keeps a renderer's cached transform, lightmap index and custom material properties. The
 * transform and world bounds are recomputed on request, only after one of the dirty flags was set.
 */
#include "Runtime/Meshes/Renderers/BaseRenderer.h"

#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

BaseRenderer::BaseRenderer(uint8_t rendererType)
    : m_LightmapTilingOffset(1.0f, 1.0f, 0.0f, 0.0f), m_RendererType(rendererType)
{
    m_TransformInfo.worldMatrix.SetIdentity();
}

const TransformInfo& BaseRenderer::GetTransformInfo(AABB* boundsSlot)
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        // One update covers both the matrix and the bounds, so both flags are cleared together.
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    if (boundsSlot != nullptr)
        *boundsSlot = m_TransformInfo.worldAABB;
    return m_TransformInfo;
}

void BaseRenderer::SetLightmapIndex(int index)
{
    if (index == -1)
    {
        m_LightmapIndex = kNoLightmap;
        return;
    }
    // As unsigned, negative values such as -2 become huge and fail this test too; -1 was handled
    // above as the silent way to clear.
    if (static_cast<unsigned>(index) > 255u)
    {
        ReportError("Lightmap index must be less than 256", __LINE__);
        m_LightmapIndex = kNoLightmap;
        return;
    }
    m_LightmapIndex = static_cast<uint8_t>(index);
}

void BaseRenderer::ApplyCustomProperties() const
{
    ApplyMaterialPropertyBlock(GetGfxDevice(), m_CustomProperties);
}
