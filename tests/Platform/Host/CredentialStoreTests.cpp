/*
 * Tests host::CredentialStore on real files in a temporary container and, where the machine has
 * the programs, on a private secret service. A test usually writes through one store object and
 * reads through another on the same path, which shows what was really kept and not just what the
 * first object remembers. The file tests cover access modes, damaged files, failed writes and the
 * standard store that follows the container. The last test gets its service from
 * PrivateSecretService and is skipped when that answers null.
 */
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/CredentialStore.h"
#include "Platform/Host/SecretService.h"
#include "Platform/Host/UserDefaults.h"
#include "tests/Platform/Host/HostTestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
class CredentialStoreTest : public TemporaryContainerTest
{
protected:
    // The container's Library exists; the store makes its own folder in it.
    void SetUp() override { mkdir((root + "/Library").c_str(), 0755); }
    std::string Path() const { return root + "/Library/Credentials/credentials.json"; }

    // Answers the permission bits without the file type, so a regular file of mode 0100600 gives
    // 0600. A path that stat cannot read gives 0, which the tests below use to mean that the file
    // is gone.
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
        // No file exists yet, and loading then succeeds.
        ASSERT_TRUE(store.Load().IsOk());
        // The quotes and the bytes outside ASCII must come through the JSON file unchanged. Only
        // the first element spells out its type; the braced ones after it take theirs from it.
        for (const auto& [account, secret] : {std::pair<std::string, std::string>{"login", "s3cret"},
                                              {"with \"quotes\" and @", "gr\xC3\xBC\xC3\x9F"},
                                              {"gone", "x"}})
        {
            const platform::Status set = store.Set(account, secret);
            ASSERT_TRUE(set.IsOk()) << set.Text();
        }
        ASSERT_TRUE(store.Remove("gone").IsOk());
        // Removing an account that was never stored counts as success.
        ASSERT_TRUE(store.Remove("never there").IsOk());
    }
    // The umask belongs to the whole process, so it is put back before the checks.
    umask(previous);
    // With a umask of 0 the system takes no bits away, so these narrow modes can only come from
    // the store itself.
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
    // In turn: no JSON at all, another format number, no secrets member, a secret that is a
    // number, and an array where an object belongs.
    const char* broken[] = {"{not json", R"({"format": 2, "secrets": {}})", R"({"format": 1})",
                            R"({"format": 1, "secrets": {"a": 3}})", "[]"};
    for (const char* text : broken)
    {
        SCOPED_TRACE(text);
        host::CredentialStore writer(Path());
        // This write makes the folder, without which the stream on the next line could not create
        // its file.
        ASSERT_TRUE(writer.Set("seed", "1").IsOk());
        // The temporary stream is closed at the end of the statement, so the broken text is on
        // disk before the load.
        std::ofstream(Path(), std::ios::binary | std::ios::trunc) << text;
        host::CredentialStore store(Path());
        const platform::Status loaded = store.Load();
        EXPECT_EQ(loaded, platform::StatusCode::kReadFailed);
        EXPECT_NE(loaded.Text().find("cannot read credentials"), std::string::npos);
        EXPECT_FALSE(store.Has("seed"));
        // A failed load does not block the store: the next write puts a valid file in place of the
        // broken one, and a third store can load it.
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
    // A path below a plain file fails for every user, whereas a folder without write permission
    // would not stop root.
    host::CredentialStore store(root + "/blocker/Credentials/credentials.json");
    const platform::Status set = store.Set("login", "pw");
    EXPECT_EQ(set, platform::StatusCode::kWriteFailed);
    EXPECT_NE(set.Text().find("cannot write credentials"), std::string::npos);
    // The secret stays in the store's memory although it never reached the disk, so the running
    // program can go on using it.
    EXPECT_EQ(store.Get("login"), "pw");
}

TEST_F(CredentialStoreTest, TheStandardStoreFollowsTheContainerAndStaysOutOfThePreferences)
{
    host::SetAppContainer(root + "/first");
    // The preferences are reopened by hand after the container changes. The credential store gets
    // no such call here, neither now nor at the later switches, and must notice the new container
    // by itself.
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
    // Switching back must find the first container's secret again.
    host::SetAppContainer(root + "/first");
    EXPECT_EQ(host::StandardCredentialStore().Get("login"), "first secret");

    // A test may put its own store in place of the container's.
    host::CredentialStore own(root + "/own.json");
    {
        // The override holds for this block only, as the check after it shows. The store itself is
        // declared outside, so it outlives its installation.
        ScopedInstall<host::CredentialStore> installed(host::gCredentialStoreOverride, &own);
        EXPECT_EQ(&host::StandardCredentialStore(), &own);
    }
    EXPECT_NE(&host::StandardCredentialStore(), &own);
    host::ReopenStandardUserDefaults();
}
}  // namespace

namespace
{
// A session bus of the test program's own with a secret service on it (the desktop's keyring daemon,
// unlocked, keeping its keyrings in a temporary folder), started once and stopped when the program
// ends: the service library keeps its connection for the life of the process. Null where the machine
// has neither program.
host::SecretService* PrivateSecretService()
{
    static TemporaryFolder* home = nullptr;
    static std::unique_ptr<host::SecretService> service;
    static bool tried = false;
    if (tried)
        return service.get();
    // Set before anything is tried, so a failed start is not repeated: later calls get the null
    // service of the first one.
    tried = true;
    if (std::system("command -v dbus-daemon >/dev/null && command -v gnome-keyring-daemon >/dev/null") != 0)
        return nullptr;
    home = new TemporaryFolder();
    // With --fork the daemon detaches and the command ends, so pclose does not wait for the bus
    // itself. The address and the process id arrive on standard output, one line each, and are
    // read in that order.
    FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
    if (bus == nullptr)
        return nullptr;
    char address[512] = {};
    char pid[32] = {};
    const bool started = std::fgets(address, sizeof address, bus) != nullptr && std::fgets(pid, sizeof pid, bus) != nullptr;
    pclose(bus);
    if (!started)
        return nullptr;
    // fgets keeps the line break, which must not become part of the address.
    address[std::strcspn(address, "\n")] = '\0';
    // Static because atexit takes a plain function: the lambda can have no captures and reaches
    // only objects of static lifetime.
    static const long busPid = std::strtol(pid, nullptr, 10);
    std::atexit([] { kill(static_cast<pid_t>(busPid), SIGTERM); });
    // Both the keyring daemon and Connect below find the bus through this variable, so it has to
    // be set before either of them starts.
    setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    // The daemon reads the password that unlocks its keyring from standard input, hence the
    // printf. The two XDG folders keep its files away from the user's own keyrings.
    const std::string keyring = "cd '" + home->Path() + "' && printf pw | XDG_DATA_HOME='" + home->Path() +
                                "' XDG_RUNTIME_DIR='" + home->Path() +
                                "' gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1";
    const bool keyringStarted = std::system(keyring.c_str()) == 0;
    if (keyringStarted)
        service = host::SecretService::Connect();
    // Only this test's stores reach the private bus: the standard store of other tests stays on the file.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The daemon unlocks its default keyring a moment after it starts: wait until it takes a secret.
    for (int attempt = 0; service != nullptr && attempt < 100; ++attempt)
    {
        // Up to 100 tries with 50 ms between them, so the wait is about five seconds at most. The
        // probe entry is cleared again as soon as one is accepted.
        if (service->Store("probe", "probe", "probe").IsOk())
        {
            (void)service->Clear("probe", "probe");
            return service.get();
        }
        usleep(50 * 1000);
    }
    // The service never took a secret. Dropping it makes this call and the later ones answer null,
    // and the test is skipped.
    service.reset();
    return nullptr;
}

TEST_F(CredentialStoreTest, WhereASecretServiceRunsTheSecretsLiveInItAndAnOldFileMovesIntoIt)
{
    {
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // Copied because the text getenv points to need not survive the change to the environment.
        // Afterwards the pointer only tells whether the variable was set.
        const std::string saved = bus != nullptr ? bus : "";
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(host::SecretService::Connect(), nullptr) << "no bus named: the file keeps the secrets";
        if (bus != nullptr)
            setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    }
    host::SecretService* service = PrivateSecretService();
    if (service == nullptr)
        GTEST_SKIP() << "no session bus and secret service programs on this machine";

    // A file left by a run without the service: its secrets move into the service and the file goes.
    {
        // Made without a service, so this store writes the file that the next one has to take
        // over.
        host::CredentialStore file(Path());
        ASSERT_TRUE(file.Set("login", "s3cret").IsOk());
    }
    host::CredentialStore store(Path(), service);
    const platform::Status loaded = store.Load();
    ASSERT_TRUE(loaded.IsOk()) << loaded.Text();
    EXPECT_TRUE(store.KeptBySecretService());
    EXPECT_EQ(ModeOf(Path()), 0u) << "the file is removed once its secrets moved";
    EXPECT_EQ(store.Get("login"), "s3cret");

    ASSERT_TRUE(store.Set("second", "gr\xC3\xBC\xC3\x9F").IsOk());
    EXPECT_EQ(ModeOf(Path()), 0u) << "nothing is written to the file";
    // There is no file by now, so the second secret can only come from the service.
    host::CredentialStore reopened(Path(), service);
    ASSERT_TRUE(reopened.Load().IsOk());
    EXPECT_EQ(reopened.Get("second"), "gr\xC3\xBC\xC3\x9F");

    // Another container's store keeps its own secret under the same account.
    host::CredentialStore other(root + "/Other/credentials.json", service);
    ASSERT_TRUE(other.Set("login", "another").IsOk());
    EXPECT_EQ(store.Get("login"), "s3cret");
    EXPECT_EQ(other.Get("login"), "another");

    ASSERT_TRUE(store.Remove("login").IsOk());
    EXPECT_FALSE(store.Has("login"));
    EXPECT_EQ(other.Get("login"), "another");
    // The service lives as long as the test program, so the entries this test still has in it are
    // removed at the end.
    ASSERT_TRUE(store.Remove("never there").IsOk());
    ASSERT_TRUE(other.Remove("login").IsOk());
    ASSERT_TRUE(store.Remove("second").IsOk());
}
} // namespace
