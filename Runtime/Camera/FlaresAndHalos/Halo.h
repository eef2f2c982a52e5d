#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Camera/Rendering/RenderManager.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Objects/LevelGameManager.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <vector>

class Camera;
class Material;
class Matrix4x4f;
struct LineStripVertex;

// One halo of the level: a disc around a world position, facing the camera.
struct HaloEntry
{
    Vector3f position;
    ColorRGBA32 color;
    float size;       // radius in world units
    int handle;       // from 1
    uint32_t layerBit;
};

// Every halo of the loaded level (of Halo components and of lights that draw one). Drawn for each camera
// when its render loop reaches queue 3000: all visible halos in one triangle strip, 21 vertices each.
class HaloManager : public LevelGameManager, public CameraRenderable
{
public:
    VORNA_ENGINE_CLASS(HaloManager)
    static constexpr int kRenderQueue = 3000;
    static constexpr int kVerticesPerHalo = 21;
    // 3120 x 21 vertices still fit 16-bit vertex counts.
    static constexpr int kMaxHalos = 3120;

    explicit HaloManager(MemoryLabel label) : LevelGameManager(label) {}
    ~HaloManager() override;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;

    static void AddToClassRegistry();
    static void RegisterClass();

    // The handle of a new entry at the origin, black, size 1, layer bit 1.
    int AddHalo();
    // A handle that no entry has changes nothing.
    void UpdateHalo(int handle, ColorRGBA32 color, uint32_t layerBit, const Vector3f& position, float size);
    void DeleteHalo(int handle);
    const std::vector<HaloEntry>& GetHalos() const { return m_Halos; }

    // Draws the visible halos for the camera; nothing when replacing shaders.
    void Render(Camera& camera, bool replacementShader);
    void RenderRenderable(Camera& camera) override { Render(camera, false); }

private:
    std::vector<HaloEntry> m_Halos;
    bool m_Registered = false;
};

HaloManager* GetHaloManagerPtr();

// Writes the strip of every entry that the camera (world-to-camera matrix, looking down -z) sees whole
// and whose layer bit the mask has, 21 vertices each in entry order; returns how many were written.
// A halo of size 0 or less is never drawn.
int WriteHaloVertices(const HaloEntry* entries, int count, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                      LineStripVertex* output);

// The material that halos draw with, made from "Hidden/Internal-Halo" on first success; null while the
// shader cannot be found.
Material* InitHaloMaterial();

// A halo around its game object's position.
class Halo : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(Halo)

    explicit Halo(MemoryLabel label) : Behaviour(label) {}
    ~Halo() override = default;
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    void AddToManager() override;
    void RemoveFromManager() override;
    // Hands the position, colour, size and layer to the manager's entry, if there is one.
    void UpdateHaloEntry();

    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int GetHandle() const { return m_Handle; }

private:
    ColorRGBA32 m_Color{128, 128, 128, 255};
    float m_Size = 5.0f;
    int m_Handle = 0;
};

// Marks a camera as one that shows halos; halos draw for every camera, so it does nothing.
class HaloLayer : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(HaloLayer)

    explicit HaloLayer(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    static void AddToClassRegistry();
    static void RegisterClass();
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
