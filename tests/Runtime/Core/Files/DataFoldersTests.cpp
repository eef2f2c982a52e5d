/*
 * Checks the data, persistent and cache folder queries against an installed PlatformFolders whose
 * paths the tests set. The user folders lie inside the fixture's temporary folder, because asking
 * for them creates them on disk. The bundle path is joined with "Data" as text, so an invented one
 * will do.
 */
#include "FilesTestSupport.h"

#include "Runtime/Core/Files/DataFolders.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace
{
// The getters read the fields at the time of the call, so a test can change a path after the
// object is installed.
class FixedFolders : public PlatformFolders
{
public:
    std::string GetBundlePath() const override { return bundle; }
    std::string GetDocumentsPath() const override { return documents; }
    std::string GetCachesPath() const override { return caches; }

    std::string bundle, documents, caches;
};

class DataFoldersTest : public TemporaryFolderTest
{
protected:
    FixedFolders m_Folders;
    // Declared after m_Folders because it points to it: members are destroyed in reverse order, so
    // the installation ends first.
    ScopedInstall<const PlatformFolders> m_InstallFolders{gPlatformFolders, &m_Folders};
};

TEST_F(DataFoldersTest, DataPathIsTheBundleJoinedWithData)
{
    m_Folders.bundle = "/app/Game.app/";
    EXPECT_EQ(GetDataPath(), "/app/Game.app/Data");
    ScopedInstall<const PlatformFolders> noFolders(gPlatformFolders, nullptr);
    EXPECT_EQ(GetDataPath(), "Data");
    EXPECT_EQ(GetPersistentDataPath(), "");
    EXPECT_EQ(GetTemporaryCachePath(), "");
}

TEST_F(DataFoldersTest, UserFoldersAreCreatedOnDemand)
{
    m_Folders.documents = PathTo("home/Documents");
    m_Folders.caches = PathTo("home/Library/Caches");

    EXPECT_EQ(GetPersistentDataPath(), m_Folders.documents);
    EXPECT_TRUE(fs::is_directory(m_Folders.documents));
    EXPECT_EQ(GetTemporaryCachePath(), m_Folders.caches);
    EXPECT_TRUE(fs::is_directory(m_Folders.caches));
    EXPECT_EQ(GetPersistentDataPath(), m_Folders.documents);  // existing
}

TEST_F(DataFoldersTest, UnmakeableFoldersAreEmpty)
{
    WriteFile("blocker", "a file where a folder should be");
    // Two ways to fail: here a parent of the folder is a file, and for the caches the file has the
    // folder's own name.
    m_Folders.documents = PathTo("blocker/Documents");
    m_Folders.caches = PathTo("blocker");
    EXPECT_EQ(GetPersistentDataPath(), "");
    EXPECT_EQ(GetTemporaryCachePath(), "");
}
}
