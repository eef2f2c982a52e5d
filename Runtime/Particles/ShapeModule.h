#pragma once

// Where on or in the emitter a new particle starts and in which direction it leaves: sphere,
// hemisphere, four cone variants, box or mesh.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemModule.h"
#include "Runtime/Particles/ParticleSystemSettings.h"
#include "Runtime/Player/Component.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

class ParticleSystem;

enum ShapeType : int32_t
{
    kShapeSphereVolume = 0,
    kShapeSphereSurface = 1,
    kShapeHemisphereVolume = 2,
    kShapeHemisphereSurface = 3,
    kShapeConeBase = 4,
    kShapeBoxVolume = 5,
    kShapeMesh = 6,
    kShapeConeBaseEdge = 7,
    kShapeConeVolume = 8,
    kShapeConeSurface = 9,
};

enum MeshPlacementMode : int32_t
{
    kMeshPlacementVertex = 0,
    kMeshPlacementEdge = 1,
    kMeshPlacementTriangle = 2,
};

struct ShapeVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color{255, 255, 255, 255};
};

struct ShapeTriangle
{
    float area = 0.0f;
    uint16_t indices[3] = {0, 0, 0};
};

struct ShapeBounds
{
    Vector3f min;
    Vector3f max;
};

class ShapeModule : public ParticleSystemModule
{
public:
    int32_t type = kShapeConeBase;
    float radius = 1.0f;
    float angle = 25.0f;
    float length = 5.0f;
    float boxX = 1.0f;
    float boxY = 1.0f;
    float boxZ = 1.0f;
    int32_t placementMode = kMeshPlacementVertex;
    PPtr<Mesh> m_Mesh;
    const Mesh* mesh = nullptr;
    DynamicArray<ShapeVertex> vertexCache{kMemParticles};
    DynamicArray<ShapeTriangle> triangleCache{kMemParticles};
    float totalArea = 0.0f;
    bool randomDirection = false;
    ParticleRandom random;
    // Links the owner into the mesh's users, so that the owner hears of the mesh's changes.
    MeshUserNode meshUserNode;

    explicit ShapeModule(Object* owner = nullptr) : ParticleSystemModule(true), meshUserNode(owner) { random.Seed(0); }

    static const char* GetTypeString() { return "ShapeModule"; }

    // Shapes the new particles [firstIndex, count); scale is the run-time state's emitterScale.
    void Start(const ParticleSystemSettings& settings, const ParticleSystemRuntimeState& state, ParticleArrays& particles,
               const Matrix4x4f& emitter, size_t firstIndex, float time);
    // Applies one sample (offset p, direction d) to particle index.
    static void PlaceParticle(const Matrix4x4f& matrix, const Vector3f& scale, ParticleArrays& particles, size_t index,
                              Vector3f offset, Vector3f direction, ParticleRandom& random, bool randomize);
    // One point on the cached mesh (edge: on a triangle edge, else inside a triangle).
    static void SampleMesh(Vector3f& offset, Vector3f& normal, ColorRGBA32& color, const ShapeVertex* vertices,
                           const ShapeTriangle* triangles, size_t triangleCount, ParticleRandom& random, float totalArea,
                           bool edge);
    // Widens box for the analytic bounds; shortest and longest travel are lifetime times speed.
    void GetBoundsContribution(ShapeBounds& box, const Vector3f& scale, float shortestTravel, float longestTravel) const;
    // Resolves "m_Mesh" and registers with it, rebuilds the mesh cache and resets the seed. Main thread.
    void Awake(const ParticleSystemSettings& settings);
    // The vertices of the mesh and the triangles of its first submesh, largest first. A first submesh
    // that is neither a triangle list nor a strip drops the mesh.
    void RebuildMeshCache();
    void ClearMesh() { mesh = nullptr; }
    void ResetSeed(const ParticleSystemSettings& settings);
    void CheckConsistency();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        TransferEnabled(transfer);
        transfer.Transfer(type, "type");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(length, "length");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxY, "boxY");
        transfer.Transfer(boxZ, "boxZ");
        transfer.Transfer(placementMode, "placementMode");
        transfer.Transfer(m_Mesh, "m_Mesh");
        transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
    }
};

template<>
struct SerializeTraits<ShapeModule>
{
    static const char* GetTypeString() { return "ShapeModule"; }
    static constexpr bool kIsBasic = false;
    static constexpr size_t kMinimumSerializedSize = 4;
    static constexpr bool kMayHoldReferences = true;
    template<class TransferFunction>
    static void Transfer(ShapeModule& data, TransferFunction& transfer) { data.Transfer(transfer); }
};
