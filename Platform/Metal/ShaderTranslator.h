#pragma once

// The stand-in's shading-language front end: the subset of the GPU shading language that the engine's
// generated and translated programs use, turned into GLSL ES 3.00 so the stand-in can run it on the
// host's OpenGL ES.
//
// What maps how:
// - structures, helper functions and the `vertex` / `fragment` entry functions keep their shape; the
//   entry becomes an ordinary function that main() calls with its stage-in structure filled from the
//   vertex attributes (or varyings) and whose returned structure is written to the outputs;
// - a constant-buffer parameter `constant T& name [[buffer(n)]]` becomes an array of uvec4 holding the
//   buffer's bytes, and every member read through it is a load at the member's byte offset in the
//   platform's layout rules (halves, packed and nested members included), so a buffer the caller wrote
//   at those offsets reads back as it would on the device;
// - `tex.sample(smp, ...)` reads a combined sampler named after the texture and sampler slots, which the
//   executor binds to the textures and sampler states set on the encoder;
// - clip space is turned into GL's (y flipped so that row 0 is the top, z from [0, 1] to [-1, 1]).
//
// Anything outside the subset fails with a message in the form a compiler's error takes.

#include <cstdint>
#include <string>
#include <vector>

namespace mtl::shader
{
enum class Stage : uint8_t
{
    kVertex = 1,
    kFragment = 2,
};

struct BufferBinding
{
    uint32_t index = 0;        // [[buffer(n)]]
    uint32_t vec4Count = 0;    // size of the uvec4 array
    std::string uniform;
};

struct TextureBinding
{
    uint32_t textureIndex = 0;
    uint32_t samplerIndex = 0;
    bool cube = false;
    bool volume = false;   // texture3d
    std::string uniform;
};

struct AttributeBinding
{
    uint32_t index = 0;        // [[attribute(n)]], the GL attribute location too
};

struct EntryPoint
{
    std::string name;
    Stage stage = Stage::kVertex;
    std::string glsl;
    std::vector<BufferBinding> buffers;
    std::vector<TextureBinding> textures;
    std::vector<AttributeBinding> attributes;
    std::vector<std::string> varyings;   // names as they link between the stages
};

struct TranslateResult
{
    bool ok = false;
    std::string error;                   // "program_source:LINE: error: ..." when not ok
    std::vector<EntryPoint> entries;
};

TranslateResult Translate(const std::string& source);
} // namespace mtl::shader
