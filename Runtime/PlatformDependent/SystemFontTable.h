#pragma once

#include "Runtime/Meshes/Fonts/FontLookup.h"

// Properties of the system's own font files, known without opening them: for each file (its name
// without folder and extension) and each face in it, what FreeType would report. The font lookup
// owns the map and fills it through BuildSystemFontTable; a file that is not listed is read with
// FreeType instead. The records are the font lookup's (FontLookup.h).
void BuildSystemFontTable(FontFileMap& map);
void AddSystemFontFace(FontFileMap& map, const char* fileKey, int faceIndex, const char* familyName,
                       const char* styleName, int styleFlags, int faceFlags);

// Installs the font folders, the default font names and this table into the font lookup.
void InstallSystemFontPlatform();
