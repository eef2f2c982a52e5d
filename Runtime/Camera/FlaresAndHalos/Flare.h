#pragma once

#include "Runtime/Camera/CameraClassList.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Player/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Player/Behaviour.h"
#include "Runtime/Serialize/ObjectTransfer.h"

#include <cstdint>
#include <map>
#include <vector>

class Camera;
class ChannelAssignments;
class Material;
class Texture;

// One image of a flare: which part of the texture, where along the line from the light through the
// screen centre (0 on the light, 1 on the view axis), how large and in which colour.
struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct FlareEntry;

// The flare asset: its elements and the texture they cut their images from, laid out by
// m_TextureLayout.
class Flare : public NamedObject
{
public:
    VORNA_ENGINE_CLASS(Flare)

    explicit Flare(MemoryLabel label) : NamedObject(label) {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();

    DECLARE_OBJECT_TRANSFER()

    // The image's rectangle: x, width across u; y, height down from the texture's top edge. Layouts
    // below 0 use the whole texture, as layout 2 does.
    static Rectf GetImageRect(int layout, uint32_t image, float hx, float hy);
    // Draws the elements for a flare at view position p with brightness b.
    void Render(const Vector3f& p, const FlareEntry& entry, const ChannelAssignments& channels, float brightness);

    PPtr<Texture> GetTexture() const { return m_FlareTexture; }
    void SetTexture(PPtr<Texture> texture) { m_FlareTexture = texture; }
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    std::vector<FlareElement>& GetElements() { return m_Elements; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool value) { m_UseFog = value; }

private:
    PPtr<Texture> m_FlareTexture;
    int m_TextureLayout = 0;
    std::vector<FlareElement> m_Elements;
    bool m_UseFog = true;
    float m_HalfTexelX = -1.0f;
    float m_HalfTexelY = -1.0f;
};

struct FlareEntry
{
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3f position{0.0f, 0.0f, 0.0f};
    int flare = 0;
    uint32_t layerBit = 0xffffffffu;
    uint32_t ignoreLayers = 0xffffffffu;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = true;
};

// Every flare of the scene, and for each camera with a flare layer one brightness per flare. The
// cameras are kept by instance ID; a camera's entry goes with its flare layer or with the camera.
class FlareManager
{
public:
    static FlareManager& Get();

    int AddFlare();
    void UpdateFlare(int handle, PPtr<Flare> flare, const Vector3f& position, bool directional,
                     const ColorRGBAf& color, uint32_t layerBit, uint32_t ignoreLayers, float brightness,
                     float fadeSpeed);
    void DeleteFlare(int handle);
    void AddCamera(int cameraID);
    void RemoveCamera(int cameraID);

    // Fades each flare's brightness for the camera towards visible or hidden by deltaTime.
    void Update(Camera& camera, float deltaTime);
    // Fades and draws the flares for the render manager's current camera.
    void RenderFlares();

    const std::vector<FlareEntry>& GetEntries() const { return m_Entries; }
    // Null for a camera without a flare layer.
    const std::vector<float>* GetBrightness(int cameraID) const;

private:
    std::vector<FlareEntry> m_Entries;
    std::map<int, std::vector<float>> m_Brightness;
};

// The material flares draw with, made from "Hidden/Internal-Flare" once it can be found.
Material* InitFlareMaterial();

// A flare at its game object: at its position, or (directional) along its forward axis.
class LensFlare : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(LensFlare)

    explicit LensFlare(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    void PostLoad(int awakeMode) override;
    void ResetToDefaults() override;

    static void AddToClassRegistry();
    static void RegisterClass();
    static void InitializeClass();

    DECLARE_OBJECT_TRANSFER()

    void AddToManager() override;
    void RemoveFromManager() override;
    void UpdateFlareEntry();

    void SetFlare(PPtr<Flare> flare) { m_Flare = flare; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    void SetBrightness(float value) { m_Brightness = value; }
    void SetFadeSpeed(float value) { m_FadeSpeed = value; }
    void SetIgnoreLayers(uint32_t mask) { m_IgnoreLayers = mask; }
    void SetDirectional(bool value) { m_Directional = value; }
    int GetHandle() const { return m_Handle; }

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    float m_Brightness = 1.0f;
    float m_FadeSpeed = 3.0f;
    uint32_t m_IgnoreLayers = 6;
    bool m_Directional = false;
    int m_Handle = -1;
};

// Gives its camera flares.
class FlareLayer : public Behaviour
{
public:
    VORNA_ENGINE_CLASS(FlareLayer)

    explicit FlareLayer(MemoryLabel label) : Behaviour(label) {}
    int GetClassID() const override { return kClassID; }
    static void AddToClassRegistry();
    static void RegisterClass();
    void AddToManager() override;
    void RemoveFromManager() override;
};
