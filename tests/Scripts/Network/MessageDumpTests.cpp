/*
 * Checks how message trees and raw bytes are turned into readable text, that the byte dump reaches
 * the log as one report, and that a file name is joined to the engine's data path. The path comes
 * from a fake internal call registered by the test.
 */
#include "Scripts/Network/Wire/MessageDump.h"

#include "Platform/Dorvan/DorvanApi.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "tests/Scripts/Network/TypedJson.h"
#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>

using namespace GameNet;

namespace
{
// A key is written one level below its table, with its value on the next line at the same indent.
// A node that was never given a child prints null instead of table, and a negative depth counts as
// no indent.
TEST(MessageDump, TreesRenderOneValuePerLineIndentedByDepth)
{
    MessageNode* tree = MessageNode::New();
    tree->Add(dorvan::NewStringUtf8("name"), dorvan::NewStringUtf8("farm"));
    MessageNode* list = MessageNode::New();
    list->AppendValue(dorvan::BoxValue<bool>(true));
    list->Append(MessageNode::FromInt64(-5));
    tree->SetChild(dorvan::NewStringUtf8("list"), list);
    tree->SetChild(dorvan::NewStringUtf8("empty"), MessageNode::New());
    tree->Add(dorvan::BoxValue<int64_t>(8), dorvan::BoxValue<double>(0.25));
    EXPECT_EQ(dorvan::ToUtf8(MessageDump::DumpTree(tree, 1)),
              "  table\n"
              "    - name:\n"
              "    farm\n"
              "    - list:\n"
              "    table\n"
              "      - 0:\n"
              "      True\n"
              "      - 1:\n"
              "      -5\n"
              "    - empty:\n"
              "    null\n"
              "    - 8:\n"
              "    0.25\n");
    EXPECT_EQ(dorvan::ToUtf8(MessageDump::DumpTree(nullptr, 0)), "");
    EXPECT_EQ(dorvan::ToUtf8(MessageDump::DumpTree(MessageNode::FromInt32(7), -3)), "7\n");
}

TEST(MessageDump, BytesFormatSixteenToALineFromThePosition)
{
    PackBuffer* buffer = nettest::BufferOf("ff000102030405060708090a0b0c0d0e0f10ab");
    // Consumes the leading ff, so that 18 of the 19 bytes remain: one full line of 16 and one of
    // 2. Formatting moves the position to the end, which is why a second call gives an empty text.
    buffer->ReadByte();
    EXPECT_EQ(dorvan::ToUtf8(MessageDump::FormatBytes(buffer)),
              "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n"
              "10 AB \n");
    EXPECT_EQ(buffer->Position(), buffer->HighWater());
    EXPECT_EQ(dorvan::ToUtf8(MessageDump::FormatBytes(buffer)), "");
}

TEST(MessageDump, DumpBytesLogsTheTextOnce)
{
    ConsoleCapture console;
    MessageDump::DumpBytes(nettest::BufferOf("0102"));
    const std::vector<ConsoleCapture::Report> reports = console.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, "01 02 \n");
}

dorvan::String* FakeDataPath()
{
    return dorvan::NewStringUtf8("/bundle/Data");
}

TEST(MessageDump, DataPathJoinsTheEnginesDataPath)
{
    const InternalCallBinding dataPath[] = {
        {"VornaEngine.Application::get_dataPath()", reinterpret_cast<const void*>(&FakeDataPath)}};
    // The fake has to be registered before DataPath asks for the path; the slash before level0 is
    // added by DataPath.
    RegisterInternalCalls(dataPath);
    EXPECT_EQ(dorvan::ToUtf8(MessageDump::DataPath(dorvan::NewStringUtf8("level0"))), "/bundle/Data/level0");
}
}  // namespace
