/*
 * Renders the trees of a database as flat images into a shared atlas and derives the numbers the
 * billboards are drawn with. The constructor lays out one cell per prototype, makes a plain and a
 * mipmapped texture of the same size and a hidden camera aimed at them. UpdateImposters then feeds
 * the viewer's pitch and yaw to the tracker, which decides whether to draw and into which texture;
 * only then is the camera turned and RenderImposter run per cell. The tracker's last pitch also
 * feeds GetBillboardParams, so the billboards match the view the atlas was drawn from. Objects are
 * held as instance IDs and resolved on use, so one destroyed elsewhere reads as null.
 */
#include "Runtime/Terrain/ImposterRenderTexture.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Camera/Settings/RenderSettings.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshDrawing.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/ObjectDestruction.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kImposterPi = 3.14159265f;
constexpr float kImposterTurnThreshold = 0.0017453292f; // 0.1 degree
constexpr int kImposterSteadyUpdates = 16;

// The difference of two angles reduced to (-pi, pi].
float ReduceImposterAngle(float d)
{
    const float twoPi = 2.0f * kImposterPi;
    // Floor brings the value into [0, 2 pi) whatever its sign, and the step below folds the upper
    // half down. Yaws of 6.28 and 0.001 thus differ by about -0.004 rather than 6.279, so crossing
    // the full turn is not taken for a large one.
    d -= std::floor(d / twoPi) * twoPi;
    if (d > kImposterPi)
        d -= twoPi;
    return d;
}

Transform* ImposterTransformOf(Camera& camera)
{
    GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
} // namespace

void ComputeImposterLayout(const std::vector<float>& aspectRatios, int textureHeight, int maxTextureWidth,
                           std::vector<Rectf>& areas, int& width)
{
    areas.assign(aspectRatios.size(), Rectf(0, 0, 0, 0));
    float sum = 0.0f;
    for (float aspect : aspectRatios)
        sum += float(textureHeight) * std::min(aspect, 1.0f) + 1.0f;
    // An empty list gives n = 0, for which the search below ends at p = 1 and the width at 0; the
    // lower clamp then makes it 1, so the divisions by width stay defined.
    const unsigned n = static_cast<unsigned>(std::max(sum + 0.5f, 0.0f));
    unsigned p = 1;
    while (p < n)
        p <<= 1;
    // Picks the nearer power of two, the larger on a tie. Aspects 0.5 and 1 at height 256 sum to
    // 129 + 257 = 386, which lies 130 above 256 and 126 below 512, so the width becomes 512.
    width = int((n - p / 2) < (p - n) ? p / 2 : p);
    width = std::max(std::min(width, maxTextureWidth), 1);
    if (sum <= 0.0f)
        return;
    float offset = 0.0f;
    for (size_t i = 0; i < aspectRatios.size(); ++i)
    {
        // The share leaves out the gap pixel that sum includes, so the cells end slightly short of
        // 1: in the example above 128/386 + 256/386 is about 0.995.
        const float share = float(textureHeight) * std::min(aspectRatios[i], 1.0f) / sum;
        // One texel is cut from each side, so that neighbouring cells do not touch.
        areas[i] = Rectf(offset + 1.0f / float(width), 0.0f, share - 2.0f / float(width), 1.0f);
        offset += share;
    }
}

bool ImposterViewTracker::Update(float pitch, float yaw, bool textureCreated, bool& render)
{
    render = true;
    // Tested before the turn check, so this update draws the mipmapped texture even if the view
    // has just moved. After a turn, 16 quiet updates raise the count to 16 and the next one lands
    // here; the flag then keeps it from happening again until a turn clears it.
    if (steadyCount >= kImposterSteadyUpdates && !useMipmappedTexture)
    {
        useMipmappedTexture = true;
        lastPitch = pitch;
        lastYaw = yaw;
        return true;
    }
    bool switched = false;
    if (textureCreated)
    {
        // The comparison is with the last rendered view, not the previous update, so slow drift
        // adds up: at 0.04 degree per update the third one, at 0.12, renders. The initial
        // infinities fail the test and count as a turn.
        if (std::isfinite(lastPitch) && std::isfinite(lastYaw) &&
            std::fabs(ReduceImposterAngle(pitch - lastPitch)) < kImposterTurnThreshold &&
            std::fabs(ReduceImposterAngle(yaw - lastYaw)) < kImposterTurnThreshold)
        {
            ++steadyCount;
            render = false;
            return false;
        }
        // A turn restarts the count and falls back to the plain texture. A texture that is not
        // created skips this block: it is drawn again with the count and the choice of texture
        // unchanged.
        steadyCount = 0;
        if (useMipmappedTexture)
        {
            useMipmappedTexture = false;
            switched = true;
        }
    }
    lastPitch = pitch;
    lastYaw = yaw;
    return switched;
}

// Returns the instance ID, or 0 when no object could be made. The destructor destroys the texture.
// PostLoad comes last so that it sees all the settings made before it.
int32_t ImposterRenderTexture::CreateImposterTexture(int width, int height, bool mipmaps)
{
    auto* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::kClassID, 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return 0;
    texture->ResetToDefaults();
    texture->SetHideFlags(kHideFlagsHideAndDontSave);
    texture->SetName("Tree Imposter Texture");
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(0);
    texture->SetDepthFormat(1);
    texture->SetMipMap(mipmaps);
    texture->SetMipBias(-1.0f);
    texture->SetSRGBReadWrite(false);
    texture->PostLoad(kAwakeFromCode);
    return texture->GetInstanceID();
}

ImposterRenderTexture::ImposterRenderTexture(TreeDatabase& database) : m_Database(&database)
{
    m_CameraToWorld.SetIdentity();
    if (!RenderTexture::IsEnabled())
        return;
    // Set before the camera exists, so it speaks for render textures alone; UpdateImposters checks
    // for the camera separately.
    m_Supported = true;
    std::vector<float> aspects;
    aspects.reserve(database.m_PrototypeRecords.size());
    for (const TreeDatabase::Prototype& record : database.m_PrototypeRecords)
        aspects.push_back(record.treeAspectRatio);
    // Done once: the cells and the width belong to the prototypes present now and are not laid out
    // again for later ones.
    ComputeImposterLayout(aspects, kTextureHeight, kMaxTextureWidth, m_Areas, m_Width);

    m_Texture = CreateImposterTexture(m_Width, kTextureHeight, false);
    m_MipmappedTexture = CreateImposterTexture(m_Width, kTextureHeight, true);

    GameObject* cameraObject = CreateGameObjectWithFlags("Imposter Camera", true, kHideFlagsHideAndDontSave, {"Camera"});
    Camera* camera = cameraObject != nullptr
                         ? static_cast<Camera*>(cameraObject->FindComponentOfExactClass(Camera::kClassID))
                         : nullptr;
    // Kept even if the object has no camera component, so that the destructor can still destroy
    // it.
    if (cameraObject != nullptr)
        m_CameraObject = cameraObject->GetInstanceID();
    if (camera == nullptr)
        return;
    // Must agree with the tracker, which starts with useMipmappedTexture true: UpdateImposters
    // changes the target only when that flag flips.
    camera->SetTargetTexture(GetMipmappedTexture());
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0.2f, 0.2f, 0.2f, 0.0f));
    camera->SetOrthographic(true);
    // The mask selects no layer because RenderImposter draws the tree meshes itself.
    camera->SetCullingMask(0);
    camera->SetEnabled(false);
}

// The camera object goes first, so it no longer targets the textures when they are destroyed.
ImposterRenderTexture::~ImposterRenderTexture()
{
    if (GameObject* cameraObject = PPtr<GameObject>::Resolve(m_CameraObject))
        DestroyObjectImmediate(cameraObject);
    if (RenderTexture* texture = PPtr<RenderTexture>::Resolve(m_Texture))
        DestroySingleObject(texture);
    if (RenderTexture* texture = PPtr<RenderTexture>::Resolve(m_MipmappedTexture))
        DestroySingleObject(texture);
}

Camera* ImposterRenderTexture::GetCamera() const
{
    GameObject* cameraObject = PPtr<GameObject>::Resolve(m_CameraObject);
    return cameraObject != nullptr ? static_cast<Camera*>(cameraObject->FindComponentOfExactClass(Camera::kClassID))
                                   : nullptr;
}

RenderTexture* ImposterRenderTexture::GetPlainTexture() const
{
    return PPtr<RenderTexture>::Resolve(m_Texture);
}

RenderTexture* ImposterRenderTexture::GetMipmappedTexture() const
{
    return PPtr<RenderTexture>::Resolve(m_MipmappedTexture);
}

RenderTexture* ImposterRenderTexture::GetTexture() const
{
    return m_Tracker.useMipmappedTexture ? GetMipmappedTexture() : GetPlainTexture();
}

bool ImposterRenderTexture::UpdateImposters(Camera& renderingCamera)
{
    Camera* camera = GetCamera();
    if (!m_Supported || camera == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();

    // Angles in radians. Only pitch and yaw are used, so rolling the viewer never redraws the
    // atlas.
    Vector3f euler(0, 0, 0);
    if (Transform* transform = ImposterTransformOf(renderingCamera))
        QuaternionToEuler(transform->GetRotation(), euler);
    // Fetched before Update, which may flip the flag: the created test concerns the texture in use
    // until now.
    RenderTexture* current = GetTexture();
    const bool wasMipmapped = m_Tracker.useMipmappedTexture;
    bool render = false;
    const bool switched = m_Tracker.Update(euler.x, euler.y, current != nullptr && current->IsCreated(), render);
    if (!render)
        return false;
    if (m_Tracker.useMipmappedTexture != wasMipmapped)
        camera->SetTargetTexture(GetTexture());

    Transform* cameraTransform = ImposterTransformOf(*camera);
    // The tracker has already changed its choice, so a switch is reported even though nothing is
    // drawn.
    if (cameraTransform == nullptr)
        return switched;
    constexpr float kRadToDeg = 57.295776f;
    cameraTransform->SetEulerAngles(Vector3f(euler.x * kRadToDeg, euler.y * kRadToDeg, 0.0f));
    m_CameraToWorld = camera->GetCameraToWorldMatrix();

    RenderManager& renderManager = GetRenderManager();
    const int previousCamera = renderManager.GetCurrentCameraID();
    // RenderImposter leaves the camera on the last cell with clearing off. Both are reset here so
    // that the whole atlas is cleared once before the cells are drawn.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera->SetClearFlags(Camera::kClearSolidColor);
    renderManager.SetCurrentCameraID(camera->GetInstanceID());
    camera->SetupRender(2);
    camera->Clear(false);
    if (const RenderSettings* settings = GetRenderSettings())
        settings->ApplyFogAndAmbient();

    // Prototypes added after construction have no cell and are left out by the second bound.
    for (size_t i = 0; i < m_Database->m_PrototypeRecords.size() && i < m_Areas.size(); ++i)
        RenderImposter(m_Areas[i], m_Database->m_PrototypeRecords[i]);

    // The current camera is global state, so the caller's camera is put back and set up again.
    renderManager.SetCurrentCameraID(previousCamera);
    if (Camera* previous = PPtr<Camera>::Resolve(previousCamera))
        previous->SetupRenderAsCurrent();
    return switched;
}

void ImposterRenderTexture::RenderImposter(const Rectf& area, const TreeDatabase::Prototype& record)
{
    Mesh* mesh = record.mesh;
    Camera* camera = GetCamera();
    if (record.imposterMaterials.empty() || mesh == nullptr || camera == nullptr)
        return;
    Transform* transform = ImposterTransformOf(*camera);
    if (transform == nullptr)
        return;
    // The middle of the tree's height range, measured down from its visible top: height 10 and
    // visible height 10 give y = 5. With width 4 the camera backs off 2 x 14 = 28 units, which in
    // an orthographic view changes no sizes.
    const Vector3f middle(0.0f, record.treeVisibleHeight - record.treeHeight * 0.5f, 0.0f);
    const Vector3f forward = RotateVectorByQuat(transform->GetRotation(), Vector3f(0, 0, 1));
    transform->SetPosition(middle + forward * (-2.0f * (record.treeHeight + record.treeWidth)));

    // Clearing here would endanger the cells already drawn.
    camera->SetClearFlags(Camera::kClearNothing);
    camera->SetNormalizedViewportRect(area);
    camera->SetAspect(std::min(record.treeAspectRatio, 1.0f));
    // Half of the view's height. A tree 10 high and 4 wide gets size 5 and aspect 0.4, a view of 4
    // x 10; one 4 high and 10 wide gets aspect 1 and a 10 x 10 view, so its full width still fits.
    camera->SetOrthographicSize(std::max(record.treeHeight, record.treeWidth) * 0.5f);
    camera->SetupRender(2);

    const int submeshCount = int(mesh->GetSubMeshCount());
    for (size_t i = 0; i < record.imposterMaterials.size(); ++i)
    {
        // Material i draws submesh i; a null material or one beyond the mesh's submeshes is
        // skipped.
        Material* material = record.GetImposterMaterial(int(i));
        if (material == nullptr || int(i) >= submeshCount)
            continue;
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
        {
            if (!PassRequiredOptionsSatisfied(pass, *material))
                continue;
            if (const ChannelAssignments* channels = material->SetPass(pass, 0))
                DrawSpriteMesh(*channels, *mesh, Vector3f(0, 0, 0), Quaternionf::Identity(), int(i));
        }
    }
}

void ImposterRenderTexture::ComputeBillboardParams(float pitch, float& offset, float& fade)
{
    // Before the first render there is no pitch yet: a level view, rather than NaN in the shaders.
    if (!std::isfinite(pitch))
        pitch = 0.0f;
    // Radians to degrees. Pitches just below a full turn become negative, so 330 degrees reads as
    // -30.
    float a = pitch * 0.5f / kImposterPi * 360.0f;
    if (a > 90.0f)
        a -= 360.0f;
    // 0 for a level view and 1 looking straight up or down; 30 degrees gives about 0.134.
    offset = 1.0f - std::cos(a * (kImposterPi / 180.0f));
    fade = 0.0f;
    if (std::fabs(a) >= 40.0f)
    {
        // A smooth step from 40 to 90 degrees: at 65 degrees t = 0.5 and fade = 0.5. The floor of
        // 0.1 below hides the start of the curve, so fade begins to rise only near 50 degrees.
        const float t = std::clamp((std::fabs(a) - 40.0f) / 50.0f, 0.0f, 1.0f);
        fade = 3.0f * t * t - 2.0f * t * t * t;
    }
    fade = std::max(fade, 0.1f);
}

void ImposterRenderTexture::GetBillboardParams(float& offset, float& fade) const
{
    ComputeBillboardParams(m_Tracker.lastPitch, offset, fade);
}
