/*
 * Assembles package graphs in memory and serializes them to bytes. Each chained GraphBuilder call
 * appends one or more entries to the graph held by that builder, so call order becomes the order
 * of its inputs and outputs. BuildPackage then copies the finished graphs into one package and
 * hands it to WritePackage.
 */
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Procedural/Package.h"

// Builds procedural packages from code: for the bundle builder, tests and fuzz seeds.
namespace procedural_tools
{
class GraphBuilder
{
public:
    explicit GraphBuilder(std::string name) { m_Graph.name = std::move(name); }

    // Returns the builder itself by reference, so a chain started on a temporary must be used or
    // copied within the same full expression.
    GraphBuilder& IntegerInput(uint32_t uid, const std::string& identifier, uint32_t type, std::initializer_list<int32_t> value)
    {
        procedural::PackageInput input;
        input.uid = uid;
        input.identifier = identifier;
        input.type = type;
        int i = 0;
        for (int32_t v : value)
            input.defaultValue[i++] = uint32_t(v);
        // Signed values wrap modulo 2^32: -1 is stored as 0xFFFFFFFF.
        m_Graph.inputs.push_back(input);
        return *this;
    }
    GraphBuilder& FloatInput(uint32_t uid, const std::string& identifier, uint32_t type, std::initializer_list<float> value)
    {
        procedural::PackageInput input;
        input.uid = uid;
        input.identifier = identifier;
        input.type = type;
        int i = 0;
        // Copies the float's bits rather than converting its value: 1.0f is stored as 0x3F800000,
        // where a cast would give 1.
        for (float v : value)
            std::memcpy(&input.defaultValue[i++], &v, 4);
        m_Graph.inputs.push_back(input);
        return *this;
    }
    // The usual pair: "$outputsize" (log2 width, height) and "$randomseed".
    GraphBuilder& StandardInputs(uint32_t sizeUID, int log2Width, int log2Height, uint32_t seedUID, int seed)
    {
        // Sizes are exponents, so {9, 8} means 512 by 256.
        IntegerInput(sizeUID, "$outputsize", procedural::kInputInteger2, {log2Width, log2Height});
        return IntegerInput(seedUID, "$randomseed", procedural::kInputInteger1, {seed});
    }
    GraphBuilder& Output(uint32_t uid, const std::string& identifier, uint32_t generator, const float a[4],
                         const float b[4], float parameter = 0.0f, uint32_t inputUID = 0, uint32_t sourceA = 0,
                         uint32_t sourceB = 0)
    {
        procedural::PackageOutput output;
        output.uid = uid;
        output.identifier = identifier;
        output.generator = generator;
        // The size comes from the destination because a and b are really pointers; sizeof(a) would
        // give the pointer's size.
        std::memcpy(output.colourA, a, sizeof(output.colourA));
        std::memcpy(output.colourB, b, sizeof(output.colourB));
        output.parameters[0] = parameter;
        output.inputUID = inputUID;
        output.sourceA = sourceA;
        output.sourceB = sourceB;
        m_Graph.outputs.push_back(output);
        return *this;
    }
    // The reference is valid only while the builder lives.
    const procedural::PackageGraph& Graph() const { return m_Graph; }

private:
    procedural::PackageGraph m_Graph;
};

inline std::vector<uint8_t> BuildPackage(std::initializer_list<GraphBuilder> graphs)
{
    // Graphs keep the order of the list.
    procedural::Package package;
    for (const GraphBuilder& graph : graphs)
        package.graphs.push_back(graph.Graph());
    std::vector<uint8_t> bytes;
    procedural::WritePackage(package, bytes);
    return bytes;
}
} // namespace procedural_tools
