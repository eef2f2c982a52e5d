#pragma once

// Turns the passes and programs of a parse tree into their runtime form: passes with their render state,
// texture stages and vertex channels, and per program kind a Program of the keyword variants this device
// can run. Errors of GPU program creation go to the shader's error list.

#include "Runtime/Shaders/Prismel/PrismelParseTree.h"

#include <vector>

class ChannelAssignments;
class ShaderErrors;
struct UsedPropertySet;

namespace Prismel
{
    class Pass;
    class Program;
    class ShaderState;
    class SubProgram;

    // Notes an ordinary property (not -1, not a built-in parameter) as read by a pass.
    void RecordUsedProperty(UsedPropertySet& used, int32_t id);
    // The whole-vector property when there is one, else each component's.
    void RecordUsedVectorProperty(UsedPropertySet& used, const VectorVal& value);

    // New passes, holding one reference for the caller.
    Pass* CreatePass(const ParserPass& parsed, ShaderErrors& errors);
    Pass* CreateGrabPass(const ParserGrabPass& parsed);

    // The variants of one program kind that this device can run, keyword set by keyword set in order of
    // first appearance; holds one reference for the caller.
    Program* CreateProgram(const SubProgramList& parsed, int kind, int32_t gpuProgramId, ShaderErrors& errors,
                           UsedPropertySet& used);
    // Never null; its GPU program is null or unsupported when the device cannot run the text.
    SubProgram* CreateSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors, UsedPropertySet& used);

    // Copies the pass's values into the state, records the properties its fixed-function values read,
    // and makes the device states of key 0 from the global values.
    void ConvertShaderState(ShaderState& state, const ParserRenderState& parsed, UsedPropertySet& used);
    // Copies the parse tree's channel bindings, used-only sources included.
    void ConvertChannels(const ParserChannels& parsed, ChannelAssignments& channels);
}
