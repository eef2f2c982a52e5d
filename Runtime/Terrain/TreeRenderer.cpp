#include "Runtime/Terrain/TreeRenderer.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/WindZone.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kTreeDegToRad = 0.017453292f;
}

TreeDrawDistances ComputeTreeDrawDistances(bool impostersSupported, float billboardDistance, float treeDistance,
                                           float crossFadeLength)
{
    TreeDrawDistances d;
    if (impostersSupported)
    {
        billboardDistance = std::min(billboardDistance, treeDistance);
        if (crossFadeLength < 0.0f)
            crossFadeLength = 0.0f;
        else
            crossFadeLength = std::min(crossFadeLength, treeDistance - billboardDistance);
    }
    else
    {
        treeDistance = billboardDistance;
        crossFadeLength = 0.0f;
    }
    d.billboardDistance = billboardDistance;
    d.treeDistance = treeDistance;
    d.crossFadeLength = crossFadeLength;
    d.maxDistanceSqr = treeDistance * treeDistance;
    d.meshRange = billboardDistance + crossFadeLength;
    d.meshRangeSqr = d.meshRange * d.meshRange;
    return d;
}

float ComputeTreeMeshFade(const TreeDrawDistances& distances, float sqrDistance)
{
    if (std::fabs(distances.crossFadeLength) < 1e-6f)
        return 1.0f;
    float u = (distances.meshRange - std::sqrt(std::max(sqrDistance, 0.0f))) / distances.crossFadeLength;
    u = std::clamp(u, 0.0f, 1.0f);
    return 3.0f * u * u - 2.0f * u * u * u;
}

ColorRGBAf ComputeTreeInstanceColor(ColorRGBA32 color, ColorRGBA32 lightmapColor)
{
    auto channel = [](uint8_t c, uint8_t l) {
        return static_cast<float>((static_cast<unsigned>(c) * (static_cast<unsigned>(l) + 1u)) >> 8) / 255.0f;
    };
    return ColorRGBAf(channel(color.r, lightmapColor.r), channel(color.g, lightmapColor.g),
                      channel(color.b, lightmapColor.b), channel(color.a, lightmapColor.a));
}

void ComputeTreeBendMatrix(const Vector4f& wind, const Vector3f& position, float fade, float bendFactor, float time,
                           Matrix4x4f& result)
{
    Quaternionf lean = Quaternionf::Identity();
    float length = std::sqrt(wind.x * wind.x + wind.z * wind.z);
    if (length > 1e-5f)
    {
        float half = fade * bendFactor * 7.0f * kTreeDegToRad * length * 0.5f;
        float s = std::sin(half);
        lean = Quaternionf(wind.z / length * s, 0.0f, -wind.x / length * s, std::cos(half));
    }

    float noiseX = PerlinNoise::Noise2D(position.x * 0.22f - time * 4.7f, position.x * 9.005f);
    float noiseZ = PerlinNoise::Noise2D(position.z * 0.22f - time * 4.3f, position.z * 9.005f);
    float a = fade * bendFactor * kTreeDegToRad * wind.w;
    Quaternionf wobble = EulerToQuaternion(
        Vector3f(a * (noiseX + 0.69f) / 1.483f * 0.7f, 0.0f, a * (noiseZ + 0.69f) / 1.483f * 0.5f));

    QuaternionToMatrix4x4(lean * wobble, result);
}

void SetTerrainTreeLightGlobals(const Light* const* lights, int count)
{
    static const FastPropertyName directions[4] = {
        FastPropertyName("_TerrainTreeLightDirections0"), FastPropertyName("_TerrainTreeLightDirections1"),
        FastPropertyName("_TerrainTreeLightDirections2"), FastPropertyName("_TerrainTreeLightDirections3")};
    static const FastPropertyName colors[4] = {
        FastPropertyName("_TerrainTreeLightColors0"), FastPropertyName("_TerrainTreeLightColors1"),
        FastPropertyName("_TerrainTreeLightColors2"), FastPropertyName("_TerrainTreeLightColors3")};

    Prismel::PropertySheet& globals = Prismel::GetGlobalProperties();
    int used = std::clamp(count, 0, 4);
    for (int i = 0; i < used; ++i)
    {
        Vector3f d = lights[i]->GetWorldDirection();
        globals.SetVector(directions[i], Vector4f(-d.x, -d.y, -d.z, 0.0f));
        const ColorRGBAf& c = lights[i]->GetFinalColor();
        globals.SetVector(colors[i], Vector4f(c.r, c.g, c.b, c.a));
    }
    for (int i = used; i < 4; ++i)
        globals.SetVector(colors[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

AABB ComputeTreeInstanceBounds(const AABB& prototypeBounds, float widthScale, float heightScale)
{
    const Vector3f& e = prototypeBounds.m_Extents;
    Vector3f center = prototypeBounds.m_Center;
    center.y += e.y * (heightScale - 1.0f);
    return AABB(center, Vector3f(widthScale * e.x, heightScale * e.y, widthScale * e.z));
}

Vector4f ComputeTreeSquashPlane(const Vector3f& cameraForward, float treeWidth, float widthScale, float squashFade)
{
    return Vector4f(cameraForward.x, cameraForward.y, cameraForward.z, treeWidth * widthScale * 0.5f * squashFade);
}

namespace
{
struct MeshTreePropertyNames
{
    FastPropertyName bend{"_TerrainEngineBendTree"};
    FastPropertyName color{"_Color"};
    FastPropertyName cutoff{"_Cutoff"};
    FastPropertyName scale{"_Scale"};
    FastPropertyName squashPlane{"_SquashPlaneNormal"};
    FastPropertyName squashAmount{"_SquashAmount"};
    FastPropertyName wind{"_Wind"};
};

const MeshTreePropertyNames& MeshTreeNames()
{
    static const MeshTreePropertyNames names;
    return names;
}
}

void FillMeshTreeProperties(MaterialPropertyBlock& block, const TreeDatabase::Prototype& record, int slot,
                            const MeshTreeFrameValues& values)
{
    const MeshTreePropertyNames& names = MeshTreeNames();
    block.Clear();

    Matrix4x4f identity;
    identity.SetIdentity();
    block.AddPropertyMatrix(names.bend, (values.bend != nullptr ? *values.bend : identity).m_Data);

    // A slot beyond the record's lists draws untinted with cut-off 0.5.
    ColorRGBAf slotColor(1, 1, 1, 1);
    if (slot >= 0 && size_t(slot) < record.materialColors.size())
        slotColor = record.materialColors[size_t(slot)];
    float halfOverCutoff = 1.0f;
    if (slot >= 0 && size_t(slot) < record.halfOverCutoff.size() && record.halfOverCutoff[size_t(slot)] > 0.0f)
        halfOverCutoff = record.halfOverCutoff[size_t(slot)];

    const float color[4] = {values.color.r * slotColor.r, values.color.g * slotColor.g, values.color.b * slotColor.b,
                            values.color.a * slotColor.a};
    block.AddPropertyColor(names.color, color);
    block.AddPropertyFloat(names.cutoff, 0.5f / halfOverCutoff);
    const float scale[4] = {values.widthScale, values.heightScale, values.widthScale, 1.0f};
    block.AddPropertyVector(names.scale, scale);
    const float plane[4] = {values.squashPlane.x, values.squashPlane.y, values.squashPlane.z, values.squashPlane.w};
    block.AddPropertyVector(names.squashPlane, plane);
    block.AddPropertyFloat(names.squashAmount, values.squashAmount);
    const float wind[4] = {values.wind.x, values.wind.y, values.wind.z, values.wind.w};
    block.AddPropertyVector(names.wind, wind);
}
