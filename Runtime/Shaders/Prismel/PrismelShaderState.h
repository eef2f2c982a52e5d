#pragma once

#include "Runtime/Core/Memory/StlLabelAllocator.h"
#include "Runtime/Core/Utilities/InstallSlot.h"
#include "Runtime/Graphics/Device/GfxDeviceTypes.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"

#include <cstdint>
#include <vector>

class ChannelAssignments;
class Shader;

// The fog mode the scene's render settings ask for, which passes that set none use. Installed by the
// render settings; until then fog is off.
using GlobalFogModeLookup = FogMode();
extern InstallSlot<GlobalFogModeLookup> gGlobalFogMode;

// Whether passes set their stencil state; the render loops turn it off around some of their own
// drawing. On by default.
extern bool gPassStencilEnabled;

namespace Prismel
{
    class Program;
    class PropertySheet;
    class SubProgram;

    using PropertyIdList = std::vector<int32_t, StlLabelAllocator<int32_t, kMemDynamicArray>>;

    // The hash a material keys its device states with: the current float value of each property (the
    // sheet's, the global sheet's, else 0), in list order; 0 for an empty list.
    uint32_t StatePropertiesHash(const PropertyIdList& ids, const PropertySheet* sheet);

    // The render state of one normal pass: blending, alpha test, depth, culling and offset, stencil,
    // fog, fixed-function lighting and colours, and the pass's GPU programs by stage. Every number may
    // name a material property, so the state makes its device state objects per key (a hash of the
    // values it depends on) and keeps them for the life of the pass. Main thread only.
    class ShaderState
    {
    public:
        // The device state objects made for one key; the device owns them.
        struct DeviceStates
        {
            int32_t key;
            const DeviceBlendState* blend;
            const DeviceDepthState* depth;
            const DeviceRasterState* raster;
            const DeviceStencilState* stencil;
        };

        // Literal defaults: everything 0 but opaque colours, fog end and density 1, full stencil masks
        // and stencil comparisons that always pass.
        ShaderState();
        // Releases the programs; the device keeps its state objects.
        ~ShaderState();
        ShaderState(const ShaderState&) = delete;
        ShaderState& operator=(const ShaderState&) = delete;

        // The values as the pass's text gave them (its programs and channels are not taken from here).
        const ParserRenderState& GetValues() const { return m_Values; }
        void SetValues(const ParserRenderState& values) { m_Values = values; }

        // Takes a reference to the stage's program and answers the vertex components it reads; a null
        // program answers 0, an unsupported one 0 and makes the state unsupported.
        uint32_t SetProgram(int stage, Program* program);
        Program* GetProgram(int stage) const { return m_Programs[stage]; }
        void ReleasePrograms();
        bool HasUnsupportedProgram() const { return m_UnsupportedProgram; }

        // Lists the material properties the device states depend on, in the state and (each once) in the
        // shader's list; notes whether any is not one of the shader's own floats.
        void CollectPropertyIds(const PropertySheet& shaderDefaults, PropertyIdList& shaderIds);
        const PropertyIdList& GetPropertyIds() const { return m_PropertyIds; }
        bool DependsOnOutsideValues() const { return m_ValuesFromOutside; }

        // Makes the device state objects for key from the values in sheet, once per key.
        void CreateDeviceStates(int32_t key, const PropertySheet* sheet);
        const std::vector<DeviceStates, StlLabelAllocator<DeviceStates, kMemDynamicArray>>& GetDeviceStates() const
        {
            return m_DeviceStates;
        }

        // Whether the device can draw the blending of the first device states and every program.
        bool IsSupportedByDevice() const;
        // The variant of each stage's program for the keywords on now (null where a stage has none). A
        // chosen variant the device cannot draw alone (a GLSL fragment variant without a vertex one) is
        // replaced, every stage, by the error shader's first pass's programs, and shader is queued to be
        // switched to the error shader.
        void SelectSubPrograms(SubProgram* out[kProgramKindCount], const Shader* shader = nullptr) const;
        // Sets fog, programs, fixed-function lighting and colours and the device states of key (or of the
        // values' own hash when they depend on values from outside the shader; the first states when no
        // states have the key). Answers the vertex channels of the chosen vertex variant, or null.
        const ChannelAssignments* Apply(int32_t key, const PropertySheet* sheet, const Shader* shader = nullptr);
        bool HasShadowVariants() const;

    private:
        // The values visited for the device states' property list, in their order.
        template<class Visit>
        void ForEachDeviceStateValue(Visit&& visit) const;

        std::vector<DeviceStates, StlLabelAllocator<DeviceStates, kMemDynamicArray>> m_DeviceStates;
        ParserRenderState m_Values;
        Program* m_Programs[kProgramKindCount] = {};
        bool m_UnsupportedProgram = false;
        PropertyIdList m_PropertyIds;
        bool m_ValuesFromOutside = false;
    };
}
