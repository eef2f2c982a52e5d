/*
 * Gives scripts the content of a text asset in two forms, as a string and as a byte array, both
 * copied from the same stored text.
 */
#include "Runtime/Scripting/TextAssetInternalCalls.h"

#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/TextAsset.h"

#include <cstring>

ScriptingStringPtr TextAsset_Get_Custom_PropText(ScriptingObjectPtr self)
{
    const std::string& text = ScriptingObjectToObjectOrThrow<TextAsset>(self).GetScriptText();
    // Measuring with strlen rather than size() is what ends the string at a zero byte: the bytes
    // "ab", 0, "c" give "ab" here but four elements in the byte array.
    return ScriptingStringNewWithLength(text.c_str(), std::strlen(text.c_str()));
}

ScriptingArrayPtr TextAsset_Get_Custom_PropBytes(ScriptingObjectPtr self)
{
    const std::string& bytes = ScriptingObjectToObjectOrThrow<TextAsset>(self).GetScriptText();
    ScriptingClassPtr byteClass = ScriptingClassFromName("mscorlib", "System", "Byte");
    ScriptingArrayPtr array = ScriptingArrayNew(byteClass, 1, bytes.size());
    // An empty array has no element 0 whose address could be taken.
    if (!bytes.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

namespace
{
const InternalCallBinding kTextAssetCalls[] = {
#include "Runtime/Scripting/TextAssetInternalCalls.calls.inc"
};
}  // namespace

constinit const InternalCallBindings kTextAssetInternalCalls = kTextAssetCalls;
