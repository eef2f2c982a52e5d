#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The procedural package: named graphs, each with typed inputs and with outputs made by deterministic
// generators. The linker reads packages (its "assembly" bytes); linked blocks embed the graphs they need.
//
// Package layout (little endian): "VPKG", u32 version (1), u32 graph count, then per graph:
//   string name, u32 input count, u32 output count, the inputs, the outputs.
//   input:  u32 UID, string identifier, u32 type, 4 x u32 default value (floats or integers by type).
//   output: u32 UID, string identifier, u32 generator, 4 floats colour A, 4 floats colour B,
//           2 floats parameters, u32 input UID, u32 source A UID, u32 source B UID.
// A string is a u16 byte count and its bytes.
namespace procedural
{
constexpr uint32_t kPackageVersion = 1;

// Input types, as the renderer's push of a value names them.
enum InputType : uint32_t
{
    kInputFloat1 = 0,
    kInputFloat2 = 1,
    kInputFloat3 = 2,
    kInputFloat4 = 3,
    kInputInteger1 = 4,
    kInputImage = 5,
    kInputInteger2 = 8,
    kInputInteger3 = 9,
    kInputInteger4 = 10,
};
bool IsKnownInputType(uint32_t type);
bool IsIntegerInputType(uint32_t type);
// 0 for images.
int GetInputComponentCount(uint32_t type);

// Generators; u, v are the pixel centre's coordinates over [0, 1], row 0 on top.
enum Generator : uint32_t
{
    kGeneratorConstant = 0, // colour A
    kGeneratorGradient = 1, // A to B along u (parameter 0 = 0) or v (parameter 0 = 1)
    kGeneratorChecker = 2, // parameter 0 cells a side; cell (0, 0) is A
    kGeneratorNoise = 3, // value noise on a lattice of parameter 0 cells a side, seeded by the input
                         // (usually "$randomseed"), A at 0 and B at 1
    kGeneratorBlend = 4, // source A to source B by the input's first component clamped to [0, 1]
    kGeneratorImage = 5, // the image input's pixels times colour A
    kGeneratorCount
};

struct PackageInput
{
    uint32_t uid = 0;
    std::string identifier;
    uint32_t type = kInputFloat1;
    uint32_t defaultValue[4] = {}; // raw bits: floats or 32-bit integers by type
};

struct PackageOutput
{
    uint32_t uid = 0;
    std::string identifier;
    uint32_t generator = kGeneratorConstant;
    float colourA[4] = {0, 0, 0, 1};
    float colourB[4] = {1, 1, 1, 1};
    float parameters[2] = {};
    uint32_t inputUID = 0;
    uint32_t sourceA = 0;
    uint32_t sourceB = 0;
};

struct PackageGraph
{
    std::string name;
    std::vector<PackageInput> inputs;
    std::vector<PackageOutput> outputs;

    const PackageInput* FindInput(uint32_t uid) const;
    const PackageOutput* FindOutput(uint32_t uid) const;
    const PackageInput* FindInputByName(const std::string& identifier) const;
};

struct Package
{
    std::vector<PackageGraph> graphs;
};

// Appends the package's bytes.
void WritePackage(const Package& package, std::vector<uint8_t>& out);
// Reads a package, checking every count against the bytes there, the types and generators, that UIDs
// are unique in the package and ValidateGraph for every graph.
// False (package untouched beyond a partial fill) on any fault.
bool ReadPackage(const uint8_t* bytes, size_t size, Package& package);

// Writing and reading of the parts that linked blocks share with packages.
class ByteWriter
{
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : m_Out(out) {}
    void U8(uint8_t value) { m_Out.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void F32(float value);
    void String(const std::string& value);
    void Graph(const PackageGraph& graph);

private:
    std::vector<uint8_t>& m_Out;
};

class ByteReader
{
public:
    ByteReader(const uint8_t* bytes, size_t size) : m_Bytes(bytes), m_Size(size) {}
    bool U8(uint8_t& value);
    bool U32(uint32_t& value);
    bool F32(float& value);
    bool String(std::string& value);
    bool Graph(PackageGraph& graph);
    bool Magic(const char* fourCC);
    size_t Remaining() const { return m_Size - m_Position; }

private:
    const uint8_t* m_Bytes;
    size_t m_Size;
    size_t m_Position = 0;
};

// Generators one output may evaluate per pixel, counting every blend and its sources (repeated sources
// counted each time): bounds the work an untrusted package can ask for.
constexpr size_t kMaxEvaluationNodes = 64;

// Checks one graph: known types and generators, blends naming outputs of the graph without a cycle and
// within kMaxEvaluationNodes.
bool ValidateGraph(const PackageGraph& graph);
} // namespace procedural
