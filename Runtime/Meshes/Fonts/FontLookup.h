#pragma once

// The font code's view of the system's fonts: the fallback family names, the font files in the system
// font folders, and the faces of system font files known without opening them. The platform layer
// answers the questions behind them through gFontPlatform; until it is installed there are no font
// folders, no default names and an empty face table.

#include "Platform/Base/InstallSlot.h"

#include <map>
#include <string>
#include <vector>

// What FreeType would report for one face of a system font file.
struct SystemFontFace
{
    const char* familyName;   // constant texts, never copied
    const char* styleName;
    int styleFlags;           // FreeType style bits: 1 italic, 2 bold
    int faceFlags;            // FreeType face-flag bits (1 scalable)
};

typedef std::map<int, SystemFontFace> FontFaceMap;        // by face index
typedef std::map<std::string, FontFaceMap> FontFileMap;   // by file key (base name), byte order

// The platform's half. The lists end with a null entry.
struct FontPlatform
{
    const char* const* (*getFontFolders)();
    const char* const* (*getDefaultFontNames)();
    // Fills the map only while it is empty.
    void (*buildSystemFontTable)(FontFileMap& map);
};
extern constinit InstallSlot<const FontPlatform> gFontPlatform;

namespace FontLookup
{
// Create and free the folder list, the face table and the fallback names. Main thread.
void Initialize();
void Shutdown();

// The font families searched after a font's own names: seven common desktop families, the platform's
// default names in their order, then "LastResort". Filled on first use; the same list after that.
const std::vector<std::string>& GetFallbackFontNames();

// Replaces out with the full paths of the .ttf, .ttc, .otf and .dfont files (extension in any case) in
// the platform's font folders and every folder below them, folder by folder in sorted order. A folder
// reached twice (through a link) is scanned once.
void ScanFontFiles(std::vector<std::string>& out);
// The folders the last scan visited, in order.
const std::vector<std::string>& GetScannedFontFolders();

struct FaceInfo
{
    std::string familyName;
    std::string styleName;
    int styleFlags = 0;
    int faceFlags = 0;
    int faceCount = 0;
    bool faceFound = false;
};
// True when the platform's table lists the file (key: file name without folder and extension); then
// faceCount is its highest face index + 1 and, when it lists faceIndex, the face's fields are filled
// and faceFound is set. False: the caller reads the file with FreeType.
bool FindFontFile(const std::string& fileKey, int faceIndex, FaceInfo& info);
} // namespace FontLookup
