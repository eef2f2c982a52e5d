#include "Runtime/Terrain/TreeRenderer.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/WindZone.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GlobalShaderState.h"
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
