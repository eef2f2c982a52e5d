#include "Runtime/PlatformDependent/SystemFontTable.h"

#include "Platform/Host/DeviceProfile.h"
#include "Runtime/PlatformQueries/DeviceInfo.h"
#include "Runtime/PlatformQueries/PlatformQueries.h"

#include <cstddef>

namespace
{
struct FontTableEntry
{
    const char* fileKey;
    int faceIndex;
    const char* familyName;
    const char* styleName;
    int styleFlags;
    int faceFlags;
};

// One table a system version. The system fonts of this host are whatever fontconfig finds, with no
// fixed set to describe, so its one variant lists nothing and every lookup reads the font file.
struct FontTableVariant
{
    const char* minimumVersion;   // null: any version
    const FontTableEntry* entries;
    size_t count;
};

const FontTableVariant kVariants[] = {
    {nullptr, nullptr, 0},
};
} // namespace

void AddSystemFontFace(FontFileMap& map, const char* fileKey, int faceIndex, const char* familyName,
                       const char* styleName, int styleFlags, int faceFlags)
{
    map[fileKey][faceIndex] = SystemFontFace{familyName, styleName, styleFlags, faceFlags};
}

void BuildSystemFontTable(FontFileMap& map)
{
    if (!map.empty())
        return;
    // Variants are listed newest first; the first whose version the system reaches is taken.
    for (const FontTableVariant& variant : kVariants)
    {
        if (variant.minimumVersion != nullptr &&
            host::CompareVersionStrings(DeviceSystemVersion(), variant.minimumVersion) < 0)
            continue;
        for (size_t i = 0; i < variant.count; ++i)
        {
            const FontTableEntry& e = variant.entries[i];
            AddSystemFontFace(map, e.fileKey, e.faceIndex, e.familyName, e.styleName, e.styleFlags, e.faceFlags);
        }
        return;
    }
}

namespace
{
constexpr FontPlatform kSystemFontPlatform = {&GetFontSearchPaths, &GetDefaultFontNames, &BuildSystemFontTable};
} // namespace

void InstallSystemFontPlatform()
{
    gFontPlatform.Install(&kSystemFontPlatform);
}
