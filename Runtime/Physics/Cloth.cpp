/*
 * Holds what cloth components share: it turns a mesh into particles and drawn vertices, runs a kit
 * cloth on them and follows the cloth as it tears. SetupMeshData fills the arrays first,
 * FillClothDesc then cooks the kit mesh and lends those arrays to the kit, and AdoptKitCloth keeps
 * the result. UpdateMeshData afterwards carries what the kit wrote over to the drawn data. m_Remap
 * links drawn vertices to particles, and a count of pause reasons decides whether the cloth
 * sleeps. Setters store a value and also pass it to a live kit cloth.
 */
#include "Runtime/Physics/Cloth.h"

#include "Platform/Physics/PhysicsKit.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// xorshift-128, shared by every cloth.
struct ClothRandom
{
    // At least one word has to be non-zero, because a xorshift generator started from all zeros
    // produces nothing but zeros.
    uint32_t x = 1, y = 1812433254u, z = 1900727103u, w = 3690981084u;
};
ClothRandom gClothRandom;

void ReportClothValue(const char* message)
{
    LogDiagnostic(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0);
}

// A refused value is reported and replaced by the given one (itself possibly out of range).
float CheckClothRange(float value, bool zeroAllowed, bool oneIsMax)
{
    // The flag decides whether zero itself passes: a damping of 0 is accepted, a thickness of 0 is
    // reported.
    if (zeroAllowed ? value < 0.0f : value <= 0.0f)
    {
        ReportClothValue(zeroAllowed ? "value must be greater than or equal to 0" : "value must be greater than 0");
        return 0.0f;
    }
    if (oneIsMax && value > 1.0f)
    {
        ReportClothValue("value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

// Copies one vertex attribute into a flat array with room for `size` vertices. A channel that is
// absent, of another format or too narrow leaves the array empty, which UpdateMeshData takes as
// nothing to copy for torn vertices.
template<class T>
void CopyMeshChannel(const Mesh& mesh, int channel, uint32_t components, uint32_t count, std::vector<T>& out,
                     size_t size)
{
    const VertexData& data = mesh.GetVertexData();
    const bool usable = data.HasChannel(channel) &&
                        (channel == kChannelColor ? data.GetChannel(channel).format == kChannelFormatColor
                                                  : data.GetChannel(channel).format == kChannelFormatFloat) &&
                        data.GetChannel(channel).dimension >= components;
    if (!usable)
    {
        out.clear();
        out.shrink_to_fit();
        return;
    }
    // Entries beyond the copied vertices stay zero; they are the room for vertices that tearing
    // adds.
    out.assign(size * components, T());
    StrideIterator<uint8_t> source = data.MakeStrideIterator<uint8_t>(channel);
    for (uint32_t i = 0; i < count && i < mesh.GetVertexCount(); ++i, ++source)
        std::memcpy(&out[size_t(i) * components], &*source, sizeof(T) * components);
}
}

namespace Vorna
{
Cloth::Cloth(MemoryLabel label)
    : Behaviour(label),
      m_BendingStiffness(0.0f),
      m_StretchingStiffness(1.0f),
      m_Damping(0.0f),
      m_Thickness(0.2f),
      m_UseGravity(true),
      m_SelfCollision(false),
      m_ExternalAcceleration(0, 0, 0),
      m_RandomAcceleration(0, 0, 0)
{
}

Cloth::~Cloth()
{
    // The node is a member of this object, so it has to leave the fixed update list before the
    // object goes away.
    m_FixedUpdateNode.Unlink();
    // Cleanup is virtual; by now the subclass part is gone, so release the kit cloth here directly.
    Cloth::Cleanup();
}

void Cloth::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Cloth::RegisterClass, &Cloth::InitializeClass, nullptr, &Cloth::CleanupClass);
}

// No producer function is given, unlike for CharacterJoint, since this class serves as a base for
// concrete cloths.
void Cloth::RegisterClass() { RegisterClassAfterBase<Cloth, Behaviour>(nullptr, true); }

void Cloth::InitializeClass()
{
    ResetRandomGenerator();
    // Each loaded level starts the random sequence from the same state again. CleanupClass has to
    // unregister this same function.
    GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Register(&Cloth::ResetRandomGenerator);
}

void Cloth::CleanupClass() { GetRuntimeCallbackArrays()[kCallbackLevelLoaded].Unregister(&Cloth::ResetRandomGenerator); }

void Cloth::ResetRandomGenerator() { gClothRandom = ClothRandom(); }

float Cloth::NextRandom()
{
    ClothRandom& r = gClothRandom;
    const uint32_t t = r.x ^ (r.x << 11);
    r.x = r.y;
    r.y = r.z;
    r.z = r.w;
    r.w = r.w ^ (r.w >> 19) ^ t ^ (t >> 8);
    // The low 23 bits divided by 2 to the 23rd give a value from 0 up to but not including 1. A
    // float holds every such value exactly, so nothing rounds up to 1.
    return float(r.w & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

IMPLEMENT_OBJECT_TRANSFER(Cloth)

void Cloth::ResetToDefaults()
{
    m_BendingStiffness = 0.0f;
    m_StretchingStiffness = 1.0f;
    m_Damping = 0.0f;
    m_Thickness = 0.2f;
    m_UseGravity = true;
    m_SelfCollision = false;
    m_ExternalAcceleration = Vector3f(0, 0, 0);
    m_RandomAcceleration = Vector3f(0, 0, 0);
}

void Cloth::AddToManager() { GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, -1); }

void Cloth::RemoveFromManager() { GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode); }

Mesh* Cloth::GetMesh() const { return PPtr<Mesh>::Resolve(m_Mesh.GetInstanceID()); }

// Changes one flag and leaves the others as the kit has them. Without a kit cloth nothing is lost,
// since FillClothDesc works the flags out again from the fields.
void Cloth::SetKitFlag(uint32_t flag, bool on)
{
    if (m_Cloth != nullptr)
        m_Cloth->SetFlags(on ? (m_Cloth->GetFlags() | flag) : (m_Cloth->GetFlags() & ~flag));
}

void Cloth::SetThickness(float value)
{
    value = CheckClothRange(value, false, false);
    // Only a real change marks the cloth dirty, which makes FixedUpdate wake it. The kit is told
    // even when the value is the same, because PostLoad calls the setters with the fields' own
    // values to push freshly loaded data.
    if (value != m_Thickness)
    {
        m_Thickness = value;
        m_Dirty = true;
    }
    if (m_Cloth != nullptr)
    {
        m_Cloth->SetThickness(value);
        m_Cloth->SetSelfCollisionThickness(value);
    }
}

void Cloth::SetBendingStiffness(float value)
{
    value = CheckClothRange(value, true, true);
    if (value != m_BendingStiffness)
    {
        m_BendingStiffness = value;
        m_Dirty = true;
    }
    if (m_Cloth == nullptr)
        return;
    // A stiffness of zero is never sent as a number; the bending flag is switched off instead. The
    // value goes in before the flag, so bending is not switched on with an old stiffness.
    if (value > 0.0f)
        m_Cloth->SetBendingStiffness(value);
    SetKitFlag(physics::kClothBending, value > 0.0f);
}

void Cloth::SetStretchingStiffness(float value)
{
    value = CheckClothRange(value, false, true);
    if (value != m_StretchingStiffness)
    {
        m_StretchingStiffness = value;
        m_Dirty = true;
    }
    if (m_Cloth != nullptr)
        m_Cloth->SetStretchingStiffness(value);
}

void Cloth::SetDamping(float value)
{
    value = CheckClothRange(value, true, true);
    if (value != m_Damping)
    {
        m_Damping = value;
        m_Dirty = true;
    }
    if (m_Cloth == nullptr)
        return;
    if (value > 0.0f)
        m_Cloth->SetDampingCoefficient(value);
    // As with bending, zero damping means the flag is off and the kit keeps its former
    // coefficient.
    SetKitFlag(physics::kClothDamping, value > 0.0f);
}

void Cloth::SetUseGravity(bool value)
{
    if (value != m_UseGravity)
    {
        m_UseGravity = value;
        m_Dirty = true;
    }
    SetKitFlag(physics::kClothGravity, value);
}

void Cloth::SetSelfCollision(bool value)
{
    if (value != m_SelfCollision)
    {
        m_SelfCollision = value;
        m_Dirty = true;
    }
    SetKitFlag(physics::kClothSelfCollision, value);
}

void Cloth::SetVisibilityPause(bool paused)
{
    // Every pause has to be matched by one resume, as the count is shared with the disabled state.
    // A cloth both disabled and paused stands at 2; one resume leaves 1 and it stays asleep.
    m_PauseCount += paused ? 1 : -1;
    if (m_Cloth == nullptr)
        return;
    if (m_PauseCount != 0)
        Sleep();
    else
        WakeUp();
}

void Cloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Behaviour::SetEnabled(enabled);
    // Being disabled is one reason to sleep, counted once whether it came from the file or a call.
    if (enabled && m_DisabledCounted)
    {
        m_DisabledCounted = false;
        --m_PauseCount;
    }
    else if (!enabled && !m_DisabledCounted)
    {
        m_DisabledCounted = true;
        ++m_PauseCount;
    }
    // The count is kept up to date even without a kit cloth, and PostLoad applies it once one has
    // been created.
    if (m_Cloth == nullptr)
        return;
    if (m_PauseCount != 0)
        Sleep();
    else
        WakeUp();
}

void Cloth::Sleep()
{
    if (m_Cloth != nullptr && !m_Cloth->IsSleeping())
    {
        // Records that the component asked for this sleep. A cloth that the simulation has already
        // put to rest is left unmarked, so WakeUp will not stir it.
        m_PutToSleep = true;
        m_Cloth->PutToSleep();
    }
}

void Cloth::WakeUp()
{
    if (m_PutToSleep)
    {
        m_PutToSleep = false;
        if (m_Cloth != nullptr)
            m_Cloth->WakeUp(0.4f);
    }
}

// Releases the kit cloth and its cooked mesh, and may be called again when nothing is left. The
// pause count survives, because the reasons for a pause belong to the component and also hold for
// the next kit cloth.
void Cloth::Cleanup()
{
    if (m_Cloth != nullptr)
    {
        // The mesh can only be reached through the cloth, so it is fetched first, and it is
        // released last because the cloth is built on it.
        physics::ClothMesh& mesh = m_Cloth->GetClothMesh();
        m_Scene->ReleaseCloth(*m_Cloth);
        m_Cloth = nullptr;
        m_Scene = nullptr;
        if (physics::PhysicsSDK* sdk = GetPhysicsSDK())
            (void)sdk->ReleaseClothMesh(mesh);
    }
    // A mark left over from the released cloth would make WakeUp act on a new one that was never
    // put to sleep.
    m_PutToSleep = false;
    m_ParticleCount = m_SdkVertexCount = m_RenderVertexCount = 0;
    m_ProcessedIndexCount = m_SdkIndexCount = m_RenderIndexCount = 0;
}

// Takes over a new kit cloth along with the scene that must later release it. If creation failed,
// the cooked mesh has no cloth to own it and is released here; otherwise Cleanup finds it through
// the cloth.
void Cloth::AdoptKitCloth(physics::Cloth* cloth, physics::Scene* scene, physics::ClothMesh* mesh)
{
    if (cloth == nullptr)
    {
        if (physics::PhysicsSDK* sdk = GetPhysicsSDK(); sdk != nullptr && mesh != nullptr)
            (void)sdk->ReleaseClothMesh(*mesh);
        return;
    }
    m_Cloth = cloth;
    m_Scene = scene;
}

void Cloth::Deactivate(int operation)
{
    Behaviour::Deactivate(operation);
    Cleanup();
}

void Cloth::PostLoad(int awakeMode)
{
    // Loading may have changed the fields directly, so a cloth that already exists gets them
    // through the setters, which also check their ranges.
    if (m_Cloth != nullptr)
    {
        SetThickness(m_Thickness);
        SetBendingStiffness(m_BendingStiffness);
        SetStretchingStiffness(m_StretchingStiffness);
        SetDamping(m_Damping);
        SetUseGravity(m_UseGravity);
        SetSelfCollision(m_SelfCollision);
    }
    Behaviour::PostLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        // An existing cloth is kept and merely woken at the next fixed step, unless it was put to
        // sleep on purpose.
        if (m_Cloth != nullptr)
            m_Dirty = true;
        else
            Create();
    }
    else
        Cleanup();
    // A component loaded as disabled never went through SetEnabled, so its reason to sleep is
    // counted here. m_DisabledCounted keeps repeated loads from counting it twice.
    if (!GetEnabled() && !m_DisabledCounted)
    {
        m_DisabledCounted = true;
        ++m_PauseCount;
    }
    if (!GetEnabled() || m_PauseCount != 0)
        Sleep();
}

void Cloth::FixedUpdate()
{
    if (m_Cloth != nullptr)
    {
        Vector3f acceleration;
        // The factor runs from just above -1 up to 1. With an external value of 10, a random one
        // of 3 and a draw of 0.25 it is 0.5, which gives 11.5. Each axis takes its own draw from
        // the generator shared by all cloths.
        acceleration.x = m_ExternalAcceleration.x + m_RandomAcceleration.x * (1.0f - 2.0f * NextRandom());
        acceleration.y = m_ExternalAcceleration.y + m_RandomAcceleration.y * (1.0f - 2.0f * NextRandom());
        acceleration.z = m_ExternalAcceleration.z + m_RandomAcceleration.z * (1.0f - 2.0f * NextRandom());
        m_Cloth->SetExternalAcceleration(ToKit(acceleration));
        // A changed setting has no visible effect on a resting cloth, so it is woken; one that is
        // paused stays asleep.
        if (m_Dirty && !m_PutToSleep)
            m_Cloth->WakeUp(0.4f);
    }
    m_Dirty = false;
}

// Fills the particle and drawn arrays from the mesh and answers false if there is no mesh or no
// collision data. A bufferFactor of 2 or more reserves room for tearing. With keepParticles the
// vertex map is kept, no vertices are split and the texture coordinates, colours and tangents are
// left alone.
bool Cloth::SetupMeshData(bool toWorldSpace, bool keepParticles, int bufferFactor)
{
    const Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return false;
    std::vector<Vector3f> particles;
    std::vector<uint16_t> indices;
    if (!ExtractCollisionData(*mesh, particles, indices, m_Remap))
        return false;
    const uint32_t meshVertices = mesh->GetVertexCount();
    m_ParticleCount = uint32_t(particles.size());
    m_ProcessedIndexCount = uint32_t(indices.size());
    const VertexData& vertexData = mesh->GetVertexData();

    // Split: a repeated position whose texture coordinates or colour differ from those of the vertex it
    // merged into needs its own drawn vertex.
    m_Split = false;
    if (!keepParticles)
    {
        for (int channel : {kChannelTexCoord0, kChannelTexCoord1, kChannelColor})
        {
            if (m_Split || !vertexData.HasChannel(channel))
                continue;
            // Two floats of a texture coordinate take 8 bytes, a packed colour 4. The comparison
            // is bitwise, so the smallest difference is enough to split.
            const size_t bytes = channel == kChannelColor ? 4 : 8;
            StrideIterator<uint8_t> base = vertexData.MakeStrideIterator<uint8_t>(channel);
            const size_t stride = base.GetStride();
            const uint8_t* first = &*base;
            // Particle i is taken to be mesh vertex i, so only the vertices after the particles
            // can be repeats. With 24 vertices and 8 particles, vertices 8 to 23 are each compared
            // with the one they merged into.
            for (uint32_t i = m_ParticleCount; i < meshVertices && !m_Split; ++i)
                m_Split = std::memcmp(first + i * stride, first + size_t(m_Remap[i]) * stride, bytes) != 0;
        }
        if (!m_Split)
        {
            // An empty map means that every drawn vertex is its own particle; the code below and
            // UpdateMeshData test for exactly that.
            m_Remap.clear();
            m_Remap.shrink_to_fit();
        }
    }

    const uint32_t factor = uint32_t(std::max(bufferFactor, 1));
    // The arrays get their full size now, because the kit writes into them and they cannot grow
    // while it does. 100 particles with a factor of 2 give 200 places, half of them for torn
    // particles.
    const size_t particleCapacity = std::max<size_t>({m_ParticleCount, m_SdkVertexCount, size_t(factor) * m_ParticleCount});
    m_Positions.assign(particleCapacity, Vector3f(0, 0, 0));
    std::copy(particles.begin(), particles.end(), m_Positions.begin());
    m_Normals.assign(particleCapacity, Vector3f(0, 0, 0));
    m_Indices.assign(std::max<size_t>(indices.size(), size_t(factor) * indices.size()), 0);
    std::copy(indices.begin(), indices.end(), m_Indices.begin());
    // Parents tell which particle a torn one came from, so they are needed only when there is room
    // to tear.
    if (factor >= 2)
        m_Parents.assign(particleCapacity, 0);
    else
        m_Parents.clear();

    if (!m_Split)
    {
        m_RenderPositions.clear();
        m_RenderNormals.clear();
        m_RenderIndices.clear();
        m_RenderVertexCount = m_ParticleCount;
        m_RenderIndexCount = m_ProcessedIndexCount;
    }
    else
    {
        m_RenderIndices.clear();
        for (uint32_t s = 0; s < mesh->GetSubMeshCount(); ++s)
        {
            std::vector<int32_t> triangles;
            mesh->GetTriangles(triangles, s);
            // The corners are those of the mesh, in submesh order, so that corner t here matches
            // corner t of m_Indices, on which RetargetTornRenderIndices depends. Indices are
            // narrowed to 16 bits.
            for (int32_t index : triangles)
                m_RenderIndices.push_back(uint16_t(index));
        }
        m_RenderIndexCount = uint32_t(m_RenderIndices.size());
        m_RenderIndices.reserve(m_RenderIndices.size() + size_t(factor - 1) * m_ProcessedIndexCount);
        // Tearing adds one drawn vertex per new particle, not per mesh vertex: 24 mesh vertices, 8
        // particles and a factor of 2 need 24 + 8 = 32 places.
        m_RenderPositions.assign(meshVertices + size_t(factor - 1) * m_ParticleCount, Vector3f(0, 0, 0));
        m_RenderNormals.assign(m_RenderPositions.size(), Vector3f(0, 0, 0));
        m_RenderVertexCount = meshVertices;
    }

    if (vertexData.HasChannel(kChannelNormal) && vertexData.GetChannel(kChannelNormal).format == kChannelFormatFloat)
    {
        StrideIterator<Vector3f> normal = vertexData.MakeStrideIterator<Vector3f>(kChannelNormal);
        if (!m_Remap.empty())
        {
            // Where several vertices share a particle, the normal of the last one stays.
            for (uint32_t i = 0; i < meshVertices; ++i, ++normal)
                m_Normals[m_Remap[i]] = *normal;
        }
        else
        {
            for (uint32_t i = 0; i < m_ParticleCount; ++i, ++normal)
                m_Normals[i] = *normal;
        }
    }
    else
        LogDiagnostic("Cloth simulation requires normals!", 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID(), 0);

    if (!keepParticles)
    {
        // The attribute arrays are sized like the active positions, so torn vertices find room in
        // them too.
        const size_t size = GetActivePositions().size();
        CopyMeshChannel(*mesh, kChannelTexCoord0, 2, m_RenderVertexCount, m_UV0, size);
        CopyMeshChannel(*mesh, kChannelTexCoord1, 2, m_RenderVertexCount, m_UV1, size);
        CopyMeshChannel(*mesh, kChannelColor, 1, m_RenderVertexCount, m_Colors, size);
        CopyMeshChannel(*mesh, kChannelTangent, 4, m_RenderVertexCount, m_Tangents, size);
    }

    if (toWorldSpace)
    {
        Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
        if (transform != nullptr)
        {
            const Matrix4x4f toWorld = transform->GetLocalToWorldMatrix();
            // Directions use the matrix without scale, so that a scaled object does not stretch
            // its normals and tangents. Without a transform the data stays in local space.
            const Matrix4x4f rotation = transform->GetLocalToWorldMatrixNoScale();
            for (uint32_t i = 0; i < m_ParticleCount; ++i)
            {
                m_Positions[i] = toWorld.MultiplyPoint3(m_Positions[i]);
                m_Normals[i] = rotation.MultiplyVector3(m_Normals[i]);
            }
            // A tangent is four floats, and the fourth, its handedness, is not a direction and
            // stays as it is. The reserved zero entries have no length and remain zero rather than
            // being divided by it.
            for (size_t i = 0; i + 3 < m_Tangents.size(); i += 4)
            {
                Vector3f direction = rotation.MultiplyVector3(Vector3f(m_Tangents[i], m_Tangents[i + 1], m_Tangents[i + 2]));
                const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
                direction = length > 0.00001f ? direction * (1.0f / length) : Vector3f(0, 0, 0);
                m_Tangents[i] = direction.x;
                m_Tangents[i + 1] = direction.y;
                m_Tangents[i + 2] = direction.z;
            }
        }
    }
    // Equal counts mean nothing has torn yet; UpdateMeshData reacts only once the kit raises this
    // one.
    m_SdkVertexCount = m_ParticleCount;
    return true;
}

// Cooks the particles into a memory stream and builds the kit's mesh from it. The answer is null
// without an SDK or after a failure, and a failure is also reported.
physics::ClothMesh* Cloth::CookClothMesh(bool tearable)
{
    physics::PhysicsSDK* sdk = GetPhysicsSDK();
    if (sdk == nullptr)
        return nullptr;
    physics::ClothMeshDesc desc;
    desc.pointCount = m_ParticleCount;
    desc.points = reinterpret_cast<const physics::Vec3*>(m_Positions.data());
    desc.triangleCount = m_ProcessedIndexCount / 3;
    desc.triangles = m_Indices.data();
    // The index flag has to match m_Indices, whose elements are 16 bits wide.
    desc.flags = physics::kClothMesh16BitIndices | (tearable ? physics::kClothMeshTearable : 0u);
    MemoryStream stream(nullptr, 0);
    physics::ClothMesh* mesh = nullptr;
    if (physics::CookClothMesh(desc, stream).IsOk())
        mesh = sdk->CreateClothMesh(stream);
    if (mesh == nullptr)
        ReportError("Failed cooking cloth", __LINE__, GetInstanceID());
    return mesh;
}

// Hands the kit pointers to the arrays and counters, not copies. While a kit cloth uses them,
// these vectors must not be reallocated; UpdateMeshData therefore appends only to m_Remap and
// m_RenderIndices, which the kit never sees.
void Cloth::FillMeshData(physics::ClothMeshData& data)
{
    data.positions = reinterpret_cast<physics::Vec3*>(m_Positions.data());
    data.normals = m_Normals.empty() ? nullptr : reinterpret_cast<physics::Vec3*>(m_Normals.data());
    data.maxVertices = uint32_t(m_Positions.size());
    data.numVertices = &m_SdkVertexCount;
    data.indices = m_Indices.data();
    data.maxIndices = uint32_t(m_Indices.size());
    data.numIndices = &m_SdkIndexCount;
    if (!m_Parents.empty())
    {
        data.parentIndices = m_Parents.data();
        data.maxParentIndices = uint32_t(m_Parents.size());
        data.numParentIndices = &m_SdkParentCount;
    }
}

// Describes a new kit cloth from the fields and answers its cooked mesh, or null. The caller
// passes that mesh on to AdoptKitCloth, which sees to its release if no cloth comes of it.
physics::ClothMesh* Cloth::FillClothDesc(physics::ClothDesc& desc, bool tearable)
{
    FillMeshData(desc.meshData);
    GameObject* gameObject = GetGameObjectPtr();
    desc.collisionGroup = uint16_t(gameObject != nullptr ? gameObject->GetLayer() : 0);
    desc.clothMesh = CookClothMesh(tearable);
    desc.bendingStiffness = m_BendingStiffness;
    desc.stretchingStiffness = m_StretchingStiffness;
    desc.dampingCoefficient = m_Damping;
    desc.thickness = m_Thickness;
    desc.selfCollisionThickness = m_Thickness;
    desc.userData = this;
    // Each flag is set or cleared explicitly, so the description's defaults have no say. Bending
    // and damping follow the setters' rule that zero means off.
    auto flag = [&desc](uint32_t bit, bool on) { desc.flags = on ? (desc.flags | bit) : (desc.flags & ~bit); };
    flag(physics::kClothBending, m_BendingStiffness > 0.0f);
    flag(physics::kClothDamping, m_Damping > 0.0f);
    flag(physics::kClothGravity, m_UseGravity);
    flag(physics::kClothSelfCollision, m_SelfCollision);
    return desc.clothMesh;
}

// The kit tears by rewriting, in place, the triangle corners that move to a new particle. The drawn
// triangles of a split cloth name drawn vertices: such a corner moves to the new particle's drawn vertex.
// New particles are drawn in order after the mesh's vertices, so that vertex is the particle's index
// plus the number of mesh vertices beyond the particles.
void Cloth::RetargetTornRenderIndices()
{
    // Call this only after m_Remap and m_ParticleCount have grown by the same amount, which keeps
    // the offset constant. With 24 mesh vertices, 8 particles and one torn, it is 25 - 9 = 16, so
    // new particle 8 is drawn as vertex 24.
    const size_t offset = m_Remap.size() - m_ParticleCount;
    const size_t corners = std::min<size_t>({m_ProcessedIndexCount, m_RenderIndices.size(), m_Indices.size()});
    for (size_t t = 0; t < corners; ++t)
    {
        const uint16_t particle = m_Indices[t];
        const uint16_t drawn = m_RenderIndices[t];
        // The drawn vertex still stands for the particle at this corner, so the tear did not touch
        // it.
        if (drawn < m_Remap.size() && m_Remap[drawn] == particle)
            continue;
        const size_t moved = size_t(particle) + offset;
        // The map has to confirm the computed vertex; otherwise the corner keeps its old one.
        if (moved < m_Remap.size() && m_Remap[moved] == particle)
            m_RenderIndices[t] = uint16_t(moved);
    }
}

// Brings the drawn data up to date with what the kit has written: first new particles, then
// positions and normals, then triangles. The order matters, since the later steps read the map and
// the counts that the first one extends.
void Cloth::UpdateMeshData()
{
    const uint32_t particles = m_ParticleCount;
    const uint32_t sdkVertices = m_SdkVertexCount;
    uint32_t added = 0;
    if (sdkVertices > particles && sdkVertices <= m_Positions.size())
    {
        added = sdkVertices - particles;
        // New drawn vertices follow the mesh's vertices in a split cloth and the particles
        // otherwise. With 24 vertices on 8 particles the first new one is 24, and without a map it
        // is 8.
        const uint32_t start = m_Remap.empty() ? particles : uint32_t(m_Remap.size());
        if (!m_Remap.empty())
            for (uint32_t k = 0; k < added; ++k)
                m_Remap.push_back(uint16_t(particles + k));
        const size_t drawnCapacity = GetActivePositions().size();
        for (uint32_t k = 0; k < added; ++k)
        {
            const size_t target = size_t(start) + k;
            const uint32_t particle = particles + k;
            const size_t parent = particle < m_Parents.size() ? m_Parents[particle] : 0;
            if (target >= drawnCapacity || parent >= drawnCapacity)
                continue;
            // The kit supplies only positions and normals for a torn particle, so its other
            // attributes are copied from the parent. Empty arrays are skipped.
            auto copy = [&](auto& array, size_t components) {
                if (!array.empty() && (target + 1) * components <= array.size())
                    std::copy_n(array.begin() + parent * components, components, array.begin() + target * components);
            };
            copy(m_UV0, 2);
            copy(m_UV1, 2);
            copy(m_Colors, 1);
            copy(m_Tangents, 4);
        }
        // Raising the count here makes the next call see only particles torn since this one.
        m_ParticleCount = sdkVertices;
        m_RenderVertexCount += added;
    }
    if (!m_Remap.empty() && m_Split)
    {
        const size_t drawn = std::min(m_Remap.size(), m_RenderPositions.size());
        for (size_t i = 0; i < drawn; ++i)
        {
            // Drawn vertices that share a particle get the same position and normal, so a seam in
            // the texture does not open in the cloth.
            m_RenderPositions[i] = m_Positions[m_Remap[i]];
            m_RenderNormals[i] = m_Normals[m_Remap[i]];
        }
        // This runs before the processed index count moves on, so it looks only at triangles that
        // were already drawn; appended ones follow below.
        if (added != 0)
            RetargetTornRenderIndices();
        if (m_SdkIndexCount > m_ProcessedIndexCount && m_SdkIndexCount <= m_Indices.size())
        {
            for (uint32_t j = m_ProcessedIndexCount; j < m_SdkIndexCount; ++j)
            {
                const uint16_t index = m_Indices[j];
                m_RenderIndices.push_back(index < m_ParticleCount || index >= m_Remap.size() ? index : m_Remap[index]);
            }
            m_RenderIndexCount += m_SdkIndexCount - m_ProcessedIndexCount;
            m_ProcessedIndexCount = m_SdkIndexCount;
        }
    }
    else if (m_SdkIndexCount > m_ProcessedIndexCount && m_SdkIndexCount <= m_Indices.size())
    {
        // The particle triangles serve as the drawn ones here, so taking in appended triangles
        // only means moving the counts.
        m_ProcessedIndexCount = m_RenderIndexCount = m_SdkIndexCount;
    }
}
}
