#pragma once

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Meshes/Renderers/Renderer.h"
#include "Runtime/Particles/LegacyParticle.h"
#include "Runtime/Particles/ParticlesClassList.h"

#include <memory>

class ChannelAssignments;
class ParticleEmitter;

// How the legacy renderer turns a particle into a quad ("m_StretchParticles"); other values draw nothing.
enum ParticleStretchMode
{
    kParticleCameraFacing = 0,
    kParticleVelocityStretch = 1,
    kParticleSortedCameraFacing = 2,
    kParticleTailStretch = 3,
    kParticleHorizontalQuad = 4,
    kParticleVerticalQuad = 5,
};

// One vertex of a legacy particle quad, in view space.
struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "position, normal, colour and one texture coordinate");

// What the renderer needs of the camera it draws for.
struct LegacyParticleCamera
{
    Vector3f velocity{0, 0, 0}; // world units per second
    Vector3f forward{0, 0, 1};  // the camera's world forward axis
    float farPlaneWorldWidth = 0.0f;
    float farClip = 1000.0f;
    bool orthographic = false;
};

// Draws the particles of the legacy emitter on its game object as one quad each, built on the CPU in view
// space on every render: camera-facing (optionally sorted back to front), stretched along the velocity,
// horizontal or upright, capped in on-screen size, with texture-sheet frames over each particle's life.
class ParticleRenderer : public Renderer
{
public:
    VORNA_ENGINE_CLASS(ParticleRenderer)

    explicit ParticleRenderer(MemoryLabel label);
    ~ParticleRenderer() override = default;

    void PostLoad(int awakeMode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    int GetClassID() const override { return kClassID; }
    void UpdateTransformInfo() override;
    // The per-frame update from the renderer queue, where the emitter put the renderer: UpdateRenderer.
    void UpdateSceneHandle() override { UpdateRenderer(); }
    // Visible exactly while the emitter has particles (bounds marked dirty then); the base update after.
    void UpdateRenderer();
    void Render(int subsetIndex, const ChannelAssignments& channels) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    void GenerateUVFrames();
    void ExtendBoundsForTails(const ParticleEmitter& emitter, Vector3f& boundsMin, Vector3f& boundsMax) const;
    // Writes four vertices per particle (the whole array; sorted modes reorder it first). Answers how many
    // particles were written.
    // view takes particle positions to view space; the camera's velocity is in the particles' space.
    int BuildQuads(LegacyParticleArray& particles, const Matrix4x4f& view, const LegacyParticleCamera& camera,
                   LegacyParticleVertex* out);

    int GetStretchMode() const { return m_StretchParticles; }
    void SetStretchMode(int mode) { m_StretchParticles = mode; }
    void SetLengthScale(float value) { m_LengthScale = value; }
    void SetVelocityScale(float value) { m_VelocityScale = value; }
    void SetCameraVelocityScale(float value) { m_CameraVelocityScale = value; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float value) { m_MaxParticleSize = value; }
    int GetXTile() const { return m_UVAnimationXTile; }
    int GetYTile() const { return m_UVAnimationYTile; }
    float GetCycles() const { return m_UVAnimationCycles; }
    void SetUVAnimation(int xTile, int yTile, float cycles)
    {
        m_UVAnimationXTile = xTile, m_UVAnimationYTile = yTile, m_UVAnimationCycles = cycles;
        GenerateUVFrames();
    }
    int GetUVFrameCount() const { return m_UVFrameCount; }
    const Rectf* GetUVFrames() const { return m_UVFrames.get(); }

private:
    ParticleEmitter* FindEmitter() const;

    int m_StretchParticles = kParticleCameraFacing;
    float m_LengthScale = 2.0f;
    float m_VelocityScale = 0.0f;
    float m_MaxParticleSize = 0.25f;
    int m_UVAnimationXTile = 1;
    int m_UVAnimationYTile = 1;
    float m_UVAnimationCycles = 1.0f;
    float m_CameraVelocityScale = 0.0f;
    int m_UVFrameCount = 0;
    std::unique_ptr<Rectf[]> m_UVFrames;
};

// The camera now rendering, for the legacy renderer; false without one. The neutral answer is the render
// manager's current camera; tests install their own.
using LegacyParticleCameraQuery = bool(LegacyParticleCamera& camera);
extern InstallSlot<LegacyParticleCameraQuery> gLegacyParticleCamera;
