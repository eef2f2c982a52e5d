// The network log's channels: which debug levels show each, and as what kind of report.

#include "Runtime/Networking/NetworkLog.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace
{
// Sends one formatted line per channel and debug level through the network log and reads back what
// reached the console. Write packs its variable arguments into the va_list that WriteNetworkLog
// takes; the test then holds both IsNetworkLogShown and the captured reports against a table row
// for the channel.
void Write(NetworkLogChannel channel, int debugLevel, int instanceID, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteNetworkLog(channel, debugLevel, instanceID, format, args);
    va_end(args);
}

TEST(NetworkLog, EachChannelShowsFromItsLevelAsItsKindOfReport)
{
    struct Case
    {
        NetworkLogChannel channel;
        const char* name;
        int lowestLevel;  // the lowest debug level (of -1 to 3) that shows it
        uint32_t mode;
    };
    const Case cases[] = {
        {NetworkLogChannel::kError, "error", -1, kLogModeError},
        {NetworkLogChannel::kDebugError, "debug error", 0, kLogModeError},
        {NetworkLogChannel::kViewError, "view error", 0, kLogModeError},
        {NetworkLogChannel::kMessage, "message", -1, kLogModeLog},
        {NetworkLogChannel::kInfo, "info", 1, kLogModeLog},
        {NetworkLogChannel::kDetail, "detail", 2, kLogModeLog},
    };
    for (const Case& test : cases)
        for (int level = -1; level <= 3; ++level)
        {
            // Each channel has a threshold: kInfo, with lowest level 1, stays silent at -1 and 0
            // and shows at 1, 2 and 3.
            const bool shown = level >= test.lowestLevel;
            EXPECT_EQ(IsNetworkLogShown(test.channel, level), shown) << test.name << " at level " << level;
            // Made anew for each level, so the count below covers this one write.
            ConsoleCapture capture;
            Write(test.channel, level, 77, "%s %d", test.name, level);
            const std::vector<ConsoleCapture::Report> reports = capture.Reports();
            // An ASSERT, because a missing report must end the test before reports[0] indexes an
            // empty vector.
            ASSERT_EQ(reports.size(), shown ? 1u : 0u) << test.name << " at level " << level;
            if (!shown)
                continue;
            EXPECT_EQ(reports[0].message, std::string(test.name) + " " + std::to_string(level));
            EXPECT_EQ(reports[0].mode, test.mode) << test.name;
            EXPECT_EQ(reports[0].instanceID, 77) << test.name;
        }
}
}  // namespace
