/*
 * Bridges the managed WWW object to the native web request kept in its first field. Starting
 * stores a reference there, the property calls read through it, and destroying empties it, so a
 * property read before a start or after a destroy raises instead of touching freed memory. Bytes
 * and textures are built from the request's own buffer at the time of the call, and the access
 * policy decides whether bytes are refused or a texture becomes unreadable. The call table at the
 * end reaches the scripting runtime through a module registration callback.
 */
#include "Runtime/WebRequests/WWWInternalCalls.h"

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/WebRequests/WWW.h"
#include "Runtime/Scripting/EngineInternalCalls.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingWrappers.h"

#include <cstring>
#include <string>

namespace
{
// Returns a reference to the field inside the managed object, so assigning to the result changes
// what the object holds.
WWW*& RecordField(ScriptingObjectPtr self)
{
    return ScriptingNativeRecord<WWW>(self);
}

// The gate for the property calls. The raise has to leave the function, because the line after it
// dereferences the field.
WWW& RequestOf(ScriptingObjectPtr self)
{
    if (self == nullptr || RecordField(self) == nullptr)
        RaiseNullReferenceExceptionFormat("WWW class has already been disposed.");
    return *RecordField(self);
}

WWWHeaders HeadersFrom(ScriptingArrayPtr headers)
{
    // The web request itself refuses names and values that would add lines of their own (CR, LF).
    WWWHeaders result;
    const size_t count = ScriptingArrayLength(headers);
    // Testing index + 1 keeps the pair inside the array and needs no subtraction from an unsigned
    // count, which would wrap for an empty array. With five elements the pairs start at 0 and 2,
    // and element 4 is dropped.
    for (size_t index = 0; index + 1 < count; index += 2)
    {
        const auto name = static_cast<ScriptingStringPtr>(ScriptingArrayGetObjectElement(headers, index));
        const auto value = static_cast<ScriptingStringPtr>(ScriptingArrayGetObjectElement(headers, index + 1));
        result[ScriptingStringToCpp(name)] = ScriptingStringToCpp(value);
    }
    return result;
}

ScriptingArrayPtr NewByteArray(const uint8_t* data, size_t size)
{
    ScriptingClassPtr byteClass = ScriptingClassFromName("mscorlib", "System", "Byte");
    ScriptingArrayPtr array = ScriptingArrayNew(byteClass, 1, size);
    // A zero size skips the copy, so callers may pass null data together with size 0 to get an
    // empty array.
    if (array != nullptr && size > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, 1), data, size);
    return array;
}
}  // namespace

void WWW_CUSTOM_InitWWW(ScriptingObjectPtr self, ScriptingStringPtr url, ScriptingArrayPtr postData,
                        ScriptingArrayPtr headers)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("WWW class has already been disposed.");
    const std::string urlText = ScriptingStringToCpp(url);
    const WWWHeaders headerMap = HeadersFrom(headers);
    const uint8_t* body = nullptr;
    // No array leaves null and -1; an empty array gives null and 0, since it has no element 0
    // whose address could be taken.
    int bodyLength = -1;
    if (postData != nullptr)
    {
        bodyLength = static_cast<int>(ScriptingArrayLength(postData));
        body = bodyLength > 0 ? static_cast<const uint8_t*>(ScriptingArrayElementAddress(postData, 0, 1)) : nullptr;
    }
    // A second start lets go of the first request instead of losing it.
    WWW::ReleaseAndClear(RecordField(self));
    // The field takes over the reference of the new request, which is started uncached, with cache
    // version and CRC both 0.
    RecordField(self) = WWW::Create(urlText.c_str(), body, bodyLength, headerMap, false, false, 0, 0);
}

void WWW_CUSTOM_DestroyWWW(ScriptingObjectPtr self, bool cancel)
{
    // Unlike the property calls, a missing object or an already empty field is accepted quietly,
    // so destroying twice does no harm.
    if (self == nullptr)
        return;
    WWW* request = RecordField(self);
    RecordField(self) = nullptr;
    if (request == nullptr)
        return;
    // Cancel has to come before Release, which may delete the request. It matters when another
    // holder keeps the request alive: the transfer then still stops.
    if (cancel)
        request->Cancel();
    request->Release();
}

ScriptingArrayPtr WWW_Get_Custom_PropBytes(ScriptingObjectPtr self)
{
    WWW& request = RequestOf(self);
    if (request.GetType() == 2)
    {
        ReportError("WWWCached data can only be accessed using the assetBundle property!", __LINE__);
        return nullptr;
    }
    if (request.GetSecurityPolicy() != 1)
        RaiseSecurityException("No valid crossdomain policy available to allow access");
    // An unfinished request answers an empty array, not null, and shows none of the bytes that
    // have arrived so far.
    if (!request.IsDone())
        return NewByteArray(nullptr, 0);
    const int size = request.GetSize();
    return NewByteArray(request.GetData(), size > 0 && request.GetData() != nullptr ? static_cast<size_t>(size) : 0);
}

ScriptingObjectPtr WWW_CUSTOM_GetTexture(ScriptingObjectPtr self, bool markNonReadable)
{
    WWW& request = RequestOf(self);
    // Tested before the texture is produced, so a refused call leaves no unused object behind.
    if (request.GetType() == 2)
    {
        ReportError("WWWCached data can only be accessed using the assetBundle property!", __LINE__);
        return nullptr;
    }
    auto* texture =
        static_cast<Texture2D*>(ProduceObject(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->ResetToDefaults();
    texture->PostLoad(4);
    // Not done yet: no data, which gives the failure image.
    const bool done = request.IsDone();
    // Null data forces the size to 0, so the decoder is never given a length without a buffer.
    const uint8_t* data = done ? request.GetData() : nullptr;
    const int size = done && data != nullptr ? request.GetSize() : 0;
    // Data that is not a PNG or JPEG image leaves the failure image, as a request that is not done does.
    texture->LoadImageFromMemory(data, size > 0 ? static_cast<size_t>(size) : 0, false, markNonReadable);
    // A request without access still yields its texture, where the bytes property raises. This
    // runs whatever the decoder made of the data, so the failure image is locked too.
    if (request.GetSecurityPolicy() != 1)
    {
        texture->SetReadAllowed(false);
        SetScreenReadable(false);
    }
    return GetOrCreateScriptingWrapper(texture);
}

ScriptingStringPtr WWW_Get_Custom_PropError(ScriptingObjectPtr self)
{
    const char* error = RequestOf(self).GetError();
    // No error becomes a null managed string, which scripts can tell apart from an error text.
    return error != nullptr ? ScriptingStringNew(error) : nullptr;
}

namespace
{
const InternalCallBinding kWWWCalls[] = {
#include "Runtime/WebRequests/WWWInternalCalls.calls.inc"
};
}  // namespace

// Being constinit, the table view is ready before any dynamic initialiser runs, so registration
// does not depend on start-up order.
constinit const InternalCallBindings kWWWInternalCalls = kWWWCalls;

namespace
{
void RegisterWebRequestsManagedCalls()
{
    AddModuleInternalCalls(kWWWInternalCalls);
}
}  // namespace

void InstallWebRequestsModule()
{
    // Only hands over the callback; the calls become known to the runtime when that callback runs.
    RegisterModule({nullptr, &RegisterWebRequestsManagedCalls});
}
