/*
 * Checks path queries, creation, deletion, renaming, listing and lock detection in a real
 * temporary folder, with std::filesystem preparing and inspecting the state independently of the
 * functions under test. PathTo gives absolute paths. Tests of relative paths set the base folder
 * first, and the fixture clears it on teardown. HeldLock plays the foreign opener in the lock
 * tests, and its scope decides how long a file counts as in use.
 */
#include "FilesTestSupport.h"

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
class FileSystemTest : public TemporaryFolderTest
{
};

// Holds an exclusive advisory lock on a file for the fixture's lifetime, as another opener would.
class HeldLock
{
public:
    // A flock lock belongs to the open file, not to the process, so another open of the same path
    // conflicts with it even within this process. LOCK_NB makes an unobtainable lock fail at once
    // instead of hanging the test.
    explicit HeldLock(const std::string& path)
        : m_Descriptor(open(path.c_str(), O_RDONLY))
    {
        EXPECT_GE(m_Descriptor, 0);
        EXPECT_EQ(flock(m_Descriptor, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the descriptor also gives up the lock, so no explicit unlock is needed.
    ~HeldLock() { close(m_Descriptor); }

private:
    int m_Descriptor;
};

TEST_F(FileSystemTest, ExistenceTests)
{
    WriteFile("file", "x");
    fs::create_directory(PathTo("dir"));
    EXPECT_TRUE(IsFileCreated(PathTo("file")));
    EXPECT_FALSE(IsFileCreated(PathTo("dir")));
    EXPECT_FALSE(IsFileCreated(PathTo("missing")));
    EXPECT_TRUE(IsDirectoryCreated(PathTo("dir")));
    EXPECT_FALSE(IsDirectoryCreated(PathTo("file")));

    SetCurrentDirectory(Path());
    EXPECT_TRUE(IsFileCreated("file"));
    EXPECT_TRUE(IsDirectoryCreated("dir"));
}

TEST_F(FileSystemTest, CreateDirectory)
{
    WriteFile("file", "x");
    EXPECT_TRUE(CreateDirectory(PathTo("new")));
    EXPECT_TRUE(fs::is_directory(PathTo("new")));
    EXPECT_TRUE(CreateDirectory(PathTo("new")));    // already there
    EXPECT_FALSE(CreateDirectory(PathTo("file")));  // a file has the name
    EXPECT_FALSE(CreateDirectory(PathTo("a/b")));   // only the last component is made
}

TEST_F(FileSystemTest, CreateDirectoryRecursive)
{
    WriteFile("file", "x");
    EXPECT_TRUE(CreateDirectoryRecursive(PathTo("a/b/c")));
    EXPECT_TRUE(fs::is_directory(PathTo("a/b/c")));
    EXPECT_TRUE(CreateDirectoryRecursive(PathTo("a/b")));
    EXPECT_FALSE(CreateDirectoryRecursive(PathTo("file")));
    // A parent that exists but is a file cannot hold the new folder, so the recursive form has to
    // fail as well.
    EXPECT_FALSE(CreateDirectoryRecursive(PathTo("file/below")));

    SetCurrentDirectory(Path());
    EXPECT_TRUE(CreateDirectoryRecursive("rel/x/y"));
    EXPECT_TRUE(fs::is_directory(PathTo("rel/x/y")));
    ClearCurrentDirectory();
    // With the base folder cleared the name cannot be made absolute, and the call has to refuse
    // it.
    EXPECT_FALSE(CreateDirectoryRecursive("no-slash-and-no-base-folder"));
    // The root has no parent to create and already exists, so this counts as success.
    EXPECT_TRUE(CreateDirectoryRecursive("/"));
}

TEST_F(FileSystemTest, DeleteFileOrDirectoryRemovesTreesButNotLinkTargets)
{
    fs::create_directories(PathTo("tree/sub/deeper"));
    WriteFile("tree/a", "1");
    WriteFile("tree/sub/b", "2");
    fs::create_directory(PathTo("outside"));
    WriteFile("outside/keep", "3");
    // A deletion that followed this link would empty the outside folder, so the file kept there
    // reveals it. The link itself goes away with the tree.
    fs::create_directory_symlink(PathTo("outside"), PathTo("tree/sub/link"));

    EXPECT_TRUE(DeleteFileOrDirectory(PathTo("tree")));
    EXPECT_FALSE(fs::exists(PathTo("tree")));
    EXPECT_TRUE(fs::exists(PathTo("outside/keep")));

    EXPECT_TRUE(DeleteFileOrDirectory(PathTo("outside/keep")));
    EXPECT_FALSE(fs::exists(PathTo("outside/keep")));
    EXPECT_FALSE(DeleteFileOrDirectory(PathTo("missing")));
}

TEST_F(FileSystemTest, DeleteStopsAtTheFirstFailure)
{
    fs::create_directories(PathTo("locked/inner"));
    WriteFile("locked/inner/f", "x");
    if (geteuid() == 0)
        GTEST_SKIP() << "folder permissions do not bind root";
    // Read and execute rights still let the walk list the folder and reach f, but removing f needs
    // write permission on the folder that holds it.
    fs::permissions(PathTo("locked/inner"), fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_FALSE(DeleteFileOrDirectory(PathTo("locked")));
    EXPECT_TRUE(fs::exists(PathTo("locked/inner/f")));
    // Given back so that teardown can delete the tree. Teardown itself restores the rights of the
    // top folder alone.
    fs::permissions(PathTo("locked/inner"), fs::perms::owner_all);
}

TEST_F(FileSystemTest, RenameFileUsesPathsAsGiven)
{
    WriteFile("from", "x");
    SetCurrentDirectory(Path());
    EXPECT_TRUE(RenameFile(PathTo("from"), PathTo("to")));
    EXPECT_TRUE(fs::exists(PathTo("to")));
    // A file named "to" does exist in the base folder at this point, so a rename that used the
    // base folder would succeed here.
    EXPECT_FALSE(RenameFile("to", "again"));  // relative paths do not use the base folder
    EXPECT_FALSE(RenameFile(PathTo("missing"), PathTo("x")));
}

TEST_F(FileSystemTest, GetFolderContentsLeavesOutIgnoredNames)
{
    for (const char* name : { "a.txt", ".hidden", "CVS", "b~", "c.TMP", "d" })
        WriteFile(name, "");
    fs::create_directory(PathTo("sub"));

    std::set<std::string> contents;
    ASSERT_TRUE(GetFolderContents(Path(), contents));
    // Of the seven entries three remain, files and folders alike, and they are returned as full
    // paths rather than bare names.
    EXPECT_EQ(contents, (std::set<std::string>{ PathTo("a.txt"), PathTo("d"), PathTo("sub") }));

    SetCurrentDirectory(Path());
    std::set<std::string> relative;
    ASSERT_TRUE(GetFolderContents("sub", relative));
    EXPECT_TRUE(relative.empty());
    // A missing folder is a failure, while the empty one above is a success with nothing in the
    // set.
    EXPECT_FALSE(GetFolderContents("missing", relative));
}

TEST(FileNames, IgnoredFileNames)
{
    // Ignored are the empty name, names with a leading dot or a trailing tilde, the whole name
    // "cvs" and the ending ".tmp", the last two in any letter case. The near misses mark the
    // borders: "cvsx" is longer than the name, "xtmp" lacks the dot and "~a" has its tilde in
    // front.
    const struct
    {
        const char* name;
        bool ignored;
    } cases[] = {
        { "", true },     { ".git", true },  { "cvs", true },     { "Cvs", true },    { "cvsx", false },
        { "b~", true },   { "x.tmp", true }, { "x.TmP", true },   { ".tmp", true },   { "tmp", false },
        { "xtmp", false }, { "d", false },  { "a.txt", false }, { "~a", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsIgnoredFileName(c.name, strlen(c.name)), c.ignored) << '"' << c.name << '"';
    EXPECT_TRUE(IsIgnoredFileName("cvs.txt", 3));  // only the given length is looked at
}

TEST_F(FileSystemTest, InUseSeesLocksOfOtherOpeners)
{
    fs::create_directories(PathTo("cache/entry"));
    WriteFile("cache/entry/data", "x");
    WriteFile("cache/other", "y");
    fs::create_directory(PathTo("empty"));

    EXPECT_FALSE(IsFileOrDirectoryInUse(PathTo("empty")));
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathTo("cache")));
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathTo("missing")));
    {
        // One locked file makes the folder above its own folder count as in use too, but not the
        // unlocked file beside it. The lock ends with this block, so the checks after it start
        // without one.
        HeldLock lock(PathTo("cache/entry/data"));
        EXPECT_TRUE(IsFileOrDirectoryInUse(PathTo("cache/entry/data")));
        EXPECT_TRUE(IsFileOrDirectoryInUse(PathTo("cache")));
        EXPECT_FALSE(IsFileOrDirectoryInUse(PathTo("cache/other")));
    }
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathTo("cache")));  // the check itself leaves no lock behind
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathTo("cache/entry/data")));
}

TEST_F(FileSystemTest, InUseFollowsLinksButNotRoundInCircles)
{
    fs::create_directories(PathTo("cache/entry"));
    fs::create_directory(PathTo("elsewhere"));
    WriteFile("elsewhere/data", "x");
    // Two links back up: walking them naively doubles the work at every level.
    fs::create_directory_symlink(PathTo("cache"), PathTo("cache/entry/loop"));
    fs::create_directory_symlink(PathTo("cache/entry"), PathTo("cache/entry/loop2"));
    // The data file behind this link is outside the cache folder, so its lock can be noticed only
    // by following the link.
    fs::create_directory_symlink(PathTo("elsewhere"), PathTo("cache/entry/linked"));

    // Here the walk has to visit the whole tree, as no lock ends it early, and must still come to
    // an end despite the links back up.
    EXPECT_FALSE(IsFileOrDirectoryInUse(PathTo("cache")));
    HeldLock lock(PathTo("elsewhere/data"));
    EXPECT_TRUE(IsFileOrDirectoryInUse(PathTo("cache")));
}
}
