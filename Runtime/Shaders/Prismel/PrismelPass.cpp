/*
 * Sets up shader passes for drawing and tells the rest of the renderer what each pass needs.
 * IsSupported has to succeed on a normal pass before Apply can use its fixed-function stages,
 * because it creates the texture combiners that Apply hands to the device. Apply then either sets
 * render state and answers vertex channels, or copies the current target into a grab texture. Grab
 * textures live in one table shared by all passes, so it must be released or forgotten once a
 * camera is done. ProcessLightMode, GetChannels and PassValuesHash derive data from a pass's tags,
 * stages and programs.
 */
#include "Runtime/Shaders/Prismel/PrismelPass.h"

#include "Runtime/Core/Utilities/FormatString.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Prismel/PrismelParse.h"
#include "Runtime/Shaders/Prismel/PrismelProgram.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubProgram.h"

#include <algorithm>
#include <cstring>

// Empty until a host is installed, so every use here tests Get() for null first.
constinit InstallSlot<GrabPassHost> gGrabPassHost;

namespace
{
    constexpr uint32_t kPassHashSeed = 0x9747B28C;
    constexpr int kTexGenObjectLinear = 2;
    constexpr int kTexGenEyeLinear = 3;

    // Indexed by the LightMode enum, so both must keep the same order. ProcessLightMode turns a
    // match's position in this table directly into the mode, e.g. "FORWARDBASE" at position 4
    // becomes kLightModeForwardBase.
    const char* const kLightModeNames[Prismel::kLightModeCount] = {
        "ALWAYS",      "VERTEX",       "VERTEXLM",     "VERTEXLMRGBM", "FORWARDBASE",
        "FORWARDADD",  "PREPASSBASE",  "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR",
    };

    // The textures grab passes filled for the camera being rendered: the one of unnamed grabs and one per
    // grab texture name.
    struct GrabTextures
    {
        // Replaced by each unnamed grab, so it holds the latest copy only.
        Texture* defaultTexture = nullptr;
        // An entry's texture can be null when the host had none to give, so readers test it.
        std::vector<std::pair<FastPropertyName, Texture*>> named;
    };
    // Shared by all passes: a named grab made by one pass is found here by later passes that use
    // the same name.
    GrabTextures gGrabTextures;

    // Texgen modes that read the normal: sphere map, cube reflect, cube normal.
    bool TexGenReadsNormal(int texGenMode)
    {
        return texGenMode == 1 || texGenMode == 4 || texGenMode == 5;
    }
}

void ReleaseGrabPassTextures()
{
    // Without a host there is no pool to return to, and the table is just cleared.
    if (GrabPassHost* host = gGrabPassHost.Get())
    {
        if (gGrabTextures.defaultTexture != nullptr)
            host->ReturnTemporaryTexture(gGrabTextures.defaultTexture);
        for (const auto& [name, texture] : gGrabTextures.named)
            if (texture != nullptr)
                host->ReturnTemporaryTexture(texture);
    }
    // The pool may now hand these textures to others, so the pointers must not stay in the table.
    ForgetGrabPassTextures();
}

void ForgetGrabPassTextures()
{
    gGrabTextures.defaultTexture = nullptr;
    gGrabTextures.named.clear();
}

namespace Prismel
{
    const char* GetLightModeName(int lightMode)
    {
        // An index outside the table gives an empty string instead of reading past its end.
        return lightMode >= 0 && lightMode < kLightModeCount ? kLightModeNames[lightMode] : "";
    }

    void PrintShaderSupportWarning(const std::string& message)
    {
        PrintConsole("WARNING: Shader ");
        // The message goes in as an argument, not as the format, so a percent sign in a shader or
        // pass name prints as it is.
        PrintConsole("%s", message.c_str());
    }

    Pass::Pass(Kind kind) : m_Kind(kind) {}

    const char* Pass::GetLightModeTagValue() const
    {
        // Tags map a name ID to a value ID, so both the key and the answer go through the shader
        // tag table.
        auto tag = m_Tags.find(GetShaderTagID("LIGHTMODE"));
        return tag != m_Tags.end() ? GetShaderTagName(tag->second) : nullptr;
    }

    bool Pass::HasLightModeTag(int lightMode) const
    {
        const char* value = GetLightModeTagValue();
        return value != nullptr && StrICmp(value, GetLightModeName(lightMode)) == 0;
    }

    Pass::~Pass()
    {
        // The destructor is private, so this runs through the last Release() and not through a
        // direct delete by an owner.
        ReleaseDeviceResources();
    }

    void Pass::Release()
    {
        // The count starts at 1 for the creator and is a plain integer, which is why passes must
        // stay on one thread. The object may be gone after this call, so callers must not touch it
        // again.
        if (--m_RefCount == 0)
            delete this;
    }

    void Pass::ReleaseDeviceResources()
    {
        m_State.ReleasePrograms();
        if (m_Combiners != nullptr)
            GetGfxDevice().DeleteTextureCombiners(m_Combiners);
    }

    const ChannelAssignments* Pass::Apply(int32_t key, const PropertySheet* sheet, const Shader* shader)
    {
        switch (m_Kind)
        {
            case kNormal:
            {
                // State goes first because it decides whether a fragment program is active, which
                // the combiner test below depends on.
                const ChannelAssignments* channels = m_State.Apply(key, sheet, shader);
                GfxDevice& device = GetGfxDevice();
                // Combiners are the fixed-function replacement for a fragment program, so they are
                // set only when none is active.
                if (!device.IsShaderActive(kShaderFragment))
                    device.SetTextureCombiners(m_Combiners, sheet);
                // Channels answered by the state win; the pass's own bindings serve when it
                // answers none.
                return channels != nullptr ? channels : &m_Channels;
            }
            case kGrab:
                ApplyGrab();
                return nullptr;
            case kUse:
                return nullptr;
        }
        return nullptr;
    }

    void Pass::ApplyGrab()
    {
        GrabPassHost* host = gGrabPassHost.Get();
        if (host == nullptr || !host->HasCurrentCamera())
            return;
        Texture* texture = nullptr;
        bool fill = false;
        // An unnamed grab copies the target anew each time, while a named one is copied once and
        // then shared until the table is cleared.
        if (!m_GrabTextureName.IsValid())
        {
            // The old texture goes back before a new one is taken, so the pool can reuse it and
            // unnamed grabs do not pile up.
            if (gGrabTextures.defaultTexture != nullptr)
                host->ReturnTemporaryTexture(gGrabTextures.defaultTexture);
            texture = gGrabTextures.defaultTexture = host->TakeTemporaryTexture();
            fill = true;
        }
        else
        {
            auto& named = gGrabTextures.named;
            auto found = std::find_if(named.begin(), named.end(),
                                      [this](const auto& entry) { return entry.first == m_GrabTextureName; });
            // Already grabbed under this name: fill stays false and the earlier copy is bound
            // again.
            if (found != named.end() && found->second != nullptr)
                texture = found->second;
            else
            {
                // A name whose earlier grab got no texture takes one now but is not copied again.
                fill = found == named.end();
                texture = host->TakeTemporaryTexture();
                named.emplace_back(m_GrabTextureName, texture);
            }
        }
        // With no texture available the global property keeps whatever it had.
        if (texture == nullptr)
            return;
        if (fill)
            host->FillFromCurrentTarget(texture);

        // Unnamed grabs are published under this fixed name, which is looked up once and kept.
        static const KeptPropertyName kGrabTexture("_GrabTexture");
        const FastPropertyName name = m_GrabTextureName.IsValid() ? m_GrabTextureName : kGrabTexture;
        // Must come before the matrix is set below, because setting the global texture resets that
        // matrix.
        host->SetGlobalTexture(name, texture);
        TexEnv* environment = GetGlobalProperties().GetTexEnvByID(name);
        if (environment == nullptr)
            return;
        // Maps clip space to texture space: [-1, 1] to [0, 1], y flipped where render textures are.
        const bool upright = GetGfxDevice().GetInvertProjectionMatrix() || !host->UsesRenderTextureFlip();
        Matrix4x4f toTexture;
        toTexture.SetIdentity();
        // Scale 0.5 plus offset 0.5 takes x = -1 to 0 and x = 1 to 1. With the y scale at -0.5, y
        // = 1 lands on 0 and y = -1 on 1.
        toTexture.Get(0, 0) = 0.5f;
        toTexture.Get(1, 1) = upright ? 0.5f : -0.5f;
        toTexture.Get(2, 2) = 0.5f;
        toTexture.Get(0, 3) = toTexture.Get(1, 3) = toTexture.Get(2, 3) = 0.5f;
        Matrix4x4f matrix;
        // The projection takes eye space to clip space and toTexture carries on from there, so the
        // product suits the eye-linear texgen chosen below.
        MultiplyMatrices4x4(toTexture, host->GetCameraProjection(), matrix);
        environment->SetMatrix(matrix.GetPtr());
        environment->SetOption(kTexGenEyeLinear);
    }

    bool Pass::IsSupported(const PropertySheet* sheet)
    {
        if (m_Kind == kUse)
            return false;
        if (m_Kind == kGrab)
        {
            const GrabPassHost* host = gGrabPassHost.Get();
            // Grab textures take the size of the camera's target, which need not be a power of
            // two, hence the demand for such render textures.
            return host != nullptr && host->AreRenderTexturesEnabled() && gGraphicsCaps.npotRenderTextureSupport >= 1 &&
                   gGraphicsCaps.hasGrabPass;
        }
        const char* shaderName = gCurrentShaderName.c_str();
        // Without fixed function on the device, both a vertex and a fragment program are required,
        // as nothing can stand in for a missing one.
        if (!gGraphicsCaps.hasFixedFunction &&
            (m_State.GetProgram(kShaderVertex) == nullptr || m_State.GetProgram(kShaderFragment) == nullptr))
        {
            PrintShaderSupportWarning(FormatToString(
                "Unsupported: '%s' - Pass '%s' has no shader programs (Fixed-Function not supported)\n", shaderName,
                m_Name.c_str()));
            return false;
        }
        if (!m_State.IsSupportedByDevice())
        {
            PrintShaderSupportWarning(
                FormatToString("Unsupported: '%s' - Pass '%s' shader state not supported\n", shaderName, m_Name.c_str()));
            return false;
        }
        // Combiners are made once; later calls stop here, so a different sheet does not rebuild
        // them.
        if (m_Combiners != nullptr)
            return true;
        const ParserRenderState& values = m_State.GetValues();
        // A primary colour can come from lighting, a vertex program, a bound colour channel or
        // colour material; any one of them is enough.
        const bool usesPrimaryColor = values.lighting || m_State.GetProgram(kShaderVertex) != nullptr ||
                                      m_Channels.GetSourceForTarget(kVertexCompColor) != ChannelAssignments::kNoSource ||
                                      values.colorMaterial != 0;
        m_Combiners = GetGfxDevice().CreateTextureCombiners(int(m_TextureStages.size()), m_TextureStages.data(), sheet,
                                                            usesPrimaryColor, values.separateSpecular);
        if (m_Combiners == nullptr)
        {
            PrintShaderSupportWarning(FormatToString("Unsupported: '%s' - Invalid texture combiner\n", shaderName));
            return false;
        }
        return true;
    }

    int Pass::ProcessLightMode()
    {
        // Without a LIGHTMODE tag, the lighting switch alone picks between VERTEX and ALWAYS.
        int lightMode = m_State.GetValues().lighting ? kLightModeVertex : kLightModeAlways;
        if (const char* value = GetLightModeTagValue())
        {
            const char* const* end = kLightModeNames + kLightModeCount;
            const char* const* found = std::find_if(kLightModeNames, end, [value](const char* name) {
                return StrICmp(name, value) == 0;
            });
            // An unknown name falls back to ALWAYS and is reported, so the pass still gets a valid
            // mode.
            lightMode = found != end ? int(found - kLightModeNames) : kLightModeAlways;
            if (found == end)
                ReportError((std::string("Invalid lightMode: ") + value).c_str(), __LINE__);
        }
        uint32_t softVegetation = 0;
        if (auto tag = m_Tags.find(GetShaderTagID("REQUIREOPTIONS")); tag != m_Tags.end())
        {
            std::string options = GetShaderTagName(tag->second);
            // Only ASCII letters are raised, which makes the search below ignore case whatever the
            // locale.
            std::transform(options.begin(), options.end(), options.begin(),
                           [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
            if (options.find("SOFTVEGETATION") != std::string::npos)
                softVegetation = kSoftVegetation;
        }
        // The mode sits above bit 16 and the flag in bit 0: FORWARDBASE (4) with soft vegetation
        // gives 0x40001, and GetLightMode shifts it back to 4.
        m_LightModeWord = uint32_t(lightMode) << 16 | softVegetation;
        return lightMode;
    }

    uint32_t Pass::GetChannels(const PropertySheet* sheet)
    {
        const ParserRenderState& values = m_State.GetValues();
        const bool hasVertexProgram = m_State.GetProgram(kShaderVertex) != nullptr;
        // Bindings exist, either from the shader text or from an earlier call, since the other
        // branch binds channels into the same member.
        if (m_Channels.GetTargetMask() != 0)
        {
            if (hasVertexProgram)
                m_Channels.Unbind(kVertexCompSpare);
            else
            {
                // The spare target stands for a texture coordinate meant for all stages, and is
                // spread over them here.
                const uint8_t texCoordSource = m_Channels.GetSourceForTarget(kVertexCompSpare);
                if (texCoordSource != ChannelAssignments::kNoSource)
                {
                    for (size_t stage = 0; stage < m_TextureStages.size(); ++stage)
                    {
                        const TexEnv* environment =
                            sheet != nullptr
                                ? sheet->GetTexEnvByID(FastPropertyName::FromId(m_TextureStages[stage].textureProperty))
                                : nullptr;
                        // Only stages whose texture has texgen off read coordinates from the mesh;
                        // stage 2, for example, gets the source at kVertexCompTexCoord0 + 2.
                        if (environment != nullptr && environment->GetTexGenMode() == 0)
                            m_Channels.Bind(texCoordSource, kVertexCompTexCoord0 + int(stage));
                    }
                    // Removed only after the loop has handed its source to the stages, so it does
                    // not remain as a target of its own.
                    m_Channels.Unbind(kVertexCompSpare);
                }
                m_Channels.Bind(kChannelVertex, kVertexCompVertex);
            }
        }
        else
        {
            m_Channels.Bind(kChannelVertex, kVertexCompVertex);
            if (values.lighting)
                m_Channels.Bind(kChannelNormal, kVertexCompNormal);
            if (values.colorMaterial != 0)
                m_Channels.Bind(kChannelColor, kVertexCompColor);
            // Mode 4 binds the normal, mode 2 (object linear) binds nothing more because it works
            // from the position, and other modes, 0 included, feed texture coordinate 0 to that
            // unit.
            const auto bindForTexGen = [this, sheet](FastPropertyName texture, int unit) {
                int dimension = 0, texGenMode = 0;
                PropertySheet::LookupTextureDimension(sheet, texture, dimension, texGenMode);
                if (TexGenReadsNormal(texGenMode))
                    m_Channels.Bind(kChannelNormal, kVertexCompNormal);
                else if (texGenMode != kTexGenObjectLinear)
                    m_Channels.Bind(kChannelTexCoord0, kVertexCompTexCoord0 + unit);
            };
            for (size_t stage = 0; stage < m_TextureStages.size(); ++stage)
                bindForTexGen(FastPropertyName::FromId(m_TextureStages[stage].textureProperty), int(stage));
            const Program* fragment = m_State.GetProgram(kShaderFragment);
            // A fragment program without a vertex program still relies on fixed-function vertex
            // work, so the textures of all its variants are covered, whichever one ends up
            // drawing.
            if (fragment != nullptr && !hasVertexProgram)
                for (size_t index = 0; index < fragment->GetSubProgramCount(); ++index)
                {
                    const auto& textures = fragment->GetSubProgram(index)->GetParameters(0).GetTextureParams();
                    for (size_t unit = 0; unit < textures.size(); ++unit)
                        bindForTexGen(textures[unit].name, int(unit));
                }
        }
        // Adds the channels that the programs reported when the pass was built to those bound
        // here.
        return m_Channels.GetSourceMask() | m_UsedChannels;
    }

    uint32_t PassValuesHash(const Pass& pass, ShaderKeywordSet keywords, const PropertySheet* sheet)
    {
        // Keeps the variant found for each stage, so the sizing pass and the packing pass below
        // work on the same ones.
        SubProgram* chosen[kProgramKindCount] = {};
        // The block is laid out as pass address, keyword mask, then each stage's packed values.
        // Its size is summed first so that it can be allocated once.
        size_t size = sizeof(const Pass*) + sizeof(uint64_t);
        for (int stage = 0; stage < kProgramKindCount; ++stage)
            if (Program* program = pass.GetState().GetProgram(stage))
                if ((chosen[stage] = program->FindSubProgram(gShaderKeywords)) != nullptr)
                    size += size_t(chosen[stage]->GetParameters(0).GetValueSize());

        std::vector<uint8_t, StlLabelAllocator<uint8_t, kMemTempAlloc>> block(size);
        // The address itself is hashed, so equal values in two live passes still give different
        // input, and the hash means nothing outside this run.
        const Pass* identity = &pass;
        const uint64_t mask = keywords.GetMask();
        std::memcpy(block.data(), &identity, sizeof(identity));
        std::memcpy(block.data() + sizeof(identity), &mask, sizeof(mask));
        uint8_t* cursor = block.data() + sizeof(identity) + sizeof(mask);
        // PrepareValues writes at the cursor and answers the position after its values, so the
        // stages lie end to end in kind order.
        for (SubProgram* subProgram : chosen)
            if (subProgram != nullptr)
                cursor = subProgram->GetParameters(0).PrepareValues(sheet, cursor);
        return MurmurHash2A(block.data(), block.size(), kPassHashSeed);
    }
}
