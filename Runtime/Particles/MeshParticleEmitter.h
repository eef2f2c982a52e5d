#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Particles/ParticleEmitter.h"
#include "Runtime/Particles/ParticlesClassList.h"

#include <cstdint>
#include <vector>

class Mesh;

// Places new particles on the vertices of a mesh (at random or walking them in order) or at random
// points inside its triangles, and pushes them along the surface normals. A MeshFilter on the same game
// object hands it the filter's mesh.
class MeshParticleEmitter : public ParticleEmitter
{
public:
    VORNA_ENGINE_CLASS(MeshParticleEmitter)

    explicit MeshParticleEmitter(MemoryLabel label) : ParticleEmitter(label) {}
    ~MeshParticleEmitter() override = default;

    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();
    static void CleanupClass();
    static void ResetRandomStream();

    DECLARE_OBJECT_TRANSFER()

    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetInterpolateTriangles(bool value) { m_InterpolateTriangles = value; }
    void SetSystematic(bool value) { m_Systematic = value; }
    void SetNormalVelocityRange(float minimum, float maximum) { m_MinNormalVelocity = minimum, m_MaxNormalVelocity = maximum; }
    int GetSystematicIndex() const { return m_SystematicIndex; }

    // What one frame's new particles are placed with.
    struct SurfaceFrame
    {
        Vector3f velocity;
        Matrix3x3f rotation;
        Matrix3x3f scale;   // the transform's scale part
        Matrix3x3f normals; // inverse transpose of rotation x scale
        float deltaTime;
        const Vector3f* positions;
        const Vector3f* vertexNormals; // null without normals
    };
    void InitParticleAtVertex(Particle& particle, const SurfaceFrame& frame, uint32_t vertex);
    void InitParticleOnTriangle(Particle& particle, const SurfaceFrame& frame, const uint16_t* indices,
                                uint32_t triangleCount);
    void InitParticleOnStrip(Particle& particle, const SurfaceFrame& frame, const uint16_t* indices,
                             uint32_t indexCount);

protected:
    void InitParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation,
                       int first) override;

private:
    // The common steps for a surface point q with normal m (mesh space); the point's own draws are done.
    void InitParticleAtPoint(Particle& particle, const SurfaceFrame& frame, const Vector3f& q, const Vector3f* m);

    bool m_InterpolateTriangles = false;
    bool m_Systematic = false;
    float m_MinNormalVelocity = 0.0f;
    float m_MaxNormalVelocity = 0.0f;
    int32_t m_SystematicIndex = 0;
    PPtr<Mesh> m_Mesh;
};

// Installed into the mesh filter: the mesh emitter of a game object follows its filter's mesh.
void InstallMeshEmitterMeshHandOff();
