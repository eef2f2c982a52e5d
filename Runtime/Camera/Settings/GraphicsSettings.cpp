/*
 * Registers the graphics settings class with hooks that create the render manager when the class
 * is initialized and release it on cleanup, and serializes the list of always included shaders.
 */
#include "Runtime/Camera/Settings/GraphicsSettings.h"

#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Shaders/Shader.h"

void GraphicsSettings::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &GraphicsSettings::RegisterClass, &GraphicsSettings::InitializeClass, nullptr,
                           &GraphicsSettings::CleanupClass);
}

void GraphicsSettings::RegisterClass()
{
    RegisterClassAfterBase<GraphicsSettings, GlobalGameManager>(&ProduceObjectOfClass<GraphicsSettings>, false);
}

void GraphicsSettings::InitializeClass()
{
    CreateRenderManager();
}

void GraphicsSettings::CleanupClass()
{
    ReleaseRenderManager();
}

IMPLEMENT_OBJECT_TRANSFER(GraphicsSettings)

template<class TransferFunction>
void GraphicsSettings::TransferFields(TransferFunction& transfer)
{
    // The version is set before the field, so it is in place when the list is transferred.
    transfer.SetVersion(2);
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
}
