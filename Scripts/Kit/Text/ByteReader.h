#pragma once

// Reads the kit's text assets from their raw UTF-8 bytes: lines, key = value pairs and comma-separated
// records (quoted fields may hold separators, doubled quotes and line breaks). The bytes come from
// assets and files, so every read stays inside the buffer whatever it holds. Main thread only: the
// record result is one list shared by every reader.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Scripts/Kit/Tools/BufferList.h"

namespace VornaEngine
{
class TextAsset;
}

namespace Kiru
{
class ByteReader : public dorvan::Object
{
    DORVAN_CLASS(ByteReader)
public:
    using StringMap = dorvan::Dictionary<dorvan::String*, dorvan::String*>;

    // Lines of key = value texts starting with it are comments.
    static constexpr const char16_t* kCommentPrefix = u"//";
    // Written in assets for a line break inside one line, and what it stands for.
    static constexpr const char16_t* kEscapedLineBreak = u"\\n";
    static constexpr const char16_t* kLineBreak = u"\n";

    dorvan::Array<uint8_t>* buffer;
    int32_t offset;

    // The result of ReadCSV, overwritten by the next call.
    static BufferList<dorvan::String*>* s_Fields;

    static ByteReader* New(dorvan::Array<uint8_t>* bytes);
    static ByteReader* New(VornaEngine::TextAsset* asset);
    void Ctor(dorvan::Array<uint8_t>* bytes) { buffer = bytes; }
    // The whole file; a file that cannot be read raises.
    static ByteReader* Open(dorvan::String* path);

    bool GetCanRead() { return buffer != nullptr && offset < static_cast<int32_t>(buffer->Length()); }
    dorvan::String* ReadLine() { return ReadLine(true); }
    // The next line (without its terminator), or null at the end. Skipping empty lines also skips every
    // byte below 32 before the line.
    dorvan::String* ReadLine(bool skipEmptyLines);
    StringMap* ReadDictionary();
    // The next record as the shared field list, or null at the end (also when a quoted field is still
    // open there).
    BufferList<dorvan::String*>* ReadCSV();

    static BufferList<dorvan::String*>* GetFields();
    static dorvan::String* ReplaceEscapes(dorvan::String* line);
};
}  // namespace Kiru
