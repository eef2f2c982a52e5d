/*
 * Writes, reads and checks procedural packages. ByteWriter and ByteReader handle the same fields
 * in the same order, so a layout change has to be made in both, and in the minimum sizes the
 * reader tests counts against. ReadPackage parses one graph at a time, validates it and then
 * records its UIDs, stopping at the first fault. Validation resolves the references between
 * outputs before it orders the blends, because the ordering relies on every source existing.
 */
#include "Platform/Procedural/Package.h"

#include <cstring>
#include <map>
#include <set>

namespace procedural
{
bool IsKnownInputType(uint32_t type)
{
    // Values 6 and 7 lie in the gap between the image type (5) and the two-component integers (8),
    // and are rejected.
    return type <= kInputImage || (type >= kInputInteger2 && type <= kInputInteger4);
}

bool IsIntegerInputType(uint32_t type)
{
    return type == kInputInteger1 || (type >= kInputInteger2 && type <= kInputInteger4);
}

int GetInputComponentCount(uint32_t type)
{
    switch (type)
    {
    case kInputFloat1: case kInputInteger1: return 1;
    case kInputFloat2: case kInputInteger2: return 2;
    case kInputFloat3: case kInputInteger3: return 3;
    case kInputFloat4: case kInputInteger4: return 4;
    default: return 0;
    }
}

const PackageInput* PackageGraph::FindInput(uint32_t uid) const
{
    // The result points into the vector, so it is valid only until the inputs are resized or
    // destroyed.
    for (const PackageInput& input : inputs)
        if (input.uid == uid)
            return &input;
    return nullptr;
}

const PackageOutput* PackageGraph::FindOutput(uint32_t uid) const
{
    for (const PackageOutput& output : outputs)
        if (output.uid == uid)
            return &output;
    return nullptr;
}

const PackageInput* PackageGraph::FindInputByName(const std::string& identifier) const
{
    // Identifiers are not checked for uniqueness when a package is read; the first match wins.
    for (const PackageInput& input : inputs)
        if (input.identifier == identifier)
            return &input;
    return nullptr;
}

void ByteWriter::U16(uint16_t value)
{
    U8(uint8_t(value));
    U8(uint8_t(value >> 8));
}

void ByteWriter::U32(uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        U8(uint8_t(value >> (8 * i)));
}

void ByteWriter::F32(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    U32(bits);
}

void ByteWriter::String(const std::string& value)
{
    // The count has 16 bits, so longer strings are cut to 65535 bytes. Count and bytes have to
    // agree, or the reader would lose its place.
    const size_t length = value.size() > 0xFFFF ? 0xFFFF : value.size();
    U16(uint16_t(length));
    m_Out.insert(m_Out.end(), value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length));
}

void ByteWriter::Graph(const PackageGraph& graph)
{
    String(graph.name);
    U32(uint32_t(graph.inputs.size()));
    U32(uint32_t(graph.outputs.size()));
    for (const PackageInput& input : graph.inputs)
    {
        U32(input.uid);
        String(input.identifier);
        U32(input.type);
        // All four words are written whatever the type, which keeps the default at a fixed 16
        // bytes.
        for (uint32_t value : input.defaultValue)
            U32(value);
    }
    for (const PackageOutput& output : graph.outputs)
    {
        U32(output.uid);
        String(output.identifier);
        U32(output.generator);
        for (float value : output.colourA)
            F32(value);
        for (float value : output.colourB)
            F32(value);
        F32(output.parameters[0]);
        F32(output.parameters[1]);
        U32(output.inputUID);
        U32(output.sourceA);
        U32(output.sourceB);
    }
}

bool ByteReader::U8(uint8_t& value)
{
    if (Remaining() < 1)
        return false;
    value = m_Bytes[m_Position++];
    return true;
}

bool ByteReader::U32(uint32_t& value)
{
    if (Remaining() < 4)
        return false;
    const uint8_t* p = m_Bytes + m_Position;
    // Built from single bytes, so the data needs no alignment and the host's byte order does not
    // matter.
    value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    m_Position += 4;
    return true;
}

bool ByteReader::F32(float& value)
{
    uint32_t bits;
    if (!U32(bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

bool ByteReader::String(std::string& value)
{
    if (Remaining() < 2)
        return false;
    const size_t length = size_t(m_Bytes[m_Position]) | size_t(m_Bytes[m_Position + 1]) << 8;
    m_Position += 2;
    // The position has already moved past the count here, so after a failure the reader cannot be
    // used to try the string again.
    if (Remaining() < length)
        return false;
    value.assign(reinterpret_cast<const char*>(m_Bytes + m_Position), length);
    m_Position += length;
    return true;
}

bool ByteReader::Magic(const char* fourCC)
{
    // A mismatch leaves the position where it was.
    if (Remaining() < 4 || std::memcmp(m_Bytes + m_Position, fourCC, 4) != 0)
        return false;
    m_Position += 4;
    return true;
}

namespace
{
// Smallest encodings, so that a count can be checked against the bytes left before anything is reserved.
constexpr size_t kMinInputBytes = 4 + 2 + 4 + 16;
// An empty identifier still takes its two count bytes, which makes 62 bytes for an output and 26
// for an input.
constexpr size_t kMinOutputBytes = 4 + 2 + 4 + 32 + 8 + 12;
} // namespace

bool ByteReader::Graph(PackageGraph& graph)
{
    uint32_t inputCount = 0, outputCount = 0;
    if (!String(graph.name) || !U32(inputCount) || !U32(outputCount))
        return false;
    // Dividing avoids the overflow a product of untrusted counts could cause, and the first test
    // keeps the subtraction from wrapping. With 100 bytes left, 2 inputs take at least 52, and the
    // other 48 hold no output.
    if (inputCount > Remaining() / kMinInputBytes ||
        outputCount > (Remaining() - inputCount * kMinInputBytes) / kMinOutputBytes)
        return false;
    graph.inputs.resize(inputCount);
    graph.outputs.resize(outputCount);
    for (PackageInput& input : graph.inputs)
    {
        if (!U32(input.uid) || !String(input.identifier) || !U32(input.type))
            return false;
        for (uint32_t& value : input.defaultValue)
            if (!U32(value))
                return false;
    }
    for (PackageOutput& output : graph.outputs)
    {
        if (!U32(output.uid) || !String(output.identifier) || !U32(output.generator))
            return false;
        for (float& value : output.colourA)
            if (!F32(value))
                return false;
        for (float& value : output.colourB)
            if (!F32(value))
                return false;
        // The UIDs are taken as they come; ValidateGraph resolves them once the whole graph is
        // there, so an output may name one that follows it.
        if (!F32(output.parameters[0]) || !F32(output.parameters[1]) || !U32(output.inputUID) ||
            !U32(output.sourceA) || !U32(output.sourceB))
            return false;
    }
    return true;
}

namespace
{
// Orders the outputs so that every blend comes after its sources (Kahn's algorithm, no recursion, so a
// long chain in a hostile package cannot exhaust the stack) and counts each output's evaluation nodes:
// blends evaluate both sources for every pixel, so a chain whose sources repeat doubles the work at
// every step. False on a cycle or when an output exceeds kMaxEvaluationNodes.
bool CheckBlendOrder(const PackageGraph& graph)
{
    const size_t count = graph.outputs.size();
    std::map<uint32_t, size_t> indexOf;
    // A repeated UID overwrites its earlier entry, which leaves the map smaller than the list.
    for (size_t i = 0; i < count; ++i)
        indexOf[graph.outputs[i].uid] = i;
    // Evaluation finds an output by its UID, so one UID must name one output.
    if (indexOf.size() != count)
        return false;
    std::vector<std::vector<size_t>> users(count);
    std::vector<int> pending(count, 0);
    for (size_t i = 0; i < count; ++i)
        if (graph.outputs[i].generator == kGeneratorBlend)
            for (uint32_t source : {graph.outputs[i].sourceA, graph.outputs[i].sourceB})
            {
                // The lookup would insert index 0 for an unknown UID, so ValidateGraph has to
                // check the sources first. A blend naming the same source twice is listed twice
                // and waits for two, which keeps the counts even.
                users[indexOf[source]].push_back(i);
                ++pending[i];
            }
    // Each output counts itself as one node; its sources are added as they finish.
    std::vector<size_t> ready, nodes(count, 1);
    for (size_t i = 0; i < count; ++i)
        if (pending[i] == 0)
            ready.push_back(i);
    size_t done = 0;
    while (!ready.empty())
    {
        const size_t i = ready.back();
        ready.pop_back();
        ++done;
        // Tested before the count is passed on, so sums stay small. Over a constant, blends that
        // use the previous output twice count 3, 7, 15, 31 and 63; the sixth reaches 127 and
        // fails.
        if (nodes[i] > kMaxEvaluationNodes)
            return false;
        for (size_t user : users[i])
        {
            nodes[user] += nodes[i];
            if (--pending[user] == 0)
                ready.push_back(user);
        }
    }
    // Outputs on a cycle, or fed by one, keep a pending source and are never taken, so the total
    // falls short.
    return done == count;
}
} // namespace

bool ValidateGraph(const PackageGraph& graph)
{
    for (const PackageInput& input : graph.inputs)
        if (!IsKnownInputType(input.type))
            return false;
    for (const PackageOutput& output : graph.outputs)
    {
        if (output.generator >= kGeneratorCount)
            return false;
        if (output.generator == kGeneratorBlend &&
            (graph.FindOutput(output.sourceA) == nullptr || graph.FindOutput(output.sourceB) == nullptr))
            return false;
        if (output.generator == kGeneratorImage)
        {
            // A numeric input has no pixels to sample, so it fails just as a missing one does.
            const PackageInput* image = graph.FindInput(output.inputUID);
            if (image == nullptr || image->type != kInputImage)
                return false;
        }
    }
    return CheckBlendOrder(graph);
}

void WritePackage(const Package& package, std::vector<uint8_t>& out)
{
    // Appended after whatever the vector already holds.
    out.insert(out.end(), {'V', 'P', 'K', 'G'});
    ByteWriter writer(out);
    writer.U32(kPackageVersion);
    writer.U32(uint32_t(package.graphs.size()));
    for (const PackageGraph& graph : package.graphs)
        writer.Graph(graph);
}

bool ReadPackage(const uint8_t* bytes, size_t size, Package& package)
{
    if (bytes == nullptr)
        return false;
    ByteReader reader(bytes, size);
    uint32_t version = 0, graphCount = 0;
    // The checks run from left to right, so nothing after the version is interpreted unless the
    // version matches.
    if (!reader.Magic("VPKG") || !reader.U32(version) || version != kPackageVersion || !reader.U32(graphCount))
        return false;
    // A graph takes at least its name's length and two counts.
    if (graphCount > reader.Remaining() / 10)
        return false;
    package.graphs.assign(graphCount, PackageGraph());
    // Kept across the graphs, since UIDs are unique in the whole package. Inputs and outputs have
    // separate sets, so an input may share its UID with an output.
    std::set<uint32_t> inputUIDs, outputUIDs;
    for (PackageGraph& graph : package.graphs)
    {
        if (!reader.Graph(graph) || !ValidateGraph(graph))
            return false;
        for (const PackageInput& input : graph.inputs)
            if (!inputUIDs.insert(input.uid).second)
                return false;
        for (const PackageOutput& output : graph.outputs)
            if (!outputUIDs.insert(output.uid).second)
                return false;
    }
    // Bytes left over after the last graph make the package invalid.
    return reader.Remaining() == 0;
}
} // namespace procedural
