#pragma once

// Cloth that follows the skin of its game object's skinned mesh renderer: every frame the skinned
// vertices become the particles' constraint targets, each particle stays within its coefficients'
// distance of them, the character's own motion adds inertia, and after the cloth scene's step the
// simulated vertices replace the skinned ones in the renderer's output.

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/PhysicsClassList.h"

namespace Vorna
{
struct ClothConstrainCoefficients
{
    float maxDistance = 0.05f;
    float maxDistanceBias = 0.0f;
    float collisionSphereRadius = 0.5f;
    float collisionSphereDistance = 0.0f;

    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(maxDistanceBias, "maxDistanceBias");
        transfer.Transfer(collisionSphereRadius, "collisionSphereRadius");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

class SkinnedCloth : public Cloth, public ::SkinnedCloth
{
public:
    VORNA_ENGINE_CLASS(SkinnedCloth)

    explicit SkinnedCloth(MemoryLabel label);
    ~SkinnedCloth() override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    void Create() override;
    void Cleanup() override;
    // The renderer keeps no link to a cloth that goes (destroyed where no deactivation ran).
    void WillDestroyComponent() override;
    void ClothSceneStepped() override { UpdateSkinnedVertices(); }

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // The renderer's skinned output: positions, normals and tangents (either may be null) at the stride.
    void SetSkinnedVertexBuffers(const uint8_t* positions, const uint8_t* normals, const uint8_t* tangents, int stride,
                                 int vertexCount) override;
    // Writes the simulated vertices into the renderer's output after the cloth scene's step.
    void UpdateSkinnedVertices();
    // One entry per particle; new entries (0.05, 0, 0.5, 0). While fading in, every maximum distance is
    // scaled by the blend factor.
    void SetupCoefficients();

    std::vector<ClothConstrainCoefficients>& GetCoefficients() { return m_Coefficients; }
    float GetBlendFactor() const { return m_BlendFactor; }
    float GetBlendTarget() const { return m_BlendTarget; }
    void SetBlendTarget(float target) { m_BlendTarget = target; }
    void SetBlendTime(float seconds) { m_BlendTime = seconds; }
    void SetWorldVelocityScale(float scale) { m_WorldVelocityScale = scale; }
    void SetWorldAccelerationScale(float scale) { m_WorldAccelerationScale = scale; }
    // The coefficients last handed to the kit (the stored list, or the scaled copy while fading).
    const ClothConstrainCoefficients* GetPassedCoefficients() const { return m_PassedCoefficients; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    SkinnedMeshRenderer* GetRenderer() const;
    Vector3f GetRootPosition() const;
    Quaternionf GetRootRotation() const;

    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    std::vector<ClothConstrainCoefficients> m_Coefficients;
    std::vector<ClothConstrainCoefficients> m_ScaledCoefficients;
    const ClothConstrainCoefficients* m_PassedCoefficients = nullptr;
    float m_BlendFactor = 0.0f;
    float m_BlendTarget = 1.0f;
    float m_BlendTime = 0.1f;
    bool m_PlaceOnSkin = true;
    Vector3f m_LastRootPosition = Vector3f(0, 0, 0);
    Vector3f m_LastRootVelocity = Vector3f(0, 0, 0);
    uint8_t* m_OutPositions = nullptr;
    uint8_t* m_OutNormals = nullptr;
    uint8_t* m_OutTangents = nullptr;
    int m_OutStride = 0;
    Matrix3x3f m_InverseRootRotation;
    BehaviourListNode m_LateUpdateNode{this};
};
}
