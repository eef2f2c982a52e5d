/*
 * Builds runtime passes from a parse tree. CreatePass copies the render state, channels, tags and
 * texture stages, then has CreateProgram build one Program for each program kind present, which in
 * turn calls CreateSubProgram for each variant worth trying. One set of used properties is passed
 * down through all these steps and gathers what the pass reads. Whether a variant is kept depends
 * on the device's capabilities and on whether its GPU program turned out to be supported.
 */
#include "Runtime/Shaders/Prismel/PrismelPassBuilder.h"

#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Graphics/Device/GpuProgram.h"
#include "Runtime/Graphics/Device/GraphicsCaps.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Prismel/PrismelPass.h"
#include "Runtime/Shaders/Prismel/PrismelProgram.h"
#include "Runtime/Shaders/Prismel/PrismelShaderState.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SubProgram.h"

#include <map>

namespace Prismel
{
    namespace
    {
        GfxDeviceRenderer CurrentRenderer()
        {
            // Falls back to the null renderer, so programs can be built with no graphics device
            // present.
            return IsGfxDevicePresent() ? GetGfxDevice().GetRenderer() : kGfxRendererNull;
        }

        // Serves both loose parameters and those of a constant buffer; constantBuffer is the
        // buffer's index or kNoConstantBuffer. Each call also notes the names in used.
        void AddValueParameters(GpuProgramParameters& parameters, const std::vector<ParserValueParam>& values,
                                const std::vector<ParserValueParam>& matrices, int constantBuffer,
                                UsedPropertySet& used)
        {
            for (const ParserValueParam& value : values)
                parameters.AddVectorParam(value.index, value.type, value.size, value.name.c_str(), constantBuffer,
                                          &used);
            for (const ParserValueParam& matrix : matrices)
                parameters.AddMatrixParam(matrix.index, matrix.type, matrix.name.c_str(), matrix.size, 4,
                                          constantBuffer, &used);
        }
    }

    void RecordUsedProperty(UsedPropertySet& used, int32_t id)
    {
        const FastPropertyName name = FastPropertyName::FromId(id);
        // Built-in parameters are left out because they do not come from a material's own
        // properties.
        if (name.IsValid() && !name.IsBuiltin())
            used.names.insert(name);
    }

    void RecordUsedVectorProperty(UsedPropertySet& used, const VectorVal& value)
    {
        // An ID of -1 means that the vector is not one whole property; each component may then
        // name its own, and RecordUsedProperty drops those that do not.
        if (value.vectorProperty != -1)
        {
            RecordUsedProperty(used, value.vectorProperty);
            return;
        }
        for (const FloatVal* component : {&value.x, &value.y, &value.z, &value.w})
            RecordUsedProperty(used, component->property);
    }

    void ConvertChannels(const ParserChannels& parsed, ChannelAssignments& channels)
    {
        channels.Init();
        // Collects the sources that reached a real target, so the second loop can tell which ones
        // are left over.
        uint32_t bound = 0;
        for (int target = 0; target < kVertexCompCount; ++target)
        {
            const int32_t source = parsed.sourceForTarget[target];
            // A negative source means nothing feeds this target.
            if (source < 0 || target == kVertexCompNone)
                continue;
            channels.Bind(source, target);
            bound |= 1u << source;
        }
        // Sources that are read but feed no target are bound to kVertexCompNone so they still
        // count as used. With sourceMask 0b1011 and sources 0 and 1 bound, only source 3 gets
        // this.
        for (int source = 0; source < 32; ++source)
            if ((parsed.sourceMask & ~bound & (1u << source)) != 0)
                channels.Bind(source, kVertexCompNone);
        // Has to follow the last Bind, as it works from the finished set of bindings.
        channels.RecalculateIsDirect();
    }

    void ConvertShaderState(ShaderState& state, const ParserRenderState& parsed, UsedPropertySet& used)
    {
        state.SetValues(parsed);
        // Each of these values may be a constant or come from a property; only those with a
        // property are recorded.
        for (const FloatVal* value : {&parsed.alphaTestReference, &parsed.shininess, &parsed.fogStart, &parsed.fogEnd,
                                      &parsed.fogDensity, &parsed.stencilReference})
            RecordUsedProperty(used, value->property);
        for (const VectorVal* value :
             {&parsed.color, &parsed.diffuse, &parsed.ambient, &parsed.specular, &parsed.emission, &parsed.fogColor})
            RecordUsedVectorProperty(used, *value);
        // Needs the values set above. Key 0 is built from the global properties because no
        // material is known yet.
        state.CreateDeviceStates(0, &GetGlobalProperties());
    }

    Pass* CreatePass(const ParserPass& parsed, ShaderErrors& errors)
    {
        // A new pass starts with one reference, which goes to the caller.
        Pass* pass = new Pass(Pass::kNormal);
        UsedPropertySet& used = pass->GetUsedProperties();
        // Passes the pass's own set, so properties read by state, programs and stages all end up
        // in one place.
        ConvertShaderState(pass->GetState(), parsed.values, used);
        ConvertChannels(parsed.values.channels, pass->GetChannelAssignments());
        pass->GetTags() = parsed.tags;
        pass->SetName(parsed.name);
        for (int kind = 0; kind < kProgramKindCount; ++kind)
        {
            // A kind without a program is left unset in the state, which is how the pass later
            // knows to use fixed function there.
            if (parsed.programs[kind] == nullptr)
                continue;
            Program* program = CreateProgram(*parsed.programs[kind], kind, parsed.values.gpuProgramID, errors, used);
            // SetProgram answers the channels the program reads; they are gathered over all kinds
            // and later joined in by Pass::GetChannels.
            pass->AddUsedChannels(pass->GetState().SetProgram(kind, program));
            // Gives up the reference CreateProgram handed out; from here the pass reaches the
            // program through its state.
            program->Release();
        }
        std::vector<TextureStage>& stages = pass->GetTextureStages();
        stages = parsed.stages;
        for (const TextureStage& stage : stages)
        {
            // The texture, its matrix and a constant colour can each come from a property, so a
            // change to any of them concerns this pass.
            RecordUsedProperty(used, stage.textureProperty);
            RecordUsedProperty(used, stage.matrixProperty);
            if (stage.hasConstantColor)
                RecordUsedVectorProperty(used, stage.constantColor);
        }
        return pass;
    }

    Pass* CreateGrabPass(const ParserGrabPass& parsed)
    {
        Pass* pass = new Pass(Pass::kGrab);
        pass->SetName(parsed.name);
        pass->GetTags() = parsed.tags;
        // With no name set, the pass counts as an unnamed grab and Pass::ApplyGrab copies the
        // target each time.
        if (!parsed.textureName.empty())
            pass->SetGrabTextureName(FastPropertyName(parsed.textureName.c_str()));
        return pass;
    }

    Program* CreateProgram(const SubProgramList& parsed, int kind, int32_t gpuProgramId, ShaderErrors& errors,
                           UsedPropertySet& used)
    {
        // Used only for its mask, to spot variants that need native shadow maps.
        ShaderKeywordSet nativeShadows;
        nativeShadows.Enable(kKeywordShadowsNative);
        const GfxDeviceRenderer renderer = CurrentRenderer();

        // Variant positions follow the first appearance of each keyword set, skipped programs included.
        struct Variant
        {
            uint64_t keywords;
            std::vector<SubProgram*> supported;
            std::vector<SubProgram*> other;
        };
        std::vector<Variant> variants;
        // Maps a keyword mask to its index in variants. For masks A, B, A the indices are 0, 1, 0,
        // so the third program joins the first one's entry.
        std::map<uint64_t, size_t> positionOf;
        for (const std::unique_ptr<ParserSubProgram>& subProgram : parsed)
        {
            // The size before the push is the index the new entry will get, so the two must stay
            // in step.
            const auto [entry, added] = positionOf.emplace(subProgram->keywordMask, variants.size());
            if (added)
                variants.push_back(Variant{subProgram->keywordMask, {}, {}});
            // Skipping comes after the entry is made, so a keyword set keeps its place in the
            // order even if this program is dropped.
            if ((subProgram->keywordMask & nativeShadows.GetMask()) != 0 && !gGraphicsCaps.hasNativeShadowMap)
                continue;
            // Text for another renderer is passed over before any GPU program is created for it.
            if (!IsGpuProgramSourceSupported(subProgram->text.c_str(), renderer))
                continue;
            // Records its properties in used even if the variant is deleted below, so the set may
            // name more than the kept variants read.
            SubProgram* made = CreateSubProgram(*subProgram, errors, used);
            const GpuProgram* gpuProgram = made->GetGpuProgram();
            Variant& variant = variants[entry->second];
            (gpuProgram != nullptr && gpuProgram->IsSupported() ? variant.supported : variant.other).push_back(made);
        }

        size_t count = 0;
        // Counts exactly what the next loop adds: the supported programs of a keyword set or, when
        // it has none, the others. A set whose programs were all skipped adds nothing.
        for (const Variant& variant : variants)
            count += variant.supported.empty() ? variant.other.size() : variant.supported.size();
        Program* program = new Program(int(count), kind);
        program->SetGpuProgramId(gpuProgramId);
        for (Variant& variant : variants)
        {
            // Unsupported programs are kept only when their keyword set has nothing better, so
            // that the set is still present in the program.
            const bool takeSupported = !variant.supported.empty();
            for (SubProgram* subProgram : takeSupported ? variant.supported : variant.other)
                program->AddSubProgram(subProgram, ShaderKeywordSet(variant.keywords));
            // The program never received these, so they are deleted here; nothing else holds them.
            if (takeSupported)
                for (SubProgram* subProgram : variant.other)
                    delete subProgram;
        }
        return program;
    }

    SubProgram* CreateSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors, UsedPropertySet& used)
    {
        SubProgram* subProgram = new SubProgram(parsed.text.c_str(), errors);
        ChannelAssignments& channels = subProgram->GetChannels();
        // Channels already set when the subprogram was made win. The parsed ones come next, and
        // the bare position is the last resort, so that the target mask does not stay empty.
        if (channels.GetTargetMask() == 0)
            ConvertChannels(parsed.channels, channels);
        if (channels.GetTargetMask() == 0)
            channels.Bind(kChannelVertex, kVertexCompVertex);

        GpuProgramParameters& parameters = subProgram->GetParameters(0);
        AddValueParameters(parameters, parsed.valueParams, parsed.matrixParams, GpuProgramParameters::kNoConstantBuffer,
                           used);
        const bool devicePresent = IsGfxDevicePresent();
        for (const ParserConstantBuffer& buffer : parsed.constantBuffers)
        {
            // Stays -1 when no binding carries the buffer's name; if several do, the last one
            // counts.
            int bindPoint = -1;
            for (const ParserBufferParam& binding : parsed.constantBufferBindings)
                if (binding.name == buffer.name)
                    bindPoint = binding.index;
            // Rounds up to a multiple of 16 bytes: 20 becomes (20 + 15) / 16 * 16 = 32, while 32
            // stays 32.
            const int size = (buffer.size + 15) / 16 * 16;
            const int index = parameters.AddConstantBuffer(buffer.name.c_str(), size, bindPoint);
            // The device is told the same rounded size, and only if there is one, since programs
            // may be built without it.
            if (devicePresent)
                GetGfxDevice().SetConstantBufferInfo(FastPropertyName(buffer.name.c_str()).GetId(), size);
            // The index from AddConstantBuffer ties these parameters to their buffer, so the
            // buffer has to be added first.
            AddValueParameters(parameters, buffer.valueParams, buffer.matrixParams, index, used);
        }
        parameters.MakeReady();
        for (const ParserTextureParam& texture : parsed.textureParams)
            parameters.AddTextureParam(texture.index, texture.samplerIndex, texture.name.c_str(), texture.dimension,
                                       &used);
        // More textures than the device has units makes the program unsupported. This must happen
        // before CreateProgram asks IsSupported() to sort the variant.
        if (subProgram->GetGpuProgram() != nullptr &&
            int(parameters.GetTextureParams().size()) > gGraphicsCaps.maxTextureUnits)
            subProgram->GetGpuProgram()->MarkNotSupported();
        for (const ParserBufferParam& buffer : parsed.bufferParams)
            parameters.AddBufferParam(buffer.index, buffer.name.c_str(), &used);
        return subProgram;
    }
}
