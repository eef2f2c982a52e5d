#include "Runtime/Core/Files/PathNames.h"

#include <gtest/gtest.h>

namespace
{
struct PathCase
{
    const char* input;
    const char* expected;
};

TEST(PathNames, AppendPathName)
{
    const struct
    {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        { "a/", "/b", "a/b" }, { "a", "b", "a/b" }, { "", "b", "b" },     { "a", "", "a" },
        { "a/", "b", "a/b" },  { "a", "/b", "a/b" }, { "", "", "" },      { "/", "/", "/" },
        { "a//", "b", "a//b" },  // only the seam is looked at
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppendPathName(c.a, c.b), c.joined) << '"' << c.a << "\" + \"" << c.b << '"';
}

TEST(PathNames, Extensions)
{
    const struct
    {
        const char* path;
        const char* extension;
        const char* withoutExtension;
    } cases[] = {
        { "dir.d/file", "", "dir.d/file" },
        { "file.tar.gz", "gz", "file.tar" },
        { "dir/file.txt", "txt", "dir/file" },
        { "file.", "", "file" },
        { ".hidden", "hidden", "" },
        { "", "", "" },
        { "dir/", "", "dir/" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetPathNameExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(DeletePathNameExtension(c.path), c.withoutExtension) << c.path;
    }
    EXPECT_EQ(AppendPathNameExtension("level0", "assets"), "level0.assets");
    EXPECT_EQ(AppendPathNameExtension("level0", ""), "level0");
}

TEST(PathNames, Components)
{
    const struct
    {
        const char* path;
        const char* folder;
        const char* last;
    } cases[] = {
        { "a/b/", "a/b", "" }, { "name", "", "name" }, { "/name", "", "name" },
        { "a/b/c", "a/b", "c" }, { "", "", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DeleteLastPathComponent(c.path), c.folder) << c.path;
        EXPECT_EQ(GetLastPathNameComponent(c.path), c.last) << c.path;
    }
}

TEST(PathNames, SplitStringDropsEmptyPieces)
{
    const std::string text = "//a///b/";
    EXPECT_EQ(SplitString(text.data(), text.size(), '/'), (std::vector<std::string>{ "a", "b" }));
    EXPECT_EQ(SplitString("x,y", 3, ','), (std::vector<std::string>{ "x", "y" }));
    EXPECT_TRUE(SplitString("///", 3, '/').empty());
    EXPECT_TRUE(SplitString("", 0, '/').empty());
    // The length bounds the text: a separator past it is not seen.
    EXPECT_EQ(SplitString("ab/cd", 2, '/'), std::vector<std::string>{ "ab" });
}

TEST(PathNames, ResolveDotsInPath)
{
    const PathCase cases[] = {
        { "/a/./b/../c/", "a/c/" },
        { "../../x", "x" },
        { "C:\\dir\\..\\file", "file" },
        { "//server/share/dir/f", "dir/f" },
        { "/", "" },
        { "", "" },
        { "a/b/../../..", "" },
        { "./a//b", "a/b" },
        { "//?/C:/dir/file", "dir/file" },
        { "//?/UNC/server/share/dir/f", "dir/f" },
        { "//./C:/x/y", "x/y" },
        { "\\\\server\\share\\f.txt", "f.txt" },
        { "a/..b/c", "a/..b/c" },  // only whole components are dots
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveDotsInPath(c.input), c.expected) << '"' << c.input << '"';
}
}
