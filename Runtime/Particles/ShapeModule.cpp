/*
 * Gives newly emitted particles a start offset and a flight direction drawn from a sphere,
 * hemisphere, cone, box or mesh surface. Awake resolves the mesh, RebuildMeshCache copies its
 * vertices and triangles into flat arrays, and Start samples those arrays or the analytic shapes
 * and passes each result to PlaceParticle, which applies scale and matrix. GetBoundsContribution
 * repeats the same shape geometry as a box, so a change to how Start places particles has to be
 * matched there. The draws share one random stream, so their number and order decide what a given
 * seed produces.
 */
#include "Runtime/Particles/ShapeModule.h"

#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Graphics/GeometryUtilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Particles/ParticleModuleOperations.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

float RandomAngle(ParticleRandom& random)
{
    const float u = random.NextFloat();
    // Maps a draw of 0 to a full turn and a draw of 1 to 0; u = 0.25 gives three quarters of a
    // turn.
    return 0.0f * u + (1.0f - u) * kTwoPi;
}

// Two draws: z first, then the angle.
Vector3f RandomUnitDirection(ParticleRandom& random)
{
    const float u = random.NextFloat();
    // Slices of equal height on a sphere have equal area, so an even z in -1..1 with an even angle
    // spreads directions evenly.
    const float z = (1.0f - u) - u;
    const float phi = RandomAngle(random);
    // The max keeps a rounding error at the poles from putting a negative number under the root.
    const float planar = std::sqrt(std::max(1.0f - z * z, 0.0f));
    return Vector3f(planar * std::cos(phi), planar * std::sin(phi), z);
}

float DiscFraction(ParticleRandom& random)
{
    // The area within a fraction q of the radius grows as q^2, so the square root spreads points
    // evenly over the disc. A draw of 0.75 gives 0.5: a quarter of the points fall within half the
    // radius.
    return std::pow(1.0f - random.NextFloat(), 0.5f);
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    // Vectors too short to have a usable direction become zero instead of being divided by almost
    // nothing.
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// The rim direction (cos phi, sin phi) made unit length.
void RimDirection(float phi, float& c, float& s)
{
    c = std::cos(phi);
    s = std::sin(phi);
    const float length = std::sqrt(c * c + s * s);
    if (length > 1e-5f)
    {
        c /= length;
        s /= length;
    }
    else
        c = s = 0.0f;
}

float Channel(float v)
{
    return std::clamp(v, 0.0f, 1.0f) * 255.0f;
}
}

void ShapeModule::PlaceParticle(const Matrix4x4f& matrix, const Vector3f& scale, ParticleArrays& particles, size_t index,
                                Vector3f offset, Vector3f direction, ParticleRandom& random, bool randomize)
{
    // These two extra draws come after the shape's own, and replace its direction with one from
    // the whole sphere.
    if (randomize)
        direction = RandomUnitDirection(random);
    direction = NormalizeOrZero(direction);
    offset = Scale(offset, scale);
    // The particle keeps the speed it already has and only its direction is replaced, so a zero
    // direction leaves it at rest.
    const float speed = Magnitude(particles.velocity[index]);
    particles.velocity[index] = matrix.MultiplyVector3(direction * speed);
    const Vector3f translation(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3));
    // Taking the translation out again leaves just the rotated offset, which is added to the
    // position the particle already holds.
    const Vector3f moved = matrix.MultiplyPoint3(offset) - translation;
    particles.position[index] += moved;
    if (particles.hasRotationAxis)
    {
        // This is the z axis crossed with the direction, so the particle turns about an axis
        // perpendicular to its flight.
        Vector3f axis(-direction.y, direction.x, 0.0f);
        auto squared = [](const Vector3f& v) {
            return static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z;
        };
        // A squared length of 0.01 means the direction is within about 6 degrees of the z axis,
        // where the cross product is too short to rely on. The offset is tried next and then the y
        // axis, so the division below never meets a zero length.
        if (squared(axis) <= 0.01)
        {
            axis = Vector3f(-moved.y, moved.x, 0.0f);
            if (squared(axis) <= 0.01)
                axis = Vector3f(0.0f, 1.0f, 0.0f);
        }
        particles.rotationAxis[index] = axis / Magnitude(axis);
    }
}

void ShapeModule::SampleMesh(Vector3f& offset, Vector3f& normal, ColorRGBA32& color, const ShapeVertex* vertices,
                             const ShapeTriangle* triangles, size_t triangleCount, ParticleRandom& random, float totalArea,
                             bool edge)
{
    const float u1 = random.NextFloat();
    // Picks a triangle in proportion to its area. With areas 3 and 1, a draw of 0.5 gives the
    // target 2 and the first triangle, a draw of 0.1 gives 3.6 and the second. If rounding leaves
    // the sum short of the target, triangle 0 stays chosen.
    const float target = 0.0f * u1 + (1.0f - u1) * totalArea;
    size_t chosen = 0;
    float sum = 0.0f;
    for (size_t i = 0; i < triangleCount; ++i)
    {
        sum += triangles[i].area;
        if (sum >= target)
        {
            chosen = i;
            break;
        }
    }
    float a = random.NextFloat();
    float b = random.NextFloat();
    // Two free draws cover a parallelogram; folding the far half back keeps the points even over
    // the triangle. a = 0.8 and b = 0.6 become 0.2 and 0.4, leaving c = 0.4.
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    float c = 1.0f - a - b;
    // The weights still add up to 1 after the fold: 0.4, 0.2, 0.4 with a folded away becomes 0,
    // 0.4, 0.6.
    if (edge)
    {
        // One of the three edges, chosen evenly by the draw: fold the weight of the opposite vertex.
        switch (random.Next() % 3)
        {
        case 0: b += a / 2.0f; c += a / 2.0f; a = 0.0f; break;
        case 1: a += b / 2.0f; c += b / 2.0f; b = 0.0f; break;
        default: a += c / 2.0f; b += c / 2.0f; c = 0.0f; break;
        }
    }
    const ShapeVertex& v0 = vertices[triangles[chosen].indices[0]];
    const ShapeVertex& v1 = vertices[triangles[chosen].indices[1]];
    const ShapeVertex& v2 = vertices[triangles[chosen].indices[2]];
    offset = v0.position * a + v1.position * b + v2.position * c;
    // The blended normal is generally shorter than unit length; PlaceParticle normalises it.
    normal = v0.normal * a + v1.normal * b + v2.normal * c;
    auto mix = [&](uint8_t c0, uint8_t c1, uint8_t c2) {
        return static_cast<uint8_t>(Channel(c0 / 255.0f * a + c1 / 255.0f * b + c2 / 255.0f * c));
    };
    color = ColorRGBA32(mix(v0.color.r, v1.color.r, v2.color.r), mix(v0.color.g, v1.color.g, v2.color.g),
                        mix(v0.color.b, v1.color.b, v2.color.b), mix(v0.color.a, v1.color.a, v2.color.a));
}

void ShapeModule::Start(const ParticleSystemSettings&, const ParticleSystemRuntimeState& state, ParticleArrays& particles,
                        const Matrix4x4f& emitter, size_t firstIndex, float)
{
    const float alpha = angle / 360.0f * 2.0f * kPi;
    const float sinA = std::sin(alpha), cosA = std::cos(alpha);
    const Vector3f& scale = state.emitterScale;
    const float r = radius, L = length;
    const size_t count = particles.GetParticleCount();

    // Without cached triangles the new particles keep their position and velocity, and no random
    // numbers are drawn. The check also keeps the vertex count used as a divisor below from being
    // zero.
    if (type == kShapeMesh && (mesh == nullptr || vertexCache.Empty() || triangleCache.Empty()))
        return;

    for (size_t i = firstIndex; i < count; ++i)
    {
        Vector3f p(0.0f, 0.0f, 0.0f), d(0.0f, 0.0f, 1.0f);
        bool randomize = randomDirection;
        switch (type)
        {
        case kShapeSphereVolume:
        case kShapeHemisphereVolume:
        case kShapeSphereSurface:
        case kShapeHemisphereSurface:
        {
            Vector3f unit = RandomUnitDirection(random);
            float v = 1.0f;
            if (type == kShapeSphereVolume || type == kShapeHemisphereVolume)
                v = std::pow(random.NextFloat(), 0.33333334f);
            p = unit * (r * v);
            // Mirroring the lower half upwards keeps the spread even without drawing again.
            if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface)
                p.z = std::fabs(p.z);
            d = p;
            break;
        }
        case kShapeConeBase:
        case kShapeConeVolume:
        {
            const float phi = RandomAngle(random);
            const float q = DiscFraction(random);
            p = Vector3f(r * q * std::cos(phi), r * q * std::sin(phi), 0.0f);
            // The lean grows with the distance from the centre: q = 0 flies straight along +z, q =
            // 1 leans by the full angle. At 30 degrees the rim direction is 0.5 outwards and 0.866
            // along +z.
            d = Vector3f(sinA * q * std::cos(phi), sinA * q * std::sin(phi), cosA);
            if (type == kShapeConeVolume)
                p += NormalizeOrZero(d) * (L * random.NextFloat());
            else
            {
                // A random direction from the base stays inside the cone, so it is drawn here,
                // independent of the position, and PlaceParticle must not replace it with one from
                // the whole sphere.
                randomize = false;
                if (randomDirection)
                {
                    const float phi2 = RandomAngle(random);
                    const float q2 = DiscFraction(random);
                    d = Vector3f(sinA * q2 * std::cos(phi2), sinA * q2 * std::sin(phi2), cosA);
                }
            }
            break;
        }
        case kShapeConeBaseEdge:
        case kShapeConeSurface:
        {
            float c, s;
            // Points on the rim are the q = 1 case of the disc above, so they lean by the full
            // angle.
            RimDirection(RandomAngle(random), c, s);
            p = Vector3f(r * c, r * s, 0.0f);
            d = Vector3f(sinA * c, sinA * s, cosA);
            if (type == kShapeConeSurface)
                p += NormalizeOrZero(d) * (L * random.NextFloat());
            else
            {
                randomize = false;
                if (randomDirection)
                {
                    const float phi2 = RandomAngle(random);
                    const float q2 = DiscFraction(random);
                    d = Vector3f(sinA * q2 * std::cos(phi2), sinA * q2 * std::sin(phi2), cosA);
                }
            }
            break;
        }
        case kShapeBoxVolume:
        {
            // Separate draws in a fixed order, one per axis. With boxX = 4, u1 = 0.25 gives 2 *
            // 0.75 - 2 * 0.25 = 1.
            const float u1 = random.NextFloat(), u2 = random.NextFloat(), u3 = random.NextFloat();
            p = Vector3f(boxX * 0.5f * (1.0f - u1) - boxX * 0.5f * u1, boxY * 0.5f * (1.0f - u2) - boxY * 0.5f * u2,
                         boxZ * 0.5f * (1.0f - u3) - boxZ * 0.5f * u3);
            d = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        }
        case kShapeMesh:
        {
            ColorRGBA32 sample;
            if (placementMode == kMeshPlacementVertex)
            {
                const ShapeVertex& vertex = vertexCache[random.Next() % vertexCache.Size()];
                p = vertex.position;
                d = vertex.normal;
                sample = vertex.color;
            }
            else
                SampleMesh(p, d, sample, vertexCache.Data(), triangleCache.Data(), triangleCache.Size(), random, totalArea,
                           placementMode == kMeshPlacementEdge);
            PlaceParticle(emitter, scale, particles, i, p, d, random, randomize);
            ColorRGBA32& c = particles.color[i];
            // Adding 1 before the shift makes a sample of 255 leave the channel unchanged and a
            // sample of 0 clear it; 200 with a sample of 128 gives 200 * 129 >> 8 = 100.
            c = ColorRGBA32(uint8_t((c.r * (sample.r + 1)) >> 8), uint8_t((c.g * (sample.g + 1)) >> 8),
                            uint8_t((c.b * (sample.b + 1)) >> 8), uint8_t((c.a * (sample.a + 1)) >> 8));
            // The mesh case has already placed its particle, so it skips the shared call below.
            continue;
        }
        default:
            break;
        }
        PlaceParticle(emitter, scale, particles, i, p, d, random, randomize);
    }
}

void ShapeModule::GetBoundsContribution(ShapeBounds& box, const Vector3f& scale, float a, float b) const
{
    const float alpha = angle / 360.0f * 2.0f * kPi;
    const float sinA = std::sin(alpha), cosA = std::cos(alpha);
    const float r = radius;
    Vector3f lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    switch (type)
    {
    case kShapeSphereVolume:
    case kShapeSphereSurface: lo = Vector3f(-r, -r, -r); hi = Vector3f(r, r, r); break;
    case kShapeHemisphereVolume:
    case kShapeHemisphereSurface: lo = Vector3f(-r, -r, 0.0f); hi = Vector3f(r, r, r); break;
    case kShapeConeBase:
    case kShapeConeBaseEdge: lo = Vector3f(-r, -r, -0.0f); hi = Vector3f(r, r, 0.0f); break;
    case kShapeBoxVolume: hi = Vector3f(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f); lo = hi * -1.0f; break;
    case kShapeConeVolume:
    case kShapeConeSurface:
    {
        // The widest reach is a rim particle carried the full length along the side, which adds
        // length * sinA.
        const float e = r + length * sinA;
        lo = Vector3f(-e, -e, -0.0f);
        // A surface sample leaves along the cone's side, at most L cos(angle) along +z; a volume sample
        // near the axis goes almost straight along +z, up to the full length.
        hi = Vector3f(e, e, type == kShapeConeSurface ? length * cosA : length);
        break;
    }
    case kShapeMesh:
        if (mesh != nullptr && mesh->GetSubMeshCount() != 0)
        {
            // The first submesh is also the one RebuildMeshCache samples.
            const AABB& bounds = mesh->GetSubMeshes()[0].localAABB;
            lo = bounds.GetMin();
            hi = bounds.GetMax();
        }
        break;
    default: break;
    }
    // The scale applies to the shape alone, before the travel distances are added, just as
    // PlaceParticle scales the offset and not the velocity.
    lo = Scale(lo, scale);
    hi = Scale(hi, scale);

    // The largest and smallest direction components a particle can have: l and m for x and y, h
    // and t for z. The full -1..1 stands where particles may fly anywhere.
    float l = 1.0f, m = -1.0f, h = 1.0f, t = -1.0f;
    const bool cone = type == kShapeConeBase || type == kShapeConeBaseEdge || type == kShapeConeVolume || type == kShapeConeSurface;
    if (randomDirection)
    {
        if (type == kShapeConeBase || type == kShapeConeBaseEdge)
        {
            l = sinA; m = -sinA; h = 1.0f; t = 0.0f;
        }
        else
        {
            // With directions from the whole sphere the sign of a distance means nothing, only its
            // size.
            a = std::fabs(a);
            b = std::fabs(b);
        }
    }
    else if (type == kShapeHemisphereVolume || type == kShapeHemisphereSurface)
        t = 0.0f;
    else if (type == kShapeBoxVolume)
    {
        // Box particles fly straight along +z, so the sides do not widen.
        l = m = 0.0f;
        t = 0.0f;
    }
    else if (cone)
    {
        l = sinA; m = -sinA; h = 1.0f; t = 0.0f;
    }

    // Captures a and b by value, so it must come after the absolute values are taken. b is added
    // to the shape's corner, while a counts from the origin. For a cone base of radius 1 at 30
    // degrees with a = 0 and b = 10, x grows to -6..6 and z to 0..10.
    auto widen = [a, b](float& lowCorner, float& highCorner, float up, float down) {
        const float newLow = std::min({a * up, a * down, lowCorner + b * down, lowCorner});
        const float newHigh = std::max({highCorner, highCorner + b * up, a * down, a * up});
        lowCorner = newLow;
        highCorner = newHigh;
    };
    widen(lo.x, hi.x, l, m);
    widen(lo.y, hi.y, l, m);
    widen(lo.z, hi.z, h, t);
    box.min = Vector3f(std::min(box.min.x, lo.x), std::min(box.min.y, lo.y), std::min(box.min.z, lo.z));
    box.max = Vector3f(std::max(box.max.x, hi.x), std::max(box.max.y, hi.y), std::max(box.max.z, hi.z));
}

void ShapeModule::Awake(const ParticleSystemSettings& settings)
{
    // The node has to leave the previous mesh's user list before it can join the new one.
    meshUserNode.Unlink();
    mesh = m_Mesh;
    if (mesh != nullptr && meshUserNode.GetOwner() != nullptr)
        const_cast<Mesh*>(mesh)->GetObjectUsers().PushBack(meshUserNode);
    RebuildMeshCache();
    ResetSeed(settings);
}

void ShapeModule::RebuildMeshCache()
{
    vertexCache.Clear();
    triangleCache.Clear();
    totalArea = 0.0f;
    if (mesh == nullptr)
        return;
    if (mesh->GetSubMeshCount() == 0 || (mesh->GetSubMeshes()[0].topology != kPrimitiveTriangles &&
                                         mesh->GetSubMeshes()[0].topology != kPrimitiveTriangleStrip))
    {
        // Only triangles and strips can be sampled by area; dropping the mesh makes Start return
        // early and leaves the bounds without a mesh box.
        mesh = nullptr;
        return;
    }
    const VertexData& data = mesh->GetVertexData();
    const std::vector<Vector3f> positions = mesh->GetVertices();
    const size_t vertexCount = positions.size();
    // Triangles index 16-bit vertex numbers; a mesh beyond that has no cache.
    if (vertexCount == 0 || vertexCount > 65536)
        return;

    const ChannelInfo& normalChannel = data.GetChannel(kChannelNormal);
    // Normals in another format are not read and count as zero, so particles placed by them have
    // no speed unless the direction is random.
    const bool hasNormals = normalChannel.format == kChannelFormatFloat && normalChannel.dimension == 3;
    StrideIterator<Vector3f> normals;
    if (hasNormals)
        normals = data.MakeStrideIterator<Vector3f>(kChannelNormal);
    const bool hasColors = data.GetChannel(kChannelColor).format == kChannelFormatColor;
    StrideIterator<ColorRGBA32> colors = data.MakeStrideIterator<ColorRGBA32>(kChannelColor);
    vertexCache.ResizeUninitialized(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
    {
        ShapeVertex& vertex = vertexCache[i];
        vertex.position = positions[i];
        vertex.normal = normals.IsNull() ? Vector3f(0.0f, 0.0f, 0.0f) : *normals;
        // White is the neutral colour: Start's multiplication then leaves the particle's own
        // colour as it was.
        vertex.color = hasColors && !colors.IsNull() ? *colors : ColorRGBA32{255, 255, 255, 255};
        if (!normals.IsNull())
            ++normals;
        if (hasColors && !colors.IsNull())
            ++colors;
    }

    std::vector<int32_t> indices;
    mesh->GetTriangles(indices, 0);
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        ShapeTriangle triangle;
        bool inside = true;
        for (int k = 0; k < 3; ++k)
        {
            const int32_t index = indices[t + static_cast<size_t>(k)];
            inside = inside && index >= 0 && static_cast<size_t>(index) < vertexCount;
            // The cast may cut off a bad index, but such a triangle is dropped below; an index
            // that passes fits 16 bits because vertexCount is at most 65536.
            triangle.indices[k] = static_cast<uint16_t>(index);
        }
        // Indices past the vertices (corrupt data) drop their triangle.
        if (!inside)
            continue;
        triangle.area = TriangleArea3D(positions[triangle.indices[0]], positions[triangle.indices[1]],
                                       positions[triangle.indices[2]]);
        totalArea += triangle.area;
        triangleCache.PushBack(triangle);
    }
    // With the largest triangles first, SampleMesh's running sum tends to reach its target after
    // few steps.
    std::sort(triangleCache.begin(), triangleCache.end(),
              [](const ShapeTriangle& a, const ShapeTriangle& b) { return a.area > b.area; });
}

void ShapeModule::ResetSeed(const ParticleSystemSettings& settings)
{
    // A nonzero seed repeats the same sequence after each reset; zero asks for a fresh one.
    random.Seed(settings.randomSeed != 0 ? settings.randomSeed : GetFreshRandomSeed());
}

void ShapeModule::CheckConsistency()
{
    type = std::clamp(type, 0, 9);
    placementMode = std::clamp(placementMode, 0, 2);
    // The comparisons are written so that a NaN fails them and takes the lower limit; -5 also
    // becomes 0, and 120 becomes 90.
    angle = angle >= 0.0f ? std::min(angle, 90.0f) : 0.0f;
    radius = radius > 0.01f ? radius : 0.01f;
    for (float* value : {&length, &boxX, &boxY, &boxZ})
        *value = *value >= 0.0f ? *value : 0.0f;
}
