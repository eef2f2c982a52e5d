/*
 * Keeps one process-wide record of font folders, font faces and fallback names, filled from what
 * gFontPlatform supplies. The query functions reach it through LookupState, which creates it when
 * absent, so references they return last until Shutdown. ScanFontFiles collects the folder tree
 * first and then lists each folder's files; GetScannedFontFolders exposes that same folder list
 * and is empty before a scan. Each scan starts afresh, while the fallback names stay once filled.
 * Nothing here takes a lock.
 */
#include "Runtime/Meshes/Fonts/FontLookup.h"

#include "Runtime/Core/Files/FileSystem.h"

#include <set>
#include <sys/stat.h>

namespace
{
const char* const* NoFontNames()
{
    // Just the end marker, so the loops over platform lists stop at once without a special case.
    static const char* const kNone[] = {nullptr};
    return kNone;
}

void NoSystemFontTable(FontFileMap&) {}

constexpr FontPlatform kNoFontPlatform = {&NoFontNames, &NoFontNames, &NoSystemFontTable};

struct FontLookupState
{
    std::vector<std::string> folders;
    FontFileMap faceTable;
    std::vector<std::string> fallbackNames;
};
FontLookupState* gFontLookup = nullptr;

FontLookupState& LookupState()
{
    // Callers outside the start-up and clean-up hooks (tools, tests) get the state made on demand.
    if (gFontLookup == nullptr)
        FontLookup::Initialize();
    return *gFontLookup;
}

// Identity of a folder on disk, so that a link back to a parent is not descended into again.
struct FolderIdentity
{
    dev_t device;
    ino_t inode;
    bool operator<(const FolderIdentity& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

bool IdentifyFolder(const std::string& path, FolderIdentity& identity)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    identity = FolderIdentity{status.st_dev, status.st_ino};
    return true;
}

void AddFolderTree(const std::string& folder, std::set<FolderIdentity>& seen, std::vector<std::string>& folders)
{
    FolderIdentity identity;
    // stat follows links, so a link and its target give the same device and inode. The second
    // arrival fails the insert, which ends the recursion on cyclic links.
    if (!IdentifyFolder(folder, identity) || !seen.insert(identity).second)
        return;
    folders.push_back(folder);
    std::set<std::string> entries;
    GetFolderContents(folder, entries);
    for (const std::string& entry : entries)
        if (IsDirectoryCreated(entry))
            AddFolderTree(entry, seen, folders);
}

bool IsFontFileName(const std::string& path)
{
    // The folder part is cut off first so that a dot in it is not taken for an extension:
    // "/a.ttf/readme" has none, while "/a/Arial.TTF" gives "ttf".
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}
} // namespace

constinit InstallSlot<const FontPlatform> gFontPlatform(&kNoFontPlatform);

namespace FontLookup
{
void Initialize()
{
    if (gFontLookup == nullptr)
        gFontLookup = new FontLookupState();
}

void Shutdown()
{
    // References returned earlier dangle from here on; a later query starts again with an empty
    // state.
    delete gFontLookup;
    gFontLookup = nullptr;
}

const std::vector<std::string>& GetFallbackFontNames()
{
    std::vector<std::string>& names = LookupState().fallbackNames;
    // A platform installed after the first call adds no names until Shutdown has dropped this
    // list.
    if (!names.empty())
        return names;
    static const char* const kCommonFamilies[] = {
        "Arial", "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei", "Gulim", "Malgun Gothic", "MS Gothic",
    };
    for (const char* name : kCommonFamilies)
        names.emplace_back(name);
    for (const char* const* name = gFontPlatform.Get()->getDefaultFontNames(); name != nullptr && *name != nullptr; ++name)
        names.emplace_back(*name);
    names.emplace_back("LastResort");
    return names;
}

void ScanFontFiles(std::vector<std::string>& out)
{
    out.clear();
    std::vector<std::string>& folders = LookupState().folders;
    folders.clear();
    std::set<FolderIdentity> seen;
    for (const char* const* folder = gFontPlatform.Get()->getFontFolders(); folder != nullptr && *folder != nullptr; ++folder)
        AddFolderTree(*folder, seen, folders);
    for (const std::string& folder : folders)
    {
        std::set<std::string> entries;
        GetFolderContents(folder, entries);
        for (const std::string& entry : entries)
            if (IsFontFileName(entry))
                out.push_back(entry);
    }
}

const std::vector<std::string>& GetScannedFontFolders()
{
    return LookupState().folders;
}

bool FindFontFile(const std::string& fileKey, int faceIndex, FaceInfo& info)
{
    FontFileMap& table = LookupState().faceTable;
    // Called on every lookup; the builder's rule of filling only an empty map keeps this cheap and
    // the entries stable.
    gFontPlatform.Get()->buildSystemFontTable(table);
    const auto file = table.find(fileKey);
    if (file == table.end() || file->second.empty())
        return false;
    // The map is ordered by face index, so the last key is the highest: faces 0 and 2 give a count
    // of 3.
    info.faceCount = file->second.rbegin()->first + 1;
    const auto face = file->second.find(faceIndex);
    // If the face is missing, the result is still true and info's names and flags keep their
    // previous values.
    info.faceFound = face != file->second.end();
    if (info.faceFound)
    {
        // A std::string must not be assigned a null pointer, so a missing name becomes empty.
        info.familyName = face->second.familyName != nullptr ? face->second.familyName : "";
        info.styleName = face->second.styleName != nullptr ? face->second.styleName : "";
        info.styleFlags = face->second.styleFlags;
        info.faceFlags = face->second.faceFlags;
    }
    return true;
}
} // namespace FontLookup
