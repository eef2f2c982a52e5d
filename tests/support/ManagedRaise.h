#pragma once

// What a native call raised into managed code: the exception's class name and message, or two empty
// texts when it raised nothing.

#include "Platform/Dorvan/Runtime.h"
#include "Runtime/Scripting/ScriptingApi.h"

#include <string>
#include <utility>

template<class Call>
std::pair<std::string, std::string> RaisedManagedException(Call call)
{
    try
    {
        call();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        dorvan::Exception* exception = thrown.Get();
        return {ScriptingClassGetName(ScriptingObjectGetClass(exception)), dorvan::ToUtf8(exception->GetMessage())};
    }
    return {};
}

// The message alone.
template<class Call>
std::string RaisedManagedMessage(Call call)
{
    return RaisedManagedException(call).second;
}
