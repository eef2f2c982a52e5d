/*
 * Runs one parse of shader text through state shared in gParse: ParseShader fills it, the scanner
 * takes the text, the grammar runs, and the pointers to the call's own objects are cleared before
 * it returns. Render states form a stack whose bottom is a local of ParseShader, with heap copies
 * pushed above it. Because gParse is global, only one parse can run at a time. A separate table
 * gives shader tags small ids and lasts across parses until it is cleared.
 */
#include "Runtime/Shaders/Prismel/PrismelParse.h"

#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Shaders/Prismel/PrismelGrammar.h"
#include "Runtime/Shaders/Prismel/PrismelParseContext.h"
#include "Runtime/Shaders/Prismel/PrismelParseTree.h"
#include "Runtime/Shaders/Prismel/PrismelScanner.h"
#include "Runtime/Shaders/Prismel/ShaderErrors.h"

#include <cstring>
#include <map>

namespace Prismel
{
ParseContext gParse;
int32_t gGlobalMaximumShaderLOD = kDefaultMaximumShaderLOD;
std::string gCurrentShaderName;

char* CopyTokenText(const char* text, size_t length)
{
    // The stack allocator keeps its entry headers aligned only for alignments of 16 (the engine's least).
    char* copy = static_cast<char*>(gParse.tempStrings->Allocate(length + 1, 16));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

void FreeTokenText(char* text)
{
    if (text != nullptr)
        gParse.tempStrings->Deallocate(text);
}

void AddParseMessage(const std::string& message, bool warning)
{
    if (gParse.errors != nullptr)
        gParse.errors->AddError(message, gPrismelLineNumber, warning);
}

ParserState& CurrentState()
{
    return *gParse.states.back();
}

void PushParserState()
{
    // Copying lets an inner scope start from what the outer one has set and change it without
    // touching the outer.
    gParse.states.push_back(new ParserState(CurrentState()));
}

void PopParserState()
{
    delete gParse.states.back();
    gParse.states.pop_back();
}

void ClearProgramSlots()
{
    for (SubProgramList*& programs : gParse.programs)
    {
        delete programs;
        programs = nullptr;
    }
}

namespace
{
// Platform names by renderer kind; the trailing blanks keep "gles " from matching "gles3".
const char* const kRendererPlatformNames[] = {
    "opengl", "d3d9", "d3d11", "ps3", nullptr, nullptr, "xbox360", nullptr,
    "gles ",  "flash", "glesdesktop ", nullptr, "psp2", "ps4", "xboxone",
};
constexpr int kRendererPlatformCount = sizeof(kRendererPlatformNames) / sizeof(kRendererPlatformNames[0]);
}  // namespace

bool IsOtherPlatformProgram(int rendererKind, const char* text)
{
    if (text == nullptr || rendererKind < 0 || rendererKind >= kRendererPlatformCount)
        return false;
    const char* name = kRendererPlatformNames[rendererKind];
    return name != nullptr && std::strstr(text, name) == nullptr;
}

std::unique_ptr<ParserShader> ParseShader(const char* text, size_t length, int rendererKind, ShaderErrors& errors)
{
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        length -= 3;
    }
    gParse.rendererKind = rendererKind;
    ParserState root;
    root.SetDefaults();
    gParse.states.clear();
    // The root lives on this call's stack, so the cleanup below stops at one state: PopParserState
    // deletes what it pops and must not reach this one.
    gParse.states.push_back(&root);
    gCurrentShaderName.assign(99, ' ');
    gCurrentShaderName.clear();
    gParse.errors = &errors;
    std::unique_ptr<ParserShader> shader(new ParserShader());
    gParse.output = shader.get();
    StackAllocator tempStrings(32768, "ALLOC_TEMP_STRINGS");
    gParse.tempStrings = &tempStrings;

    // Starts as a failure, so a text the scanner cannot take returns null just as a grammar error
    // does.
    int result = 1;
    if (prismel_scan_bytes(text, length))
    {
        result = prismel_parse();
        prismel_delete_current_buffer();
    }

    gParse.tempStrings = nullptr;
    gCurrentShaderName.shrink_to_fit();
    gParse.output = nullptr;
    gParse.errors = nullptr;
    // Programs read outside any pass are dropped.
    ClearProgramSlots();
    while (gParse.states.size() > 1)
        PopParserState();
    gParse.states.clear();
    gParse.states.shrink_to_fit();

    // The partly filled tree is freed here by its unique_ptr.
    if (result != 0)
        return nullptr;
    return shader;
}
}  // namespace Prismel

namespace
{
struct TagNameLess
{
    bool operator()(const std::string& a, const std::string& b) const { return StrICmp(a.c_str(), b.c_str()) < 0; }
};

std::map<std::string, int32_t, TagNameLess> gShaderTags;
}  // namespace

int32_t GetShaderTagID(const char* text)
{
    const auto found = gShaderTags.find(text);
    if (found != gShaderTags.end())
        return found->second;
    // Entries are never removed singly, so the size is the next unused id: with 0, 1 and 2 issued
    // it is 3. It has to be read before the insertion.
    const int32_t id = static_cast<int32_t>(gShaderTags.size());
    gShaderTags.emplace(text, id);
    return id;
}

const char* GetShaderTagName(int32_t id)
{
    // The map is ordered by text, so finding an id means walking the entries. The returned pointer
    // belongs to the map's key and is dead after ClearShaderTags.
    for (const auto& entry : gShaderTags)
    {
        if (entry.second == id)
            return entry.first.c_str();
    }
    return "<unknown tag>";
}

void ClearShaderTags()
{
    gShaderTags.clear();
}
