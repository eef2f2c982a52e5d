/*
 * Checks the File stream and the whole-file functions on real files: path resolution, open modes,
 * positions, reports and offsets past 4 GiB. WriteFile prepares content without going through
 * File, and ReadTextFile or GetFileLength look at the result after the stream is closed, when its
 * writes have reached the file. Many tests follow GetPosition along with the data, because ReadAt
 * decides by the tracked position whether it has to seek. Reports are counted through m_Console,
 * which loops clear for each case.
 */
#include "FilesTestSupport.h"

#include "Runtime/Core/Files/File.h"
#include "tests/Runtime/Core/Threads/ThreadState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

namespace
{
class FileTest : public TemporaryFolderTest
{
};

TEST_F(FileTest, PathRuleResolvesRelativePathsAgainstTheBaseFolder)
{
    SetCurrentDirectory("/app/Data");
    EXPECT_EQ(PathToAbsolutePath("level0"), "/app/Data/level0");
    EXPECT_EQ(PathToAbsolutePath("/tmp/x"), "/tmp/x");
    // An empty path gives the base folder itself, without a trailing slash.
    EXPECT_EQ(PathToAbsolutePath(""), "/app/Data");
    ClearCurrentDirectory();
    EXPECT_EQ(PathToAbsolutePath("level0"), "level0");
}

TEST_F(FileTest, OpensRelativePathsInTheBaseFolder)
{
    WriteFile("level0", "level data");
    SetCurrentDirectory(Path());
    File file;
    ASSERT_TRUE(file.Open("level0", kReadPermission));
    EXPECT_EQ(file.GetPath(), "level0");
    // Zero-filled and longer than the ten bytes of content, so the text stays terminated for the
    // string comparison.
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 10);
    EXPECT_STREQ(buffer, "level data");
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(file.GetPath(), "");
    EXPECT_EQ(file.GetPosition(), 10);  // closing keeps the position
}

TEST_F(FileTest, FailedOpenReportsOnceUnlessSilent)
{
    const struct
    {
        int behaviour;
        int reports;
    } cases[] = { { kNormalBehaviour, 1 }, { kSilentReturnOnOpenFail, 0 } };
    for (const auto& c : cases)
    {
        // Cleared per case; otherwise the line from the normal case would still be counted in the
        // silent one, which expects 0.
        m_Console.Clear();
        File file;
        EXPECT_FALSE(file.Open(PathTo("missing"), kReadPermission, c.behaviour));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(m_Console.LinesContaining("Failed to open file at path: " + PathTo("missing")), c.reports);
    }
}

TEST_F(FileTest, RetryMakesFiveAttemptsOverAboutEightTenthsOfASecond)
{
    File file;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(PathTo("missing"), kReadPermission, kRetryOnOpenFail));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Five attempts have four pauses between them, so 0.8 seconds make about 0.2 each. The lower
    // bound leaves a little room for timing, the upper one much more for a busy machine.
    EXPECT_GE(seconds, 0.75);
    EXPECT_LT(seconds, 3.0);
    // One report for the whole call, not one per attempt.
    EXPECT_EQ(m_Console.LinesContaining("Failed to open file at path: "), 1);
}

TEST_F(FileTest, RetryOpensAFileThatAppearsMeanwhile)
{
    // The file appears while the opener sleeps between attempts, after its first attempt has failed.
    std::atomic<pid_t> openerId{0};
    std::thread writer([this, &openerId] {
        EXPECT_TRUE(WaitUntilAsleep(openerId));
        WriteFile("late", "here");
    });
    File file;
    // Stored right before the call, so that the writer, which waits on this id, does not take an
    // earlier sleep of this thread for a pause between attempts.
    openerId = gettid();
    const bool opened = file.Open(PathTo("late"), kReadPermission, kRetryOnOpenFail);
    // Joined before the assertion, since a failing ASSERT_TRUE returns from the test and
    // destroying a thread that is still joinable ends the program.
    writer.join();
    ASSERT_TRUE(opened);
    EXPECT_EQ(file.GetPosition(), 0);
    // Attempts that fail before a later one succeeds leave no report.
    EXPECT_EQ(m_Console.LinesContaining("Failed to open file"), 0);
    file.Close();
}

TEST_F(FileTest, PermissionsAndModes)
{
    WriteFile("data", "0123456789");
    File file;
    EXPECT_FALSE(file.Open(PathTo("data"), 4, kSilentReturnOnOpenFail));  // no mode above append
    EXPECT_FALSE(file.Open(PathTo("data"), -1, kSilentReturnOnOpenFail));
    // Linux lets a folder be opened for reading, so a successful system call alone does not prove
    // that the path is a file.
    EXPECT_FALSE(file.Open(Path(), kReadPermission, kSilentReturnOnOpenFail));  // a folder is no file

    ASSERT_TRUE(file.Open(PathTo("data"), kAppendPermission));
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_TRUE(file.Write("ab", 2));
    EXPECT_EQ(file.GetPosition(), 12);
    file.Close();

    ASSERT_TRUE(file.Open(PathTo("data"), kReadWritePermission));
    EXPECT_EQ(file.GetPosition(), 0);
    // Writing "xy" over bytes 3 and 4 leaves the position at 5. The read then takes "567" and
    // moves it to 8, so the "Z" replaces the "8". With the "ab" appended earlier the file becomes
    // "012xy567Z9ab". C streams need a flush or a seek when switching between writing and reading,
    // and these calls switch in both directions.
    EXPECT_TRUE(file.WriteAt(3, "xy", 2));
    char buffer[4] = {};
    EXPECT_EQ(file.Read(buffer, 3), 3);  // reading straight after a write continues after it
    EXPECT_EQ(std::string(buffer, 3), "567");
    EXPECT_TRUE(file.Write("Z", 1));
    file.Close();

    std::string text;
    ASSERT_TRUE(ReadTextFile(text, PathTo("data")));
    EXPECT_EQ(text, "012xy567Z9ab");

    ASSERT_TRUE(file.Open(PathTo("data"), kWritePermission));  // truncates
    file.Close();
    EXPECT_EQ(GetFileLength(PathTo("data")), 0);
}

TEST_F(FileTest, ReadAtSeeksOnlyWhenThePositionDiffers)
{
    WriteFile("data", "abcdefghij");
    File file;
    ASSERT_TRUE(file.Open(PathTo("data"), kReadPermission));
    char buffer[8] = {};
    EXPECT_EQ(file.ReadAt(0, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(file.ReadAt(3, buffer, 2), 2);  // at the current position
    EXPECT_EQ(std::string(buffer, 2), "de");
    EXPECT_EQ(file.ReadAt(8, buffer, 8), 2);  // the end of the file shortens the read
    EXPECT_EQ(std::string(buffer, 2), "ij");
    EXPECT_EQ(file.GetPosition(), 10);
    EXPECT_EQ(file.ReadAt(1, buffer, 1), 1);
    EXPECT_EQ(buffer[0], 'b');
    EXPECT_EQ(file.GetPosition(), 2);
    EXPECT_EQ(file.ReadAt(-5, buffer, 1), 0);  // a failed seek leaves the position unknown
    EXPECT_EQ(file.GetPosition(), -1);
    // An explicit offset recovers from the failed seek: the unknown position -1 differs from 4, so
    // the stream is placed anew.
    EXPECT_EQ(file.ReadAt(4, buffer, 1), 1);
    EXPECT_EQ(buffer[0], 'e');
    file.Close();
}

// Reads of a file larger than the stream's buffer, in order and out of it, forwards and backwards
// inside and outside what the stream has buffered, all give the file's bytes.
TEST_F(FileTest, ReadAtAnywhereInALargeFileGivesItsBytes)
{
    std::string bytes(200000, '\0');
    // Without the i / 251 term the bytes would repeat every 256 positions, and a read that is off
    // by a multiple of 256 would go unnoticed.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    WriteFile("large", bytes);
    File file;
    ASSERT_TRUE(file.Open(PathTo("large"), kReadPermission));
    std::string block(7168, '\0');
    for (int position = 0; position < 200000; position += 7168)
    {
        // The last block is shorter: 27 full blocks cover 193536 bytes, which leaves 6464.
        const int expected = std::min(7168, 200000 - position);
        ASSERT_EQ(file.ReadAt(position, block.data(), 7168), expected);
        ASSERT_EQ(block.compare(0, expected, bytes, position, expected), 0) << position;
    }
    // The order mixes long jumps with short steps back and forth around 40000. 199990 has just 10
    // bytes left before the end, and 65536 followed by 65535 steps back by one across a 64 KiB
    // boundary.
    for (int position : {100, 40000, 39000, 41000, 150000, 7, 199990, 65536, 65535})
    {
        const int expected = std::min(100, 200000 - position);
        ASSERT_EQ(file.ReadAt(position, block.data(), 100), expected);
        EXPECT_EQ(block.compare(0, expected, bytes, position, expected), 0) << position;
        EXPECT_EQ(file.GetPosition(), position + expected);
    }
    file.Close();
}

// Positions past 2 GiB and 4 GiB, in a sparse file: writes and reads land there, the position follows
// them, and opening for append starts at the end.
TEST_F(FileTest, PositionsBeyondFourGiB)
{
    // The cast comes before the shift because 4 << 30 does not fit an int. A position cut to 32
    // bits would come out as 12345.
    const int64_t far = (int64_t(4) << 30) + 12345;
    File file;
    ASSERT_TRUE(file.Open(PathTo("sparse"), kWritePermission));
    ASSERT_TRUE(file.WriteAt(far, "far", 3));
    EXPECT_EQ(file.GetPosition(), far + 3);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(GetFileLength(PathTo("sparse")), far + 3);

    ASSERT_TRUE(file.Open(PathTo("sparse"), kReadPermission));
    char buffer[8] = {};
    // Starts two bytes before the written text, so it gets two zeros from the hole and "far", 5
    // bytes of the 8 requested.
    EXPECT_EQ(file.ReadAt(far - 2, buffer, 8), 5);
    // The length is given explicitly because the expected text starts with zero bytes, which would
    // otherwise end it at once.
    EXPECT_EQ(std::string(buffer, 5), std::string("\0\0far", 5));
    EXPECT_EQ(file.GetPosition(), far + 3);
    // 3 GiB fits an unsigned 32-bit value but not a signed one, so this catches a different cut
    // than the 4 GiB offset does.
    EXPECT_EQ(file.ReadAt(int64_t(3) << 30, buffer, 2), 2);
    EXPECT_EQ(file.GetPosition(), (int64_t(3) << 30) + 2);
    file.Close();

    ASSERT_TRUE(file.Open(PathTo("sparse"), kAppendPermission));
    EXPECT_EQ(file.GetPosition(), far + 3);
    file.Close();
}

TEST_F(FileTest, WriteOnlyStreamCannotBeRead)
{
    File file;
    ASSERT_TRUE(file.Open(PathTo("out"), kWritePermission));
    ASSERT_TRUE(file.Write("abc", 3));
    char buffer[4];
    EXPECT_EQ(file.ReadAt(0, buffer, 3), 0);  // a read error, not an end of file
    // After the read error the position is unknown, just as after a failed seek.
    EXPECT_EQ(file.GetPosition(), -1);
    file.Close();
}

TEST_F(FileTest, ClosedFileReportsReadsAndWrites)
{
    const struct
    {
        const char* report;
        // Wraps the calls so that one loop covers both kinds of failure value: 0 bytes from the
        // reads and false from the writes.
        std::function<bool(File&)> call;  // true when the call answered failure
    } cases[] = {
        { "Reading failed because the file was not opened", [](File& f) { char b; return f.Read(&b, 1) == 0; } },
        { "Reading failed because the file was not opened", [](File& f) { char b; return f.ReadAt(0, &b, 1) == 0; } },
        { "Writing failed because the file was not opened", [](File& f) { return !f.Write("x", 1); } },
        { "Writing failed because the file was not opened", [](File& f) { return !f.WriteAt(0, "x", 1); } },
    };
    for (const auto& c : cases)
    {
        m_Console.Clear();
        File file;
        EXPECT_TRUE(c.call(file)) << c.report;
        EXPECT_EQ(m_Console.LinesContaining(c.report), 1) << c.report;
    }
}

TEST_F(FileTest, DestroyingAnOpenFileKeepsItsWrites)
{
    {
        File file;
        ASSERT_TRUE(file.Open(PathTo("left-open"), kWritePermission));
        ASSERT_TRUE(file.Write("kept", 4));
    }
    std::string text;
    EXPECT_TRUE(ReadTextFile(text, PathTo("left-open")));
    EXPECT_EQ(text, "kept");
}

TEST_F(FileTest, WholeFileFunctions)
{
    // The length of 14 is given because of the zero byte inside; it has to travel through writing
    // and reading as ordinary data.
    const std::string content("bytes\0and more", 14);
    ASSERT_TRUE(WriteBytesToFile(content.data(), static_cast<int>(content.size()), PathTo("whole")));
    EXPECT_EQ(GetFileLength(PathTo("whole")), 14);
    EXPECT_EQ(GetFileLength(PathTo("missing")), 0);

    std::string text = "untouched";
    ASSERT_TRUE(ReadTextFile(text, PathTo("whole")));
    EXPECT_EQ(text, content);
    text = "untouched";
    // A failed read must leave the output string as it was, which the marker text shows. An empty
    // file, further down, is a success and does replace it.
    EXPECT_FALSE(ReadTextFile(text, PathTo("missing")));
    EXPECT_EQ(text, "untouched");
    EXPECT_FALSE(ReadTextFile(text, Path()));

    WriteFile("empty", "");
    EXPECT_TRUE(ReadTextFile(text, PathTo("empty")));
    EXPECT_EQ(text, "");

    char buffer[16];
    // The fill character shows whether a refused read has touched the buffer: 15 bytes are asked
    // of a 14-byte file, so not even the available part may be copied.
    std::memset(buffer, '#', sizeof(buffer));
    EXPECT_FALSE(ReadFileToBuffer(PathTo("whole"), buffer, 15));  // longer than the file: nothing read
    EXPECT_EQ(buffer[0], '#');
    EXPECT_TRUE(ReadFileToBuffer(PathTo("whole"), buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "bytes");
    EXPECT_FALSE(ReadFileToBuffer(PathTo("missing"), buffer, 1));

    EXPECT_FALSE(WriteBytesToFile("x", 1, PathTo("no-such-folder/file")));
    // The console is not cleared in this test, so the count of 1 also shows that the failed reads
    // above reported nothing of this kind.
    EXPECT_EQ(m_Console.LinesContaining("Failed to open file at path: "), 1);
}
}
