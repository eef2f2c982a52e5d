/*
 * Checks status values, the route of a reported status, and the codes that file reading returns.
 * The sink test depends on the nesting of its recorders' scopes, since a recorder takes reports
 * from its construction to its destruction. The file test works on a ten-byte file in a temporary
 * folder, so each range can be checked by adding position and length.
 */
#include "Platform/Base/FileRead.h"
#include "Platform/Base/Status.h"
#include "Platform/Base/StatusSink.h"
#include "tests/support/StatusRecorder.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
using platform::Status;
using platform::StatusCode;

TEST(StatusTest, EveryCodeHasItsOwnTextAndOthersAreUnknown)
{
    EXPECT_STREQ(platform::StatusCodeText(StatusCode::kOk), "No errors.");
    EXPECT_NE(std::string(platform::StatusCodeText(StatusCode::kInvalidHandle)).find("invalid object handle"),
              std::string::npos);
    // Walks the values from zero up to kCount, so a code added without a text of its own fails
    // here.
    for (int code = 0; code < int(StatusCode::kCount); ++code)
        EXPECT_STRNE(platform::StatusCodeText(StatusCode(code)), "Unknown error.") << code;
    EXPECT_STREQ(platform::StatusCodeText(StatusCode::kCount), "Unknown error.");
    EXPECT_STREQ(platform::StatusCodeText(StatusCode(255)), "Unknown error.");
}

TEST(StatusTest, CodesCompareAndTheDetailReplacesTheFixedText)
{
    const Status ok;
    EXPECT_TRUE(ok.IsOk());
    EXPECT_EQ(ok, StatusCode::kOk);
    const Status plain = StatusCode::kNotReady;
    EXPECT_FALSE(plain.IsOk());
    // Without a detail, the text falls back to the fixed one for the code.
    EXPECT_EQ(plain.Text(), platform::StatusCodeText(StatusCode::kNotReady));
    const Status detailed(StatusCode::kNotReady, "the download has 10 of 20 bytes");
    EXPECT_EQ(detailed, plain) << "the detail is not part of the comparison";
    EXPECT_EQ(detailed.Text(), "the download has 10 of 20 bytes");
    EXPECT_NE(detailed, StatusCode::kEndOfData);
}

TEST(StatusSinkTest, ReportsReachTheInnermostRecorderThenThePreviousSinkAgain)
{
    // Must be made before the inner recorder and outlive it: the end of the block below hands
    // reporting back to this one.
    StatusRecorder outer;
    {
        StatusRecorder inner;
        PLATFORM_REPORT_STATUS(Status(StatusCode::kInvalidArgument, "inner"));
        // Asserted rather than expected, because the next lines index the first report.
        ASSERT_EQ(inner.Count(), 1u);
        EXPECT_EQ(inner.Reports()[0].first, StatusCode::kInvalidArgument);
        EXPECT_EQ(inner.Reports()[0].second, "inner");
    }
    platform::ReportStatus(StatusCode::kOutOfMemory, nullptr, 0);
    // Comparing the whole list also proves that the inner report did not reach the outer recorder.
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{platform::StatusCodeText(StatusCode::kOutOfMemory)});
}

TEST(FileReadTest, WholeFilesAndExactRangesRefuseShortReads)
{
    TemporaryFolder folder;
    folder.WriteFile("ten.bin", "0123456789");
    // A starting value that no read here would produce, so an unwanted write to the output shows.
    std::string text = "kept";
    EXPECT_EQ(platform::ReadWholeFile(folder.PathTo("missing.bin"), text), StatusCode::kNotFound);
    EXPECT_EQ(text, "kept") << "a file that does not open leaves the output alone";
    EXPECT_EQ(platform::ReadWholeFile(folder.Path(), text), StatusCode::kNotFound) << "a folder is no file";
    ASSERT_TRUE(platform::ReadWholeFile(folder.PathTo("ten.bin"), text).IsOk());
    EXPECT_EQ(text, "0123456789");

    FILE* stream = platform::OpenRegularFile(folder.PathTo("ten.bin"), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(platform::StreamLength(stream), 10);
    char buffer[8] = {};
    // The file has 10 bytes: 6+4 ends exactly at the end and succeeds, while 8+4 would need 12. An
    // empty read at the end is fine, but a negative position or length is a bad argument, not an
    // end of data.
    const struct
    {
        int64_t position;
        int64_t length;
        StatusCode expected;
    } cases[] = {
        {0, 4, StatusCode::kOk},          {6, 4, StatusCode::kOk},          {8, 4, StatusCode::kEndOfData},
        {10, 1, StatusCode::kEndOfData},  {10, 0, StatusCode::kOk},         {-1, 1, StatusCode::kInvalidArgument},
        {0, -1, StatusCode::kInvalidArgument},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ReadStreamAt(stream, c.position, buffer, c.length), c.expected)
            << c.position << "+" << c.length;
    // Reads again after the refused ranges, which shows that they left the stream usable, and
    // checks the bytes themselves.
    ASSERT_TRUE(platform::ReadStreamAt(stream, 6, buffer, 4).IsOk());
    EXPECT_EQ(std::string(buffer, 4), "6789");
    std::fclose(stream);
}
}
