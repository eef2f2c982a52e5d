#pragma once

// Dynamic fonts over the installed DejaVu fonts, for the font tests: a font-lookup platform of the test's
// own (font folders, default names, an empty face table) and fonts made from a font file.

#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Meshes/Fonts/Font.h"
#include "Runtime/Meshes/Fonts/FontLookup.h"
#include "Runtime/Meshes/Mesh.h"
#include "tests/support/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

inline const char* const kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";

inline std::string DejaVuPath(const char* file)
{
    return std::string(kDejaVuFolder) + "/" + file;
}

inline std::vector<char> ReadFontFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The font lookup's platform half as a test sets it: the folders and default names it lists, no table.
class TestFontPlatform
{
public:
    TestFontPlatform(std::vector<std::string> folders, std::vector<std::string> names)
        : m_Folders(std::move(folders)), m_Names(std::move(names))
    {
        for (const std::string& folder : m_Folders)
            m_FolderList.push_back(folder.c_str());
        m_FolderList.push_back(nullptr);
        for (const std::string& name : m_Names)
            m_NameList.push_back(name.c_str());
        m_NameList.push_back(nullptr);
        Current() = this;
        m_Install.emplace(gFontPlatform, &kPlatform);
    }
    ~TestFontPlatform() { Current() = nullptr; }

private:
    static TestFontPlatform*& Current()
    {
        static TestFontPlatform* current = nullptr;
        return current;
    }
    static const char* const* Folders() { return Current()->m_FolderList.data(); }
    static const char* const* Names() { return Current()->m_NameList.data(); }
    static void NoTable(FontFileMap&) {}
    static constexpr FontPlatform kPlatform = {&Folders, &Names, &NoTable};

    std::vector<std::string> m_Folders, m_Names;
    std::vector<const char*> m_FolderList, m_NameList;
    std::optional<ScopedInstall<const FontPlatform>> m_Install;
};

// The object model with fonts, textures and meshes; FreeType lives from SetUp to TearDown.
class FontTest : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        RegisterAllClasses();
        Texture2D::AddToClassRegistry();
        Font::AddToClassRegistry();
        Mesh::AddToClassRegistry();   // the meshes of laid-out text
        InitializeEngineClasses();
        // The class's start-up hook, as the engine's start-up runs it; the clean-up hook runs in TearDown.
        Font::InitializeClass();
    }

    // A dynamic font embedding the file (none for an empty path), at the size, with its own texture,
    // loaded as a file load leaves it.
    Font* NewDynamicFont(const std::string& path, int size, std::vector<std::string> names = {})
    {
        Font* font = Produce<Font>();
        font->ResetToDefaults();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontSize(size);
        font->SetFontNames(std::move(names));
        if (!path.empty())
            font->SetFontData(ReadFontFile(path));
        Texture2D* texture = Produce<Texture2D>();
        font->SetTexture(PPtr<Texture>(texture));
        font->PostLoad(3);
        return font;
    }
};
