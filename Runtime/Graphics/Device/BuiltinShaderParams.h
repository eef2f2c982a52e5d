#pragma once
#include <cstdint>

// Names of the shader properties that no material supplies: per-draw values the device computes
// before every draw, global values the engine keeps up to date, and the default textures. Each table
// is ordered: a name's position is its built-in index.

constexpr int kBuiltinFFMatrixCount = 15;     // per-draw matrices ("glstate_matrix_mvp" ...)
constexpr int kBuiltinFFVectorCount = 1;      // per-draw vector ("vorna_Scale")
constexpr int kBuiltinMatrixParamCount = 15;  // global matrices ("vorna_MatrixV" ...)
constexpr int kBuiltinVectorParamCount = 118; // global vectors ("vorna_LightColor0" ...)
constexpr int kBuiltinTexEnvParamCount = 14;  // default textures ("white" ...)

// Indices of the global vectors and matrices that the device's own code writes.
constexpr int kBuiltinVectorLightColor0 = 0;
constexpr int kBuiltinVectorLightPosition0 = 8;
constexpr int kBuiltinVectorSpotDirection0 = 16;
constexpr int kBuiltinVectorLightAtten0 = 24;
constexpr int kBuiltinVectorLightModelAmbient = 32;
constexpr int kBuiltinVectorProjectionParams = 36;
constexpr int kBuiltinMatrixView = 0;
constexpr int kBuiltinMatrixProjection = 1;
constexpr int kBuiltinMatrixViewProjection = 2;

// Property-name ids: the top two bits name the built-in table, the rest is the index in it. An id
// without these bits (or -1) is a material property.
constexpr uint32_t kBuiltinPropertyIdVector = 0x40000000u;
constexpr uint32_t kBuiltinPropertyIdMatrix = 0x80000000u;
constexpr uint32_t kBuiltinPropertyIdTexEnv = 0xC0000000u;
constexpr uint32_t kBuiltinPropertyIdTableMask = 0xC0000000u;

// Builds the five sorted name tables when they do not exist (the lookups below call it themselves);
// Cleanup frees them. Any thread.
void InitBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// Lookups by name (aliases included); false when the table does not hold the name.
bool GetFFMatrixParamIndexByName(const char* name, int& index);
bool GetFFVectorParamIndexByName(const char* name, int& index);
bool GetBuiltinParamIndexByName(const char* name, int& index);
bool GetBuiltinMatrixParamIndexByName(const char* name, int& index);
bool GetBuiltinTexEnvParamIndexByName(const char* name, int& index);

// Base names by index (never an alias); null for an index outside the table.
const char* GetFFShaderParamName(int index);
const char* GetBuiltinShaderParamNameA(int index); // global matrices
const char* GetBuiltinShaderParamNameB(int index); // global vectors
const char* GetBuiltinShaderParamNameC(int index); // default textures

// The id a built-in name interns to (global vector, then global matrix, then default texture);
// false for every other name, which the property-name registry numbers itself.
bool GetBuiltinPropertyId(const char* name, uint32_t& id);

// Where a GPU program expects the per-draw values. An absent slot has location -1, sizes 0 and
// constant buffer -1.
struct BuiltinParamIndices
{
    struct MatrixSlot
    {
        int32_t location = -1;
        uint16_t rows = 0;
        uint16_t columns = 0;
        int32_t constantBuffer = -1;
    };
    struct VectorSlot
    {
        int32_t location = -1;
        uint16_t dimension = 0;
        int32_t constantBuffer = -1;
    };

    MatrixSlot matrices[kBuiltinFFMatrixCount];
    VectorSlot vectors[kBuiltinFFVectorCount];

    // Fill the slot of a per-draw name; false (nothing changed) for any other name, which the
    // caller then keeps among the program's ordinary parameters.
    bool SetMatrix(const char* name, int location, int rowCount, int columnCount, int constantBuffer);
    bool SetVector(const char* name, int location, int dimension, int constantBuffer);
};
