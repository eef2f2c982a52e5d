/*
 * Turns UTF-8 literals into managed strings and decoded values back into plain text, so that a
 * test can state a whole expected tree as one literal. Describe calls itself for elements and
 * members and has no depth limit of its own, so it suits only values that do not contain
 * themselves.
 */
#pragma once

// Decoded JSON values of both codecs in one comparable text: strings quoted with ', doubles with a d
// and 64-bit integers with an i before their shortest text, members sorted by name.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/Metadata.h"
#include "Platform/Dorvan/Runtime.h"

#include <charconv>
#include <map>
#include <string>

namespace jsontest
{
inline dorvan::String* Text(const char* utf8)
{
    return dorvan::NewStringUtf8(utf8);
}
inline dorvan::String* Text(const std::string& utf8)
{
    return dorvan::NewStringUtf8(utf8);
}

inline std::string Describe(dorvan::Object* value)
{
    if (!value)
        return "null";
    if (auto* string = dorvan::As<dorvan::String>(value))
    {
        std::string text;
        // A newline becomes the two characters \n, which keeps a description on one line; other
        // characters pass through unchanged.
        for (char c : dorvan::ToUtf8(string))
            text += c == '\n' ? std::string("\\n") : std::string(1, c);
        return "'" + text + "'";
    }
    const dorvan::Class* klass = value->GetClass();
    if (klass->typeCode == dorvan::kTypeBoolean)
        return dorvan::UnboxValue<bool>(value) ? "true" : "false";
    // A boxed number of another type, such as a 32-bit integer, is not rendered here and ends as
    // its class name in angle brackets, so a wrong number type shows up in the comparison.
    if (klass->typeCode == dorvan::kTypeDouble || klass->typeCode == dorvan::kTypeInt64)
    {
        char buffer[64];
        auto end = klass->typeCode == dorvan::kTypeDouble
                       ? std::to_chars(buffer, buffer + sizeof(buffer), dorvan::UnboxValue<double>(value)).ptr
                       : std::to_chars(buffer, buffer + sizeof(buffer), dorvan::UnboxValue<int64_t>(value)).ptr;
        return (klass->typeCode == dorvan::kTypeDouble ? "d" : "i") + std::string(buffer, end);
    }
    if (auto* list = dorvan::As<dorvan::List<dorvan::Object*>>(value))
    {
        std::string text = "[";
        for (int32_t i = 0; i < list->Count(); ++i)
            text += (i ? "," : "") + Describe(list->Get(i));
        return text + "]";
    }
    std::map<std::string, std::string> members;
    if (auto* table = dorvan::As<dorvan::Hashtable>(value))
    {
        // Keys are taken to be strings, as decoded objects have them.
        for (int32_t i = 0; i < table->Count(); ++i)
            members[dorvan::ToUtf8(dorvan::Cast<dorvan::String>(table->KeyAt(i)))] = Describe(table->Get(table->KeyAt(i)));
    }
    else if (auto* dictionary = dorvan::As<dorvan::Dictionary<dorvan::String*, dorvan::Object*>>(value))
        dictionary->ForEach([&](dorvan::String* key, dorvan::Object* member) { members[dorvan::ToUtf8(key)] = Describe(member); });
    else
        return "<" + klass->name + ">";
    std::string text = "{";
    // The text is longer than its opening brace only once a member has been written, so the first
    // member gets no comma.
    for (const auto& [name, member] : members)
        text += (text.size() > 1 ? "," : "") + name + ":" + member;
    return text + "}";
}
}  // namespace jsontest
