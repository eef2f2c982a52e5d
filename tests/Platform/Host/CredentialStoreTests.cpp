#include "Platform/Host/AppContainer.h"
#include "Platform/Host/CredentialStore.h"
#include "Platform/Host/UserDefaults.h"
#include "tests/Platform/Host/HostTestSupport.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace
{
class CredentialStoreTest : public TemporaryContainerTest
{
protected:
    // The container's Library exists; the store makes its own folder in it.
    void SetUp() override { mkdir((root + "/Library").c_str(), 0755); }
    std::string Path() const { return root + "/Library/Credentials/credentials.json"; }

    static mode_t ModeOf(const std::string& path)
    {
        struct stat info{};
        return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
    }
    static std::string Contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(CredentialStoreTest, SecretsSurviveReloadInAFileOnlyTheUserMayRead)
{
    // A permissive umask must not widen the store.
    const mode_t previous = umask(0);
    {
        host::CredentialStore store(Path());
        ASSERT_TRUE(store.Load().IsOk());
        for (const auto& [account, secret] : {std::pair<std::string, std::string>{"login", "s3cret"},
                                              {"with \"quotes\" and @", "gr\xC3\xBC\xC3\x9F"},
                                              {"gone", "x"}})
        {
            const platform::Status set = store.Set(account, secret);
            ASSERT_TRUE(set.IsOk()) << set.Text();
        }
        ASSERT_TRUE(store.Remove("gone").IsOk());
        ASSERT_TRUE(store.Remove("never there").IsOk());
    }
    umask(previous);
    EXPECT_EQ(ModeOf(Path()), 0600u);
    EXPECT_EQ(ModeOf(root + "/Library/Credentials"), 0700u);

    host::CredentialStore reloaded(Path());
    ASSERT_TRUE(reloaded.Load().IsOk());
    EXPECT_EQ(reloaded.Get("login"), "s3cret");
    EXPECT_EQ(reloaded.Get("with \"quotes\" and @"), "gr\xC3\xBC\xC3\x9F");
    EXPECT_FALSE(reloaded.Has("gone"));
    EXPECT_EQ(reloaded.Get("gone"), std::nullopt);
}

TEST_F(CredentialStoreTest, AnUnreadableFileIsReportedAndReplacedByTheNextWrite)
{
    const char* broken[] = {"{not json", R"({"format": 2, "secrets": {}})", R"({"format": 1})",
                            R"({"format": 1, "secrets": {"a": 3}})", "[]"};
    for (const char* text : broken)
    {
        SCOPED_TRACE(text);
        host::CredentialStore writer(Path());
        ASSERT_TRUE(writer.Set("seed", "1").IsOk());
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << text;
        host::CredentialStore store(Path());
        const platform::Status loaded = store.Load();
        EXPECT_EQ(loaded, platform::StatusCode::kReadFailed);
        EXPECT_NE(loaded.Text().find("cannot read credentials"), std::string::npos);
        EXPECT_FALSE(store.Has("seed"));
        ASSERT_TRUE(store.Set("next", "2").IsOk());
        host::CredentialStore again(Path());
        ASSERT_TRUE(again.Load().IsOk());
        EXPECT_EQ(again.Get("next"), "2");
    }
}

TEST_F(CredentialStoreTest, AWriteThatFailsIsReportedAndTheSecretStaysReadable)
{
    // The store's folder cannot be made under a plain file.
    std::ofstream(root + "/blocker") << "x";
    host::CredentialStore store(root + "/blocker/Credentials/credentials.json");
    const platform::Status set = store.Set("login", "pw");
    EXPECT_EQ(set, platform::StatusCode::kWriteFailed);
    EXPECT_NE(set.Text().find("cannot write credentials"), std::string::npos);
    EXPECT_EQ(store.Get("login"), "pw");
}

TEST_F(CredentialStoreTest, TheStandardStoreFollowsTheContainerAndStaysOutOfThePreferences)
{
    host::SetAppContainer(root + "/first");
    host::ReopenStandardUserDefaults();
    ASSERT_TRUE(host::StandardCredentialStore().Set("login", "first secret").IsOk());
    EXPECT_EQ(host::StandardCredentialStorePath(), root + "/first/Library/Credentials/credentials.json");
    EXPECT_EQ(ModeOf(host::StandardCredentialStorePath()), 0600u);
    // Nothing of it reaches the preferences file.
    ASSERT_TRUE(host::StandardUserDefaults().Set("other", host::UserDefaults::Value::Int32(1)).IsOk());
    EXPECT_EQ(Contents(host::CurrentAppContainer().GetPreferencesPath() + "/preferences.json").find("first secret"),
              std::string::npos);

    host::SetAppContainer(root + "/second");
    EXPECT_FALSE(host::StandardCredentialStore().Has("login")) << "another container, another store";
    host::SetAppContainer(root + "/first");
    EXPECT_EQ(host::StandardCredentialStore().Get("login"), "first secret");

    // A test may put its own store in place of the container's.
    host::CredentialStore own(root + "/own.json");
    {
        ScopedInstall<host::CredentialStore> installed(host::gCredentialStoreOverride, &own);
        EXPECT_EQ(&host::StandardCredentialStore(), &own);
    }
    EXPECT_NE(&host::StandardCredentialStore(), &own);
    host::ReopenStandardUserDefaults();
}
}  // namespace
