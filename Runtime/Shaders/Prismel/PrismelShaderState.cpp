/*
 * Holds the render state and programs of a pass and puts them on the device for a draw. A state
 * value is either a literal or a property id that is resolved against a property sheet.
 * CollectPropertyIds finds which properties the device states depend on, CreateDeviceStates builds
 * one set of device objects per key, and Apply picks a set by key and sends it along with fog,
 * shaders and material. When some value is not among the shader's defaults, Apply hashes the
 * current values into a key of its own and creates the set on demand, so CollectPropertyIds has to
 * run before Apply.
 */
#include "Runtime/Shaders/Prismel/PrismelShaderState.h"

#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Shaders/Prismel/PrismelParsedShader.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Prismel/PrismelProgram.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderSetup.h"
#include "Runtime/Shaders/SubProgram.h"

#include <algorithm>
#include <cmath>

// Holds the function that Apply calls for a pass whose fog mode is -1. While nothing is installed,
// such a pass draws without fog. Constant initialization makes the slot usable before any dynamic
// initializer runs.
constinit InstallSlot<GlobalFogModeLookup> gGlobalFogMode;
// While false, Apply leaves the device's stencil state as it is.
bool gPassStencilEnabled = true;

namespace Prismel
{
    namespace
    {
        constexpr uint32_t kStateHashSeed = 0x9747B28C;
        // Upper bounds for ResolveClamped. Each fits in the uint8_t fields of the device
        // descriptions, so the casts there lose nothing.
        constexpr int kBlendFactorMax = 10, kBlendOpMax = 20, kColorMaskMax = 15, kCompareMax = 8, kCullMax = 2,
                      kStencilOpMax = 7;
        // What GraphicsCaps::shaderPassFeatures says of blending, by index.
        constexpr int kFeatureSameColorBlendFactors = 0;  // SrcColor, OneMinusSrcColor as source and
                                                          // DstColor, OneMinusDstColor as destination factor
        constexpr int kFeatureSeparateAlphaBlend = 1;
        constexpr int kFeatureBlendSubtract = 2;

        float Resolve(const FloatVal& value, const PropertySheet* sheet)
        {
            // A property of -1 marks a literal. Anything else is looked up in the sheet, and the
            // source that the lookup reports is not used.
            if (value.property == -1)
                return value.value;
            PropertySource source;
            return *PropertySheet::LookupFloat(sheet, FastPropertyName::FromId(value.property), source);
        }

        // Truncated toward zero, then clamped.
        int ResolveClamped(const FloatVal& value, const PropertySheet* sheet, int maximum)
        {
            const float resolved = Resolve(value, sheet);
            // Converting a float outside the range of int is undefined, so the value is first
            // limited to a billion either way, and NaN or infinity becomes 0. With a maximum of 8,
            // 2.9 gives 2, -3.5 gives 0 and 300 gives 8, but infinity gives 0.
            const int truncated = std::isfinite(resolved) ? int(std::clamp(resolved, -1e9f, 1e9f)) : 0;
            return std::clamp(truncated, 0, maximum);
        }

        ShaderPropertyRef ToRef(const FloatVal& value)
        {
            // Keeps the property id unresolved; the helpers that receive these references in Apply
            // are given the sheet along with them.
            return ShaderPropertyRef{value.value, value.property};
        }

        ShaderColorRef ToRef(const VectorVal& value)
        {
            ShaderColorRef ref;
            ref.components[0] = ToRef(value.x);
            ref.components[1] = ToRef(value.y);
            ref.components[2] = ToRef(value.z);
            ref.components[3] = ToRef(value.w);
            ref.vectorId = value.vectorProperty;
            return ref;
        }

        bool IsDefaultStencilGroup(const StencilOps& group)
        {
            // A group tied to a property never counts as default, even if the property now holds
            // the default value, because that value can differ in another sheet.
            for (const FloatVal* value : {&group.compare, &group.pass, &group.fail, &group.zFail})
                if (value->property != -1)
                    return false;
            return group.compare.value == float(kFuncAlways) && group.pass.value == 0.0f &&
                   group.fail.value == 0.0f && group.zFail.value == 0.0f;
        }

        // Fills one face from a group that is not the default one, which enables stencil.
        void FillStencilFace(const StencilOps& group, const PropertySheet* sheet, GfxStencilState& state, bool front)
        {
            // The face keeps the initial values of GfxStencilState, and the enabled flag, shared
            // by both faces, is left as the other face set it.
            if (IsDefaultStencilGroup(group))
                return;
            const uint8_t compare = uint8_t(ResolveClamped(group.compare, sheet, kCompareMax));
            const uint8_t pass = uint8_t(ResolveClamped(group.pass, sheet, kStencilOpMax));
            const uint8_t fail = uint8_t(ResolveClamped(group.fail, sheet, kStencilOpMax));
            const uint8_t zFail = uint8_t(ResolveClamped(group.zFail, sheet, kStencilOpMax));
            if (front)
            {
                state.funcFront = compare;
                state.passFront = pass;
                state.failFront = fail;
                state.zFailFront = zFail;
            }
            else
            {
                state.funcBack = compare;
                state.passBack = pass;
                state.failBack = fail;
                state.zFailBack = zFail;
            }
            state.enabled = true;
        }
    }

    // Reduces the current values of the listed properties to a key for device states. Values are
    // hashed in list order, so keys are comparable only between calls with the same list. An empty
    // list gives 0.
    uint32_t StatePropertiesHash(const PropertyIdList& ids, const PropertySheet* sheet)
    {
        if (ids.empty())
            return 0;
        // Runs for every draw of a state that depends on outside values: short lists stay on the stack.
        constexpr size_t kStackValues = 256;
        float stackValues[kStackValues];
        std::vector<float, StlLabelAllocator<float, kMemTempAlloc>> heapValues;
        float* values = stackValues;
        // Up to 256 values, 1024 bytes, use the array; from 257 on the vector takes over. It is
        // declared outside this block so that its memory outlives the pointer's use.
        if (ids.size() > kStackValues)
        {
            heapValues.resize(ids.size());
            values = heapValues.data();
        }
        for (size_t index = 0; index < ids.size(); ++index)
            values[index] = Resolve(FloatVal::Reference(ids[index]), sheet);
        // Works on the raw bytes, so 0 and -0 count as different values although they compare
        // equal.
        return MurmurHash2A(values, ids.size() * sizeof(float), kStateHashSeed);
    }

    ShaderState::ShaderState()
    {
        // Every number a literal 0 and every switch off, as a fresh scope of the parser has them: a grab
        // pass, which the builder gives no render state, keeps these.
        m_Values = ParserState().values;
        ParserRenderState& v = m_Values;
        for (VectorVal* colour : {&v.color, &v.diffuse, &v.ambient, &v.specular, &v.emission})
            colour->w = FloatVal::Literal(1.0f);
        v.fogEnd = FloatVal::Literal(1.0f);
        v.fogDensity = FloatVal::Literal(1.0f);
        v.stencilReadMask = FloatVal::Literal(255.0f);
        v.stencilWriteMask = FloatVal::Literal(255.0f);
        // With the zero operations left from the parser state, these are the values
        // IsDefaultStencilGroup looks for, so an untouched state leaves stencil disabled.
        for (StencilOps* group : {&v.stencil, &v.stencilFront, &v.stencilBack})
            group->compare = FloatVal::Literal(float(kFuncAlways));
        // Not -1, which would make Apply ask for the global fog mode.
        v.fogMode = 0;
        v.colorMaterial = 0;
        v.gpuProgramID = -1;
    }

    ShaderState::~ShaderState()
    {
        ReleasePrograms();
    }

    // Shares ownership of the program and answers the channels its variants read. A null or
    // unsupported program gives 0 and leaves the stage as it was, but an unsupported one also
    // marks the whole state, and IsSupportedByDevice then refuses it.
    uint32_t ShaderState::SetProgram(int stage, Program* program)
    {
        if (program == nullptr)
            return 0;
        if (!program->IsSupported())
        {
            m_UnsupportedProgram = true;
            return 0;
        }
        // The new reference is taken before the old one is released, so setting the program a
        // stage already holds cannot destroy it in between.
        program->AddRef();
        if (m_Programs[stage] != nullptr)
            m_Programs[stage]->Release();
        m_Programs[stage] = program;
        // This call also refreshes the program's shadow flag, which HasShadowVariants reads later.
        return program->GetUsedChannelsMask();
    }

    void ShaderState::ReleasePrograms()
    {
        for (Program*& program : m_Programs)
        {
            if (program != nullptr)
                program->Release();
            // Clearing the slot keeps a later call, such as the one from the destructor, from
            // releasing the program twice.
            program = nullptr;
        }
    }

    // Visits the values that CreateDeviceStates bakes into device objects, and the two must stay
    // in step: a value missing here would not enter the key, and draws that differ in it would
    // share one set of objects. The alpha test and stencil references are left out because Apply
    // passes them separately for each draw.
    template<class Visit>
    void ShaderState::ForEachDeviceStateValue(Visit&& visit) const
    {
        const ParserRenderState& v = m_Values;
        for (const FloatVal* value :
             {&v.alphaTest, &v.sourceBlend, &v.destinationBlend, &v.sourceBlendAlpha, &v.destinationBlendAlpha,
              &v.colorMask, &v.alphaToMask, &v.blendOp, &v.blendOpAlpha, &v.depthWrite, &v.depthTest, &v.cull,
              &v.offsetUnits, &v.offsetFactor, &v.stencilReadMask, &v.stencilWriteMask})
            visit(*value);
        for (const StencilOps* group : {&v.stencil, &v.stencilFront, &v.stencilBack})
            for (const FloatVal* value : {&group->compare, &group->pass, &group->fail, &group->zFail})
                visit(*value);
    }

    void ShaderState::CollectPropertyIds(const PropertySheet& shaderDefaults, PropertyIdList& shaderIds)
    {
        // Starts afresh on each call, while shaderIds is only added to and so gathers the ids of
        // all the passes it is handed to.
        m_PropertyIds.clear();
        m_ValuesFromOutside = false;
        ForEachDeviceStateValue([&](const FloatVal& value) {
            const FastPropertyName name = FastPropertyName::FromId(value.property);
            if (!name.IsValid() || name.IsBuiltin())
                return;
            // A property used by several values is listed once, and the order of first use becomes
            // the hashing order.
            if (std::find(m_PropertyIds.begin(), m_PropertyIds.end(), value.property) == m_PropertyIds.end())
                m_PropertyIds.push_back(value.property);
            // The shader's defaults have no such float, so its value must come from elsewhere. One
            // such property is enough to make Apply compute the key itself for every draw.
            if (!shaderDefaults.HasFloat(name))
                m_ValuesFromOutside = true;
        });
        for (int32_t id : m_PropertyIds)
            if (std::find(shaderIds.begin(), shaderIds.end(), id) == shaderIds.end())
                shaderIds.push_back(id);
    }

    // Resolves the values against the sheet and stores the resulting objects under the key. An
    // existing key returns at once without comparing values, so a key must stand for one
    // combination of them.
    void ShaderState::CreateDeviceStates(int32_t key, const PropertySheet* sheet)
    {
        for (const DeviceStates& states : m_DeviceStates)
            if (states.key == key)
                return;
        const ParserRenderState& v = m_Values;

        GfxBlendState blend;
        blend.srcBlend = uint8_t(ResolveClamped(v.sourceBlend, sheet, kBlendFactorMax));
        blend.dstBlend = uint8_t(ResolveClamped(v.destinationBlend, sheet, kBlendFactorMax));
        blend.srcBlendAlpha = uint8_t(ResolveClamped(v.sourceBlendAlpha, sheet, kBlendFactorMax));
        blend.dstBlendAlpha = uint8_t(ResolveClamped(v.destinationBlendAlpha, sheet, kBlendFactorMax));
        blend.blendOp = uint8_t(ResolveClamped(v.blendOp, sheet, kBlendOpMax));
        blend.blendOpAlpha = uint8_t(ResolveClamped(v.blendOpAlpha, sheet, kBlendOpMax));
        blend.renderTargetWriteMask = uint8_t(ResolveClamped(v.colorMask, sheet, kColorMaskMax));
        blend.alphaTest = uint8_t(ResolveClamped(v.alphaTest, sheet, kCompareMax));
        blend.alphaToMask = Resolve(v.alphaToMask, sheet) != 0.0f;

        GfxDepthState depth;
        depth.depthWrite = Resolve(v.depthWrite, sheet) != 0.0f;
        depth.depthFunc = uint8_t(ResolveClamped(v.depthTest, sheet, kCompareMax));

        GfxRasterState raster;
        raster.cullMode = uint8_t(ResolveClamped(v.cull, sheet, kCullMax));
        raster.depthBias = int(Resolve(v.offsetUnits, sheet));
        raster.slopeScaledDepthBias = Resolve(v.offsetFactor, sheet);

        GfxStencilState stencil;
        stencil.readMask = uint8_t(ResolveClamped(v.stencilReadMask, sheet, 255));
        stencil.writeMask = uint8_t(ResolveClamped(v.stencilWriteMask, sheet, 255));
        // A both-faces group that was left alone gives way to the separate front and back groups.
        // Once it is set, it takes precedence on the sides that are drawn: with culling off,
        // neither test below matches and both faces use it.
        if (IsDefaultStencilGroup(v.stencil))
        {
            FillStencilFace(v.stencilFront, sheet, stencil, true);
            FillStencilFace(v.stencilBack, sheet, stencil, false);
        }
        else
        {
            // With culling, the culled side keeps its own group and the both-faces group serves the other.
            FillStencilFace(raster.cullMode == kCullFront ? v.stencilFront : v.stencil, sheet, stencil, true);
            FillStencilFace(raster.cullMode == kCullBack ? v.stencilBack : v.stencil, sheet, stencil, false);
        }

        GfxDevice& device = GetGfxDevice();
        DeviceStates states{key, nullptr, nullptr, nullptr, nullptr};
        states.blend = device.CreateBlendState(blend);
        states.depth = device.CreateDepthState(depth);
        states.raster = device.CreateRasterState(raster);
        states.stencil = device.CreateStencilState(stencil);
        // The first set stored has a special part: IsSupportedByDevice judges the state by it, and
        // Apply uses it when no key matches.
        m_DeviceStates.push_back(states);
    }

    bool ShaderState::IsSupportedByDevice() const
    {
        if (m_UnsupportedProgram)
            return false;
        // Before any device states exist there is no blending to judge, so only the programs can
        // make the state unsupported.
        if (m_DeviceStates.empty() || m_DeviceStates[0].blend == nullptr)
            return true;
        const GfxBlendState& blend = m_DeviceStates[0].blend->sourceState;
        const bool* features = gGraphicsCaps.shaderPassFeatures;
        // Only these pairings need the feature: a source factor of 2 with a destination factor of
        // 3 passes, while 3 as source or 2 as destination does not pass without it.
        const bool usesSameColorFactors = blend.srcBlend == 3 || blend.srcBlend == 6 || blend.dstBlend == 2 ||
                                            blend.dstBlend == 4;
        if (usesSameColorFactors && !features[kFeatureSameColorBlendFactors])
            return false;
        // Without separate alpha blending, colour and alpha must agree in both factors and in the
        // operation.
        if (!features[kFeatureSeparateAlphaBlend] &&
            (blend.srcBlend != blend.srcBlendAlpha || blend.dstBlend != blend.dstBlendAlpha ||
             blend.blendOp != blend.blendOpAlpha))
            return false;
        // Colour and alpha operations are checked alike: 1 and 2 need subtraction, 3 and 4 need
        // min/max, and 0 needs nothing.
        for (int op : {int(blend.blendOp), int(blend.blendOpAlpha)})
        {
            if ((op == 1 || op == 2) && !features[kFeatureBlendSubtract])
                return false;
            if ((op == 3 || op == 4) && !gGraphicsCaps.hasBlendMinMax)
                return false;
        }
        // Colour operations from 5 up to the clamp at 20 belong to the extended set.
        return blend.blendOp < 5 || gGraphicsCaps.hasExtendedBlendOps;
    }

    // Fills one variant per stage for the keywords now on, with null for a stage that has no
    // program. If the outcome is a GLSL fragment program without a vertex program, the error
    // shader's first pass replaces the whole selection.
    void ShaderState::SelectSubPrograms(SubProgram* out[kProgramKindCount], const Shader* shader) const
    {
        for (int stage = 0; stage < kProgramKindCount; ++stage)
            out[stage] = m_Programs[stage] != nullptr ? m_Programs[stage]->FindSubProgram(g_ShaderKeywords) : nullptr;
        const SubProgram* fragment = out[kShaderFragment];
        if (out[kShaderVertex] != nullptr || fragment == nullptr || fragment->GetGpuProgram() == nullptr ||
            fragment->GetGpuProgram()->GetKind() != GpuProgram::kKindGLSL)
            return;
        const Shader* errorShader = Shader::GetDefault();
        const ParsedShader* errorForm = errorShader != nullptr ? errorShader->GetParsedForm() : nullptr;
        const Pass* errorPass = nullptr;
        if (errorForm != nullptr && !errorForm->GetSubShaders().empty() && errorForm->GetActiveSubShader().GetPassCount() > 0)
            errorPass = errorForm->GetActiveSubShader().GetPass(0);
        // Overwrites every stage, so no variant of the original pass is mixed with the error
        // shader's. It takes variant 0 whatever the keywords are; if the error shader has no
        // usable pass, all stages become null.
        for (int stage = 0; stage < kProgramKindCount; ++stage)
        {
            const Program* program = errorPass != nullptr ? errorPass->GetState().GetProgram(stage) : nullptr;
            out[stage] = program != nullptr && program->GetSubProgramCount() > 0 ? program->GetSubProgram(0) : nullptr;
        }
        if (shader != nullptr)
            Shader::AddPendingShader(shader);
    }

    // Puts the whole state on the device and answers the channel assignments of the chosen vertex
    // variant, or null without one. The pointer refers into that variant and is valid only as long
    // as the variant lives.
    const ChannelAssignments* ShaderState::Apply(int32_t key, const PropertySheet* sheet, const Shader* shader)
    {
        const ParserRenderState& v = m_Values;
        GfxDevice& device = GetGfxDevice();
        FogMode fogMode = FogMode(v.fogMode);
        if (v.fogMode == -1)
        {
            GlobalFogModeLookup* global = gGlobalFogMode.Get();
            fogMode = global != nullptr ? global() : kFogDisabled;
        }
        if (fogMode != kFogDisabled)
            GraphicsHelper::EnableFog(fogMode, ToRef(v.fogStart), ToRef(v.fogEnd), ToRef(v.fogDensity),
                                      ToRef(v.fogColor), sheet);
        else
            device.DisableFog();

        SubProgram* subPrograms[kProgramKindCount];
        // Selection reads g_ShaderKeywords after the fog calls above, so a keyword changed by them
        // would already count.
        SelectSubPrograms(subPrograms, shader);
        GraphicsHelper::SetShaders(device, subPrograms, sheet);

        device.SetFixedFunctionLighting(v.lighting, v.separateSpecular, v.colorMaterial);
        // The material is skipped only when lighting is off and the pass has no vertex program.
        if (v.lighting || m_Programs[kShaderVertex] != nullptr)
            GraphicsHelper::SetMaterial(ToRef(v.ambient), ToRef(v.diffuse), ToRef(v.specular), ToRef(v.emission),
                                        ToRef(v.shininess), sheet);
        GraphicsHelper::SetColor(ToRef(v.color), sheet);

        // The key given by the caller is replaced by a hash of the current values. Creation does
        // nothing when that key is already stored, so objects are built only the first time a
        // combination appears.
        if (m_ValuesFromOutside)
        {
            key = int32_t(StatePropertiesHash(m_PropertyIds, sheet));
            CreateDeviceStates(key, sheet);
        }
        // The first set stands in when the key is unknown. With no sets at all, the device keeps
        // its present blend, depth, raster and stencil states.
        const DeviceStates* chosen = m_DeviceStates.empty() ? nullptr : &m_DeviceStates[0];
        for (const DeviceStates& states : m_DeviceStates)
            if (states.key == key)
                chosen = &states;
        if (chosen != nullptr)
        {
            GraphicsHelper::SetBlendState(chosen->blend, ToRef(v.alphaTestReference), sheet);
            device.SetDepthState(chosen->depth);
            device.SetRasterState(chosen->raster);
            // The reference is resolved for each draw, so changing it needs no new stencil object.
            if (gPassStencilEnabled)
                device.SetStencilState(chosen->stencil, int(Resolve(v.stencilReference, sheet)));
        }
        SubProgram* vertex = subPrograms[kShaderVertex];
        return vertex != nullptr ? &vertex->GetChannels() : nullptr;
    }

    bool ShaderState::HasShadowVariants() const
    {
        // Relies on the flags that SetProgram refreshed; variants added to a program after that
        // are not seen here until its flag is updated again.
        for (const Program* program : m_Programs)
            if (program != nullptr && program->HasShadowVariants())
                return true;
        return false;
    }
}
