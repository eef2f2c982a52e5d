/*
 * Gives each keyword name a small index on first sight and builds keyword sets from names. One
 * table, created lazily with the built-ins in front, serves all callers, so an index stays valid
 * until Cleanup drops the table.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Core/Memory/StlLabelAllocator.h"

#include <map>
#include <optional>

ShaderKeywordSet g_ShaderKeywords;

namespace
{
    // Position is the index, so the order must match BuiltinShaderKeyword. The 19 names take 0 to
    // 18, and the first new keyword gets 19.
    const char* const kBuiltinKeywordNames[kBuiltinShaderKeywordCount] = {
        "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE",
        "SHADOWS_OFF", "SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT",
        "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF",
        "DIRLIGHTMAP_ON", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "HDR_LIGHT_PREPASS_ON",
    };

    using Name = std::basic_string<char, std::char_traits<char>, StlLabelAllocator<char, kMemShader>>;
    using KeywordTable = std::map<Name, int, std::less<>, StlLabelAllocator<std::pair<const Name, int>, kMemShader>>;

    // Absent until the first Create and after a clean-up.
    std::optional<KeywordTable> gKeywordTable;

    // The next index is the table size, which works because entries are not removed singly. At 64
    // entries the size is returned but nothing is stored.
    int Register(KeywordTable& table, const char* name)
    {
        const auto found = table.find(std::string_view(name));
        if (found != table.end())
            return found->second;
        const int index = int(table.size());
        if (index < kMaxShaderKeywords)
            table.emplace(Name(name), index);
        return index;
    }
}

int ShaderKeywordMap::Create(const char* name)
{
    if (!gKeywordTable)
    {
        gKeywordTable.emplace();
        for (const char* builtin : kBuiltinKeywordNames)
            Register(*gKeywordTable, builtin);
    }
    return Register(*gKeywordTable, name);
}

void ShaderKeywordMap::Cleanup()
{
    gKeywordTable.reset();
}

ShaderKeywordSet ShaderKeywordSet::FromNames(const std::vector<std::string>& names)
{
    ShaderKeywordSet set;
    // Names beyond the limit get index 64, which Enable ignores, so they are silently left out of
    // the set.
    for (const std::string& name : names)
        set.Enable(ShaderKeywordMap::Create(name.c_str()));
    return set;
}
