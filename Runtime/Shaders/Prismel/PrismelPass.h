#pragma once

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/ChannelAssignments.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Prismel/PrismelShaderState.h"
#include "Runtime/Shaders/ShaderMemory.h"

#include <cstdint>
#include <string>
#include <vector>

class ShaderKeywordSet;
class Shader;
class Texture;
struct DeviceTextureCombiners;

// What grab passes need of the camera being rendered and of the temporary render textures. Installed by
// the render loops; without it grab passes are unsupported and draw nothing.
class GrabPassHost
{
public:
    virtual bool AreRenderTexturesEnabled() const = 0;
    virtual bool HasCurrentCamera() const = 0;
    // A temporary render texture of the size the current camera draws (the active render texture's, else
    // the camera's target rectangle's) in its colour format, or null.
    virtual Texture* TakeTemporaryTexture() = 0;
    virtual void ReturnTemporaryTexture(Texture* texture) = 0;
    // Copies the camera's current target rectangle, rounded to whole pixels, into texture, unflipped.
    virtual void FillFromCurrentTarget(Texture* texture) = 0;
    // Makes texture (bilinear) the global texture of that property, with its tiling, offset and matrix reset.
    virtual void SetGlobalTexture(FastPropertyName name, Texture* texture) = 0;
    virtual Matrix4x4f GetCameraProjection() const = 0;
    // Whether drawing into render textures is flipped on this device.
    virtual bool UsesRenderTextureFlip() const = 0;

protected:
    ~GrabPassHost() = default;
};
extern InstallSlot<GrabPassHost> gGrabPassHost;

// Returns every grab texture of the camera that finished rendering to the temporary pool.
void ReleaseGrabPassTextures();
// Drops the grab textures without returning them, once the pool itself was destroyed.
void ForgetGrabPassTextures();

namespace Prismel
{
    class PropertySheet;

    // Light modes by index, as the LIGHTMODE tag names them.
    enum LightMode
    {
        kLightModeAlways = 0,
        kLightModeVertex,
        kLightModeVertexLM,
        kLightModeVertexLMRGBM,
        kLightModeForwardBase,
        kLightModeForwardAdd,
        kLightModePrepassBase,
        kLightModePrepassFinal,
        kLightModeShadowCaster,
        kLightModeShadowCollector,
        kLightModeCount
    };

    // "ALWAYS", "VERTEX" ... as LIGHTMODE tags name them.
    const char* GetLightModeName(int lightMode);
    // Prints a shader-support warning: "WARNING: Shader " and then message.
    void PrintShaderSupportWarning(const std::string& message);

    // One pass of a subshader at run time: a normal pass (render state, programs, fixed-function texture
    // stages and vertex channels), a grab pass (copies what was drawn into a texture later passes read) or
    // a use-pass placeholder that draws nothing. Shared between subshaders (UsePass, fallback copies) by a
    // plain reference count. Main thread only.
    class Pass : public AllocatedAsShader
    {
    public:
        enum Kind
        {
            kNormal = 0,
            kUse = 1,
            kGrab = 2,
        };
        // Bit 0 of the light-mode word.
        static constexpr uint32_t kSoftVegetation = 1;

        explicit Pass(Kind kind);
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        void Retain() { ++m_RefCount; }
        // The last release destroys the pass.
        void Release();
        int GetRefCount() const { return m_RefCount; }

        // Lets go of the programs and texture combiners; the pass stays.
        void ReleaseDeviceResources();
        // Sets the pass up for a draw with the device states of key and the values of sheet; answers the
        // vertex channels the draw must feed, or null. shader is the one drawing (queued for the error
        // shader when its programs cannot draw).
        const ChannelAssignments* Apply(int32_t key, const PropertySheet* sheet, const Shader* shader = nullptr);
        // Whether the device can draw the pass; prints why not. Makes the texture combiners.
        bool IsSupported(const PropertySheet* sheet);
        // Reads the LIGHTMODE and REQUIREOPTIONS tags into the light-mode word; answers the light mode.
        int ProcessLightMode();
        // The vertex components the pass reads, binding the fixed-function channels first when the text
        // bound none.
        uint32_t GetChannels(const PropertySheet* sheet);

        Kind GetKind() const { return m_Kind; }
        ShaderState& GetState() { return m_State; }
        const ShaderState& GetState() const { return m_State; }
        ChannelAssignments& GetChannelAssignments() { return m_Channels; }
        uint32_t GetUsedChannels() const { return m_UsedChannels; }
        void AddUsedChannels(uint32_t mask) { m_UsedChannels |= mask; }
        const std::string& GetName() const { return m_Name; }
        void SetName(const std::string& name) { m_Name = name; }
        TagMap& GetTags() { return m_Tags; }
        const TagMap& GetTags() const { return m_Tags; }
        std::vector<TextureStage>& GetTextureStages() { return m_TextureStages; }
        // The LIGHTMODE tag's value text, or null without the tag.
        const char* GetLightModeTagValue() const;
        // Whether the LIGHTMODE tag names that light mode (letter case ignored).
        bool HasLightModeTag(int lightMode) const;
        int GetLightMode() const { return int(m_LightModeWord >> 16); }
        uint32_t GetLightModeWord() const { return m_LightModeWord; }
        FastPropertyName GetGrabTextureName() const { return m_GrabTextureName; }
        void SetGrabTextureName(FastPropertyName name) { m_GrabTextureName = name; }
        // The ordinary properties the pass's values and program parameters read; a material asks it whether
        // a change affects the pass's cached values.
        UsedPropertySet& GetUsedProperties() { return m_UsedProperties; }
        const UsedPropertySet& GetUsedProperties() const { return m_UsedProperties; }
        // Passes that drawers of their own (canvases) leave out; 0 unless set.
        uint8_t GetSkip() const { return m_Skip; }
        void SetSkip(uint8_t skip) { m_Skip = skip; }

    private:
        ~Pass();
        void ApplyGrab();

        ShaderState m_State;
        ChannelAssignments m_Channels;
        uint32_t m_UsedChannels = 0;
        std::string m_Name;
        Kind m_Kind;
        std::vector<TextureStage> m_TextureStages;
        DeviceTextureCombiners* m_Combiners = nullptr;
        int m_RefCount = 1;
        uint32_t m_LightModeWord = 0;
        TagMap m_Tags;
        FastPropertyName m_GrabTextureName;
        UsedPropertySet m_UsedProperties;
        uint8_t m_Skip = 0;
    };

    // The hash a material keys a shadow pass's cached values with: the pass, the keywords and the packed
    // parameter values of the variant of each stage for the keywords on now.
    uint32_t PassValuesHash(const Pass& pass, ShaderKeywordSet keywords, const PropertySheet* sheet);
}
