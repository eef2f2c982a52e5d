/*
 * Collects halo entries in a manager and draws them for a camera as one triangle strip. A Halo
 * component takes a handle in AddToManager, and UpdateHaloEntry then copies its colour, size,
 * layer bit and position into the entry with that handle. For drawing, WriteHaloVertices culls and
 * fades the entries and emits camera-space vertices, which Render submits with one shared
 * material. Handle 0 means that the component has no entry, so updates before AddToManager or
 * after RemoveFromManager do nothing.
 */
#include "Runtime/Camera/FlaresAndHalos/Halo.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr uint32_t kHaloChannels = 13;
    constexpr uint32_t kHaloSerializedFlag = 0x800;

    PPtr<Material> s_HaloMaterial;

    // Scales all four channels by k/256, truncating. k runs from 0 to 256: 256 leaves the colour
    // unchanged, and 129 turns 128 into 64.
    ColorRGBA32 FadedHaloColor(ColorRGBA32 c, int k)
    {
        return ColorRGBA32(static_cast<uint8_t>(c.r * k / 256), static_cast<uint8_t>(c.g * k / 256),
                           static_cast<uint8_t>(c.b * k / 256), static_cast<uint8_t>(c.a * k / 256));
    }
}

// ---------------------------------------------------------------------------------------------------
// The manager

HaloManager* GetHaloManagerPtr()
{
    return GetManagerOfClass<HaloManager>(kHaloManager);
}

void HaloManager::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &HaloManager::RegisterClass, nullptr, nullptr, nullptr);
}

void HaloManager::RegisterClass()
{
    RegisterClassAfterBase<HaloManager, LevelGameManager>(&ProduceObjectOfClass<HaloManager>, false);
}

HaloManager::~HaloManager()
{
    if (m_Registered)
        if (RenderManager* renderManager = GetRenderManagerForHalos())
            renderManager->RemoveCameraRenderable(*this);
}

void HaloManager::PostLoad(int awakeMode)
{
    LevelGameManager::PostLoad(awakeMode);
    if (m_Registered)
        return;
    // Without a render manager the flag stays false, so a later PostLoad tries again; once it is
    // set, repeated loads cannot register the manager twice.
    if (RenderManager* renderManager = GetRenderManagerForHalos())
    {
        renderManager->AddCameraRenderable(*this, kRenderQueue);
        m_Registered = true;
    }
}

int HaloManager::AddHalo()
{
    HaloEntry entry;
    entry.position = Vector3f(0, 0, 0);
    entry.color = ColorRGBA32(0, 0, 0, 255);
    entry.size = 1.0f;
    // Entries are appended and erased in order, so handles ascend and the last one is the highest.
    // With 1, 2, 3, deleting 2 makes the next handle 4, but deleting 3 hands out 3 again, so an
    // owner must forget a deleted handle.
    entry.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    entry.layerBit = 1;
    m_Halos.push_back(entry);
    return entry.handle;
}

void HaloManager::UpdateHalo(int handle, ColorRGBA32 color, uint32_t layerBit, const Vector3f& position, float size)
{
    for (HaloEntry& entry : m_Halos)
        if (entry.handle == handle)
        {
            entry.color = color;
            entry.layerBit = layerBit;
            entry.position = position;
            entry.size = size;
            return;
        }
}

void HaloManager::DeleteHalo(int handle)
{
    auto found = std::find_if(m_Halos.begin(), m_Halos.end(), [handle](const HaloEntry& e) { return e.handle == handle; });
    if (found != m_Halos.end())
        m_Halos.erase(found);
}

int WriteHaloVertices(const HaloEntry* entries, int count, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                      LineStripVertex* output)
{
    int drawn = 0;
    for (int i = 0; i < count; ++i)
    {
        const HaloEntry& entry = entries[i];
        const float s = entry.size;
        // Not positive: the fade below would divide by nothing.
        if (!(s > 0.0f) || (cullingMask & entry.layerBit) == 0)
            continue;
        const Vector3f p = worldToCamera.MultiplyPoint3(entry.position);
        // Requires the centre to be at least one radius in front of the camera: with size 5, z =
        // -5 passes and z = -4 is skipped. Only depth is tested, not the sides of the view.
        if (!(p.z <= -s))
            continue;
        ColorRGBA32 color = entry.color;
        if (p.z > -2.0f * s)
        {
            // Fades between two radii and one radius away, so a halo doesn't pop out at the cull
            // distance. With s = 2, z = -4 gives 256 (full), z = -3 gives 129, and z = -2 gives 1,
            // which truncates every channel to 0.
            const int k = static_cast<int>(std::floor(-255.0f * p.z / s - 255.0f + 0.5f)) + 1;
            color = FadedHaloColor(color, std::clamp(k, 0, 256));
        }
        // Towards the camera is +z, so the centre is raised a third of the radius above the rim,
        // making a shallow cone. After the depth test it still lies in front of the eye.
        const Vector3f centre(p.x, p.y, p.z + 0.333f * s);
        // Corners and edge midpoints of a square of side 2s, in order around it. The offsets are
        // in camera space, which is what makes the halo face the camera.
        const Vector3f rim[8] = {Vector3f(p.x - s, p.y, p.z),     Vector3f(p.x - s, p.y - s, p.z),
                                 Vector3f(p.x, p.y - s, p.z),     Vector3f(p.x + s, p.y - s, p.z),
                                 Vector3f(p.x + s, p.y, p.z),     Vector3f(p.x + s, p.y + s, p.z),
                                 Vector3f(p.x, p.y + s, p.z),     Vector3f(p.x - s, p.y + s, p.z)};
        const Vector2f rimUV[8] = {Vector2f(0, 0.5f), Vector2f(0, 0), Vector2f(0.5f, 0), Vector2f(1, 0),
                                   Vector2f(1, 0.5f), Vector2f(1, 1), Vector2f(0.5f, 1), Vector2f(0, 1)};
        // Indexed by drawn, not i, so skipped entries leave no gap in the strip. The output needs
        // room for count * 21 vertices.
        LineStripVertex* out = output + drawn * HaloManager::kVerticesPerHalo;
        auto put = [&out, color](const Vector3f& position, const Vector2f& uv) {
            out->position = position;
            out->color = color;
            out->uv = uv;
            ++out;
        };
        const Vector2f centreUV(0.5f, 0.5f);
        // Returning to the centre between rim points turns the strip into a fan of eight visible
        // triangles; the others repeat a vertex and have no area. The doubled centres at both ends
        // join neighbouring halos without a visible bridge. The total is 1 + 16 + 2 + 2 = 21.
        put(centre, centreUV);
        for (int r = 0; r < 8; ++r)
        {
            put(centre, centreUV);
            put(rim[r], rimUV[r]);
        }
        put(centre, centreUV);
        put(rim[0], rimUV[0]);
        put(centre, centreUV);
        put(centre, centreUV);
        ++drawn;
    }
    return drawn;
}

Material* InitHaloMaterial()
{
    if (Material* material = s_HaloMaterial)
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Halo") : nullptr;
    // A failed lookup isn't remembered, so the next PostLoad or Render searches again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kHideFlagsHideAndDontSave);
    s_HaloMaterial = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
    return material;
}

void HaloManager::Render(Camera& camera, bool replacementShader)
{
    if (m_Halos.empty() || replacementShader)
        return;
    Material* material = InitHaloMaterial();
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    // The cap counts entries before culling, so those past the first 3120 are not drawn even when
    // earlier ones are hidden.
    const int n = std::min(static_cast<int>(m_Halos.size()), kMaxHalos);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& buffer = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!buffer.BeginChunk(kHaloChannels, static_cast<uint32_t>(n * kVerticesPerHalo), 0,
                           DynamicVBO::kChunkTriangleStrip, &vertices, &indices))
        return;
    const int drawn = WriteHaloVertices(m_Halos.data(), n, camera.GetWorldToCameraMatrix(), camera.GetCullingMask(),
                                        static_cast<LineStripVertex*>(vertices));
    buffer.EndChunk(static_cast<uint32_t>(drawn * kVerticesPerHalo), 0);

    // The vertices are already in camera space, so the view matrix must be identity while drawing
    // or it would be applied twice. Both matrices are put back even if the pass could not be set.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    if (const ChannelAssignments* channels = material->SetPassWithShader(0, shader, 0))
        buffer.DrawChunk(*channels);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// ---------------------------------------------------------------------------------------------------
// The component

void Halo::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Halo::RegisterClass, &Halo::InitializeClass, nullptr, nullptr);
}

void Halo::RegisterClass()
{
    RegisterClassAfterBase<Halo, Behaviour>(&ProduceObjectOfClass<Halo>, false);
}

void Halo::InitializeClass()
{
    // Keeps the entry's position in step when the transform changes, as Render reads only the
    // manager's copy.
    RegisterMessageCallback(kClassID, kTransformChanged,
                            [](Object* receiver, int, MessageData&) { static_cast<Halo*>(receiver)->UpdateHaloEntry(); },
                            kMessageParameterInt);
}

IMPLEMENT_OBJECT_TRANSFER(Halo)

template<class TransferFunction>
void Halo::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_Color, "m_Color", kHaloSerializedFlag);
    transfer.Transfer(m_Size, "m_Size", kHaloSerializedFlag);
}

void Halo::ResetToDefaults()
{
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    if ((awakeMode & 1) == 0)
        UpdateHaloEntry();
    InitHaloMaterial();
}

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManagerPtr();
    if (manager == nullptr)
        return;
    m_Handle = manager->AddHalo();
    // Replaces the black, size 1 placeholder that AddHalo created.
    UpdateHaloEntry();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* manager = GetHaloManagerPtr(); manager != nullptr && m_Handle != 0)
        manager->DeleteHalo(m_Handle);
    // Cleared even without a manager, since the old number may later belong to another halo.
    m_Handle = 0;
}

// SetColor and SetSize change only the component's fields, so this must run afterwards for the
// change to show. Layer 5 becomes bit 32, which is tested against the camera's culling mask.
void Halo::UpdateHaloEntry()
{
    HaloManager* manager = GetHaloManagerPtr();
    GameObject* gameObject = GetGameObjectPtr();
    if (m_Handle == 0 || manager == nullptr || gameObject == nullptr)
        return;
    Transform* transform = gameObject->GetTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    manager->UpdateHalo(m_Handle, m_Color, 1u << gameObject->GetLayer(), position, m_Size);
}

void HaloLayer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &HaloLayer::RegisterClass, nullptr, nullptr, nullptr);
}

void HaloLayer::RegisterClass()
{
    RegisterClassAfterBase<HaloLayer, Behaviour>(&ProduceObjectOfClass<HaloLayer>, false);
}
