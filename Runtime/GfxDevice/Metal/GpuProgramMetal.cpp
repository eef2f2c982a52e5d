/*
 * Turns Metal shading text into GPU functions and packs parameter values into constant blocks.
 * Creating a program fills function slot 0, either by compiling text or by looking an entry up in
 * a finished library. Slots 1 to 3 are filled when a fog mode is asked for, by patching a copy of
 * the kept text and compiling that. The vertex patch computes a fog factor and the fragment patch
 * blends with it, so the two belong together. Compiling goes through one shared device that has to
 * be set first. Both constant writers run the same loop, fed by a value cursor or by the built-in
 * values.
 */
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Device/BuiltinShaderParams.h"
#include "Runtime/Graphics/Device/GfxDevice.h"
#include "Runtime/Shaders/GpuProgramParameters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
mtl::DevicePtr& ProgramDevice()
{
    // The holder is allocated once and never deleted, so no static destructor releases the device
    // at exit.
    static auto* device = new mtl::DevicePtr();
    return *device;
}

// The length of the "metal_vs" / "metal_fs" line that translated texts start with.
constexpr size_t kTranslatedHeaderLength = 9;

// Works on the first match at or after from; a missing anchor leaves the text as it was.
bool InsertBefore(std::string& text, const std::string& anchor, const std::string& insertion, size_t from = 0)
{
    const size_t at = text.find(anchor, from);
    if (at == std::string::npos)
        return false;
    text.insert(at, insertion);
    return true;
}

// Inserts in front of the first "};" after the structure's head.
bool InsertIntoStruct(std::string& text, const char* head, const std::string& insertion)
{
    const size_t start = text.find(head);
    if (start == std::string::npos)
        return false;
    return InsertBefore(text, "};", insertion, start);
}

// Has to match the translated text character for character. The fog parameter goes in front of it,
// which is why the inserted parameter ends in a comma.
const char* const kUniformParameter = "constant xlatMtlShaderUniform& _mtl_u [[buffer(0)]]";

// The shared half tables, filled on the first conversion.
const FloatToHalfTables& HalfTables()
{
    static const FloatToHalfTables tables = [] {
        FloatToHalfTables filled = {};
        InitFloatToHalfTables(filled);
        return filled;
    }();
    return tables;
}

int32_t TruncateToInt(float value)
{
    // NaN is the one value that differs from itself. It and values outside the int range are
    // handled first because casting them would be undefined behaviour.
    if (!(value == value))
        return 0;
    // As a float this constant rounds up to 2147483648, so the test catches just the values that
    // do not fit; the next smaller float, 2147483520, still converts.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return int32_t(-2147483647 - 1);
    return static_cast<int32_t>(value);
}
} // namespace

void SetMetalProgramDevice(mtl::DevicePtr device)
{
    ProgramDevice() = std::move(device);
}

const mtl::DevicePtr& GetMetalProgramDevice()
{
    return ProgramDevice();
}

GpuProgramMetal::GpuProgramMetal(uint32_t stage) : m_Stage(stage)
{
    m_Kind = stage == kStageVertex ? 1 : 2;
}

GpuProgramMetal::~GpuProgramMetal() = default;

mtl::LibraryPtr CompileMetalLibrary(const std::string& text)
{
    const mtl::DevicePtr& device = GetMetalProgramDevice();
    if (device == nullptr)
    {
        PrintConsole("%s\n%s\n\n", "<unknown>", "no Metal device");
        return nullptr;
    }
    std::string messages;
    mtl::LibraryPtr library = device->NewLibrary(text, &messages);
    // A library that came with messages is reported but still returned; only a null library counts
    // as a failure for the callers.
    if (library == nullptr || !messages.empty())
    {
        PrintConsole("%s\n%s\n\n", messages.empty() ? "<unknown>" : messages.c_str(), "");
        PrintTextByLines(text.c_str());
    }
    return library;
}

bool GpuProgramMetal::GetEntryPoint(const mtl::LibraryPtr& library, const char* entry, int variant)
{
    // The variant indexes the four function slots: 0 is the plain function, 1 to 3 are the fog
    // modes.
    if (variant < 0 || variant > 3)
        return false;
    // The slot is overwritten even when the lookup fails, which leaves it null. A text that does
    // not compile returns from CompileVariant earlier and leaves the slot alone.
    m_Functions[variant] = library != nullptr ? library->NewFunction(entry) : nullptr;
    if (m_Functions[variant] == nullptr)
    {
        PrintConsole("Metal: Failed to get shader entry point '%s'\n", entry);
        return false;
    }
    return true;
}

bool GpuProgramMetal::CompileVariant(const std::string& text, const char* entry, int variant)
{
    const mtl::LibraryPtr library = CompileMetalLibrary(text);
    if (library == nullptr)
        return false;
    return GetEntryPoint(library, entry, variant);
}

mtl::FunctionPtr GpuProgramMetal::GetFunctionForFogMode(GpuProgramMetal* program, int fogMode)
{
    if (program == nullptr)
        return nullptr;
    // Modes above 3 pass this test, but BuildFogVariant answers them with the plain function as
    // well.
    if (fogMode < 1)
        return program->GetFunction(0);
    return program->BuildFogVariant(fogMode);
}

// Returns a reference to one of the program's own slots, so it must not outlive the program.
// Falling back to slot 0 can still give null if the plain function did not compile.
const mtl::FunctionPtr& GpuProgramMetal::BuildFogVariant(int fogMode)
{
    if (fogMode < 1 || fogMode > 3)
        return m_Functions[0];
    if (m_Functions[fogMode] != nullptr)
        return m_Functions[fogMode];
    // One bit for each failed mode: a failure of mode 2 sets 1 << 2 = 4, and later requests for it
    // stop here without patching or compiling again.
    if ((m_FailedVariants >> fogMode) & 1)
        return m_Functions[0];
    // Programs without a kept text (generated ones) have nothing to patch.
    std::string text = m_Source;
    // Patching edits the local copy, so a patch that stops halfway leaves m_Source intact for the
    // other modes. The fragment patch takes no mode because the formula is applied in the vertex
    // stage alone.
    const bool patched = !text.empty() && (m_Stage == kStageVertex ? PatchVertexFog(text, fogMode) : PatchFragmentFog(text));
    if (patched && text.size() > kTranslatedHeaderLength &&
        CompileVariant(text.substr(kTranslatedHeaderLength), "xlatMtlMain", fogMode))
        return m_Functions[fogMode];
    m_FailedVariants |= 1u << fogMode;
    return m_Functions[0];
}

GpuProgramMetal* CreateGpuProgramMetal(const char* text)
{
    const std::string source = text != nullptr ? text : "";
    // Any text that does not start with "metal_vs" becomes a fragment program, including an empty
    // one or a null pointer.
    const uint32_t stage = source.compare(0, 8, "metal_vs") == 0 ? GpuProgramMetal::kStageVertex : GpuProgramMetal::kStageFragment;
    auto* program = new GpuProgramMetal(stage);
    program->m_Source = source;
    // A text of 9 characters or fewer holds nothing after its header, so the compiler is not
    // called for it.
    if (source.size() <= kTranslatedHeaderLength ||
        !program->CompileVariant(source.substr(kTranslatedHeaderLength), "xlatMtlMain", 0))
        program->MarkNotSupported();
    return program;
}

GpuProgramMetal* CreateGpuProgramMetalFromSource(uint32_t stage, const std::string& text, const char* entry)
{
    auto* program = new GpuProgramMetal(stage == GpuProgramMetal::kStageVertex ? stage : GpuProgramMetal::kStageFragment);
    if (!program->CompileVariant(text, entry, 0))
    {
        delete program;
        return nullptr;
    }
    return program;
}

GpuProgramMetal* CreateGpuProgramMetalFromLibrary(uint32_t stage, const mtl::LibraryPtr& library, const char* entry)
{
    auto* program = new GpuProgramMetal(stage == GpuProgramMetal::kStageVertex ? stage : GpuProgramMetal::kStageFragment);
    if (!program->GetEntryPoint(library, entry, 0))
    {
        delete program;
        return nullptr;
    }
    return program;
}

// Adds the fog constants, an output member and the code that fills it. The order of the steps
// matters only on failure, when earlier insertions stay in the text; callers have to discard it
// then.
bool PatchVertexFog(std::string& text, int fogMode)
{
    if (!InsertBefore(text, "vertex xlatMtlShaderOutput", "struct metalFogStruct { float4 fogParams; };\n"))
        return false;
    char parameter[96];
    // The device has to bind the vertex fog constants at buffer index 6; the fragment patch uses
    // index 1.
    std::snprintf(parameter, sizeof(parameter), "constant metalFogStruct& _mtl_fog [[buffer(%d)]], ", 6);
    if (!InsertBefore(text, kUniformParameter, parameter))
        return false;
    if (!InsertIntoStruct(text, "struct xlatMtlShaderOutput {", "  half fogVar;\n"))
        return false;
    if (text.find("float4 gl_Position [[position]]") == std::string::npos)
        return false;
    const char* code = "";
    // The code goes in front of the return, where gl_Position has been written. A factor of 1
    // means no fog and 0 means full fog. In mode 1, z = -0.1 and w = 1 at depth 5 give 0.5; in
    // mode 3, x = 0.5 at depth 2 gives 1, squared 1, and exp2(-1) = 0.5.
    if (fogMode == 1)
        code = "  _mtl_o.fogVar = saturate (_mtl_fog.fogParams.z * _mtl_o.gl_Position.z + _mtl_fog.fogParams.w);\n";
    else if (fogMode == 2)
        code = "  float _patchFog = _mtl_fog.fogParams.y * _mtl_o.gl_Position.z;\n  _mtl_o.fogVar = saturate (exp2(-_patchFog));\n";
    else if (fogMode == 3)
        code = "  float _patchFog = _mtl_fog.fogParams.x * _mtl_o.gl_Position.z;\n  _patchFog = _patchFog * _patchFog;\n"
               "  _mtl_o.fogVar = saturate (exp2(-_patchFog));\n";
    return InsertBefore(text, "return _mtl_o;", code);
}

bool PatchFragmentFog(std::string& text)
{
    if (!InsertBefore(text, "fragment xlatMtlShaderOutput", "struct metalFogStruct { half4 fogColor; };\n"))
        return false;
    char parameter[96];
    std::snprintf(parameter, sizeof(parameter), "constant metalFogStruct& _mtl_fog [[buffer(%d)]], ", 1);
    if (!InsertBefore(text, kUniformParameter, parameter))
        return false;
    // The member has the same name and type as the one PatchVertexFog adds to the vertex output,
    // so that the two stages' values match up.
    if (!InsertIntoStruct(text, "struct xlatMtlShaderInput {", "  half fogVar;\n"))
        return false;
    if (text.find("half4 _glesFragData_0 [[color(0)]]") == std::string::npos)
        return false;
    // Only rgb is blended and alpha is kept. A factor of 0.25 gives a quarter of the shaded colour
    // and three quarters of the fog colour.
    return InsertBefore(text, "return _mtl_o;",
                        "  _mtl_o._glesFragData_0.rgb = mix (_mtl_fog.fogColor.rgb, _mtl_o._glesFragData_0.rgb, _mtl_i.fogVar);\n");
}

void FloatsToHalves(const float* values, uint16_t* halves, int count)
{
    for (int i = 0; i < count; ++i)
        halves[i] = ConvertFloatToHalf(HalfTables(), values[i]);
}

void WriteConstantValue(uint8_t* destination, int type, int offset, const float* values, int count)
{
    // The offset is in bytes, and values are packed by their own size with no padding: 16 halves
    // take 32 bytes. The copies use memcpy, so the destination needs no particular alignment.
    uint8_t* out = destination + offset;
    // Floats, by far the most common, go in one copy.
    if (type == 0)
    {
        if (count > 0)
            std::memcpy(out, values, size_t(count) * 4);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        switch (type)
        {
            case 0:
                std::memcpy(out + i * 4, &values[i], 4);
                break;
            case 2:
                out[i] = values[i] != 0.0f ? 1 : 0;
                break;
            case 3:
            {
                const uint16_t half = ConvertFloatToHalf(HalfTables(), values[i]);
                std::memcpy(out + i * 2, &half, 2);
                break;
            }
            case 4:
            {
                // Saturates to 32 bits first and then keeps the low 16: -2.7 becomes -2, while
                // 70000 becomes 4464.
                const int16_t value = static_cast<int16_t>(TruncateToInt(values[i]));
                std::memcpy(out + i * 2, &value, 2);
                break;
            }
            default:
            {
                const int32_t value = TruncateToInt(values[i]);
                std::memcpy(out + i * 4, &value, 4);
                break;
            }
        }
    }
}

namespace
{
// Each member's value from the cursor (which moves past it) or, without one, from the built-in values.
void WriteProgramConstantsFrom(const GpuProgramParameters& parameters, const BuiltinShaderParamValues* builtins,
                               uint8_t* destination, const uint8_t** cursor)
{
    // Only the first constant buffer is written; further ones are not looked at.
    const auto& buffers = parameters.GetConstantBuffers();
    if (buffers.empty() || buffers[0].values.empty())
        return;
    for (const GpuProgramParameters::ValueParameter& parameter : buffers[0].values)
    {
        // The name's id carries two parts: the masked bits tell which table of built-in values it
        // belongs to, the remaining bits are the index in that table.
        const uint32_t id = static_cast<uint32_t>(parameter.name.GetId());
        const uint32_t table = id & kBuiltinPropertyIdTableMask;
        const int index = static_cast<int>(id & ~kBuiltinPropertyIdTableMask);
        if (parameter.rows <= 1)
        {
            float values[4];
            if (cursor != nullptr)
            {
                // A vector entry takes 16 bytes in the cursor whatever its column count, so the
                // cursor has to move by 16 even if fewer values are written.
                std::memcpy(values, *cursor, 16);
                *cursor += 16;
            }
            else if (table == kBuiltinPropertyIdVector && index < kBuiltinVectorParamCount)
                std::memcpy(values, &builtins->GetVectorParam(index).x, 16);
            else
                continue;
            WriteConstantValue(destination, parameter.backEndValue, parameter.location, values,
                               std::min<int>(parameter.columns, 4));
        }
        else
        {
            // Zeroed because a cursor entry may hold fewer than 16 floats while all 16 are written
            // below.
            float values[16] = {};
            if (cursor != nullptr)
            {
                int32_t count = 0;
                std::memcpy(&count, *cursor, 4);
                // The copy is capped at 16 floats, but the cursor moves by the stored count to
                // stay in step with the next entry: a count of 20 copies 64 bytes and moves 4 + 80
                // = 84.
                std::memcpy(values, *cursor + 4, sizeof(float) * size_t(std::clamp(count, 0, 16)));
                *cursor += 4 + 4 * size_t(std::max(count, 0));
            }
            else if (table == kBuiltinPropertyIdMatrix && index < kBuiltinMatrixParamCount)
                std::memcpy(values, builtins->GetMatrixParam(index).GetPtr(), sizeof(values));
            else
                continue;
            WriteConstantValue(destination, parameter.backEndValue, parameter.location, values, 16);
        }
    }
}
}

void WriteProgramConstants(const GpuProgramParameters& parameters, uint8_t* destination, const uint8_t*& cursor)
{
    // The built-in values may be null here because the loop touches them only when it has no
    // cursor.
    WriteProgramConstantsFrom(parameters, nullptr, destination, &cursor);
}

void WriteProgramBuiltinConstants(const GpuProgramParameters& parameters, const BuiltinShaderParamValues& builtins,
                                  uint8_t* destination)
{
    WriteProgramConstantsFrom(parameters, &builtins, destination, nullptr);
}
