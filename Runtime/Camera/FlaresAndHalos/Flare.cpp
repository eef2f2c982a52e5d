/*
 * Draws lens flares and fades them in and out for each camera. A LensFlare component holds a
 * handle to an entry in the shared FlareManager and copies its settings there, while a FlareLayer
 * gives its camera a list of brightness values, one per entry. During a camera's render,
 * RenderFlares first moves these values towards visible or hidden with Update, then lets each
 * Flare asset write its elements as quads. Entries and brightness lists are matched by index, so
 * they have to grow together.
 */
#include "Runtime/Camera/FlaresAndHalos/Flare.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Objects/MessageHandler.h"
#include "Runtime/Core/Objects/MessageIdentifier.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ManagerContext.h"
#include "Runtime/Player/Modules/IRaycast.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr uint32_t kFlareMetaFlag = 0x800;
    constexpr uint32_t kFlareChannels = 13;

    PPtr<Material> s_FlareMaterial;

    uint8_t FlareByte(float c)
    {
        // Written as a negated test so that NaN also ends up as 0 and does not reach the cast.
        // Rounding is to the nearest, so 0.5 gives 128.
        if (!(c > 0.0f))
            return 0;
        if (c >= 1.0f)
            return 255;
        return static_cast<uint8_t>(c * 255.0f + 0.5f);
    }
}

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", kFlareMetaFlag);
    transfer.Transfer(m_Position, "m_Position", kFlareMetaFlag);
    transfer.Transfer(m_Size, "m_Size", kFlareMetaFlag);
    // The wrapper holds a reference to m_Color, so reading through it fills the element's own
    // field.
    SerializedColorRGBA color{m_Color};
    transfer.Transfer(color, "m_Color", kFlareMetaFlag);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

template<>
struct SerializeTraits<FlareElement> : RecordSerializeTraits<FlareElement, 32, false> {};

// ---------------------------------------------------------------------------------------------------
// The asset

void Flare::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Flare::RegisterClass, nullptr, nullptr, nullptr);
}

void Flare::RegisterClass()
{
    RegisterClassAfterBase<Flare, NamedObject>(&ProduceObjectOfClass<Flare>, false);
}

IMPLEMENT_OBJECT_TRANSFER(Flare)

template<class TransferFunction>
void Flare::TransferFields(TransferFunction& transfer)
{
    NamedObject::TransferFields(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", kFlareMetaFlag);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", kFlareMetaFlag);
    transfer.Transfer(m_Elements, "m_Elements", kFlareMetaFlag);
    transfer.Transfer(m_UseFog, "m_UseFog");
}

void Flare::PostLoad(int awakeMode)
{
    NamedObject::PostLoad(awakeMode);
    // -1 marks the half-texel size as unknown. Render then measures it again, which is needed
    // because loading may have brought in another texture.
    m_HalfTexelX = -1.0f;
    m_HalfTexelY = -1.0f;
}

void Flare::ResetToDefaults()
{
    // A new asset starts with one default element, so it has something to draw as soon as it gets
    // a texture.
    m_Elements.assign(1, FlareElement());
    m_UseFog = true;
    m_TextureLayout = 0;
}

// Finds the part of the texture that holds one image. The result's y is the distance from the top
// edge, which Render turns into a v coordinate with 1 - y. The half-texel insets hx and hy keep
// filtering from picking up neighbouring images.
Rectf Flare::GetImageRect(int layout, uint32_t image, float hx, float hy)
{
    // Columns as u from ... to, rows as distance from the top edge from ... to.
    float u0 = 0, u1 = 1, r0 = 0, r1 = 1;
    if (layout == 0)
    {
        if (image == 0)
            u0 = hx, u1 = 1 - hx, r0 = hy, r1 = 0.5f - hy;
        else
        {
            // Below the large image in the top half lie two columns of cells, each a quarter of
            // the height. Image 4 gives k = 3, column 1 and row 1, so u runs from 0.5 to 1 and the
            // rows from 0.75 to 1, before the insets.
            const uint32_t k = image - 1, col = k & 1, row = k >> 1;
            u0 = col * 0.5f + hx, u1 = (col + 1) * 0.5f - hx;
            r0 = 0.5f + row * 0.25f + hy, r1 = 0.5f + (row + 1) * 0.25f - hy;
        }
    }
    else if (layout == 1)
    {
        if (image == 0)
            u0 = 0, u1 = 1 - hx, r0 = 0, r1 = 0.5f - hy;
        else if (image == 1)
            u0 = 0, u1 = 0.5f - hx, r0 = 0.5f, r1 = 0.75f - hy;
        else if (image == 2)
            u0 = 0, u1 = 0.5f - hx, r0 = 0.75f, r1 = 1 - hy;
        else
        {
            // The small images fill the lower right quarter in cells of 0.25 by 0.125. Image 6
            // gives k = 3, column 1 and row 1, so u runs from 0.75 to 1 and the rows from 0.625 to
            // 0.75.
            const uint32_t k = image - 3, col = k & 1, row = k >> 1;
            u0 = 0.5f + col * 0.25f + hx, u1 = 0.5f + (col + 1) * 0.25f - hx;
            r0 = 0.5f + row * 0.125f + hy, r1 = 0.5f + (row + 1) * 0.125f - hy;
        }
    }
    else
    {
        // Layouts below 0 take layout 2's whole texture.
        const uint32_t g = layout >= 2 ? static_cast<uint32_t>(layout - 1) : 1u;
        // A plain grid of g by g cells, counted row by row from the top. Layout 3 gives g = 2, so
        // image 3 is the lower right quarter; indices are expected to stay below g * g.
        const uint32_t col = image % g, row = image / g;
        u0 = float(col) / g + hx, u1 = float(col + 1) / g - hx;
        r0 = float(row) / g + hy, r1 = float(row + 1) / g - hy;
    }
    return Rectf(u0, r0, u1 - u0, r1 - r0);
}

// Writes one quad per element along the line from the flare through the middle of the view. p is
// the flare in camera space and b the brightness after fading; the caller has already set the pass
// and the texture.
void Flare::Render(const Vector3f& p, const FlareEntry& entry, const ChannelAssignments& channels, float b)
{
    // Measured on first use after loading and then kept. Without a texture the insets are 0.
    if (m_HalfTexelX == -1.0f && m_HalfTexelY == -1.0f)
    {
        Texture* texture = m_FlareTexture;
        m_HalfTexelX = texture != nullptr ? 0.5f * texture->GetTexelSizeX() : 0.0f;
        m_HalfTexelY = texture != nullptr ? 0.5f * texture->GetTexelSizeY() : 0.0f;
    }
    const float d = p.x * p.x + p.y * p.y;
    float dirX = 1.0f, dirY = 0.0f;
    // Near the middle of the view the direction is undefined and the division would blow up, so
    // the default (1, 0) stays.
    if (d > 0.00001f)
    {
        const float length = std::sqrt(d);
        dirX = p.x / length, dirY = p.y / length;
    }
    if (m_UseFog)
        if (const RenderSettings* settings = GetRenderSettings())
            b *= 1.0f - settings->GetFogDensityAtDistance(p.z);
    if (m_Elements.empty())
        return;
    DynamicVBO& buffer = GetGfxDevice().GetDynamicVBO();
    void* memory = nullptr;
    void* indices = nullptr;
    const uint32_t vertexCount = 4u * static_cast<uint32_t>(m_Elements.size());
    if (!buffer.BeginChunk(kFlareChannels, vertexCount, 0, DynamicVBO::kChunkQuads, &memory, &indices))
        return;
    LineStripVertex* out = static_cast<LineStripVertex*>(memory);
    for (const FlareElement& element : m_Elements)
    {
        const Rectf rect = GetImageRect(m_TextureLayout, element.m_ImageIndex, m_HalfTexelX, m_HalfTexelY);
        const float leftU = rect.x, rightU = rect.x + rect.width, t = rect.y, s = rect.y + rect.height;
        // Half the quad's size grows with depth, which cancels the perspective shrink and keeps
        // the size on screen constant. A size of 10 at a depth of 5 gives 0.5; with m_Zoom and b =
        // 0.5 it gives 0.25.
        const float h = element.m_Size * p.z * (element.m_Zoom ? b * 0.01f : 0.01f);
        // (a, c) is the offset from the centre to a corner. Unrotated it is (h, h), an upright
        // square. Rotated, it points along the direction from the view's middle, and 1.4 is close
        // to the length of (1, 1), so both kinds come out about equally large.
        const float a = element.m_Rotate ? dirX * h * 1.4f : h;
        const float c = element.m_Rotate ? dirY * h * 1.4f : h;
        ColorRGBAf color = element.m_Color;
        // An element without the light's colour is dimmed by b in any case. One that uses the
        // light's colour is dimmed only with m_Fade; otherwise b affects it just through m_Zoom.
        if (element.m_UseLightColor)
        {
            color = ColorRGBAf(color.r * entry.color.r, color.g * entry.color.g, color.b * entry.color.b,
                               color.a * entry.color.a);
            if (element.m_Fade)
                color = ColorRGBAf(color.r * b, color.g * b, color.b * b, color.a * b);
        }
        else
            color = ColorRGBAf(color.r * b, color.g * b, color.b * b, color.a * b);
        const ColorRGBA32 bytes(FlareByte(color.r), FlareByte(color.g), FlareByte(color.b), FlareByte(color.a));
        // m_Position slides the element along the line: 0 is on the flare, 1 in the middle of the
        // view and 2 mirrored on the far side. With p.x = 3 the values 0, 0.5 and 2 give x = 3,
        // 1.5 and -3.
        const float x = (1.0f - element.m_Position) * p.x, y = (1.0f - element.m_Position) * p.y, z = p.z;
        *out++ = {Vector3f(x - a, y - c, z), bytes, Vector2f(rightU, 1 - t)};
        *out++ = {Vector3f(x + c, y - a, z), bytes, Vector2f(leftU, 1 - t)};
        *out++ = {Vector3f(x + a, y + c, z), bytes, Vector2f(leftU, 1 - s)};
        *out++ = {Vector3f(x - c, y + a, z), bytes, Vector2f(rightU, 1 - s)};
    }
    // The loop wrote four vertices for each element, exactly the count reserved by BeginChunk.
    buffer.EndChunk(vertexCount, 0);
    buffer.DrawChunk(channels);
}

// ---------------------------------------------------------------------------------------------------
// The manager

Material* InitFlareMaterial()
{
    // The material is created once and found again through its reference. If it no longer
    // resolves, or the shader was not found earlier, the creation is tried anew.
    if (Material* material = s_FlareMaterial)
        return material;
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-Flare") : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kHideFlagsHideAndDontSave);
    s_FlareMaterial = PPtr<Material>(material != nullptr ? material->GetInstanceID() : 0);
    return material;
}

FlareManager& FlareManager::Get()
{
    InitFlareMaterial();
    static FlareManager manager;
    return manager;
}

// Returns an index into m_Entries as the handle. A free slot is taken first: with slots 0 to 2 and
// slot 1 deleted, the next flare gets handle 1 again. The other settings of the entry are filled
// by UpdateFlare.
int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!m_Entries[i].used)
        {
            m_Entries[i].used = true;
            // Resets the slot for each camera, so the new flare fades in from 0 and does not
            // inherit the brightness of the old one.
            for (auto& [camera, brightness] : m_Brightness)
                brightness[i] = 0.0f;
            return static_cast<int>(i);
        }
    m_Entries.push_back(FlareEntry());
    // Every camera's list grows with m_Entries, which keeps the index i valid in both.
    for (auto& [camera, brightness] : m_Brightness)
        brightness.push_back(0.0f);
    return static_cast<int>(m_Entries.size() - 1);
}

// Copies a flare's current settings into its entry; a handle out of range is ignored. For a
// directional flare, position holds a direction. The brightness here is the flare's own strength,
// not the fade value kept per camera.
void FlareManager::UpdateFlare(int handle, PPtr<Flare> flare, const Vector3f& position, bool directional,
                               const ColorRGBAf& color, uint32_t layerBit, uint32_t ignoreLayers, float brightness,
                               float fadeSpeed)
{
    if (handle < 0 || static_cast<size_t>(handle) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[static_cast<size_t>(handle)];
    entry.flare = flare.GetInstanceID();
    entry.position = position;
    entry.directional = directional;
    entry.color = color;
    entry.layerBit = layerBit;
    entry.ignoreLayers = ignoreLayers;
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
}

void FlareManager::DeleteFlare(int handle)
{
    // The slot is marked free but not erased, because removing it would shift the entries behind
    // it and break their handles.
    if (handle >= 0 && static_cast<size_t>(handle) < m_Entries.size())
        m_Entries[static_cast<size_t>(handle)].used = false;
}

void FlareManager::AddCamera(int cameraID)
{
    // Adding a camera that is already known sets its values back to 0, so its flares fade in
    // again.
    m_Brightness[cameraID].assign(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(int cameraID)
{
    m_Brightness.erase(cameraID);
}

const std::vector<float>* FlareManager::GetBrightness(int cameraID) const
{
    auto found = m_Brightness.find(cameraID);
    return found != m_Brightness.end() ? &found->second : nullptr;
}

// Moves this camera's brightness for each used entry one step towards 1 if the flare is on screen
// and unobstructed, else towards 0. A camera that was not added is skipped.
void FlareManager::Update(Camera& camera, float deltaTime)
{
    auto found = m_Brightness.find(camera.GetInstanceID());
    if (found == m_Brightness.end())
        return;
    std::vector<float>& brightness = found->second;
    const Vector3f origin = camera.GetPosition();
    IRaycast* raycast = GetRaycastInterface();
    for (size_t i = 0; i < m_Entries.size() && i < brightness.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        // A flare whose own layer is among its ignored layers is not updated and keeps its value,
        // which is 0 for a new one.
        if (!entry.used || (entry.layerBit & entry.ignoreLayers) != 0)
            continue;
        const float step = entry.fadeSpeed * deltaTime;
        float g = 0.0f;
        // A directional entry is taken relative to the camera, so moving the camera without
        // turning it does not change where the flare appears. The far plane is for the same reason
        // tested just for positioned flares.
        const Vector3f v = camera.WorldToViewportPoint(entry.directional ? origin + entry.position : entry.position);
        const bool beyondFar = !entry.directional && v.z >= camera.GetFar();
        if (!beyondFar && v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f)
        {
            g = 1.0f;
            // Without a raycast service nothing can block the view, so a flare on screen counts as
            // visible.
            if (raycast != nullptr)
            {
                Ray ray;
                ray.m_Origin = origin;
                // The fixed length serves directional flares. For a positioned one it is replaced
                // by the distance to the flare, so objects behind the flare do not hide it.
                float length = 10000.0f;
                if (entry.directional)
                    ray.m_Direction = entry.position * -1.0f;
                else
                {
                    const Vector3f towards = entry.position - origin;
                    length = Magnitude(towards);
                    ray.m_Direction = length > 0.0f ? towards * (1.0f / length) : Vector3f(0, 0, 1);
                }
                const float directionLength = Magnitude(ray.m_Direction);
                if (directionLength > 0.0f)
                    ray.m_Direction = ray.m_Direction * (1.0f / directionLength);
                RaycastServiceHit hit;
                // The mask is inverted, so the ray can hit all layers but the ignored ones.
                if (raycast->Raycast(ray, ~entry.ignoreLayers, hit, length))
                    g = 0.0f;
            }
        }
        float& b = brightness[i];
        // Fading out runs at half the speed of fading in. With a fade speed of 3 and a frame of
        // 0.1 seconds, brightness rises by 0.3 or falls by 0.15, held between 0 and 1.
        if (g > b)
            b = std::min(b + step, 1.0f);
        else if (g < b)
            b = std::max(b - step * 0.5f, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    // Cameras that are gone take their brightness with them.
    for (auto it = m_Brightness.begin(); it != m_Brightness.end();)
        it = PPtr<Camera>::Resolve(it->first) == nullptr ? m_Brightness.erase(it) : std::next(it);
    Material* material = InitFlareMaterial();
    RenderManager* renderManager = GetRenderManagerPtr();
    // The camera comes from the render manager, so Camera::Render has to set the current camera ID
    // before it calls this.
    Camera* camera = renderManager != nullptr ? PPtr<Camera>::Resolve(renderManager->GetCurrentCameraID()) : nullptr;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr || camera == nullptr)
        return;
    const TimeManager* time = GetTimeManager();
    // Outside play mode a full second is assumed. With the default fade speed of 3 that is a step
    // of 3 up or 1.5 down, so flares appear or vanish in a single draw.
    Update(*camera, IsPlayMode() && time != nullptr ? time->GetDeltaTime() : 1.0f);
    const std::vector<float>* brightness = GetBrightness(camera->GetInstanceID());
    if (brightness == nullptr)
        return;

    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // Flare positions are transformed to camera space below, so the device's view matrix must not
    // transform them again. The early returns all lie before this change, so they have nothing to
    // restore.
    device.SetViewMatrix(identity);
    const Matrix4x4f m = camera->GetWorldToCameraMatrix();
    const float n = camera->GetNear();
    const FastPropertyName kFlareTextureName("_FlareTexture");
    Texture* lastTexture = nullptr;
    const ChannelAssignments* channels = nullptr;
    for (size_t i = 0; i < m_Entries.size() && i < brightness->size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        const float b = (*brightness)[i];
        if (!entry.used || !(b > 0.0f))
            continue;
        Flare* flare = PPtr<Flare>::Resolve(entry.flare);
        Texture* texture = flare != nullptr ? static_cast<Texture*>(flare->GetTexture()) : nullptr;
        if (texture == nullptr)
            continue;
        // A directional flare has no position, so its direction is reversed and stretched to twice
        // the near distance, which puts it just past the near plane. A near plane of 0.3 gives a
        // factor of -0.6.
        const Vector3f p = entry.directional ? m.MultiplyVector3(entry.position) * (-2.0f * n)
                                             : m.MultiplyPoint3(entry.position);
        // Neighbouring entries with the same texture share one pass set-up. The global texture is
        // set before the pass is applied, and a pass that gave no channels is tried again for the
        // next entry.
        if (texture != lastTexture || channels == nullptr)
        {
            Prismel::GetGlobalProperties().SetTexture(kFlareTextureName, texture);
            channels = material->SetPassWithShader(0, shader, 0);
            lastTexture = texture;
        }
        if (channels != nullptr)
            flare->Render(p, entry, *channels, b * entry.brightness);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// ---------------------------------------------------------------------------------------------------
// The components

void LensFlare::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &LensFlare::RegisterClass, &LensFlare::InitializeClass, nullptr, nullptr);
}

void LensFlare::RegisterClass()
{
    RegisterClassAfterBase<LensFlare, Behaviour>(&ProduceObjectOfClass<LensFlare>, false);
}

void LensFlare::InitializeClass()
{
    // Keeps the manager's entry in step when the object moves or turns; before the flare has a
    // handle, UpdateFlareEntry ignores the message.
    RegisterMessageCallback(
        kClassID, kTransformChanged,
        [](Object* receiver, int, MessageData&) { static_cast<LensFlare*>(receiver)->UpdateFlareEntry(); },
        kMessageParameterInt);
}

IMPLEMENT_OBJECT_TRANSFER(LensFlare)

template<class TransferFunction>
void LensFlare::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_Flare, "m_Flare", kFlareMetaFlag);
    SerializedColorRGBA color{m_Color};
    transfer.Transfer(color, "m_Color", kFlareMetaFlag);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    SerializedBitField ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
}

void LensFlare::ResetToDefaults()
{
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    // The mask has one bit per layer, so 6 stands for layers 1 and 2, which then do not block the
    // flare.
    m_IgnoreLayers = 6;
    m_Directional = false;
}

void LensFlare::PostLoad(int awakeMode)
{
    Behaviour::PostLoad(awakeMode);
    // A flare that has no handle yet is left out, because AddToManager sends its settings when it
    // is added.
    if ((awakeMode & 1) == 0 && m_Handle != -1)
        UpdateFlareEntry();
}

void LensFlare::AddToManager()
{
    // The handle has to be stored first, since UpdateFlareEntry does nothing while it is -1.
    m_Handle = FlareManager::Get().AddFlare();
    UpdateFlareEntry();
}

void LensFlare::RemoveFromManager()
{
    if (m_Handle != -1)
        FlareManager::Get().DeleteFlare(m_Handle);
    // Forgetting the handle stops later transform messages from writing into a slot that may
    // already belong to another flare.
    m_Handle = -1;
}

void LensFlare::UpdateFlareEntry()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (m_Handle == -1 || transform == nullptr)
        return;
    // A directional flare passes its forward axis in world space, so its place does not matter;
    // another passes its world position.
    const Vector3f position = m_Directional ? transform->TransformDirection(Vector3f(0, 0, 1)) : transform->GetPosition();
    FlareManager::Get().UpdateFlare(m_Handle, m_Flare, position, m_Directional, m_Color, 1u << gameObject->GetLayer(),
                                    m_IgnoreLayers, m_Brightness, m_FadeSpeed);
}

void FlareLayer::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &FlareLayer::RegisterClass, nullptr, nullptr, nullptr);
}

void FlareLayer::RegisterClass()
{
    RegisterClassAfterBase<FlareLayer, Behaviour>(&ProduceObjectOfClass<FlareLayer>, false);
}

// Brightness is kept under the ID of the Camera on the same game object. Without such a camera the
// layer registers nothing.
void FlareLayer::AddToManager()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (Component* camera = gameObject != nullptr ? gameObject->FindComponentOfExactClass(Camera::kClassID) : nullptr)
        FlareManager::Get().AddCamera(camera->GetInstanceID());
}

// If the camera component can no longer be found here, its list stays until RenderFlares drops the
// cameras that no longer resolve.
void FlareLayer::RemoveFromManager()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (Component* camera = gameObject != nullptr ? gameObject->FindComponentOfExactClass(Camera::kClassID) : nullptr)
        FlareManager::Get().RemoveCamera(camera->GetInstanceID());
}
