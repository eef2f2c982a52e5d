/*
 * Cuts a byte buffer into lines at an offset that moves forward with each read, and builds two
 * richer readers on top of that. ReadDictionary and ReadCSV both loop on GetCanRead and ReadLine,
 * so calls can be mixed on one reader and each goes on where the last one stopped. Lines become
 * UTF-16 strings, and the two-character escape for a line break is replaced before a value or
 * record is handed out. The reading position belongs to one reader, while the record list is
 * static and common to them.
 */
#include "Scripts/Kit/Text/ByteReader.h"

#include "Platform/Base/FileRead.h"
#include "Platform/Dorvan/CoreLibrary/Strings.h"
#include "Scripts/Engine/Assets/Materials.h"
#include "Scripts/Kit/KitAssembly.h"

#include <cstring>
#include <string>

namespace Kiru
{
// Null until GetFields first needs it, then reused: a caller that wants to keep a record past the
// next ReadCSV has to copy the fields out.
BufferList<dorvan::String*>* ByteReader::s_Fields = nullptr;

namespace
{
// Cuts the half-open range [start, end) out of the line. With reduceQuotes each pair of adjacent
// quotes becomes one, so a""b gives a"b and three quotes in a row give two.
dorvan::String* ByteReaderField(const std::u16string& line, size_t start, size_t end, bool reduceQuotes)
{
    std::u16string field = line.substr(start, end - start);
    if (reduceQuotes)
    {
        std::u16string reduced;
        reduced.reserve(field.size());
        for (size_t i = 0; i < field.size(); ++i)
        {
            reduced.push_back(field[i]);
            if (field[i] == u'"' && i + 1 < field.size() && field[i + 1] == u'"')
                ++i;
        }
        field.swap(reduced);
    }
    return dorvan::NewString(field);
}

// Copies the stretches between the hits whole and puts one line break in place of each escape; the
// search resumes behind the escape.
void ByteReaderAppendEscaped(std::u16string& out, const dorvan::String* line)
{
    const std::u16string_view escape = ByteReader::kEscapedLineBreak;
    const std::u16string_view units(line->Chars(), static_cast<size_t>(line->Length()));
    size_t at = 0;
    for (size_t hit = units.find(escape); hit != std::u16string_view::npos; hit = units.find(escape, at))
    {
        out.append(units.substr(at, hit - at));
        out.append(ByteReader::kLineBreak);
        at = hit + escape.size();
    }
    out.append(units.substr(at));
}
}  // namespace

ByteReader* ByteReader::New(dorvan::Array<uint8_t>* bytes)
{
    ByteReader* reader = dorvan::New<ByteReader>();
    reader->Ctor(bytes);
    return reader;
}

ByteReader* ByteReader::New(VornaEngine::TextAsset* asset)
{
    return New(dorvan::NullCheck(asset)->GetBytes());
}

ByteReader* ByteReader::Open(dorvan::String* path)
{
    const std::string file = dorvan::ToUtf8(dorvan::NullCheck(path));
    std::string contents;
    if (!platform::ReadWholeFile(file, contents).IsOk())
        dorvan::Raise<dorvan::SystemException>(("Could not read file \"" + file + "\".").c_str());
    dorvan::Array<uint8_t>* bytes = dorvan::NewArrayOf<uint8_t>(contents.size());
    // An empty file gives an empty array, with nothing to copy; the reader then stands at its end
    // at once.
    if (!contents.empty())
        std::memcpy(bytes->Data(), contents.data(), contents.size());
    return New(bytes);
}

BufferList<dorvan::String*>* ByteReader::GetFields()
{
    if (s_Fields == nullptr)
        s_Fields = BufferList<dorvan::String*>::New();
    return s_Fields;
}

dorvan::String* ByteReader::ReplaceEscapes(dorvan::String* line)
{
    if (line == nullptr)
        return nullptr;
    std::u16string out;
    ByteReaderAppendEscaped(out, line);
    return dorvan::NewString(out);
}

dorvan::String* ByteReader::ReadLine(bool skipEmptyLines)
{
    if (buffer == nullptr)
        return nullptr;
    const int32_t length = static_cast<int32_t>(buffer->Length());
    const uint8_t* bytes = buffer->Data();
    if (offset < 0)
        offset = 0;
    // The bytes are unsigned, so the parts of a multi-byte UTF-8 character (128 and up) are not
    // taken for control characters. A space is 32 and stays, while leading tabs go.
    if (skipEmptyLines)
        while (offset < length && bytes[offset] < 32)
            ++offset;
    if (offset >= length)
    {
        offset = length;
        return nullptr;
    }
    // CR and LF cannot occur inside a multi-byte UTF-8 character, so cutting at them does not
    // split one.
    int32_t end = offset;
    while (end < length && bytes[end] != '\n' && bytes[end] != '\r')
        ++end;
    dorvan::String* line =
        dorvan::NewStringUtf8(std::string_view(reinterpret_cast<const char*>(bytes + offset), static_cast<size_t>(end - offset)));
    // One terminator byte only: the LF of a CR LF pair is left for the next call.
    offset = end < length ? end + 1 : length;
    return line;
}

ByteReader::StringMap* ByteReader::ReadDictionary()
{
    StringMap* dictionary = StringMap::New();
    const std::u16string_view prefix = kCommentPrefix;
    while (GetCanRead())
    {
        dorvan::String* line = ReadLine(true);
        if (line == nullptr)
            break;
        const std::u16string_view units(line->Chars(), static_cast<size_t>(line->Length()));
        if (units.substr(0, prefix.size()) == prefix)
            continue;
        // The first equals sign splits: a=b=c gives the key a and the value b=c. Lines without
        // one, or with nothing before or after it, are passed over, so key= adds no entry.
        const size_t split = units.find(u'=');
        if (split == std::u16string_view::npos || split == 0 || split + 1 >= units.size())
            continue;
        dorvan::String* key = dorvan::Trim(dorvan::NewString(units.substr(0, split)));
        dorvan::String* value = dorvan::Trim(dorvan::NewString(units.substr(split + 1)));
        // Escapes are replaced after trimming, so a line break written at the end of a value is
        // kept.
        dictionary->Set(key, ReplaceEscapes(value));
    }
    return dictionary;
}

// Reads one record per call. For a,"b ""c""",d the comma at 1 closes a, the quote at 2 opens a
// field at 3, the doubled quotes are stepped over, the quote before the next comma closes b "c",
// and d is added after the scan. A quoted field still open at the end of a line makes the loop
// join the next line on; start stays valid, as the earlier text keeps its place.
BufferList<dorvan::String*>* ByteReader::ReadCSV()
{
    BufferList<dorvan::String*>* fields = GetFields();
    fields->Clear();
    std::u16string line;
    bool inQuotes = false;
    size_t start = 0;
    size_t scanFrom = 0;
    while (GetCanRead())
    {
        if (inQuotes)
        {
            // Empty lines belong to a quoted field, so nothing is skipped here.
            dorvan::String* next = ReadLine(false);
            if (next == nullptr)
                return nullptr;
            // The joined part holds no unscanned quote of the earlier lines: scanning goes on from the join.
            scanFrom = line.size();
            line.append(kLineBreak);
            ByteReaderAppendEscaped(line, next);
        }
        else
        {
            dorvan::String* next = ReadLine(true);
            if (next == nullptr)
                return nullptr;
            line.clear();
            ByteReaderAppendEscaped(line, next);
            start = 0;
            scanFrom = 0;
        }

        const size_t max = line.size();
        for (size_t i = scanFrom; i < max; ++i)
        {
            const char16_t ch = line[i];
            if (ch == u',')
            {
                if (!inQuotes)
                {
                    fields->Add(ByteReaderField(line, start, i, false));
                    start = i + 1;
                }
            }
            else if (ch == u'"')
            {
                if (inQuotes)
                {
                    // A closing quote in the last place ends the record as well as the field.
                    if (i + 1 >= max)
                    {
                        fields->Add(ByteReaderField(line, start, i, true));
                        return fields;
                    }
                    if (line[i + 1] != u'"')
                    {
                        fields->Add(ByteReaderField(line, start, i, true));
                        inQuotes = false;
                        if (line[i + 1] == u',')
                        {
                            // Steps over the separator, which the scan would otherwise take for
                            // the end of another field.
                            ++i;
                            start = i + 1;
                        }
                    }
                    else
                    {
                        ++i;  // a doubled quote
                    }
                }
                else
                {
                    start = i + 1;
                    inQuotes = true;
                }
            }
        }

        if (start < max)
        {
            if (inQuotes)
                continue;
            fields->Add(ByteReaderField(line, start, max, false));
        }
        return fields;
    }
    return nullptr;
}

DORVAN_DEFINE_CLASS(ByteReader, "", "ByteReader", kKitAssemblyName, dorvan::Object)
{
    c.Field("buffer", &ByteReader::buffer, dorvan::kFieldPrivate);
    c.Field("offset", &ByteReader::offset, dorvan::kFieldPrivate);
    c.StaticField("fields", &ByteReader::s_Fields, dorvan::kFieldPrivate);
    c.Constructor<&ByteReader::Ctor>();
    c.Method<static_cast<ByteReader* (*)(dorvan::String*)>(&ByteReader::Open)>("Open");
    c.Method<&ByteReader::GetCanRead>("get_canRead");
    // The cast picks the overload with the flag, as ReadLine has two.
    c.Method<static_cast<dorvan::String* (ByteReader::*)(bool)>(&ByteReader::ReadLine)>("ReadLine");
    c.Method<&ByteReader::ReadDictionary>("ReadDictionary");
    c.Method<&ByteReader::ReadCSV>("ReadCSV");
}
}  // namespace Kiru
