/*
 * Turns message trees and raw buffer bytes into text for logging, and builds paths under the
 * engine's data path. DumpTree collects UTF-8 in one std::string that AppendTree passes down its
 * recursion, and makes the managed string only at the end. FormatBytes reads the buffer's array
 * directly between position and high-water mark; DumpBytes logs its result, so both move the
 * position past the bytes they show.
 */
#include "Scripts/Network/Wire/MessageDump.h"

#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Engine/Diagnostics/Debug.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"

#include <charconv>
#include <string>

namespace GameNet
{
using dorvan::Object;
using dorvan::String;

namespace
{
constexpr const char* kIndent = "  ";
constexpr const char* kTableOpening = "table\n";
constexpr const char* kBeforeKey = "- ";
constexpr const char* kAfterKey = ":\n";
constexpr const char* kNullValue = "null";
constexpr const char* kLineEnd = "\n";
constexpr const char* kHexDigits = "0123456789ABCDEF";
constexpr int32_t kBytesPerLine = 16;

void Indent(std::string& out, int32_t depth)
{
    for (int32_t i = 0; i < depth; ++i)
        out += kIndent;
}

// The text of a key or scalar value as the managed ToString gives it.
void AppendValueText(std::string& out, Object* value)
{
    // A null key adds nothing, so its line becomes "- :". Null scalars don't come this way, since
    // AppendTree writes "null" for them itself.
    if (!value)
        return;
    switch (value->GetClass()->typeCode)
    {
        case dorvan::kTypeString: out += dorvan::ToUtf8(static_cast<String*>(value)); break;
        case dorvan::kTypeBoolean: out += *static_cast<uint8_t*>(dorvan::Unbox(value)) ? "True" : "False"; break;
        case dorvan::kTypeInt32: out += std::to_string(*static_cast<int32_t*>(dorvan::Unbox(value))); break;
        case dorvan::kTypeInt64: out += std::to_string(*static_cast<int64_t*>(dorvan::Unbox(value))); break;
        case dorvan::kTypeDouble:
        {
            // Without a precision, to_chars gives the shortest text that reads back as the same
            // double, which fits in 32 characters. It writes no terminator, hence the append up to
            // result.ptr.
            char text[32];
            auto result = std::to_chars(text, text + sizeof(text), *static_cast<double*>(dorvan::Unbox(value)));
            out.append(text, result.ptr);
            break;
        }
        default: out += value->GetClass()->FullName(); break;
    }
}

// Key lines and children share depth + 1: at depth 0, a table with the integer 7 under key 0 gives
// "table", then "  - 0:", then "  7".
void AppendTree(std::string& out, MessageNode* node, int32_t depth)
{
    Indent(out, depth);
    if (MessageTable* table = node->AsTable())
    {
        out += kTableOpening;
        for (int32_t i = 0; i < table->Count(); ++i)
        {
            Indent(out, depth + 1);
            out += kBeforeKey;
            AppendValueText(out, table->KeyAt(i));
            out += kAfterKey;
            // A key whose node pointer is null keeps its line with nothing below it; a node
            // holding null prints "null".
            if (MessageNode* child = table->NodeAt(i))
                AppendTree(out, child, depth + 1);
        }
        return;
    }
    if (node->IsInt32())
        out += std::to_string(node->AsInteger());
    else if (node->IsInt64())
        out += std::to_string(node->AsLong());
    else if (node->IsBool())
        out += node->AsBool() ? "True" : "False";
    else if (!node->m_Value)
        out += kNullValue;
    else
        AppendValueText(out, node->m_Value);
    out += kLineEnd;
}
}  // namespace

String* MessageDump::DumpTree(MessageNode* node, int32_t depth)
{
    std::string out;
    if (node)
        AppendTree(out, node, depth);
    return dorvan::NewStringUtf8(out);
}

String* MessageDump::FormatBytes(PackBuffer* buffer)
{
    dorvan::NullCheck(buffer);
    std::string out;
    const int32_t from = buffer->Position();
    const int32_t to = buffer->HighWater();
    const uint8_t* bytes = buffer->Bytes()->Data();
    for (int32_t at = from; at < to; ++at)
    {
        out += kHexDigits[bytes[at] >> 4];
        out += kHexDigits[bytes[at] & 0xF];
        out += ' ';
        // Counted from the start position, so the first line is full wherever the dump begins:
        // with from = 3 and to = 20, breaks follow at = 18 and, after the one byte left, at = 19.
        if ((at - from) % kBytesPerLine == kBytesPerLine - 1 || at + 1 == to)
            out += kLineEnd;
    }
    // When the position is already past the mark, the loop writes nothing and the max keeps the
    // position from moving back.
    buffer->SetPosition(std::max(from, to));
    return dorvan::NewStringUtf8(out);
}

void MessageDump::DumpBytes(PackBuffer* buffer)
{
    VornaEngine::Debug::Log(FormatBytes(buffer));
}

String* MessageDump::DataPath(String* name)
{
    static dorvan::InternalCall<String*()> s_GetDataPath("VornaEngine.Application::get_dataPath()");
    static const char16_t kSeparator[] = u"/";
    return dorvan::Concat(dorvan::Concat(s_GetDataPath(), dorvan::NewString(kSeparator)), name);
}

DORVAN_DEFINE_CLASS(MessageDump, "GameNet", "MessageDump", "Assembly-CSharp", dorvan::Object)
{
    c.Method<&MessageDump::DumpTree>("DumpTree");
    c.Method<&MessageDump::DumpBytes>("DumpBytes");
    c.Method<&MessageDump::DataPath>("DataPath");
}
}  // namespace GameNet
