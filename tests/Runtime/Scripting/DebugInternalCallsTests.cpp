#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Scripting/DebugInternalCalls.h"

#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace debuglogtest
{
class LogContext : public dorvan::EngineObjectWrapper
{
    DORVAN_CLASS(LogContext)
};
DORVAN_DEFINE_CLASS(LogContext, "Test", "LogContext", "Test.Log", dorvan::Object) {}

namespace
{
struct Entry
{
    std::string message;
    uint32_t mode;
    int instanceID;
};

std::vector<Entry>& Entries()
{
    static std::vector<Entry> entries;
    return entries;
}

void Capture(std::string& message, std::string&, std::string&, int, std::string&, int&, uint32_t mode, int instanceID)
{
    Entries().push_back({message, mode, instanceID});
}

int Silence(int, const char*, va_list)
{
    return 0;
}

TEST(DebugLog, EachLevelLogsOneEntryWithItsModeAndTheContextsInstanceID)
{
    LogContext* context = dorvan::New<LogContext>();
    context->m_InstanceID = 42;
    struct Case
    {
        int32_t level;
        const char* message;  // null: no message
        dorvan::Object* context;
        Entry expected;
    };
    const Case cases[] = {
        {0, "planted", context, {"planted", 0x4400, 42}},
        {1, "dry soil", nullptr, {"dry soil", 0x4200, 0}},
        {2, "crop failed", context, {"crop failed", 0x4100, 42}},
        {-1, "odd level", nullptr, {"odd level", 0x4100, 0}},
        {7, nullptr, nullptr, {"", 0x4100, 0}},
    };
    SetLogEntryCallback(&Capture);
    SetConsolePrintCallback(&Silence);
    for (const Case& test : cases)
    {
        Entries().clear();
        Debug_CUSTOM_Internal_Log(test.level, test.message ? dorvan::NewStringUtf8(test.message) : nullptr, test.context);
        ASSERT_EQ(Entries().size(), 1u) << "level " << test.level;
        EXPECT_EQ(Entries()[0].message, test.expected.message) << "level " << test.level;
        EXPECT_EQ(Entries()[0].mode, test.expected.mode) << "level " << test.level;
        EXPECT_EQ(Entries()[0].instanceID, test.expected.instanceID) << "level " << test.level;
    }
    SetLogEntryCallback(nullptr);
    SetConsolePrintCallback(nullptr);
}
}  // namespace
}  // namespace debuglogtest
