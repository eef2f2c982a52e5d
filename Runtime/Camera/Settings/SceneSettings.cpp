/*
 * Keeps a level's baked occlusion data and ties the renderer scene's lifetime to the class hooks.
 * Reading hands the stored bytes to SetOcclusionData, which replaces the loaded object; writing
 * turns that object back into bytes. The renderer scene can be bound to the same object, so
 * FreeData makes it let go before releasing the memory, and PostLoad invalidates its binding as
 * well.
 */
#include "Runtime/Camera/Settings/SceneSettings.h"

#include "Platform/Occlusion/OcclusionRuntime.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Camera/Rendering/Scene/RendererScene.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Renderers/Renderer.h"

void SceneSettings::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &SceneSettings::RegisterClass, &SceneSettings::InitializeClass, nullptr,
                           &SceneSettings::CleanupClass);
}

void SceneSettings::RegisterClass()
{
    RegisterClassAfterBase<SceneSettings, LevelGameManager>(&ProduceObjectOfClass<SceneSettings>, false);
}

void SceneSettings::InitializeClass()
{
    CreateRendererScene();
}

void SceneSettings::CleanupClass()
{
    ReleaseRendererScene();
}

SceneSettings::~SceneSettings()
{
    FreeData();
}

void SceneSettings::FreeData()
{
    if (m_Data == nullptr)
        return;
    // Invalidating has to come before the free, or the scene would keep a dangling pointer. A
    // scene bound to other data is left as it is.
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr && scene->GetBoundOcclusionData() == m_Data)
        scene->InvalidateOcclusionData();
    occlusion::FreeData(m_Data);
    m_Data = nullptr;
}

void SceneSettings::SetOcclusionData(const std::vector<uint8_t>& block)
{
    FreeData();
    // An empty block means the level has no occlusion data: the old data is already gone and no
    // warning is given.
    if (block.empty())
        return;
    occlusion::Data* data = occlusion::LoadData(block.data(), block.size());
    if (data == nullptr || data->GetStatus() != occlusion::kStatusValid)
    {
        ReportWarning("Loading deprecated Occlusion Culling is not supported. Please rebake the occlusion culling data.",
                      __LINE__, GetInstanceID());
        occlusion::FreeData(data);
        return;
    }
    // Data that fails the status check never reaches this point, so m_Data is either null or
    // valid.
    m_Data = data;
}

void SceneSettings::PostLoad(int awakeMode)
{
    LevelGameManager::PostLoad(awakeMode);
    if (RendererScene* scene = GetRendererScenePtr())
        scene->InvalidateOcclusionData();
}

IMPLEMENT_OBJECT_TRANSFER(SceneSettings)

template<class TransferFunction>
void SceneSettings::TransferFields(TransferFunction& transfer)
{
    std::vector<uint8_t> block;
    if constexpr (TransferFunction::IsWriting())
    {
        // Without data the block stays empty, which reads back as no data.
        if (m_Data != nullptr)
            m_Data->Serialize(block);
    }
    transfer.Transfer(block, "m_PVSData");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        SetOcclusionData(block);
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
}
