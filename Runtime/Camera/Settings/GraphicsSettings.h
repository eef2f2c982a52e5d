#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Objects/GlobalGameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <vector>

class Shader;

// The graphics module's global settings: the shaders always included in the player's data. Its class
// hooks carry the render manager's life.
class GraphicsSettings : public GlobalGameManager
{
public:
    VORNA_ENGINE_CLASS(GraphicsSettings)

    explicit GraphicsSettings(MemoryLabel label) : GlobalGameManager(label) {}
    ~GraphicsSettings() override {}
    int GetClassID() const override { return kClassID; }
    // The list stays as it is.
    void ResetToDefaults() override {}

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();

    DECLARE_OBJECT_TRANSFER()

    const std::vector<PPtr<Shader>>& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    void SetAlwaysIncludedShaders(std::vector<PPtr<Shader>> shaders) { m_AlwaysIncludedShaders = std::move(shaders); }

private:
    std::vector<PPtr<Shader>> m_AlwaysIncludedShaders;
};
