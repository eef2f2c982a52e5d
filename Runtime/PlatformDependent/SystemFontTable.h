#pragma once

#include <map>
#include <string>

// Properties of the system's own font files, known without opening them: for each file (its name
// without folder and extension) and each face in it, what FreeType would report. The font lookup
// owns the map and fills it through BuildSystemFontTable; a file that is not listed is read with
// FreeType instead.
struct SystemFontFace
{
    const char* familyName;   // constant texts, never copied
    const char* styleName;
    int styleFlags;           // FreeType style bits: 1 italic, 2 bold
    int faceFlags;            // FreeType face-flag bits
};

typedef std::map<int, SystemFontFace> FontFaceMap;    // by face index
typedef std::map<std::string, FontFaceMap> FontFileMap;   // by file key, byte order

void BuildSystemFontTable(FontFileMap& map);
void AddSystemFontFace(FontFileMap& map, const char* fileKey, int faceIndex, const char* familyName,
                       const char* styleName, int styleFlags, int faceFlags);
