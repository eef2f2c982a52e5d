/*
 * Decides, for one renderer, which lights are drawn per pixel, which per vertex, and which are
 * folded into nine spherical harmonics coefficients per colour channel. Lights are scored at the
 * object's centre and sorted; one directional light may become the main light, and the rest fill
 * the pixel list, then the vertex list, then the coefficients. Lights at the cut-offs get fade
 * factors so that a change of order does not show as a jump. Ambient light and light probes are
 * added to the same coefficients. The result points into the active lights, which must stay in
 * place while it is used.
 */
#include "Runtime/Camera/Lights/ForwardLights.h"

#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightProbes.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Camera/Rendering/Scene/CullResults.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMaxForwardVertexLights = 4;
constexpr int kMaxVertexLitLights = 8;
constexpr float kTwoSqrtPi = 3.5449078f;

// Adds the light as if it came from the single direction d, towards the light. Coefficients are
// stored as index * 3 + channel, and weight lets a caller add only part of a light.
void AddLightToSH(const VisibleNode& node, const Light& light, ForwardLightsBlock& block, float weight)
{
    const AABB& world = node.transformInfo.worldAABB;
    Vector3f d;
    float intensity = light.GetIntensity();
    if (light.GetType() == kLightDirectional)
    {
        d = -light.GetWorldDirection();
    }
    else
    {
        const Vector3f toLight = light.GetWorldPosition() - world.m_Center;
        const float distance = std::sqrt(SqrMagnitude(toLight));
        // A light practically at the centre has no usable direction; the zero vector avoids
        // dividing by almost nothing and leaves only coefficients 0 and 6 with a share.
        d = distance > 1e-5f ? toLight * (1.0f / distance) : Vector3f(0, 0, 0);
        const float invScale = node.transformInfo.invScale;
        // Dividing by the inverse scale turns local extents into world size: extents of 1 with
        // invScale 0.5 become 2. An invScale of 0 counts as no size.
        const Vector3f extents = node.transformInfo.localAABB.m_Extents * (invScale != 0.0f ? 1.0f / invScale : 0.0f);
        const float size2 = SqrMagnitude(extents);
        const float dist2 = distance * distance;
        const float range2 = light.GetRange() * light.GetRange();
        // A light much smaller than the object is dimmed further: squared size 400 against squared
        // range 100 leaves a quarter.
        if (size2 > range2)
            intensity *= range2 / size2;
        // At half the range this gives 1 / 7.25, about 0.14, and at full range 1 / 26, about 0.04.
        // The larger of size and distance is used, so a light inside a big object does not count
        // at full strength.
        intensity *= 1.0f / (1.0f + 25.0f * std::max(size2, dist2) / range2);
    }
    ColorRGBAf color = light.GetColor();
    // Only the colour is converted; the intensity is used as it is in both colour spaces.
    if (GetActiveColorSpace() == kLinearColorSpace)
    {
        color.r = GammaToLinearChannel(color.r);
        color.g = GammaToLinearChannel(color.g);
        color.b = GammaToLinearChannel(color.b);
    }
    const float channels[3] = {color.r, color.g, color.b};
    for (int c = 0; c < 3; ++c)
    {
        const float scale = 2.0f * weight * intensity * channels[c] * 2.956793f;
        float* sh = block.sh;
        sh[0 * 3 + c] += scale * 0.2820948f;
        sh[1 * 3 + c] += scale * -0.4886025f * d.y;
        sh[2 * 3 + c] += scale * 0.4886025f * d.z;
        sh[3 * 3 + c] += scale * -0.4886025f * d.x;
        sh[4 * 3 + c] += scale * 1.0925485f * d.x * d.y;
        sh[5 * 3 + c] += scale * -1.0925485f * d.y * d.z;
        sh[6 * 3 + c] += scale * 0.9461747f * (d.z * d.z - 1.0f / 3.0f);
        sh[7 * 3 + c] += scale * -1.0925485f * d.x * d.z;
        sh[8 * 3 + c] += scale * 0.5462742f * (d.x * d.x - d.y * d.y);
    }
}

// Places light m between its neighbours in the sorted list: 0 when it ties with the next one, near
// 1 when it ties with the previous one. Scores 5, 3, 1 give 2 / 4.001, about 0.5. Two lights
// trading places at a cut-off therefore do so at fade 0. The 0.001 prevents a division by zero
// when all three are equal; call FadesAt first, as both neighbours must exist.
float EdgeFade(const std::vector<LightScore>& s, int m)
{
    return std::clamp((s[static_cast<size_t>(m)].score - s[static_cast<size_t>(m + 1)].score) /
                          (s[static_cast<size_t>(m - 1)].score - s[static_cast<size_t>(m + 1)].score + 0.001f),
                      0.0f, 1.0f);
}

bool FadesAt(const std::vector<LightScore>& s, int m)
{
    const int count = static_cast<int>(s.size());
    // A gap of 1000 is what the render mode adds or takes away in the score, so such neighbours
    // are usually apart by setting, not by brightness, and no fade is wanted between them.
    return m >= 1 && m < count - 1 &&
           s[static_cast<size_t>(m - 1)].score - s[static_cast<size_t>(m + 1)].score < 1000.0f;
}
}

void SortLightsByImportance(std::vector<LightScore>& out, const int* lightIndices, int count,
                            const ActiveLights& activeLights, const VisibleNode& node)
{
    out.clear();
    out.reserve(static_cast<size_t>(count));
    const Vector3f& centre = node.transformInfo.worldAABB.m_Center;
    for (int i = 0; i < count; ++i)
    {
        const ActiveLight& record = activeLights.lights[static_cast<size_t>(lightIndices[i])];
        const Light& light = *record.light;
        const ColorRGBAf& c = light.GetColor();
        // A white light of intensity 1 scores 1; as a directional light with shadows it scores 16
        // and so tends to come before those without.
        const float luminance = light.GetIntensity() * (0.3f * c.r + 0.59f * c.g + 0.11f * c.b);
        float score;
        if (light.GetType() == kLightDirectional)
            score = light.GetShadowType() != 0 ? luminance * 16.0f : luminance;
        else
            score = luminance * light.GetAttenuation(SqrMagnitude(centre - light.GetWorldPosition()));
        // This puts important lights ahead of automatic ones, and those ahead of unimportant ones,
        // as long as brightness alone does not differ by as much.
        if (light.GetRenderMode() == kLightRenderImportant)
            score += 1000.0f;
        else if (light.GetRenderMode() == kLightRenderNotImportant)
            score -= 1000.0f;
        // The index kept is the one into the active lights, not the position in lightIndices.
        out.push_back(LightScore{static_cast<uint32_t>(lightIndices[i]), score});
    }
    // Equal scores may come out in either order, as std::sort is not stable.
    std::sort(out.begin(), out.end(), [](const LightScore& a, const LightScore& b) { return a.score > b.score; });
}

void ComputeForwardLights(ForwardLightsBlock& out, const int* lightIndices, int count,
                          const ActiveLights& activeLights, const VisibleNode& node, const ForwardLightsOptions& options)
{
    out = ForwardLightsBlock();
    Renderer* probeRenderer = GetProbeLitRenderer(node.renderer, options.lightProbes);
    // Active lights hold the off-screen ones last, so with indices in ascending order the first
    // off-screen light ends the usable part. Vertex-lit objects keep them all.
    if (!options.vertexLitOnly)
    {
        for (int i = 0; i < count; ++i)
        {
            if (activeLights.lights[static_cast<size_t>(lightIndices[i])].offScreen)
            {
                count = i;
                break;
            }
        }
    }
    // Scratch lists kept from call to call, so that an object's lights need no allocation of their own.
    static thread_local std::vector<LightScore> sorted;
    SortLightsByImportance(sorted, lightIndices, count, activeLights, node);

    if (options.vertexLitOnly)
    {
        const int n = std::min({gGraphicsCaps.maxLights, kMaxVertexLitLights, count});
        out.vertexLightCount = n;
        for (int i = 0; i < n; ++i)
            out.lights.push_back(&activeLights.lights[sorted[static_cast<size_t>(i)].index]);
        // The main light, coefficients and fades keep their default values in this mode.
        return;
    }

    if (activeLights.hasMainLight && !activeLights.lights.empty())
    {
        // Taken straight from the active lights and not from lightIndices, so the object's layer
        // is tested against the light's mask here.
        const ActiveLight& main = activeLights.lights[0];
        // A probe-lit object already has a baked-only main light in its probes.
        const bool bakedIntoProbes = probeRenderer != nullptr && !options.dualLightmaps && main.lightmapMode == 1;
        if ((main.cullingMask & options.layerBit) != 0 && !main.hasCookie && !bakedIntoProbes)
            out.mainLight = &main;
    }
    // The first basis function is 0.2820948, and 3.5449078 * 0.2820948 is 1, so evaluating the
    // coefficients gives the ambient colour back.
    for (int c = 0; c < 3; ++c)
        out.sh[c] = (c == 0 ? options.ambient.r : c == 1 ? options.ambient.g : options.ambient.b) * kTwoSqrtPi;

    // Pixel and vertex lights are kept apart so that an important light classified after the first vertex
    // light still lands among the pixel lights.
    static thread_local std::vector<const ActiveLight*> pixel, vertex;
    pixel.clear();
    vertex.clear();
    int lastPixelPosition = -1;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t k = sorted[static_cast<size_t>(i)].index;
        const ActiveLight& record = activeLights.lights[k];
        const Light& light = *record.light;
        const bool lightmappedRealtime = options.isLightmapped && record.lightmapMode == 0;
        // The main light has its own slot and must not be counted again among the others.
        if (k == 0 && out.mainLight != nullptr && out.mainLight == &record && !lightmappedRealtime)
            continue;
        // Without a main light the first suitable directional light in sorted order, the highest
        // scored, takes the slot.
        if (out.mainLight == nullptr && record.type == kLightDirectional &&
            record.renderMode != kLightRenderNotImportant && !record.hasCookie && !lightmappedRealtime)
        {
            out.mainLight = &record;
            continue;
        }
        // Important lights ignore the limit but use it up: with a limit of 2 and three important
        // lights, all three are taken and no automatic one.
        const bool wantsPixel =
            record.renderMode == kLightRenderImportant ||
            (record.renderMode == kLightRenderAuto && static_cast<int>(pixel.size()) < options.maxPixelLights);
        if (wantsPixel && !options.noAdditivePasses)
        {
            pixel.push_back(&record);
            // Remembers the automatic light that took the last slot, since it is the one that can
            // lose its place to the next in order.
            if (static_cast<int>(pixel.size()) == options.maxPixelLights && record.renderMode != kLightRenderImportant)
                lastPixelPosition = i;
            continue;
        }
        // A lightmapped object gets no vertex lights and no light in its coefficients from this
        // loop.
        if (options.isLightmapped)
            continue;
        // Directional lights never take a vertex slot, and once four are filled the remaining
        // lights go to the coefficients as well.
        if (record.type == kLightDirectional || static_cast<int>(vertex.size()) == kMaxForwardVertexLights)
            AddLightToSH(node, light, out, 1.0f);
        else
            vertex.push_back(&record);
    }

    bool droppedVertex = false;
    if (lastPixelPosition != -1 && FadesAt(sorted, lastPixelPosition))
    {
        const float fade = EdgeFade(sorted, lastPixelPosition);
        out.lastPixelLightFade = fade;
        if (!options.isLightmapped)
        {
            // What the fading pixel light loses is made up elsewhere: at fade 0.25 a directional
            // light adds 0.75 of itself to the coefficients, while a spot or point light also
            // joins the vertex lights.
            const ActiveLight& last = activeLights.lights[sorted[static_cast<size_t>(lastPixelPosition)].index];
            if (last.type == kLightDirectional)
            {
                AddLightToSH(node, *last.light, out, 1.0f - fade);
            }
            else
            {
                // It goes to the front because it ranks above the other vertex lights; if that
                // makes five, the weakest at the back is dropped.
                vertex.insert(vertex.begin(), &last);
                if (static_cast<int>(vertex.size()) > kMaxForwardVertexLights)
                {
                    vertex.pop_back();
                    droppedVertex = true;
                }
            }
        }
    }
    out.pixelLightCount = static_cast<int>(pixel.size());
    out.vertexLightCount = static_cast<int>(vertex.size());
    if (out.vertexLightCount >= 1)
    {
        const int a = out.pixelLightCount + out.vertexLightCount - 1 - (droppedVertex ? 1 : 0);
        if (FadesAt(sorted, a))
            out.lastVertexLightFade = EdgeFade(sorted, a);
    }
    // Readers split the list by pixelLightCount, so the pixel lights must come first. The fading
    // light can appear in both parts.
    out.lights = pixel;
    out.lights.insert(out.lights.end(), vertex.begin(), vertex.end());

    if (probeRenderer != nullptr)
    {
        // The probes are sampled at the renderer's anchor, not necessarily at the centre used for
        // scoring, and are added on top of what the coefficients already hold.
        const Vector3f anchor = probeRenderer->GetLightProbeAnchorPosition(node.transformInfo.worldAABB.m_Center);
        float probe[LightProbes::kCoefficientCount];
        float weights[4];
        int cell = -1;
        options.lightProbes->GetInterpolatedLightProbe(anchor, probeRenderer, probe, cell, weights);
        for (int i = 0; i < LightProbes::kCoefficientCount; ++i)
            out.sh[i] += probe[i];
    }
}

// Uses the same scoring but stops after the sort, so the result is just the highest scored lights
// up to the limit, off-screen ones included.
void ComputeVertexLitLights(ForwardLightsBlock& out, const int* lightIndices, int count,
                            const ActiveLights& activeLights, const VisibleNode& node)
{
    ForwardLightsOptions options;
    options.vertexLitOnly = true;
    // Only a light decides by the renderer's layer: without any, its game object is not asked.
    if (!activeLights.lights.empty())
        options.layerBit = 1u << (node.renderer->GetLayer() & 31);
    ComputeForwardLights(out, lightIndices, count, activeLights, node, options);
}
