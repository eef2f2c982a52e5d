#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

class Camera;
class Material;

// A camera's own sky: while enabled and given a material it replaces the render settings' sky for the
// camera on the same game object.
class Skybox : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Skybox)

    explicit Skybox(MemoryLabel label) : Behaviour(label) {}
    ~Skybox() override {}
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    Material* GetMaterial() const;
    void SetMaterial(Material* material);

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    PPtr<Material> m_CustomSkybox;
};

// Draws a cube around the camera just in front of its far plane with the material: one face per pass
// for a six-pass shader, else the whole cube per pass with positions as directions.
void RenderSkyboxMaterial(Material* material, Camera& camera);
