/*
 * Gives new particles of a mesh emitter a start position and velocity taken from the surface of a
 * mesh. InitParticles builds one SurfaceFrame per call, picks a placement mode, and sends each new
 * particle through a vertex, triangle or strip method; these all end in InitParticleAtPoint, which
 * applies scale, rotation and the push along the normal. Random draws come from one stream shared
 * by all emitters of this class, so the order of draws affects every later particle. Class setup
 * seeds that stream, reseeds it on level load and installs the callback through which a mesh
 * filter passes on its mesh.
 */
#include "Runtime/Particles/MeshParticleEmitter.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <cstring>

namespace
{
    ParticleRandom s_MeshEmitterRandom(4);

    // Does nothing for a game object without this emitter. With onlyWhenDifferent set, an emitter
    // that already holds the mesh is left alone. The lookup is by exact class, which is what makes
    // the static_cast valid.
    void HandMeshToEmitter(GameObject& gameObject, PPtr<Mesh> mesh, bool onlyWhenDifferent)
    {
        auto* emitter = static_cast<MeshParticleEmitter*>(gameObject.FindComponentOfExactClass(MeshParticleEmitter::kClassID));
        if (emitter == nullptr || (onlyWhenDifferent && emitter->GetMesh() == mesh))
            return;
        emitter->SetMesh(mesh);
    }

    // The first submesh's indices, copied out of the index buffer; false when the submesh has none or
    // claims more than the buffer holds.
    bool CopySubMeshIndices(const Mesh& mesh, std::vector<uint16_t>& indices, int& topology)
    {
        if (mesh.GetSubMeshCount() == 0)
            return false;
        const SubMesh& submesh = mesh.GetSubMeshes()[0];
        const std::vector<uint8_t>& buffer = mesh.GetIndexBuffer();
        // Indices take two bytes each. The sum is done in 64 bits so that a huge count cannot wrap
        // round and pass the test: firstByte 12 with 6 indices ends at 24, which a 24-byte buffer
        // just holds.
        const uint64_t end = static_cast<uint64_t>(submesh.firstByte) + 2ull * submesh.indexCount;
        if (submesh.indexCount == 0 || end > buffer.size())
            return false;
        indices.resize(submesh.indexCount);
        std::memcpy(indices.data(), buffer.data() + submesh.firstByte, 2ull * submesh.indexCount);
        topology = submesh.topology;
        return true;
    }

    // A repeated index means a triangle without area. Strips commonly contain such triangles to
    // join separate runs.
    bool IsDegenerateTriangle(uint16_t a, uint16_t b, uint16_t c)
    {
        return a == b || b == c || a == c;
    }

    // Whether triangles can be picked from the indices: all within the vertices, at least one triangle,
    // and for a strip at least one that is not degenerate (the strip search stops only on one).
    bool AreTrianglesUsable(const std::vector<uint16_t>& indices, int topology, uint32_t vertexCount)
    {
        // Three indices are also the least that keep the later modulo operations away from zero:
        // they give one triangle in a list and k - 2 = 1 in a strip.
        if (indices.size() < 3)
            return false;
        for (uint16_t index : indices)
            if (index >= vertexCount)
                return false;
        if (topology != kPrimitiveTriangleStrip)
            return true;
        // Slides a window of three over the strip. For 0,1,1,2,3 the windows (0,1,1) and (1,1,2)
        // are degenerate, but (1,2,3) is not, so the strip is usable.
        for (size_t i = 2; i < indices.size(); ++i)
            if (!IsDegenerateTriangle(indices[i - 2], indices[i - 1], indices[i]))
                return true;
        return false;
    }
}

void InstallMeshEmitterMeshHandOff()
{
    gMeshEmitterMeshHandOff.Install(&HandMeshToEmitter);
}

void MeshParticleEmitter::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &MeshParticleEmitter::RegisterClass, &MeshParticleEmitter::InitializeClass,
                           nullptr, &MeshParticleEmitter::CleanupClass);
}

void MeshParticleEmitter::RegisterClass()
{
    RegisterClassAfterBase<MeshParticleEmitter, ParticleEmitter>(&ProduceObjectOfClass<MeshParticleEmitter>, false);
}

// CleanupClass must undo both the level callback and the mesh hand-off set up here.
void MeshParticleEmitter::InitializeClass()
{
    ResetRandomStream();
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Register(&MeshParticleEmitter::ResetRandomStream);
    InstallMeshEmitterMeshHandOff();
}

void MeshParticleEmitter::CleanupClass()
{
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Unregister(&MeshParticleEmitter::ResetRandomStream);
    gMeshEmitterMeshHandOff.Install(nullptr);
}

// Returns the shared stream to its starting seed, so the same series of draws repeats after each
// level load.
void MeshParticleEmitter::ResetRandomStream()
{
    s_MeshEmitterRandom.Seed(4);
}

// Leaves m_Mesh and m_SystematicIndex as they are.
void MeshParticleEmitter::ResetToDefaults()
{
    m_InterpolateTriangles = false;
    m_Systematic = false;
    m_MinNormalVelocity = 0.0f;
    m_MaxNormalVelocity = 0.0f;
}

IMPLEMENT_OBJECT_TRANSFER(MeshParticleEmitter)

template<class TransferFunction>
void MeshParticleEmitter::TransferFields(TransferFunction& transfer)
{
    // The order of the calls is the order of the stored fields, so base fields come first.
    // m_SystematicIndex is not transferred; it is running state only.
    ParticleEmitter::TransferFields(transfer);
    transfer.Transfer(m_InterpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(m_Systematic, "m_Systematic");
    // Pads after the two bools so that the floats start on an aligned position.
    transfer.Align();
    transfer.Transfer(m_MinNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(m_MaxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}

// Places the particles from first to the end of the array; earlier ones are not touched.
// m_Systematic is tested before m_InterpolateTriangles and wins when both are set. The frame only
// borrows its position and normal arrays from locals, so it must not outlive the call.
void MeshParticleEmitter::InitParticles(LegacyParticleArray& particles, const Vector3f& velocity,
                                        const Matrix3x3f& rotation, int first)
{
    SurfaceFrame frame;
    frame.velocity = velocity;
    frame.rotation = rotation;
    frame.deltaTime = LegacyParticleDeltaTime();
    frame.scale.SetIdentity();
    if (Transform* transform = GetGameObjectPtr()->GetTransform())
    {
        Matrix4x4f scaleMatrix;
        transform->CalculateWorldMatrixAndScaleKind(scaleMatrix);
        frame.scale = Matrix3x3f(scaleMatrix);
    }
    // The inverse transpose keeps normals perpendicular under uneven scale. With scale (2,1,1),
    // the tangent (1,-1,0) becomes (2,-1,0) and the normal (1,1,0) becomes (0.5,1,0), whose dot
    // product is still 0. If the inversion fails, the rotation alone is used.
    frame.normals = rotation;
    frame.normals *= frame.scale;
    if (!frame.normals.InvertTranspose())
        frame.normals = rotation;
    frame.positions = nullptr;
    frame.vertexNormals = nullptr;

    const size_t count = particles.size();
    auto extendBounds = [&](size_t i) { m_FrameState.Encapsulate(particles[i].position); };

    Mesh* mesh = m_Mesh;
    std::vector<uint16_t> indices;
    int topology = 0;
    const uint32_t vertexCount = mesh != nullptr ? mesh->GetVertexCount() : 0;
    // The null test must come first, as the later terms use the mesh. Index data is required even
    // for the vertex modes, and a vertex count of zero has to stop here because it is a divisor
    // further down.
    if (mesh == nullptr || vertexCount == 0 || mesh->GetVertexData().GetDataPtr() == nullptr ||
        !CopySubMeshIndices(*mesh, indices, topology))
    {
        // Nothing to emit from: at the emitter's own position, with no normal.
        const Vector3f origin(0, 0, 0);
        // The single origin stands in for the vertex array, so 0 is the only valid vertex number
        // in this loop.
        frame.positions = &origin;
        for (size_t i = static_cast<size_t>(first); i < count; ++i)
        {
            InitParticleAtVertex(particles[i], frame, 0);
            extendBounds(i);
        }
        return;
    }

    const std::vector<Vector3f> positions = mesh->GetVertices();
    std::vector<Vector3f> normals;
    const VertexData& data = mesh->GetVertexData();
    const ChannelInfo& normalChannel = data.GetChannel(kChannelNormal);
    // Normals in another format or dimension are not converted; the array stays empty and
    // particles get no push along a normal.
    if (normalChannel.format == kChannelFormatFloat && normalChannel.dimension == 3)
    {
        StrideIterator<Vector3f> it = data.MakeStrideIterator<Vector3f>(kChannelNormal);
        if (!it.IsNull())
        {
            normals.resize(vertexCount);
            for (uint32_t v = 0; v < vertexCount; ++v, ++it)
                std::memcpy(&normals[v], it.GetPointer(), sizeof(Vector3f));
        }
    }
    if (positions.size() < vertexCount)
        return;
    frame.positions = positions.data();
    frame.vertexNormals = normals.empty() ? nullptr : normals.data();

    if (m_Systematic)
    {
        // The index carries over from earlier calls, and the mesh may have been replaced since. An
        // index of 10 kept from a larger mesh restarts at 0 on one with 8 vertices.
        if (m_SystematicIndex < 0 || static_cast<uint32_t>(m_SystematicIndex) >= vertexCount)
            m_SystematicIndex = 0;
        for (size_t i = static_cast<size_t>(first); i < count; ++i)
        {
            InitParticleAtVertex(particles[i], frame, static_cast<uint32_t>(m_SystematicIndex));
            extendBounds(i);
            // Wraps within the loop too: with 3 vertices and a start at 2, four particles take
            // vertices 2, 0, 1, 2.
            if (static_cast<uint32_t>(++m_SystematicIndex) >= vertexCount)
                m_SystematicIndex = 0;
        }
        return;
    }
    if (m_InterpolateTriangles)
    {
        if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip)
            return;
        // Must run before any pick: the pick methods index the vertices unchecked, and the strip
        // search would never end on a strip of degenerate triangles only.
        if (!AreTrianglesUsable(indices, topology, vertexCount))
        {
            // Unusable indices (out of range, or a strip of degenerate triangles): as without a mesh.
            const Vector3f origin(0, 0, 0);
            frame.positions = &origin;
            frame.vertexNormals = nullptr;
            for (size_t i = static_cast<size_t>(first); i < count; ++i)
            {
                InitParticleAtVertex(particles[i], frame, 0);
                extendBounds(i);
            }
            return;
        }
        const uint32_t indexCount = static_cast<uint32_t>(indices.size());
        for (size_t i = static_cast<size_t>(first); i < count; ++i)
        {
            // The division drops leftover indices, so 7 indices count as 2 triangles.
            if (topology == kPrimitiveTriangles)
                InitParticleOnTriangle(particles[i], frame, indices.data(), indexCount / 3);
            else
                InitParticleOnStrip(particles[i], frame, indices.data(), indexCount);
            extendBounds(i);
        }
        return;
    }
    for (size_t i = static_cast<size_t>(first); i < count; ++i)
    {
        const uint32_t vertex = s_MeshEmitterRandom.Next() % vertexCount;
        InitParticleAtVertex(particles[i], frame, vertex);
        extendBounds(i);
    }
}

// The vertex must be below the mesh's vertex count; it is not checked here. Energy is drawn before
// anything else, as in the triangle and strip methods.
void MeshParticleEmitter::InitParticleAtVertex(Particle& particle, const SurfaceFrame& frame, uint32_t vertex)
{
    InitParticleEnergy(s_MeshEmitterRandom, particle, frame.deltaTime);
    InitParticleAtPoint(particle, frame, frame.positions[vertex],
                        frame.vertexNormals != nullptr ? &frame.vertexNormals[vertex] : nullptr);
}

void MeshParticleEmitter::InitParticleOnTriangle(Particle& particle, const SurfaceFrame& frame, const uint16_t* indices,
                                                 uint32_t triangleCount)
{
    ParticleRandom& random = s_MeshEmitterRandom;
    InitParticleEnergy(random, particle, frame.deltaTime);
    // Each triangle is about equally likely whatever its area, so finely divided parts of a mesh
    // receive more particles.
    const uint32_t t = random.Next() % triangleCount;
    float a = random.NextFloat();
    float b = random.NextFloat();
    // The two draws cover a square, and the half beyond the diagonal is folded back so the three
    // weights stay non-negative and points spread evenly without a redraw. For a = 0.8 and b = 0.6
    // this gives 0.2 and 0.4, leaving c = 0.4.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    const float c = 1.0f - a - b;
    const uint16_t i0 = indices[3 * t], i1 = indices[3 * t + 1], i2 = indices[3 * t + 2];
    const Vector3f q = frame.positions[i0] * a + frame.positions[i1] * b + frame.positions[i2] * c;
    if (frame.vertexNormals == nullptr)
        return InitParticleAtPoint(particle, frame, q, nullptr);
    // A blend of unit normals is usually shorter than one; InitParticleAtPoint restores its
    // length.
    const Vector3f m = frame.vertexNormals[i0] * a + frame.vertexNormals[i1] * b + frame.vertexNormals[i2] * c;
    InitParticleAtPoint(particle, frame, q, &m);
}

// Here i is the last index of a triangle and runs from 2 to indexCount - 1. The caller must have
// passed the strip through AreTrianglesUsable.
void MeshParticleEmitter::InitParticleOnStrip(Particle& particle, const SurfaceFrame& frame, const uint16_t* indices,
                                              uint32_t indexCount)
{
    ParticleRandom& random = s_MeshEmitterRandom;
    InitParticleEnergy(random, particle, frame.deltaTime);
    const uint32_t k = indexCount;
    // The first draw is taken as it is; only a redraw walks forward. The caller made sure a sound
    // triangle exists, so this ends.
    uint32_t i = 2 + random.Next() % (k - 2);
    // In the strip 0,1,1,2,3 a first draw of 2 is degenerate; a redraw of 3 is too, and walks on
    // to 4, which is sound. If the walk reaches the end on a degenerate triangle, the outer loop
    // draws again.
    while (IsDegenerateTriangle(indices[i - 2], indices[i - 1], indices[i]))
    {
        i = 2 + random.Next() % (k - 2);
        while (IsDegenerateTriangle(indices[i - 2], indices[i - 1], indices[i]) && i + 1 < k)
            ++i;
    }
    float a = random.NextFloat();
    float b = random.NextFloat();
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    const float c = 1.0f - a - b;
    const uint16_t i0 = indices[i - 2], i1 = indices[i - 1], i2 = indices[i];
    const Vector3f q = frame.positions[i0] * a + frame.positions[i1] * b + frame.positions[i2] * c;
    if (frame.vertexNormals == nullptr)
        return InitParticleAtPoint(particle, frame, q, nullptr);
    const Vector3f m = frame.vertexNormals[i0] * a + frame.vertexNormals[i1] * b + frame.vertexNormals[i2] * c;
    InitParticleAtPoint(particle, frame, q, &m);
}

// Scale is applied to the point first and rotation only when it is added to the position, while
// frame.normals already contains both.
void MeshParticleEmitter::InitParticleAtPoint(Particle& particle, const SurfaceFrame& frame, const Vector3f& q,
                                              const Vector3f* m)
{
    ParticleRandom& random = s_MeshEmitterRandom;
    const Vector3f p = frame.scale.MultiplyVector3(q);
    Vector3f n(0, 0, 0);
    if (m != nullptr)
    {
        n = frame.normals.MultiplyVector3(*m);
        const float length = Magnitude(n);
        // A zero normal stays zero, which avoids a division by zero and simply means no push.
        if (length > 0.0f)
            n = n / length;
    }
    InitParticleStartPosition(random, particle, frame.velocity, frame.deltaTime);
    // Adds to the position left by InitParticleStartPosition, so it has to follow that call.
    particle.position = particle.position + frame.rotation.MultiplyVector3(p);
    // Without a normal n is zero and the range has no effect. With n = (0,1,0) and a pick of 2,
    // the velocity gains (0,2,0); a negative pick pushes the other way.
    particle.velocity = frame.velocity + n * LegacyRangedRandom(random, m_MinNormalVelocity, m_MaxNormalVelocity);
    InitParticleRandomMotion(random, particle, frame.rotation);
    InitParticleSize(random, particle);
}
