/*
 * Exercises the preferences store against a real file: values and their kinds must survive a
 * reload, damaged files must be reported and kept, and a process killed while writing must leave a
 * file that loads. The usual pattern is to write through one store, let it go out of scope and
 * read through a second one on the same path, so that the file alone carries the values. The last
 * case checks that the shared store changes with the app container.
 */
#include "Platform/Host/AppContainer.h"
#include "Platform/Host/UserDefaults.h"
#include "tests/Platform/Host/HostTestSupport.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Value = host::UserDefaults::Value;

class UserDefaultsTest : public TemporaryContainerTest
{
protected:
    std::string Path() const { return root + "/preferences.json"; }

    void WriteFile(const std::string& text) const
    {
        // Binary mode and truncation make the file hold exactly the given bytes, with no rest of
        // an earlier text.
        std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
        out << text;
    }
};

TEST_F(UserDefaultsTest, EveryKindSurvivesReloadWithItsKind)
{
    // Chosen at the edges: the lowest 64-bit integer, values that are not finite, text outside
    // ASCII, and a key with quotes. The data value starts with a zero byte, so its length 3 is
    // given explicitly; otherwise the string would end up empty.
    const std::pair<const char*, Value> values[] = {
        {"bool", Value::Bool(true)},
        {"int32", Value::Int32(-7)},
        {"int64", Value::Int64(INT64_MIN)},
        {"float", Value::Float(0.1f)},
        {"double", Value::Double(0.1)},
        {"nan", Value::Double(NAN)},
        {"inf", Value::Float(-INFINITY)},
        {"string", Value::String("gr\xC3\xBC\xC3\x9F \xE6\x97\xA5")},
        {"data", Value::Data(std::string("\0\xFF\x01", 3))},
        {"key with \"quotes\" and @", Value::Int32(1)},
    };
    {
        // Synchronize is not called in this block, so the values must reach the file without it.
        host::UserDefaults store(Path());
        ASSERT_TRUE(store.Load().IsOk());
        for (const auto& [key, value] : values)
        {
            const platform::Status set = store.Set(key, value);
            ASSERT_TRUE(set.IsOk()) << set.Text();
        }
    }
    host::UserDefaults reloaded(Path());
    const platform::Status loaded = reloaded.Load();
    ASSERT_TRUE(loaded.IsOk()) << loaded.Text();
    for (const auto& [key, value] : values)
    {
        const std::optional<Value> read = reloaded.Get(key);
        ASSERT_TRUE(read.has_value()) << key;
        EXPECT_EQ(read->kind, value.kind) << key;
        EXPECT_EQ(read->integer, value.integer) << key;
        EXPECT_EQ(read->bytes, value.bytes) << key;
        // NaN is unequal to itself, so an equality check would fail even on a correct reload.
        if (std::isnan(value.real))
            EXPECT_TRUE(std::isnan(read->real)) << key;
        else
            EXPECT_EQ(read->real, value.real) << key;
    }
}

TEST_F(UserDefaultsTest, RemoveAndOverwriteWithAnotherKindPersist)
{
    {
        host::UserDefaults store(Path());
        EXPECT_TRUE(store.Set("a", Value::Int32(1)).IsOk());
        EXPECT_TRUE(store.Set("a", Value::String("now text")).IsOk());
        EXPECT_TRUE(store.Set("b", Value::Int32(2)).IsOk());
        EXPECT_TRUE(store.Remove("b").IsOk());
        // Removing a key that is not there counts as success.
        EXPECT_TRUE(store.Remove("missing").IsOk());
        EXPECT_TRUE(store.Synchronize().IsOk());
    }
    host::UserDefaults reloaded(Path());
    ASSERT_TRUE(reloaded.Load().IsOk());
    EXPECT_EQ(reloaded.Get("a"), Value::String("now text"));
    EXPECT_FALSE(reloaded.Has("b"));
}

TEST_F(UserDefaultsTest, UnreadableFileIsReportedAndKeptAsideNotOverwritten)
{
    // The out-of-range number is 2 to the power 32, above the int32 limit of 2147483647; cut to 32
    // bits it would pass silently as 0.
    const char* const bad[] = {
        "{\"format\":1,\"values\":{\"a\":{\"type\":\"int32\",\"va",          // truncated
        "[1,2,3]",                                                         // not an object
        "{\"format\":99,\"values\":{}}",                                   // unknown format
        "{\"format\":\"1\",\"values\":{}}",                                 // format of another type
        "{\"format\":1,\"values\":{\"a\":{\"type\":\"int32\",\"value\":4294967296}}}",  // out of range
        "{\"format\":1,\"values\":{\"a\":{\"type\":\"data\",\"value\":\"0g\"}}}",        // bad hex
        "{\"format\":1,\"values\":{\"a\":{\"type\":\"pointer\",\"value\":1}}}",          // unknown kind
    };
    for (const char* text : bad)
    {
        // Replaces the good file that the previous round's Set left behind.
        WriteFile(text);
        host::UserDefaults store(Path());
        const platform::Status loaded = store.Load();
        EXPECT_EQ(loaded, platform::StatusCode::kReadFailed) << text;
        EXPECT_NE(loaded.Text().find("preferences.json"), std::string::npos) << loaded.Text();
        EXPECT_FALSE(store.Has("a"));
        // This Set is what could destroy the damaged text, so the copy beside the file is read
        // after it. The copy must hold this round's text, not that of an earlier round.
        ASSERT_TRUE(store.Set("fresh", Value::Int32(1)).IsOk());
        std::ifstream kept(Path() + ".corrupt");
        std::string keptText((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(keptText, text);
    }
}

TEST_F(UserDefaultsTest, WriteFailureIsReportedButValueStaysReadable)
{
    // The parent folder does not exist, so the write has to fail.
    host::UserDefaults store(root + "/no-such-folder/preferences.json");
    const platform::Status set = store.Set("k", Value::Int32(3));
    EXPECT_EQ(set, platform::StatusCode::kWriteFailed);
    EXPECT_NE(set.Text().find("cannot write preferences"), std::string::npos);
    EXPECT_EQ(store.Get("k"), Value::Int32(3));
    // The failure is not forgotten: with the value still unwritten, Synchronize reports it again.
    EXPECT_EQ(store.Synchronize(), platform::StatusCode::kWriteFailed);
}

TEST_F(UserDefaultsTest, KillDuringWritesLeavesLastCompleteFile)
{
    {
        // Written before the fork, so the child loads this entry and carries it along each time it
        // writes the store.
        host::UserDefaults store(Path());
        ASSERT_TRUE(store.Set("kept", Value::String("synchronized before")).IsOk());
        ASSERT_TRUE(store.Synchronize().IsOk());
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Large values make each write long, so the kill lands inside one.
        host::UserDefaults store(Path());
        // The child only writes until it is killed; what a write answers changes nothing there.
        store.Load().Ignore();
        const std::string big(256 * 1024, 'x');
        for (int i = 0;; ++i)
            store.Set("counter", Value::String(big + std::to_string(i))).Ignore();
    }
    // Wait until the child has written at least once (however long a loaded machine takes to get it
    // there), then kill it mid-stream.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool childWrote = false;
    while (!childWrote && std::chrono::steady_clock::now() < deadline)
    {
        struct stat info{};
        // The file with just the first entry is tiny, while the child's has at least 256 KiB of
        // text, so passing 200 KiB shows that a write of the child has landed.
        childWrote = stat(Path().c_str(), &info) == 0 && info.st_size > 200 * 1024;
        if (!childWrote)
            usleep(1000);
    }
    // A check that does not end the test, because the child must still be killed and reaped below.
    EXPECT_TRUE(childWrote);
    usleep(20000);
    // SIGKILL cannot be caught, so the child gets no chance to finish or tidy up. The waitpid
    // after it makes sure that the child is gone before the file is read.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);

    host::UserDefaults reloaded(Path());
    const platform::Status loaded = reloaded.Load();
    ASSERT_TRUE(loaded.IsOk()) << loaded.Text();
    EXPECT_EQ(reloaded.Get("kept"), Value::String("synchronized before"));
    const std::optional<Value> counter = reloaded.Get("counter");
    ASSERT_TRUE(counter.has_value());
    // How far the counter got depends on timing, so only the fixed part before the number is
    // compared.
    EXPECT_EQ(counter->bytes.substr(0, 256 * 1024), std::string(256 * 1024, 'x'));
}

TEST_F(UserDefaultsTest, StandardStoreFollowsTheAppContainer)
{
    host::SetAppContainer(root + "/first");
    ASSERT_TRUE(host::StandardUserDefaults().Set("where", Value::String("first")).IsOk());
    EXPECT_EQ(host::StandardUserDefaults().GetPath(), root + "/first/Library/Preferences/preferences.json");
    host::SetAppContainer(root + "/second");
    EXPECT_FALSE(host::StandardUserDefaults().Has("where"));
    // Going back to the first folder must bring its value back, so a switch may not drop or move
    // what was stored.
    host::SetAppContainer(root + "/first");
    EXPECT_EQ(host::StandardUserDefaults().Get("where"), Value::String("first"));
}
} // namespace
