#pragma once

// The entry that parses one Prismel text into its parse tree, and what the shader language keeps for
// the whole process between parses: the tag-id table and the name of the shader being parsed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ShaderErrors;

namespace Prismel
{
struct ParserShader;

// Parses length bytes of text (a UTF-8 byte order mark is skipped) for the renderer kind
// (GfxDeviceRenderer), which decides the precompiled SubPrograms kept. Errors and warnings go to
// errors with their lines; null when the text does not parse. Main thread only, not reentrant.
std::unique_ptr<ParserShader> ParseShader(const char* text, size_t length, int rendererKind, ShaderErrors& errors);

// Whether a SubProgram written for the platforms that text names is for another renderer than
// rendererKind: true when the kind has a platform name that text does not contain. False for a
// missing text and for kinds without a name.
bool IsOtherPlatformProgram(int rendererKind, const char* text);

// Subshaders whose LOD is above it are skipped when a subshader is chosen.
constexpr int32_t kDefaultMaximumShaderLOD = 2147483647;
extern int32_t gGlobalMaximumShaderLOD;

// The name of the shader being parsed or built; it stays after the parse and names the shader in
// later warnings.
extern std::string gCurrentShaderName;
}  // namespace Prismel

// Tag names and values as small ids: 0, 1, 2 ... in order of first use; letter case (ASCII) is
// ignored, so "Queue" and "QUEUE" share one id.
int32_t GetShaderTagID(const char* text);
// The first text stored for the id, "<unknown tag>" for an id never issued.
const char* GetShaderTagName(int32_t id);
// Forgets every tag; ids start again from 0.
void ClearShaderTags();
