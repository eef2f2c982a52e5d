/*
 * Draws a material a second time over the renderers that a projector's frustum touches.
 * RenderRenderable hands the manager's current cull results to Render, which builds world-space
 * matrices from the projector's transform and clip settings, rejects renderers by bounding box and
 * layer, and draws the remaining ones once per material pass. CheckConsistency keeps the clip
 * range and the sizes away from zero, which the divisions in the matrices depend on. AddToManager
 * and RemoveFromManager keep m_Registered in step with the manager, so the destructor knows
 * whether it still has to leave it.
 */
#include "Runtime/Camera/Rendering/Projector.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraTransfer.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Shader.h"

#include <cmath>

namespace
{
    // Used without a material and in place of 2000; it lies just past every queue up to 2500.
    constexpr int kProjectorDefaultQueue = 2501;

    // Multiplies from left to right, so the last factor is the first to act on a point: {A, B, C}
    // gives A * B * C. An empty list gives the identity.
    Matrix4x4f ProjectorProduct(std::initializer_list<Matrix4x4f> factors)
    {
        Matrix4x4f result;
        result.SetIdentity();
        for (const Matrix4x4f& factor : factors)
        {
            Matrix4x4f next;
            MultiplyMatrices4x4(result, factor, next);
            result = next;
        }
        return result;
    }

    Matrix4x4f ProjectorScale(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(x, y, z));
        return m;
    }

    Matrix4x4f ProjectorTranslate(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, y, z));
        return m;
    }

    // The identity with its first row (0, 0, 1, 0): x becomes the depth.
    Matrix4x4f DepthToX()
    {
        Matrix4x4f m;
        m.SetIdentity();
        // Elements 0, 4, 8 and 12 form the first row because storage runs column by column. The
        // point (3, 7, 20) comes out as (20, 7, 20).
        m[0] = 0.0f;
        m[4] = 0.0f;
        m[8] = 1.0f;
        m[12] = 0.0f;
        return m;
    }

    // Magnitudes below 1e-8 become 1e-8 with their sign.
    float AwayFromZero(float value)
    {
        // Zero counts as positive and becomes 1e-8, while -1e-9 becomes -1e-8.
        if (std::fabs(value) < 1e-8f)
            return value < 0.0f ? -1e-8f : 1e-8f;
        return value;
    }

    // The planes face inwards. A box is rejected when even its nearest corner lies behind one
    // plane: for the plane x >= 0, a centre at -2 with extent 3 reaches 1 and stays, with extent 1
    // it reaches -1 and goes. A box near a frustum corner can pass while outside, which costs a
    // draw but drops nothing visible.
    bool BoxInsidePlanes(const AABB& box, const CullPlane planes[6])
    {
        for (int i = 0; i < 6; ++i)
        {
            const CullPlane& p = planes[i];
            const float centre = p.a * box.m_Center.x + p.b * box.m_Center.y + p.c * box.m_Center.z + p.d;
            const float reach = std::fabs(p.a) * box.m_Extents.x + std::fabs(p.b) * box.m_Extents.y +
                                std::fabs(p.c) * box.m_Extents.z;
            if (centre + reach < 0.0f)
                return false;
        }
        return true;
    }

    // An unknown name gives -1, which Render's setMatrix skips.
    int ProjectorMatrixIndex(const char* name)
    {
        int index = -1;
        return GetBuiltinMatrixParamIndexByName(name, index) ? index : -1;
    }
}

void Projector::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Projector::RegisterClass, &Projector::InitializeClass, nullptr, nullptr);
}

void Projector::RegisterClass()
{
    RegisterClassAfterBase<Projector, Behaviour>(&ProduceObjectOfClass<Projector>, false);
}

void Projector::InitializeClass()
{
    // The second name has to match the string TransferFields uses, or data under the first name
    // finds no field.
    RegisterFieldRename(GetClassStringStatic(), "m_IsOrthoGraphic", "m_Orthographic");
    RegisterFieldRename(GetClassStringStatic(), "m_OrthoGraphicSize", "m_OrthographicSize");
}

Projector::~Projector()
{
    // Destruction while still registered would leave the manager holding a dead renderable.
    if (m_Registered)
        if (RenderManager* manager = GetRenderManagerPtr())
            manager->RemoveCameraRenderable(*this);
}

IMPLEMENT_OBJECT_TRANSFER(Projector)

template<class TransferFunction>
void Projector::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NearClipPlane, "m_NearClipPlane");
    transfer.Transfer(m_FarClipPlane, "m_FarClipPlane");
    transfer.Transfer(m_FieldOfView, "m_FieldOfView");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_Orthographic, "m_Orthographic");
    // The bool is smaller than the float that follows, so the stream is aligned between them.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "m_OrthographicSize");
    transfer.Transfer(m_Material, "m_Material");
    SerializedBitField ignore{m_IgnoreLayers};
    transfer.Transfer(ignore, "m_IgnoreLayers");
}

void Projector::ResetToDefaults()
{
    // The same values as the member initialisers in the header; change both together. m_Registered
    // is left alone because it tracks the manager and not the settings.
    m_NearClipPlane = 0.1f;
    m_FarClipPlane = 100.0f;
    m_FieldOfView = 60.0f;
    m_AspectRatio = 1.0f;
    m_Orthographic = false;
    m_OrthographicSize = 10.0f;
    m_Material = PPtr<Material>();
    m_IgnoreLayers = 0;
}

void Projector::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Orthographic)
    {
        // An orthographic range may be negative or reversed, but needs a gap of 0.01 since the
        // clip matrix divides by far minus near. Near 5 with far 4.995 moves far to 4.99, keeping
        // the reversed order.
        if (std::fabs(m_FarClipPlane - m_NearClipPlane) < 0.01f)
            m_FarClipPlane = m_FarClipPlane < m_NearClipPlane ? m_NearClipPlane - 0.01f : m_NearClipPlane + 0.01f;
    }
    else
    {
        // A perspective near plane has to be positive. It is corrected first because the limit for
        // far builds on it: near 0 and far 0 become 0.01 and 0.02.
        if (m_NearClipPlane < 0.01f)
            m_NearClipPlane = 0.01f;
        if (m_FarClipPlane < m_NearClipPlane + 0.01f)
            m_FarClipPlane = m_NearClipPlane + 0.01f;
    }
    m_FieldOfView = AwayFromZero(m_FieldOfView);
    m_AspectRatio = AwayFromZero(m_AspectRatio);
    m_OrthographicSize = AwayFromZero(m_OrthographicSize);
}

int Projector::GetRenderQueue() const
{
    Material* material = m_Material;
    if (material == nullptr)
        return kProjectorDefaultQueue;
    const int queue = material->GetActualRenderQueue();
    return queue == 2000 ? kProjectorDefaultQueue : queue;
}

void Projector::AddToManager()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    // Removing first means a repeated call replaces the entry instead of adding a second one.
    manager->RemoveCameraRenderable(*this);
    manager->AddCameraRenderable(*this, GetRenderQueue());
    m_Registered = true;
}

void Projector::RemoveFromManager()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveCameraRenderable(*this);
    m_Registered = false;
}

Matrix4x4f Projector::GetProjectionMatrix() const
{
    Matrix4x4f p;
    // The orthographic size is half the height: size 10 with aspect 2 spans -20 to 20 across and
    // -10 to 10 up.
    if (m_Orthographic)
        p.SetOrtho(-m_OrthographicSize * m_AspectRatio, m_OrthographicSize * m_AspectRatio, -m_OrthographicSize,
                   m_OrthographicSize, m_NearClipPlane, m_FarClipPlane);
    else
        p.SetPerspective(m_FieldOfView, m_AspectRatio, m_NearClipPlane, m_FarClipPlane);
    return p;
}

void Projector::GetProjectorMatrices(Matrix4x4f& projector, Matrix4x4f& distance, Matrix4x4f& clip,
                                     Matrix4x4f& culling) const
{
    Matrix4x4f w;
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Scale is left out so that the clip distances stay in world units whatever the object's
    // scale.
    if (transform != nullptr)
        w = transform->GetWorldToLocalMatrixNoScale();
    else
        w.SetIdentity();
    const Matrix4x4f p = GetProjectionMatrix();
    // Read from the right: world to local, halve x and y, flip z for the projection, project, then
    // offset by 0.5. The frustum edge at -1 becomes -0.5 and then 0, the edge at 1 becomes 1. The
    // offset is applied before the divide by w, which turns it into a plain 0.5 in texture space.
    projector = ProjectorProduct({ProjectorTranslate(0.5f, 0.5f, 0.0f), p, ProjectorScale(1, 1, -1),
                                  ProjectorScale(0.5f, 0.5f, 1.0f), w});
    // With far 100, a point at depth 25 gets x = 0.25.
    distance = ProjectorProduct({DepthToX(), ProjectorScale(1.0f / m_FarClipPlane, 1.0f / m_FarClipPlane,
                                                            1.0f / m_FarClipPlane), w});
    const float depth = 1.0f / (m_FarClipPlane - m_NearClipPlane);
    // The near distance is subtracted before scaling: with near 10 and far 110, depth 35 gives (35
    // - 10) / 100 = 0.25.
    clip = ProjectorProduct({DepthToX(), ProjectorScale(depth, depth, depth),
                             ProjectorTranslate(-m_NearClipPlane, -m_NearClipPlane, -m_NearClipPlane), w});
    culling = ProjectorProduct({p, ProjectorScale(1, 1, -1), w});
}

void Projector::RenderRenderable(Camera& camera)
{
    RenderManager* manager = GetRenderManagerPtr();
    const CullResults* results = manager != nullptr ? manager->GetRenderableCullResults() : nullptr;
    if (results == nullptr)
        return;
    Render(camera, results->nodes.data(), results->nodes.size(), false);
}

void Projector::Render(Camera& camera, const VisibleNode* nodes, size_t count, bool replacementShader)
{
    Material* material = m_Material;
    if (material == nullptr || replacementShader)
        return;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || (camera.GetCullingMask() & (1u << gameObject->GetLayer())) == 0)
        return;
    Shader* shader = material->GetShader();
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;

    GfxDevice& device = GetGfxDevice();
    // SetupObjectMatrix changes the device matrices for each renderer, so both are put back after
    // the loop.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f projector, distance, clip, culling;
    GetProjectorMatrices(projector, distance, clip, culling);
    CullPlane planes[6];
    // The culling matrix starts from world space, so the planes can be tested against world bounds
    // directly.
    ExtractClipPlanes(culling, planes);
    static const int kProjectorIndex = ProjectorMatrixIndex("_Projector");
    static const int kDistanceIndex = ProjectorMatrixIndex("_ProjectorDistance");
    static const int kClipIndex = ProjectorMatrixIndex("_ProjectorClip");
    const int subShader = shader->GetParsedForm()->GetActiveSubShaderIndex();
    const int passCount = material->GetPassCount();

    for (size_t i = 0; i < count; ++i)
    {
        BaseRenderer* renderer = nodes[i].renderer;
        if (renderer == nullptr || !BoxInsidePlanes(nodes[i].transformInfo.worldAABB, planes))
            continue;
        if ((m_IgnoreLayers & (1u << renderer->GetLayer())) != 0)
            continue;
        const TransformInfo& info = renderer->GetTransformInfo();
        BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
        // The renderer's world matrix is multiplied in here, so the shader can go straight from
        // mesh vertices to projector space.
        auto setMatrix = [&params, &info](int index, const Matrix4x4f& m) {
            if (index < 0)
                return;
            Matrix4x4f product;
            MultiplyMatrices4x4(m, info.worldMatrix, product);
            params.SetMatrixParam(index, product);
        };
        setMatrix(kProjectorIndex, projector);
        setMatrix(kDistanceIndex, distance);
        setMatrix(kClipIndex, clip);
        SetupObjectMatrix(info.worldMatrix, info.transformType);
        for (int pass = 0; pass < passCount; ++pass)
        {
            // The pass is applied again for each renderer, after its own matrices have been set.
            const ChannelAssignments* channels = material->SetPassWithShader(pass, shader, subShader);
            if (channels == nullptr)
                continue;
            for (int slot = 0; slot < renderer->GetMaterialCount(); ++slot)
            {
                Material* slotMaterial = renderer->GetMaterial(slot);
                Shader* slotShader = slotMaterial != nullptr ? slotMaterial->GetShader() : nullptr;
                // Tested per material slot, so one renderer can take the projector on some subsets
                // and refuse it on others.
                if (slotShader != nullptr && slotShader->GetParsedForm() != nullptr &&
                    slotShader->GetParsedForm()->IgnoresProjector())
                    continue;
                renderer->Render(renderer->GetSubsetIndex(slot), *channels);
            }
        }
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
