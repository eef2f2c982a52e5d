/*
 * Expands particles into quads of four vertices each, with positions in view space and normals in
 * world space. Prepare runs once per draw and works out what stays constant over the particles:
 * the combined matrix, the quad axes and the normal weights. WriteParticleQuads then reads that
 * result for a range of particles, choosing corners by render mode and filling in color and sheet
 * coordinates. Prepare assigns neither the size limit, the camera velocity nor the stretch scales,
 * although the writer reads them, so they must be set on its result first.
 */
#include "Runtime/Particles/ParticleVertices.h"

#include "Runtime/Particles/ParticleArrays.h"

#include <algorithm>
#include <cmath>

namespace
{
// Texture rectangle of one sheet frame: u0 to u1 from left to right, vb to vt from bottom to top.
struct SheetCell
{
    float u0, u1, vb, vt;
};

// The cell of frame f (rows from the top); f may be one past the last frame (the next frame's corner).
SheetCell CellOfFrame(int64_t f, int32_t tilesX, int32_t tilesY)
{
    // On a 4 by 2 sheet, frame 5 is column 1, row 1: u 0.25 to 0.5, v 0 to 0.5. Frame 8, one past
    // the end, gives v -0.5 to 0, which repeat addressing maps to the top row.
    const int64_t column = f % tilesX;
    const int64_t row = f / tilesX;
    SheetCell cell;
    cell.u0 = static_cast<float>(column) / static_cast<float>(tilesX);
    cell.u1 = cell.u0 + 1.0f / static_cast<float>(tilesX);
    cell.vb = 1.0f - static_cast<float>(row + 1) / static_cast<float>(tilesY);
    cell.vt = cell.vb + 1.0f / static_cast<float>(tilesY);
    return cell;
}

// A NaN length fails the comparison as well, so it also yields the fallback.
Vector3f NormalizedOr(const Vector3f& v, const Vector3f& fallback)
{
    const float length = Magnitude(v);
    return length > 1e-6f ? v / length : fallback;
}
}

ParticleQuadParameters ParticleQuadParameters::Prepare(int32_t mode, const Matrix4x4f& view,
                                                       const Matrix4x4f& particleToWorld, float normalDirection,
                                                       int32_t tilesX, int32_t tilesY)
{
    ParticleQuadParameters p;
    p.renderMode = mode;
    MultiplyMatrices4x4(view, particleToWorld, p.particleToView);
    // The view's rotation is orthonormal: its inverse is its transpose.
    p.viewToWorldRotation.SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.viewToWorldRotation.Get(r, c) = view.Get(c, r);
    // CellOfFrame divides by both counts, so zero or negative values become 1.
    p.tilesX = std::max(tilesX, 1);
    p.tilesY = std::max(tilesY, 1);
    // Blends the normals between flat and spread: 1 gives weights 1 and 0 (all along facing), 0
    // gives 0 and 1 (all outwards to the corners), 0.5 gives about 0.707 each.
    const float phi = normalDirection * 1.5707964f;
    p.facingWeight = std::sin(phi);
    // Billboard corner offsets have length sqrt(2), those of the stretched, horizontal and
    // vertical modes length 1. The factor evens this out, so facing and corner parts add up to a
    // unit normal.
    p.cornerWeight = (mode == kParticleRenderBillboard ? 0.70710677f : 1.0f) * std::cos(phi);
    Vector3f worldAxis1(1.0f, 0.0f, 0.0f), worldAxis2(0.0f, 1.0f, 0.0f);
    if (mode == kParticleRenderHorizontal)
    {
        worldAxis1 = Vector3f(-1.0f, 0.0f, 0.0f);
        worldAxis2 = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (mode == kParticleRenderVertical)
    {
        worldAxis1 = NormalizedOr(Vector3f(view.Get(2, 2), 0.0f, -view.Get(0, 2)), Vector3f(1.0f, 0.0f, 0.0f));
        worldAxis2 = Vector3f(0.0f, 1.0f, 0.0f);
    }
    // Corners are built in view space, so the axes move there; facing stays in world space, like
    // the normals.
    p.axis1 = view.MultiplyVector3(worldAxis1);
    p.axis2 = view.MultiplyVector3(worldAxis2);
    if (mode == kParticleRenderHorizontal || mode == kParticleRenderVertical)
        p.facing = Cross(worldAxis1, worldAxis2);
    else
        p.facing = p.viewToWorldRotation.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    return p;
}

void WriteParticleQuads(const ParticleQuadParameters& parameters, const ParticleArrays& particles,
                        const ColorRGBA32* colors, const float* sizes, const float* sheet, size_t first, size_t end,
                        ParticleQuadVertex* out)
{
    // Local copies: the vertex stores cannot alias them, so nothing is reloaded after each store.
    const ParticleQuadParameters p = parameters;
    const Vector3f* const positions = particles.position.Data();
    const Vector3f* const velocities = particles.velocity.Data();
    const Vector3f* const stepVelocities = particles.stepVelocity.Data();
    const float* const rotations = particles.rotation.Data();
    // Widened before multiplying, since the product of two 32-bit counts can overflow.
    const int64_t frames = static_cast<int64_t>(p.tilesX) * static_cast<int64_t>(p.tilesY);
    const double frameCount = static_cast<double>(frames);
    const Vector3f facing = p.facing * p.facingWeight;
    // Inputs are indexed by absolute particle number, while out starts at particle first; it needs
    // room for 4 * (end - first) vertices.
    for (size_t i = first; i < end; ++i, out += 4)
    {
        const Vector3f C = p.particleToView.MultiplyPoint3(positions[i]);
        // The size cap is linear in view depth. With intercept 0, slope -0.5 and z -10 the cap is
        // 5, so a particle of size 8 gets h = 2.5.
        const float h = std::min(sizes[i], p.sizeLimitIntercept + p.sizeLimitSlope * C.z) * 0.5f;
        // Corners, and the offsets of corners 0 and 1 (those of corners 2 and 3 are their negations in
        // every mode). Kept in named values: an array here is stored in pieces and read back whole,
        // which stalls on every particle.
        Vector3f c0, c1, c2, c3, o0, o1;
        const float rotation = rotations[i];
        switch (p.renderMode)
        {
        case kParticleRenderStretched:
        {
            Vector3f w = p.particleToView.MultiplyVector3(velocities[i] + stepVelocities[i]) - p.cameraVelocity;
            Vector3f T = C, e(1.0f, 0.0f, 0.0f);
            const float squared = SqrMagnitude(w);
            // Below this speed the tail stays on the head and the quad has no area; its four
            // vertices are still written, which keeps the stride fixed.
            if (squared > 1e-5f)
            {
                const float length = std::sqrt(squared);
                // The trail measures speed * velocityScale + lengthScale * size: speed 4, scales
                // 0.5 and 2, size 1 give 4. It uses the uncapped size; the cap affects the width
                // alone.
                T = C - w * (p.velocityScale + p.lengthScale * sizes[i] / length);
                // The eye is the origin of view space, so this is the normal of the plane through
                // eye, head and tail. Its xy part is perpendicular to the trail as seen on screen;
                // a trail pointing straight at the eye falls back to the x axis.
                const Vector3f side = Cross(T, C);
                e = NormalizedOr(Vector3f(side.x, side.y, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
            }
            c0 = C + e * h;
            c1 = T + e * h;
            c2 = T - e * h;
            c3 = C - e * h;
            o0 = o1 = e;
            break;
        }
        case kParticleRenderHorizontal:
        case kParticleRenderVertical:
        {
            // The added eighth of a turn points corner 0 between the two axes at zero rotation.
            // Offsets are unit length, so h is half the diagonal here, not half the edge.
            const float theta = rotation + 0.7853982f;
            const float s = std::sin(theta), c = std::cos(theta);
            o0 = p.axis2 * s + p.axis1 * c;
            o1 = p.axis2 * c - p.axis1 * s;
            c0 = C + o0 * h;
            c1 = C + o1 * h;
            c2 = C + (-o0) * h;
            c3 = C + (-o1) * h;
            break;
        }
        default:
        {
            // Rotation 0 puts corner 0 at (-h, h) and corner 1 at (h, h), so the edge equals the
            // capped size. A quarter turn moves corner 0 to (h, h).
            const float s = std::sin(rotation), c = std::cos(rotation);
            o0 = Vector3f(s - c, s + c, 0.0f);
            o1 = Vector3f(s + c, c - s, 0.0f);
            c0 = C + o0 * h;
            c1 = C + o1 * h;
            c2 = C + (-o0) * h;
            c3 = C + (-o1) * h;
            break;
        }
        }

        SheetCell cell{0.0f, 1.0f, 0.0f, 1.0f}, next = cell;
        float fraction = 0.0f;
        if (sheet != nullptr)
        {
            // In double and saturated: a stored position outside [0, 1) or a huge sheet stays on the sheet.
            double position = frameCount * static_cast<double>(sheet[i]);
            if (!(position >= 0.0)) // NaN too
                position = 0.0;
            const double whole = std::floor(position);
            // Clamping precedes the integer cast, which is undefined for out-of-range values. With
            // 8 frames, 0.7 gives 5.6: frame 5 blended 0.6 towards frame 6. A stored 1.0 gives
            // frame 7 with no blend.
            const double clamped = std::clamp(whole, 0.0, frameCount - 1.0);
            const int64_t frame = static_cast<int64_t>(clamped);
            fraction = whole == clamped ? static_cast<float>(position - whole) : 0.0f;
            cell = CellOfFrame(frame, p.tilesX, p.tilesY);
            next = CellOfFrame(frame + 1, p.tilesX, p.tilesY);
        }
        // Negating is exact, so the normals of corners 2 and 3 need no rotation of their own.
        const Vector3f turned0 = p.viewToWorldRotation.MultiplyVector3(o0) * p.cornerWeight;
        const Vector3f turned1 = p.viewToWorldRotation.MultiplyVector3(o1) * p.cornerWeight;
        const ColorRGBA32 color = colors[i];
        // The tangent carries no direction: it holds the next frame's coordinates and the blend
        // fraction.
        auto write = [&](ParticleQuadVertex& v, const Vector3f& corner, const Vector3f& normal, float u, float vt,
                         float nextU, float nextV) {
            v.position = corner;
            v.normal = normal;
            v.color = color;
            v.uv[0] = u;
            v.uv[1] = vt;
            v.tangent[0] = nextU;
            v.tangent[1] = nextV;
            v.tangent[2] = fraction;
            v.tangent[3] = 0.0f;
        };
        write(out[0], c0, facing + turned0, cell.u0, cell.vt, next.u0, next.vt);
        write(out[1], c1, facing + turned1, cell.u1, cell.vt, next.u1, next.vt);
        write(out[2], c2, facing - turned0, cell.u1, cell.vb, next.u1, next.vb);
        write(out[3], c3, facing - turned1, cell.u0, cell.vb, next.u0, next.vb);
    }
}
