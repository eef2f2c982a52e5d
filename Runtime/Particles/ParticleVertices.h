#pragma once

// The vertices written for one particle in the quad render modes: four corners of a camera-facing,
// stretched, horizontal or vertical quad, in view space, with normals, the render colour and the
// texture-sheet cell of the particle (and the next cell, for blending). The renderer prepares the
// per-draw parameters once and owns the buffers and draw calls.

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class ParticleArrays;

enum ParticleRenderMode : int32_t
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
};

// Position, normal, colour, texture coordinate 0 and tangent (the next sheet cell's corner and the
// fraction of the way to it).
struct ParticleQuadVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(ParticleQuadVertex) == 52, "particle quad vertices are 52 bytes");

struct ParticleQuadParameters
{
    int32_t renderMode = kParticleRenderBillboard;
    Matrix4x4f particleToView;  // the view matrix, times the local-to-world matrix for local-space systems
    Matrix4x4f viewToWorldRotation; // inverse of the view's rotation
    float sizeLimitIntercept = 1e30f; // drawn size = min(size, intercept + slope * view z)
    float sizeLimitSlope = 0.0f;
    int32_t tilesX = 1;
    int32_t tilesY = 1;
    Vector3f axis1{1.0f, 0.0f, 0.0f}; // view-space axes of the horizontal and vertical modes
    Vector3f axis2{0.0f, 1.0f, 0.0f};
    Vector3f facing{0.0f, 0.0f, 1.0f}; // world-space facing direction of the quads
    float facingWeight = 0.0f;         // sin(normalDirection * 90 degrees)
    float cornerWeight = 0.0f;         // k * cos(normalDirection * 90 degrees)
    float velocityScale = 0.0f;        // stretched mode
    float lengthScale = 2.0f;
    Vector3f cameraVelocity{0.0f, 0.0f, 0.0f}; // view space, already times the camera velocity scale

    // The parameters of one draw: mode, view matrix, the system's local-to-world matrix when its particles
    // live in local space (else identity), the normal direction (0 out of the centre, 1 facing) and the
    // sheet's tile counts.
    static ParticleQuadParameters Prepare(int32_t mode, const Matrix4x4f& view, const Matrix4x4f& particleToWorld,
                                          float normalDirection, int32_t tilesX, int32_t tilesY);
};

// Writes four vertices per particle of [first, end) into out (4 * (end - first) entries), from the
// particles, their render colours and sizes and, when sheet is not null, their sheet positions.
void WriteParticleQuads(const ParticleQuadParameters& parameters, const ParticleArrays& particles,
                        const ColorRGBA32* colors, const float* sizes, const float* sheet, size_t first, size_t end,
                        ParticleQuadVertex* out);
