#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>

class Material;
struct VisibleNode;

// Projects its material onto the visible renderers inside its frustum: each is drawn again with the
// material, the shader given the matrices that map the renderer's vertices into the projector's texture
// space (_Projector), its depth over the far distance (_ProjectorDistance) and its depth between the
// clip planes (_ProjectorClip). An enabled projector is a camera renderable at its material's queue.
class Projector : public Behaviour, public CameraRenderable
{
public:
    VORNA_ENGINE_CLASS(Projector)

    explicit Projector(MemoryLabel label) : Behaviour(label) {}
    ~Projector() override;
    int GetClassID() const override { return kClassID; }
    void CheckConsistency() override;
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    void AddToManager() override;
    void RemoveFromManager() override;
    void RenderRenderable(Camera& camera) override;
    // The draw for a camera's visible renderers; nothing with a replacement shader.
    void Render(Camera& camera, const VisibleNode* nodes, size_t count, bool replacementShader);

    // The queue the projector joins the camera renderables at: the material's, 2000 moved to 2501.
    int GetRenderQueue() const;

    // The projection P, and the three shader matrices for a world matrix of identity.
    Matrix4x4f GetProjectionMatrix() const;
    void GetProjectorMatrices(Matrix4x4f& projector, Matrix4x4f& distance, Matrix4x4f& clip,
                              Matrix4x4f& culling) const;

    float GetNearClipPlane() const { return m_NearClipPlane; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetClipPlanes(float nearPlane, float farPlane) { m_NearClipPlane = nearPlane, m_FarClipPlane = farPlane; }
    float GetFieldOfView() const { return m_FieldOfView; }
    void SetFieldOfView(float degrees) { m_FieldOfView = degrees; }
    float GetAspectRatio() const { return m_AspectRatio; }
    void SetAspectRatio(float aspect) { m_AspectRatio = aspect; }
    bool GetOrthographic() const { return m_Orthographic; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float size) { m_OrthographicSize = size; }
    PPtr<Material> GetMaterial() const { return m_Material; }
    void SetMaterial(PPtr<Material> material) { m_Material = material; }
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers; }
    void SetIgnoreLayers(uint32_t mask) { m_IgnoreLayers = mask; }

private:
    float m_NearClipPlane = 0.1f;
    float m_FarClipPlane = 100.0f;
    float m_FieldOfView = 60.0f;
    float m_AspectRatio = 1.0f;
    bool m_Orthographic = false;
    float m_OrthographicSize = 10.0f;
    PPtr<Material> m_Material;
    uint32_t m_IgnoreLayers = 0;
    bool m_Registered = false;
};
