/*
 * Calls the managed log entry point with different levels, messages and contexts, and checks that
 * each call leaves exactly one console entry with the expected text, mode and instance ID.
 */
#include "Runtime/Scripting/DebugInternalCalls.h"

#include "Platform/Dorvan/Runtime.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace debuglogtest
{
// The smallest managed object that can serve as a log context; the test sets only its instance ID.
class LogContext : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(LogContext)
};
DORVAN_DEFINE_CLASS(LogContext, "Test", "LogContext", "Test.Log", dorvan::Object) {}

namespace
{
TEST(DebugLog, EachLevelLogsOneEntryWithItsModeAndTheContextsInstanceID)
{
    LogContext* context = dorvan::New<LogContext>();
    context->m_InstanceID = 42;
    struct Case
    {
        int32_t level;
        const char* message;  // null: no message
        dorvan::Object* context;
        ConsoleCapture::Report expected;
    };
    // Levels outside 0 to 2 are logged with the mode of level 2, as -1 and 7 show. A missing
    // message becomes an empty text and a missing context the instance ID 0.
    const Case cases[] = {
        {0, "planted", context, {"planted", 0x4400, 42}},
        {1, "dry soil", nullptr, {"dry soil", 0x4200, 0}},
        {2, "crop failed", context, {"crop failed", 0x4100, 42}},
        {-1, "odd level", nullptr, {"odd level", 0x4100, 0}},
        {7, nullptr, nullptr, {"", 0x4100, 0}},
    };
    for (const Case& test : cases)
    {
        // A new capture for each case keeps earlier entries out of the count.
        ConsoleCapture reports;
        Debug_CUSTOM_Internal_Log(test.level, test.message ? dorvan::NewStringUtf8(test.message) : nullptr, test.context);
        const std::vector<ConsoleCapture::Report> entries = reports.Reports();
        ASSERT_EQ(entries.size(), 1u) << "level " << test.level;
        EXPECT_EQ(entries[0].message, test.expected.message) << "level " << test.level;
        EXPECT_EQ(entries[0].mode, test.expected.mode) << "level " << test.level;
        EXPECT_EQ(entries[0].instanceID, test.expected.instanceID) << "level " << test.level;
    }
}
}  // namespace
}  // namespace debuglogtest
