/*
 * Draws the sky as a cube centred on the camera and holds the component that gives a camera its
 * own sky material. RenderSkyboxMaterial sets the projection and world matrices itself but not the
 * view matrix, so the camera's view must already be on the device. The active subshader's pass
 * count then picks one of two paths: faces sent through the dynamic vertex buffer, or the whole
 * cube in immediate mode.
 */
#include "Runtime/Camera/Sky/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Core/GfxKernels/VertexLayout.h"
#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Shader.h"

#include <bit>
#include <cstring>

void Skybox::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Skybox::RegisterClass, nullptr, nullptr, nullptr);
}

void Skybox::RegisterClass()
{
    RegisterClassAfterBase<Skybox, Behaviour>(&ProduceObjectOfClass<Skybox>, false);
}

IMPLEMENT_OBJECT_TRANSFER(Skybox)

template<class TransferFunction>
void Skybox::TransferFields(TransferFunction& transfer)
{
    Behaviour::TransferFields(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
}

Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox;
}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = PPtr<Material>(material);
}

namespace
{
// Copied as raw bytes into the vertex buffer, so its layout must match the channel mask used
// there: three floats of position, then two of texture coordinate, 20 bytes in all.
struct SkyVertex
{
    float x, y, z, u, v;
};

// Six faces of four corners in the order +z, -z, +x, -x, +y, -y.
constexpr SkyVertex kSkyCube[24] = {
    {-1, 1, 1, 0, 1},  {1, 1, 1, 1, 1},    {1, -1, 1, 1, 0},   {-1, -1, 1, 0, 0},
    {1, 1, -1, 0, 1},  {-1, 1, -1, 1, 1},  {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0},
    {1, 1, 1, 0, 1},   {1, 1, -1, 1, 1},   {1, -1, -1, 1, 0},  {1, -1, 1, 0, 0},
    {-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1},   {-1, -1, 1, 1, 0},  {-1, -1, -1, 0, 0},
    {-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1},   {1, 1, 1, 1, 0},    {-1, 1, 1, 0, 0},
    {-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1},   {1, -1, -1, 1, 0},  {-1, -1, -1, 0, 0},
};

// Depth row that puts the sky just in front of the far plane: -0.999999 and -1.999999 (as these exact
// float bit patterns) times the near distance.
const float kSkyDepthScale = std::bit_cast<float>(0xBF7FFFEFu);
const float kSkyDepthOffsetFactor = std::bit_cast<float>(0xBFFFFFF8u);
}

void RenderSkyboxMaterial(Material* material, Camera& camera)
{
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    // The subshader list must not be empty, because the active subshader is fetched from it
    // further down.
    if (shader == nullptr || shader->GetParsedForm() == nullptr || shader->GetParsedForm()->GetSubShaders().empty())
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMatrixScope saved(device);

    const float nearPlane = 0.01f * camera.GetNear();
    // The cube's corners lie at 1 and -1, so this is half its side: a far distance of 1000 gives
    // 10000. That is beyond the far plane, but the depth row set below keeps it from being
    // clipped.
    const float scale = 10.0f * camera.GetFar();
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    const Vector3f position = camera.GetPosition();
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;

    Matrix4x4f projection;
    if (camera.GetOrthographic())
    {
        // Starting from the identity leaves 1 in the last element, so with the -1 written below, a
        // point d in front of the camera gets w = d + 1, and the sky still has perspective.
        projection.SetIdentity();
        projection.Get(3, 3) = 1.0f;
    }
    else
    {
        projection = camera.CalculateProjectionWithNear(nearPlane);
    }
    // In the perspective case a point d in front gets depth 0.999999 - 1.999999 * nearPlane / d
    // after the divide. That is -1 at d = nearPlane and rises towards 0.999999, so it stays below
    // 1 however large the cube is.
    projection.Get(2, 2) = kSkyDepthScale;
    projection.Get(2, 3) = kSkyDepthOffsetFactor * nearPlane;
    projection.Get(3, 2) = -1.0f;
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);

    Prismel::ParsedShader& parsed = *shader->GetParsedForm();
    const int subShader = parsed.GetActiveSubShaderIndex();
    const int passCount = int(parsed.GetActiveSubShader().GetPassCount());
    // Here the pass number is also the face number: pass 0 draws the +z face from corners 0 to 3,
    // pass 5 the -y face from corners 20 to 23. The order of kSkyCube must therefore match the
    // shader's pass order.
    if (passCount == 6)
    {
        const uint32_t mask = (1u << kChannelVertex) | (1u << kChannelTexCoord0);
        for (int face = 0; face < 6; ++face)
        {
            DynamicVBO& buffer = device.GetDynamicVBO();
            void* vertices = nullptr;
            void* indices = nullptr;
            // A face that gets no buffer space is skipped; the remaining ones are still tried.
            if (!buffer.BeginChunk(mask, 4, 0, DynamicVBO::kChunkQuads, &vertices, &indices))
                continue;
            std::memcpy(vertices, &kSkyCube[face * 4], 4 * sizeof(SkyVertex));
            buffer.EndChunk(4, 0);
            // The pass is set before drawing because it supplies the channel assignments the draw
            // needs; null means this face is not drawn.
            const ChannelAssignments* channels = material->SetPassWithShader(face, shader, subShader);
            if (channels != nullptr)
                buffer.DrawChunk(*channels);
        }
        return;
    }
    for (int pass = 0; pass < passCount; ++pass)
    {
        if (material->SetPassWithShader(pass, shader, subShader) == nullptr)
            continue;
        device.ImmediateBegin(kPrimitiveQuads);
        for (const SkyVertex& vertex : kSkyCube)
        {
            // The table's u and v go unused on this path; the corner's own position is the texture
            // coordinate.
            device.ImmediateTexCoordAll(vertex.x, vertex.y, vertex.z);
            device.ImmediateVertex(vertex.x, vertex.y, vertex.z);
        }
        device.ImmediateEnd();
    }
}
