#pragma once

// The Metal back end's compiled GPU program: one vertex or one fragment function, from a translated
// program text ("metal_vs" / "metal_fs" plus one character on its first line, entry "xlatMtlMain") or
// from the fixed-function generator. A translated program keeps its text so that variants with fog code
// patched in (modes 1-3) can be built on first use; a variant that fails is never tried again.
//
// All program work runs on the thread that drives the device.

#include "Platform/Metal/Metal.h"
#include "Runtime/Graphics/Device/GpuProgram.h"

#include <cstdint>
#include <string>

class BuiltinShaderParamValues;
class GpuProgramParameters;

// The stand-in device programs compile on; set by the Metal device (and tests). Without one, nothing
// compiles.
void SetMetalProgramDevice(mtl::DevicePtr device);
const mtl::DevicePtr& GetMetalProgramDevice();

class GpuProgramMetal : public GpuProgram
{
public:
    static constexpr uint32_t kStageVertex = 1;
    static constexpr uint32_t kStageFragment = 2;

    GpuProgramMetal(uint32_t stage);
    ~GpuProgramMetal() override;

    // Each texture parameter's binding goes to the real device's SetTexture for this program's stage
    // (with its mip bias for a fragment program, 0 for a vertex program); a fragment program's units 0-7
    // also set their coordinate transforms.
    void ApplyGpuProgram(const GpuProgramParameters& parameters, const uint8_t* values) override;

    // Stores the library's function of that name as the variant; false (reported) when it has none.
    bool GetEntryPoint(const mtl::LibraryPtr& library, const char* entry, int variant);
    // Compiles the text and stores its entry as the variant.
    bool CompileVariant(const std::string& text, const char* entry, int variant);
    // The function for a fog mode (1-3): the fog variant, built on first use, or the plain function when
    // it cannot be built.
    const mtl::FunctionPtr& BuildFogVariant(int fogMode);
    // The function of a program (or null) for a fog mode: the plain function below 1, else its fog
    // variant.
    static mtl::FunctionPtr GetFunctionForFogMode(GpuProgramMetal* program, int fogMode);

    const mtl::FunctionPtr& GetFunction(int variant) const { return m_Functions[variant]; }
    uint32_t GetStage() const { return m_Stage; }
    int GetLevel() const { return 3; }
    const std::string& GetSource() const { return m_Source; }
    uint32_t GetFailedVariants() const { return m_FailedVariants; }

private:
    friend GpuProgramMetal* CreateGpuProgramMetal(const char* text);

    mtl::FunctionPtr m_Functions[4];
    uint32_t m_Stage;
    std::string m_Source;
    uint32_t m_FailedVariants = 0;
};

// A program from a translated text; returned even when it did not compile, marked not supported.
GpuProgramMetal* CreateGpuProgramMetal(const char* text);
// A program compiled from the whole text with the given entry, or null.
GpuProgramMetal* CreateGpuProgramMetalFromSource(uint32_t stage, const std::string& text, const char* entry);
// A program whose function is taken from an already compiled library, or null.
GpuProgramMetal* CreateGpuProgramMetalFromLibrary(uint32_t stage, const mtl::LibraryPtr& library, const char* entry);
// Compiles through the program device; null on failure, with the compiler's messages and the source
// printed to the console (also for a library that compiled with warnings).
mtl::LibraryPtr CompileMetalLibrary(const std::string& text);

// Fog patches of translated texts, edited in place; false (text possibly half patched) when an anchor
// is missing.
bool PatchVertexFog(std::string& text, int fogMode);
bool PatchFragmentFog(std::string& text);

// Half floats of count values through the shared half tables (truncating).
void FloatsToHalves(const float* values, uint16_t* halves, int count);
// Writes count values at destination + offset: type 0 floats, 1 (and any other) 32-bit integers,
// 2 bytes (1 for non-zero), 3 half floats, 4 16-bit integers; integers truncate toward zero.
void WriteConstantValue(uint8_t* destination, int type, int offset, const float* values, int count);
// Writes the first constant buffer's parameters from a value cursor laid out by
// GpuProgramParameters::PrepareValues (16-byte vector entries, {count, floats} matrix entries) into a
// block at destination; the cursor moves past what was read. Nothing is written when the parameters have
// no constant buffer or it has no parameters. A matrix always writes 16 values.
void WriteProgramConstants(const GpuProgramParameters& parameters, uint8_t* destination, const uint8_t*& cursor);
// The same with every member taken from the device's built-in values: a vector member the built-in
// vector, a matrix member the built-in matrix that its name stands for. A member whose name is no
// built-in value of its kind (a material property, or a per-draw matrix that the device writes itself)
// is left as it is, as the OpenGL ES devices leave such a uniform.
void WriteProgramBuiltinConstants(const GpuProgramParameters& parameters, const BuiltinShaderParamValues& builtins,
                                  uint8_t* destination);
