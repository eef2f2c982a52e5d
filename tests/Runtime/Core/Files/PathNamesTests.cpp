#include "Runtime/Core/Files/PathNames.h"

#include <gtest/gtest.h>

namespace
{
struct PathCase
{
    const char* input;
    const char* expected;
};

// A path and the two parts an operation pair splits it into (or joins it from).
struct PathSplit
{
    const char* path;
    const char* head;
    const char* tail;
};

TEST(PathNames, AppendPathName)
{
    const PathSplit cases[] = {
        { "a/b", "a/", "/b" }, { "a/b", "a", "b" }, { "b", "", "b" },     { "a", "a", "" },
        { "a/b", "a/", "b" },  { "a/b", "a", "/b" }, { "", "", "" },      { "/", "/", "/" },
        { "a//b", "a//", "b" },  // only the seam is looked at
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppendPathName(c.head, c.tail), c.path) << '"' << c.head << "\" + \"" << c.tail << '"';
}

TEST(PathNames, Extensions)
{
    // head: the path without its extension; tail: the extension.
    const PathSplit cases[] = {
        { "dir.d/file", "dir.d/file", "" },
        { "file.tar.gz", "file.tar", "gz" },
        { "dir/file.txt", "dir/file", "txt" },
        { "file.", "file", "" },
        { ".hidden", "", "hidden" },
        { "", "", "" },
        { "dir/", "dir/", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DeletePathNameExtension(c.path), c.head) << c.path;
        EXPECT_EQ(GetPathNameExtension(c.path), c.tail) << c.path;
    }
    EXPECT_EQ(AppendPathNameExtension("level0", "assets"), "level0.assets");
    EXPECT_EQ(AppendPathNameExtension("level0", ""), "level0");
}

TEST(PathNames, Components)
{
    // head: the folder part; tail: the last component.
    const PathSplit cases[] = {
        { "a/b/", "a/b", "" }, { "name", "", "name" }, { "/name", "", "name" },
        { "a/b/c", "a/b", "c" }, { "", "", "" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DeleteLastPathComponent(c.path), c.head) << c.path;
        EXPECT_EQ(GetLastPathNameComponent(c.path), c.tail) << c.path;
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
