/*
 * Keeps one log of graphics work as text, so that a test can compare strings instead of pixels.
 * Overrides hand their arguments to Record, which appends a Call to m_Calls. The nested vertex
 * buffer and dynamic buffer classes hold a reference to the device and write to the same log, so
 * their entries lie among the device's own in true call order. State that has a getter is stored
 * beside the log, and clearing the log touches neither that state nor the numbers given to handles
 * and buffers. Some calls also go on to the GfxDevice base, so that what it keeps for them stays
 * current.
 */
#pragma once

// A graphics device that draws nothing and records every call of the device interface with its
// arguments, for tests that check what would be drawn. Header-only, so that only the test programs
// that use it link the graphics library.
//
// Each call is recorded as its name and its arguments as text: "SetViewport(0, 0, 320, 480)".
// Matrices are not spelled out ("SetWorldMatrix(matrix)"); the getters return what was set.
// Render surfaces and texture combiners it makes are numbered handles ("surface1", "combiners1"), never
// dereferenced. Its vertex buffers record their draws on the device ("VBO.Draw(...)").

#include "Runtime/Core/GfxKernels/DynamicVBO.h"
#include "Runtime/Graphics/Device/GPUSkinningInfo.h"
#include "Runtime/Graphics/Device/GfxThreadableDevice.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    // Buffers made while this is set map their vertex streams (for CPU skinning).
    bool mappableBuffers = false;

    // One log entry. Name and arguments are kept apart so that CountCalls and LastArguments can
    // match on the name without parsing the text.
    struct Call
    {
        // Exactly the string given to Record; calls made on buffers carry a "VBO." or
        // "DynamicVBO." prefix.
        std::string name;
        std::string arguments; // comma-separated, as text
        std::string Text() const { return name + "(" + arguments + ")"; }
    };

    // The dynamic buffer receives the device while it is still being constructed. That works
    // because its constructor just stores the reference and calls nothing on it.
    explicit RecordingGfxDevice(GfxDeviceRenderer renderer = kGfxRendererNull) : m_DynamicVBO(*this)
    {
        m_Renderer = renderer;
        m_IsThreadable = false; // acts as the threaded client until SetThreadable(true)
        // All four matrices start as identity, so the world-view product already agrees with its
        // two factors before the first setter runs.
        m_World.SetIdentity();
        m_View.SetIdentity();
        m_Projection.SetIdentity();
        m_WorldView.SetIdentity();
    }

    // What was recorded, in call order.
    const std::vector<Call>& GetCalls() const { return m_Calls; }
    // Builds a new list of strings on each call, so the result stays as it was when the log grows
    // or is cleared later.
    std::vector<std::string> GetCallTexts() const
    {
        std::vector<std::string> texts;
        for (const Call& call : m_Calls)
            texts.push_back(call.Text());
        return texts;
    }
    // The whole name must match: CountCalls("Draw") does not count entries named "VBO.Draw".
    int CountCalls(const std::string& name) const
    {
        int count = 0;
        for (const Call& call : m_Calls)
            count += call.name == name ? 1 : 0;
        return count;
    }
    // The arguments of the last call of that name; empty when there was none.
    std::string LastArguments(const std::string& name) const
    {
        // Walks backwards so that the first match is the latest call. A call recorded without
        // arguments, such as BeginFrame, also gives an empty text; use CountCalls to tell it from
        // a call that did not happen.
        for (auto it = m_Calls.rbegin(); it != m_Calls.rend(); ++it)
        {
            if (it->name == name)
                return it->arguments;
        }
        return std::string();
    }
    // Empties the log alone. Matrices, viewport, targets and the counters stay, so if surface2 was
    // the last surface made, the next one is surface3 even after a clear.
    void ClearCalls() { m_Calls.clear(); }

    // Sets a flag that this class inherits. Record does not look at it, so calls are logged
    // whichever way it is set.
    void SetRecording(bool recording) { m_IsRecording = recording; }
    // Sets what the two back buffer getters answer, which is 0 x 0 until then. This is a test's
    // own setting and leaves no entry in the log.
    void SetBackBufferSize(int width, int height)
    {
        m_BackBufferWidth = width;
        m_BackBufferHeight = height;
    }

    // Lifetime and state reset
    void InvalidateState() override { Record("InvalidateState"); }
    void SetDeviceOption(int32_t value) override
    {
        // Logged before the base call, so anything the base might record in turn would come after
        // this entry.
        Record("SetDeviceOption", value);
        GfxDevice::SetDeviceOption(value);
    }
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override
    {
        // The colour is folded into one argument with spaces inside, so commas separate arguments
        // only: flags 7, black with alpha 1, depth 1 and stencil 0 give "Clear(7, (0 0 0 1), 1,
        // 0)".
        Record("Clear", clearFlags, Floats(color, 4), depth, stencil);
    }
    void SetInvertProjectionMatrix(bool enable) override
    {
        Record("SetInvertProjectionMatrix", enable);
        GfxDevice::SetInvertProjectionMatrix(enable);
    }

    // State objects
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override
    {
        Record("CreateBlendState");
        // Equal descriptions are not merged: each call adds an object of its own, which lives as
        // long as the device. The three creators below work the same way.
        return &m_BlendStates.emplace_back(DeviceBlendState{state});
    }
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override
    {
        // Just the comparison function and the write flag reach the log, so two depth states that
        // differ elsewhere leave the same text.
        Record("CreateDepthState", int(state.depthFunc), state.depthWrite);
        return &m_DepthStates.emplace_back(DeviceDepthState{state});
    }
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
    {
        Record("CreateStencilState", state.enabled);
        return &m_StencilStates.emplace_back(DeviceStencilState{state});
    }
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override
    {
        Record("CreateRasterState", int(state.cullMode), state.depthBias, state.slopeScaledDepthBias);
        return &m_RasterStates.emplace_back(DeviceRasterState{state});
    }
    // The state is logged as given or not given, without its identity. The alpha reference shows
    // as a number or as "#id", see Ref, and the property sheet is left out.
    void RecordSetBlendState(const DeviceBlendState* state, const ShaderPropertyRef& alphaReference,
                             const Prismel::PropertySheet*) override
    {
        Record("RecordSetBlendState", state != nullptr, Ref(alphaReference));
    }
    void SetBlendState(const DeviceBlendState* state, float alphaReference) override
    {
        Record("SetBlendState", state != nullptr, alphaReference);
    }
    void SetRasterState(const DeviceRasterState* state) override { Record("SetRasterState", state != nullptr); }
    void SetDepthState(const DeviceDepthState* state) override { Record("SetDepthState", state != nullptr); }
    void SetStencilState(const DeviceStencilState* state, int stencilReference) override
    {
        Record("SetStencilState", state != nullptr, stencilReference);
    }
    void SetRenderFlag(bool enable) override
    {
        Record("SetRenderFlag", enable);
        // Kept for GetRenderFlag, which answers false until the first call.
        m_SRGBWrite = enable;
    }
    bool GetRenderFlag() const override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override { Record("SetUserBackfaceMode", enable); }
    void SetWireframe(bool wireframe) override
    {
        Record("SetWireframe", wireframe);
        m_Wireframe = wireframe;
    }
    bool GetWireframe() const override { return m_Wireframe; }

    // Transforms
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        Record("SetWorldMatrix", "matrix");
        m_World = matrix;
        // The world-view product is stored, not computed on reading, so each setter of one of its
        // factors has to refresh it; without this line GetWorldViewMatrix would return the old
        // product.
        UpdateWorldView();
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        Record("SetViewMatrix", "matrix");
        m_View = matrix;
        // The view matrix also goes into the built-in parameter values, so code that reads
        // kBuiltinMatrixView there sees the same matrix as GetViewMatrix. The world matrix gets no
        // such copy here.
        GetBuiltinParamValues().SetMatrixParam(kBuiltinMatrixView, matrix);
        UpdateWorldView();
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        Record("SetProjectionMatrix", "matrix");
        // The projection is no factor of the world-view product, so there is nothing to refresh.
        m_Projection = matrix;
    }
    const Matrix4x4f& GetWorldViewMatrix() const override { return m_WorldView; }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    // Returns the projection exactly as it was set: no device conversion is applied, whatever
    // SetInvertProjectionMatrix was given.
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Projection; }
    void SetInverseScale(float invScale) override
    {
        Record("SetInverseScale", invScale);
        GfxDevice::SetInverseScale(invScale);
    }
    void SetNormalizationBackface(int mode, bool backface) override { Record("SetNormalizationBackface", mode, backface); }

    // Fixed-function material and colour
    void SetFixedFunctionLighting(bool lighting, bool separateSpecular, int colorMaterial) override
    {
        Record("SetFixedFunctionLighting", lighting, separateSpecular, colorMaterial);
    }
    // Takes references that may name a property instead of holding a value, so the log can contain
    // a mix such as "(1 1 1 1), #12". SetMaterial below receives plain numbers.
    void RecordSetMaterial(const ShaderColorRef& ambient, const ShaderColorRef& diffuse, const ShaderColorRef& specular,
                           const ShaderColorRef& emissive, const ShaderPropertyRef& shininess,
                           const Prismel::PropertySheet*) override
    {
        Record("RecordSetMaterial", Ref(ambient), Ref(diffuse), Ref(specular), Ref(emissive), Ref(shininess));
    }
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4],
                     float shininess) override
    {
        Record("SetMaterial", Floats(ambient, 4), Floats(diffuse, 4), Floats(specular, 4), Floats(emissive, 4), shininess);
    }
    void RecordSetColor(const ShaderColorRef& color, const Prismel::PropertySheet*) override
    {
        Record("RecordSetColor", Ref(color));
    }
    void SetColor(const float color[4]) override { Record("SetColor", Floats(color, 4)); }

    // Viewport and scissor
    void SetViewport(int x, int y, int width, int height) override
    {
        Record("SetViewport", x, y, width, height);
        // Kept because GetViewport copies it back out; before the first call it is four zeros.
        SetRect(m_Viewport, x, y, width, height);
    }
    void GetViewport(int rect[4]) const override { CopyRect(m_Viewport, rect); }
    void SetScissorRect(int x, int y, int width, int height) override
    {
        Record("SetScissorRect", x, y, width, height);
        SetRect(m_Scissor, x, y, width, height);
        // Setting a rectangle also switches the scissor on; there is no separate enabling call.
        m_ScissorEnabled = true;
    }
    void DisableScissor() override
    {
        Record("DisableScissor");
        // The rectangle is left alone, so GetScissorRect still returns the last one while
        // IsScissorEnabled says false.
        m_ScissorEnabled = false;
    }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    void GetScissorRect(int rect[4]) const override { CopyRect(m_Scissor, rect); }

    // Textures and texture units
    DeviceTextureCombiners* CreateTextureCombiners(int stageCount, const Prismel::TextureStage*,
                                                   const Prismel::PropertySheet*, bool usesPrimaryColor,
                                                   bool separateSpecular) override
    {
        // The counter is raised before it is used, so the first handle is 1. Zero would be a null
        // pointer and read as "null" in the log.
        DeviceTextureCombiners* combiners =
            reinterpret_cast<DeviceTextureCombiners*>(uintptr_t(++m_CombinersCount));
        // Stored at index number - 1, so this push has to stay paired with the raised counter:
        // combiners1 finds its stage count at index 0, combiners2 at index 1.
        m_CombinerStageCounts.push_back(stageCount);
        Record("CreateTextureCombiners", stageCount, usesPrimaryColor, separateSpecular, CombinersName(combiners));
        return combiners;
    }
    void DeleteTextureCombiners(DeviceTextureCombiners*& combiners) override
    {
        // The name is derived from the pointer, so it must be logged before the caller's handle is
        // set to null. The stage count stays in the list, which keeps the later numbers matched to
        // their entries.
        Record("DeleteTextureCombiners", CombinersName(combiners));
        combiners = nullptr;
    }
    void SetTextureCombiners(DeviceTextureCombiners* combiners, const Prismel::PropertySheet*) override
    {
        Record("SetTextureCombiners", CombinersName(combiners));
    }
    // Per stage of the combiners: the binding's texture, its flags word and the four colour values.
    void SetTextureCombinersThreadable(DeviceTextureCombiners* combiners, const Prismel::TextureBinding* bindings,
                                       const Vector4f* colors) override
    {
        // Turns the handle back into its number to find how many stages it was made with. A null
        // handle or a number outside the list gives 0 stages, and then neither array is read.
        // Otherwise both arrays must hold at least that many entries.
        const uintptr_t number = reinterpret_cast<uintptr_t>(combiners);
        const int count = number >= 1 && number <= m_CombinerStageCounts.size() ? m_CombinerStageCounts[number - 1] : 0;
        std::ostringstream stages;
        for (int stage = 0; stage < count; ++stage)
        {
            // The bindings are stepped through as raw bytes, kBindingSize apart: stage 2 starts at
            // byte 176 and its flags lie at byte 192.
            const uint8_t* binding = reinterpret_cast<const uint8_t*>(bindings) + size_t(stage) * kBindingSize;
            uint64_t texture = 0;
            uint16_t flags = 0;
            // Copied out with memcpy, so the reads depend on neither the alignment of the block
            // nor its declared type.
            std::memcpy(&texture, binding, sizeof(texture));
            std::memcpy(&flags, binding + kBindingFlagsOffset, sizeof(flags));
            // One bracket per stage. Texture 5 with flags 2 and a white colour reads "[5, 2, 1, 1,
            // 1, 1]".
            stages << (stage > 0 ? ", " : "") << "[" << texture << ", " << flags << ", " << colors[stage].x << ", "
                   << colors[stage].y << ", " << colors[stage].z << ", " << colors[stage].w << "]";
        }
        Record("SetTextureCombinersThreadable", CombinersName(combiners), stages.str());
    }
    void SetTexture(ShaderType shaderType, int unit, int samplerUnit, TextureID texture, TextureDimension dimension,
                    float mipBias) override
    {
        // Enumerations are converted to int before they are logged, so tests compare them by
        // number.
        Record("SetTexture", int(shaderType), unit, samplerUnit, texture, int(dimension), mipBias);
    }
    void SetTextureParams(TextureID texture, TextureDimension dimension, int filterMode, int wrapMode, int anisoLevel,
                          bool hasMipMaps, int colorSpace) override
    {
        Record("SetTextureParams", texture, int(dimension), filterMode, wrapMode, anisoLevel, hasMipMaps, colorSpace);
    }
    // The transform's values are not looked at; the word "matrix" just marks the argument's place.
    void SetTextureTransform(int unit, TextureDimension dimension, int texGen, bool identity, const float*) override
    {
        Record("SetTextureTransform", unit, int(dimension), texGen, identity, "matrix");
    }
    void SetTextureName(TextureID texture, const char* name) override { Record("SetTextureName", texture, name); }
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override
    {
        Record("RegisterNativeTexture", texture, int64_t(nativeTexture));
        GfxDevice::RegisterNativeTexture(texture, nativeTexture);
    }
    void SetMaterialProperties(const MaterialPropertyValues& values) override
    {
        // The named records as name:offset and their values, so that a copy of the call shows what it lost.
        std::ostringstream named;
        // The null check matters because a count may come with a null array. The counts are still
        // logged as given, so such a call shows a count with no names behind it.
        for (int i = 0; values.properties != nullptr && i < values.propertyCount; ++i)
            named << (i > 0 ? " " : "") << values.properties[i].name << ":" << values.properties[i].offset;
        // The bar separates names from values: properties a at offset 0 and b at offset 4 with
        // five values give "a:0 b:4 | 1 1 1 1 0.5". With neither, just the bar remains.
        named << " |";
        for (int i = 0; values.propertyValues != nullptr && i < values.propertyValueCount; ++i)
            named << " " << values.propertyValues[i];
        Record("SetMaterialProperties", values.propertyCount, values.propertyValueCount, named.str());
        GfxDevice::SetMaterialProperties(values);
    }

    // GPU programs: recorded as one digit per shader type (1 where a program was given); those types
    // count as active until the next call.
    void SetShadersMainThread(Prismel::SubProgram* const programs[kShaderTypeCount],
                              const Prismel::PropertySheet*) override
    {
        // The position in the text is the shader type: a leading "11" followed by zeros means that
        // types 0 and 1 were given a program and the others were not.
        std::string given;
        for (int type = 0; type < kShaderTypeCount; ++type)
        {
            // Every type is written on each call, so a program that is no longer passed stops
            // counting as active.
            m_ActiveShaders[type] = programs[type] != nullptr;
            given += m_ActiveShaders[type] ? '1' : '0';
        }
        Record("SetShadersMainThread", given);
    }
    bool IsShaderActive(ShaderType type) const override
    {
        // The range test comes first and guards the array access; a type outside the range is
        // reported as inactive.
        return type >= 0 && type < kShaderTypeCount && m_ActiveShaders[type];
    }
    // The program is not freed here. ProgramOwningGfxDevice overrides this method, calls it for
    // the log entry and then deletes the program itself.
    void DestroySubProgram(Prismel::SubProgram* program) override { Record("DestroySubProgram", program != nullptr); }
    // Recorded as one digit per shader type for the programs, the parameter sets and the value buffers
    // (1 where given). The caller frees the value buffers afterwards: a test reads them in
    // onSetShadersThreadable.
    void SetShadersThreadable(const ChannelAssignments* channels, GpuProgram* const programs[kShaderTypeCount],
                              GpuProgramParameters* const parameters[kShaderTypeCount],
                              const uint8_t* const values[kShaderTypeCount]) override
    {
        std::string givenPrograms, givenParameters, givenValues;
        for (int type = 0; type < kShaderTypeCount; ++type)
        {
            givenPrograms += programs[type] != nullptr ? '1' : '0';
            givenParameters += parameters[type] != nullptr ? '1' : '0';
            givenValues += values[type] != nullptr ? '1' : '0';
        }
        // Stored before the callback runs, so a test's callback can already call
        // GetShaderParameters. The pointers are borrowed: the device does not own the parameter
        // sets.
        m_ShaderParameters.assign(parameters, parameters + kShaderTypeCount);
        // Also ahead of the callback, which therefore finds this call as the last entry of the
        // log. The active shader types are not changed by this path.
        Record("SetShadersThreadable", channels != nullptr, givenPrograms, givenParameters, givenValues);
        if (onSetShadersThreadable)
            onSetShadersThreadable(values);
    }
    void CreateShaderParametersThreadable(Prismel::SubProgram&, int fogMode) override
    {
        Record("CreateShaderParametersThreadable", fogMode);
    }
    // The parameter sets of the last SetShadersThreadable, by shader type.
    const std::vector<GpuProgramParameters*>& GetShaderParameters() const { return m_ShaderParameters; }
    // Optional: an empty function is skipped. It receives one pointer per shader type, and those
    // marked 0 in the log are null.
    std::function<void(const uint8_t* const values[kShaderTypeCount])> onSetShadersThreadable;
    // Makes the device act as a back end (true: GraphicsHelper hands it SetShadersThreadable) or as the
    // threaded client (false: it takes SetShadersMainThread).
    void SetThreadable(bool threadable) { m_IsThreadable = threadable; }
    void SetConstantBufferInfo(int id, int size) override { Record("SetConstantBufferInfo", id, size); }

    // Lights and fog
    void DisableLights(int firstLight) override { Record("DisableLights", firstLight); }
    void SetLight(int light, const GfxVertexLight& data) override
    {
        // Index and type are all that is logged of the light; its remaining data goes to
        // SetupLightInViewSpace.
        Record("SetLight", light, data.type);
        SetupLightInViewSpace(light, data);
    }
    void SetAmbient(const float ambient[4]) override { Record("SetAmbient", Floats(ambient, 4)); }
    void RecordEnableFog(FogMode mode, const ShaderPropertyRef& start, const ShaderPropertyRef& end,
                         const ShaderPropertyRef& density, const ShaderColorRef& color,
                         const Prismel::PropertySheet*) override
    {
        Record("RecordEnableFog", int(mode), Ref(start), Ref(end), Ref(density), Ref(color));
    }
    // Both keep the fog as a back end does.
    void EnableFog(const GfxFogParams& fog) override
    {
        Record("EnableFog", int(fog.mode), Floats(fog.color, 4), fog.start, fog.end, fog.density);
        // The whole set is kept, not just the fields logged above.
        m_FogParams = fog;
    }
    void DisableFog() override
    {
        Record("DisableFog");
        // Changes the mode alone; colour, range and density of the last EnableFog stay in the
        // stored parameters.
        m_FogParams.mode = kFogDisabled;
    }

    // Keeps the last data it was given; its data, draws and resets are recorded on the device as
    // "VBO.<operation>", the buffer's number first. SetVertexData records the union of the streams'
    // channel masks (hex), the vertex count, the data size and the four stream modes;
    // SetIndexData the index count, the topology mask and whether the index data is dynamic.
    class RecordingVBO : public VBO
    {
    public:
        // The buffer keeps a reference to its device, which owns it. The number is fixed here and
        // is how log entries and GetRecordingVBO identify the buffer.
        RecordingVBO(RecordingGfxDevice& device, int number) : m_Device(device), m_Number(number) {}
        int GetNumber() const { return m_Number; }

        void SetVertexData(const VertexBufferData& data) override
        {
            // Streams with masks 0x3 and 0x8 are logged as 0xb: the entry tells which channels
            // exist, not which stream holds them.
            uint32_t mask = 0;
            for (const StreamInfo& stream : data.streams)
                mask |= stream.channelMask;
            std::ostringstream hex;
            // A stream of its own for the mask, so that std::hex cannot affect the other numbers
            // of the entry.
            hex << "0x" << std::hex << mask;
            std::string modes;
            for (int i = 0; i < kMaxVertexStreams; ++i)
                modes += (i > 0 ? " " : "") + std::to_string(int(m_StreamModes[i]));
            m_Device.Record("VBO.SetVertexData", m_Number, hex.str(), data.vertexCount, data.dataSize, modes);
            vertexData = data;
            // Tests and MapVertexStream use these bytes, so the caller's block need not outlive
            // the call. A null block gives an empty vector, after which mapping is refused.
            vertexBytes.assign(data.data, data.data + (data.data != nullptr ? data.dataSize : 0));
        }
        void SetIndexData(const IndexBufferData& data) override
        {
            m_Device.Record("VBO.SetIndexData", m_Number, data.count, data.topologyMask, m_IndexDataDynamic);
            // Copies count 16-bit indices, or empties the list when no index block is given, so
            // indices from an earlier call do not linger.
            indices.assign(data.indices, data.indices + (data.indices != nullptr ? data.count : 0));
            indexData = data;
        }
        bool HasLostVertexBuffer() const override { return lostVertexBuffer; }
        bool DrawsVerticesFromClientMemory() const override { return drawsVerticesFromClientMemory; }
        bool DrawsIndicesFromClientMemory() const override { return drawsIndicesFromClientMemory; }
        void ReleaseCPUCopy() override { m_Device.Record("VBO.ReleaseCPUCopy", m_Number); }
        // Leaves no log entry; a test reads the discardCPUCopy field instead.
        void SetDiscardCPUCopy(bool discard) override { discardCPUCopy = discard; }
        // Only buffers made while the device's mappableBuffers was set map, into their vertex bytes.
        bool MapVertexStream(VertexStreamMapping& mapping, int stream) override
        {
            // A refused mapping returns before Record, so the log shows successful ones only. The
            // stream number is checked here because it indexes the streams below.
            if (!mappable || stream < 0 || stream >= kMaxVertexStreams || vertexBytes.empty())
                return false;
            const StreamInfo& info = vertexData.streams[stream];
            m_Device.Record("VBO.MapVertexStream", m_Number, stream);
            // Points straight into vertexBytes, so what the caller writes can be read there
            // afterwards. With offset 480 and stride 12, vertex 3 starts at byte 516. The next
            // SetVertexData refills the vector, so an address must not be kept beyond it.
            mapping.address = vertexBytes.data() + info.offset;
            mapping.channelMask = info.channelMask;
            mapping.stride = info.stride;
            mapping.vertexCount = vertexData.vertexCount;
            return true;
        }
        // Only logs: no mapped state is kept, so a missing or doubled unmap has to be found by
        // comparing the entries.
        void UnmapVertexStream(int stream) override { m_Device.Record("VBO.UnmapVertexStream", m_Number, stream); }

        void ForgetDeviceBuffers() override { m_Device.Record("VBO.ForgetDeviceBuffers", m_Number); }
        void RebuildBuffers() override { m_Device.Record("VBO.RebuildBuffers", m_Number); }
        void RenderThreadHook() override { m_Device.Record("VBO.RenderThreadHook", m_Number); }
        void Draw(const ChannelAssignments&, uint32_t firstIndexByte, uint32_t indexCount, int topology,
                  uint32_t firstVertex, uint32_t vertexCount) override
        {
            // The channel assignments are not part of the entry; a test sees the ranges and the
            // topology.
            m_Device.Record("VBO.Draw", m_Number, firstIndexByte, indexCount, topology, firstVertex, vertexCount);
        }
        void DrawWithIndices(const ChannelAssignments&, const uint16_t* indices, uint32_t indexCount, int topology,
                             uint32_t firstVertex, uint32_t endVertex, uint32_t vertexCount) override
        {
            // The indices become one argument, "(0 1 2)", because the caller's array may be gone
            // by the time the test looks. The index count is not logged separately, as it is the
            // length of this list.
            std::string list;
            for (uint32_t i = 0; i < indexCount; ++i)
                list += (i > 0 ? " " : "") + std::to_string(indices[i]);
            m_Device.Record("VBO.DrawWithIndices", m_Number, "(" + list + ")", topology, firstVertex, endVertex,
                            vertexCount);
        }

        // What the last SetVertexData / SetIndexData gave (the bytes copied).
        VertexBufferData vertexData;
        std::vector<uint8_t> vertexBytes;
        IndexBufferData indexData;
        std::vector<uint16_t> indices;
        // Answers of the queries, set by tests.
        bool lostVertexBuffer = false;
        bool drawsVerticesFromClientMemory = false;
        bool drawsIndicesFromClientMemory = false;
        // Copied from the device's mappableBuffers when CreateVBO makes the buffer; a test may
        // still change it for a single buffer.
        bool mappable = false;
        // The last SetDiscardCPUCopy.
        bool discardCPUCopy = false;

    private:
        RecordingGfxDevice& m_Device;
        int m_Number;
    };
    // The buffer made by the number-th CreateVBO; null once deleted.
    RecordingVBO* GetRecordingVBO(int number) const
    {
        // Searched by number, not by position, because deleting closes the gap: once buffer 1 of
        // three is deleted, buffer 3 sits at index 1.
        for (const auto& buffer : m_VBOs)
        {
            if (buffer->GetNumber() == number)
                return buffer.get();
        }
        return nullptr;
    }

    // Vertex buffers
    VBO* CreateVBO() override
    {
        // The count only rises, so a deleted buffer's number is not given out again. Each buffer
        // is allocated on its own, so the pointer returned below stays valid while the vector
        // grows.
        m_VBOs.push_back(std::make_unique<RecordingVBO>(*this, ++m_VBOCount));
        // Read once, at creation: changing mappableBuffers later has no effect on buffers that
        // already exist.
        m_VBOs.back()->mappable = mappableBuffers;
        Record("CreateVBO", m_VBOCount);
        // Paired with UnregisterVBO in DeleteVBO.
        RegisterVBO(*m_VBOs.back());
        return m_VBOs.back().get();
    }
    void DeleteVBO(VBO* buffer) override
    {
        for (auto it = m_VBOs.begin(); it != m_VBOs.end(); ++it)
        {
            if (it->get() == buffer)
            {
                Record("DeleteVBO", (*it)->GetNumber());
                // Must come before the erase, which destroys the buffer; the number above is
                // likewise read while the buffer still exists.
                UnregisterVBO(**it);
                m_VBOs.erase(it);
                // The erase invalidates the iterator, so the loop must not go on.
                return;
            }
        }
        // Reached for null, for a buffer of another device or for one already deleted. Nothing is
        // freed, and the entry makes the stray call visible to the test.
        Record("DeleteVBO", "unknown");
    }
    DynamicVBO& GetDynamicVBO() override { return m_DynamicVBO; }

    // GPU skinning: infos are numbered in the order made.
    GPUSkinningInfo* CreateGPUSkinningInfo() override
    {
        m_SkinningInfos.push_back(std::make_unique<GPUSkinningInfo>());
        // The size after the push is the new info's number, the same one SkinningInfoNumber finds
        // for it later.
        Record("CreateGPUSkinningInfo", m_SkinningInfos.size());
        return m_SkinningInfos.back().get();
    }
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override
    {
        // Logged first, while the info is still in the list; after the reset its number would come
        // out as 0.
        Record("DeleteGPUSkinningInfo", SkinningInfoNumber(info));
        for (auto& owned : m_SkinningInfos)
        {
            // The slot is emptied but not removed, so numbers do not shift: with infos 1 to 3,
            // deleting 2 leaves 3 as 3, and the next one made is 4.
            if (owned.get() == info)
                owned.reset();
        }
    }
    void SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame) override
    {
        Record("SkinOnGPU", SkinningInfoNumber(info), lastThisFrame);
    }
    // Vertices and influences are logged as present or absent; their contents are not read.
    void UpdateSkinSourceData(GPUSkinningInfo* info, const VertexData* vertices, const void* influences,
                              bool dirty) override
    {
        Record("UpdateSkinSourceData", SkinningInfoNumber(info), vertices != nullptr, influences != nullptr, dirty);
    }
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f*) override
    {
        Record("UpdateSkinBonePoses", SkinningInfoNumber(info), boneCount);
    }

    // Render targets
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override
    {
        // The handle is made before the entry is written because its name is the entry's last
        // argument.
        RenderSurfaceHandle surface = NewSurface();
        Record("CreateRenderColorSurface", texture, width, height, desc.samples, desc.format, SurfaceName(surface));
        // Kept for colour surfaces alone, since the entry shows just the samples and the format of
        // the description.
        lastColorSurfaceDesc = desc;
        return surface;
    }
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height,
                                                 const RenderSurfaceDesc& desc) override
    {
        RenderSurfaceHandle surface = NewSurface();
        Record("CreateRenderDepthSurface", texture, width, height, desc.samples, desc.format, SurfaceName(surface));
        return surface;
    }
    void DestroyRenderSurface(RenderSurfaceHandle& surface) override
    {
        // The name comes from the handle, so it is logged before the caller's handle is set to
        // null.
        Record("DestroyRenderSurface", SurfaceName(surface));
        surface = nullptr;
    }
    void SetRenderTargets(int colorCount, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel,
                          int cubeFace) override
    {
        std::string names;
        // At most kMaxColorTargets names are listed, while the entry still carries the count as
        // passed. Two colours and a depth surface read "2, surface1 surface2, surface3" at the
        // start of the arguments.
        for (int i = 0; i < colorCount && i < kMaxColorTargets; ++i)
            names += (i > 0 ? " " : "") + SurfaceName(colors[i]);
        Record("SetRenderTargets", colorCount, names, SurfaceName(depth), mipLevel, cubeFace);
        // Runs over every slot, not just the given ones, so going from two targets to one clears
        // the second instead of leaving the old surface active.
        for (int i = 0; i < kMaxColorTargets; ++i)
            m_ActiveColor[i] = i < colorCount ? colors[i] : nullptr;
        m_ActiveDepth = depth;
    }
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
    {
        Record("ResolveColorSurface", SurfaceName(source), SurfaceName(destination));
    }
    // Unlike DestroyRenderSurface, this leaves the caller's handle as it is.
    void DiscardContents(RenderSurfaceHandle& surface) override { Record("DiscardContents", SurfaceName(surface)); }
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override
    {
        // An index outside the range gives null, the same answer as for a slot without a target.
        return index >= 0 && index < kMaxColorTargets ? m_ActiveColor[index] : nullptr;
    }
    RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return m_ActiveDepth; }
    void SetSurfaceFlags(RenderSurfaceHandle surface, uint32_t flags, uint32_t mask) override
    {
        Record("SetSurfaceFlags", SurfaceName(surface), flags, mask);
    }

    // Texture storage
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t*, int dataSize, int width,
                         int height, uint32_t format, int mipCount, uint32_t uploadFlags, int skipMipLevels,
                         int usageMode, int colorSpace) override
    {
        // The pixel pointer is not used; the size in bytes is what tells about the data, here and
        // in the other uploads.
        Record("UploadTexture2D", texture, int(dimension), dataSize, width, height, format, mipCount, uploadFlags,
               skipMipLevels, usageMode, colorSpace);
    }
    void UploadTextureSubData2D(TextureID texture, const uint8_t*, int dataSize, int mipLevel, int x, int y, int width,
                                int height, uint32_t format, int colorSpace) override
    {
        Record("UploadTextureSubData2D", texture, dataSize, mipLevel, x, y, width, height, format, colorSpace);
    }
    void UploadTextureCube(TextureID texture, const uint8_t*, int dataSize, int faceDataSize, int size, uint32_t format,
                           int mipCount, uint32_t uploadFlags, int colorSpace) override
    {
        Record("UploadTextureCube", texture, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace);
    }
    void UploadTexture3D(TextureID texture, const uint8_t*, int dataSize, int width, int height, int depth,
                         uint32_t format, int mipCount, uint32_t uploadFlags) override
    {
        Record("UploadTexture3D", texture, dataSize, width, height, depth, format, mipCount, uploadFlags);
    }
    void DeleteTexture(TextureID texture) override { Record("DeleteTexture", texture); }

    // Frame lifecycle
    bool IsFrameReady() const override { return true; }
    void BeginFrame() override { Record("BeginFrame"); }
    void EndFrame() override { Record("EndFrame"); }
    void PresentToDisplay() override { Record("PresentToDisplay"); }
    // Constant, as is the frame-ready answer, so code that checks them before drawing goes on and
    // its calls reach the log.
    bool IsValidState() const override { return true; }
    void FinishRendering() override { Record("FinishRendering"); }

    // Immediate mode
    void ImmediateVertex(float x, float y, float z) override { Record("ImmediateVertex", x, y, z); }
    void ImmediateNormal(float x, float y, float z) override { Record("ImmediateNormal", x, y, z); }
    void ImmediateColor(float r, float g, float b, float a) override { Record("ImmediateColor", r, g, b, a); }
    void ImmediateTexCoordAll(float x, float y, float z) override { Record("ImmediateTexCoordAll", x, y, z); }
    void ImmediateTexCoord(int unit, float x, float y, float z) override { Record("ImmediateTexCoord", unit, x, y, z); }
    void ImmediateBegin(GfxPrimitiveType type) override { Record("ImmediateBegin", int(type)); }
    void ImmediateEnd() override { Record("ImmediateEnd"); }

    // Readback: nothing was drawn, so there is nothing to read.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t*) override
    {
        Record("CaptureScreenshot", left, bottom, width, height);
        // Reports failure and leaves the caller's buffer untouched, so a caller must not read
        // pixels from it.
        return false;
    }
    bool ReadbackImage(ImageReference&, int left, int bottom, int width, int height, int destX, int destY) override
    {
        Record("ReadbackImage", left, bottom, width, height, destX, destY);
        return false;
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width,
                               int height) override
    {
        Record("GrabIntoRenderTexture", SurfaceName(color), SurfaceName(depth), x, y, width, height);
    }

    // Draw hooks and state queries
    void BeforeDrawCall() override { Record("BeforeDrawCall"); }

    int GetBackBufferWidth() const override { return m_BackBufferWidth; }
    int GetBackBufferHeight() const override { return m_BackBufferHeight; }
    void ResetDynamicResources() override { Record("ResetDynamicResources"); }
    void IssueRenderEvent(int eventID) override
    {
        Record("IssueRenderEvent", eventID);
        GfxDevice::IssueRenderEvent(eventID);
    }

    // The name a surface handle is recorded under: "null" or "surfaceN".
    static std::string SurfaceName(RenderSurfaceHandle surface)
    {
        // The handle's address is its number, so the third surface made reads "surface3".
        return surface == nullptr ? "null" : "surface" + std::to_string(reinterpret_cast<uintptr_t>(surface));
    }

    // What was written into the last chunk of the dynamic buffer.
    const std::vector<uint8_t>& GetChunkVertices() const { return m_DynamicVBO.GetVertices(); }
    // As long as the maximum that BeginChunk was asked for, not as long as what was written: the
    // tail beyond the used part is zero. The same holds for the vertices.
    const std::vector<uint16_t>& GetChunkIndices() const { return m_DynamicVBO.GetIndices(); }

    // The description of the last colour surface made.
    RenderSurfaceDesc lastColorSurfaceDesc;

    // The name combiners are recorded under: "null" or "combinersN".
    static std::string CombinersName(const DeviceTextureCombiners* combiners)
    {
        return combiners == nullptr ? "null" : "combiners" + std::to_string(reinterpret_cast<uintptr_t>(combiners));
    }

private:
    // Chunks of the dynamic buffer live in plain memory; drawing one is recorded on the device.
    class RecordingDynamicVBO : public DynamicVBO
    {
    public:
        explicit RecordingDynamicVBO(RecordingGfxDevice& device) : m_Device(device) {}

        bool BeginChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, int primitiveKind,
                        void** vertexMemory, void** indexMemory) override
        {
            // Tells the base about the new chunk. m_Stride, used below, is inherited and not set
            // in this class, and the same is true of the counts and the primitive kind that
            // DrawChunk logs.
            RecordChunkBegin(channelMask, maxVertices, maxIndices, primitiveKind);
            m_Device.Record("DynamicVBO.BeginChunk", channelMask, maxVertices, maxIndices, primitiveKind);
            // Widened to size_t before multiplying, so a large chunk cannot wrap around in 32
            // bits. Four vertices of stride 24 give 96 zeroed bytes. Refilling also drops the
            // previous chunk, so its pointers must not be used any more.
            m_Vertices.assign(size_t(maxVertices) * m_Stride, 0);
            m_Indices.assign(maxIndices, 0);
            *vertexMemory = m_Vertices.data();
            // The index pointer is optional. A caller who passes one but asks for no indices gets
            // null, not the address of an empty vector.
            if (indexMemory != nullptr)
                *indexMemory = maxIndices != 0 ? m_Indices.data() : nullptr;
            // A chunk is never refused, so the caller's path for a failed begin is not exercised
            // with this device.
            return true;
        }
        void EndChunk(uint32_t vertexCount, uint32_t indexCount) override
        {
            m_Device.Record("DynamicVBO.EndChunk", vertexCount, indexCount);
            // Passes the counts really used to the base; they may be smaller than the maxima of
            // BeginChunk.
            RecordChunkEnd(vertexCount, indexCount);
        }
        void DrawChunk(const ChannelAssignments&) override
        {
            // Logs the chunk's stored figures without changing them, so drawing the same chunk
            // twice leaves two equal entries.
            m_Device.Record("DynamicVBO.DrawChunk", m_VertexCount, m_IndexCount, m_PrimitiveKind);
        }
        void RecreateBuffers() override { m_Device.Record("DynamicVBO.RecreateBuffers"); }
        const std::vector<uint8_t>& GetVertices() const { return m_Vertices; }
        const std::vector<uint16_t>& GetIndices() const { return m_Indices; }

    private:
        RecordingGfxDevice& m_Device;
        std::vector<uint8_t> m_Vertices;
        std::vector<uint16_t> m_Indices;
    };

    // Puts the values in parentheses with spaces between, as in "(1 0.5 0 1)", so an array stays
    // one argument. It reads count values, so the pointer must be valid for that many.
    static std::string Floats(const float* values, int count)
    {
        std::ostringstream text;
        text << "(";
        for (int i = 0; i < count; ++i)
            text << (i > 0 ? " " : "") << values[i];
        text << ")";
        return text.str();
    }

    // 1 for the first info made, 0 for one this device did not make.
    size_t SkinningInfoNumber(const GPUSkinningInfo* info) const
    {
        for (size_t i = 0; i < m_SkinningInfos.size(); ++i)
        {
            // The null test is needed because deleted infos leave null slots: without it, a null
            // argument would match such a slot and be logged under the deleted info's number.
            if (info != nullptr && m_SkinningInfos[i].get() == info)
                return i + 1;
        }
        return 0;
    }

    static std::string Ref(const ShaderPropertyRef& ref)
    {
        std::ostringstream text;
        // An id of -1 marks a fixed value. A reference holding 0.5 is logged as "0.5", one that
        // names property 12 as "#12", so a test can tell the two apart.
        if (ref.id == -1)
            text << ref.value;
        else
            text << "#" << ref.id;
        return text.str();
    }
    static std::string Ref(const ShaderColorRef& ref)
    {
        // A colour bound as a whole has a vector id and is logged as that alone. Otherwise each
        // component is resolved by itself, so a mix such as "(1 #7 0 1)" is possible.
        if (ref.vectorId != -1)
            return "#" + std::to_string(ref.vectorId);
        return "(" + Ref(ref.components[0]) + " " + Ref(ref.components[1]) + " " + Ref(ref.components[2]) + " " +
               Ref(ref.components[3]) + ")";
    }

    // Takes any number of arguments that an output stream accepts. An 8-bit integer would be
    // printed as a character, so convert one to int before passing it. Floats use the stream's
    // default of six significant digits.
    template <typename... Arguments>
    void Record(const char* name, const Arguments&... arguments)
    {
        std::ostringstream text;
        // Empty for the first argument and ", " from then on, since the fold below sets it after
        // each one. A call without arguments does not use it at all, hence the attribute.
        [[maybe_unused]] const char* separator = "";
        ((text << separator << std::boolalpha << arguments, separator = ", "), ...);
        m_Calls.push_back(Call{name, text.str()});
    }

    static void SetRect(int rect[4], int x, int y, int width, int height)
    {
        rect[0] = x;
        rect[1] = y;
        rect[2] = width;
        rect[3] = height;
    }
    static void CopyRect(const int from[4], int to[4])
    {
        for (int i = 0; i < 4; ++i)
            to[i] = from[i];
    }

    void UpdateWorldView()
    {
        // The product is view times world; the order matters, as matrix products generally do not
        // commute.
        m_WorldView = m_View;
        m_WorldView *= m_World;
    }

    // Colour and depth surfaces share this counter, so a colour surface followed by a depth
    // surface are surface1 and surface2. It starts at 1 because 0 would be the null handle.
    RenderSurfaceHandle NewSurface() { return reinterpret_cast<RenderSurfaceHandle>(uintptr_t(++m_SurfaceCount)); }

    std::vector<Call> m_Calls;
    RecordingDynamicVBO m_DynamicVBO;
    // The state objects are kept in deques because adding at the end does not move the elements
    // already there; in a vector, growth would leave the pointers handed out earlier dangling.
    std::deque<DeviceBlendState> m_BlendStates;
    std::deque<DeviceDepthState> m_DepthStates;
    std::deque<DeviceStencilState> m_StencilStates;
    std::deque<DeviceRasterState> m_RasterStates;
    Matrix4x4f m_World, m_View, m_Projection, m_WorldView;
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_Scissor[4] = {0, 0, 0, 0};
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    int m_BackBufferWidth = 0;
    int m_BackBufferHeight = 0;
    // Null means no target in that slot. The handles are plain numbers and nothing is owned
    // through them.
    RenderSurfaceHandle m_ActiveColor[kMaxColorTargets] = {};
    RenderSurfaceHandle m_ActiveDepth = nullptr;
    uintptr_t m_SurfaceCount = 0;
    uintptr_t m_CombinersCount = 0;
    std::vector<int> m_CombinerStageCounts; // by combiners number - 1
    // A prepared texture binding: 88 bytes, its flags word after the texture (8 bytes), the property and
    // the mip bias.
    static constexpr size_t kBindingSize = 88;
    // The texture takes bytes 0 to 7, the property and the mip bias bytes 8 to 15. Both constants
    // must follow the layout of Prismel::TextureBinding, since the reading code works on bytes and
    // the compiler would not notice a change.
    static constexpr size_t kBindingFlagsOffset = 16;
    // Written by SetShadersMainThread and read by IsShaderActive; before the first call no type is
    // active.
    bool m_ActiveShaders[kShaderTypeCount] = {};
    std::vector<GpuProgramParameters*> m_ShaderParameters;
    // Declared after m_Calls, so that buffers are gone before the record they write to.
    std::vector<std::unique_ptr<RecordingVBO>> m_VBOs;
    // Buffers made so far, not buffers alive; it doubles as the number of the latest one.
    int m_VBOCount = 0;
    // An info's number is its index plus 1, so entries must not be removed or reordered; deleted
    // ones remain as null.
    std::vector<std::unique_ptr<GPUSkinningInfo>> m_SkinningInfos;
};
