/*
 * Asks the native resolver, through an internal call, for a host's address and family and hands
 * the answer back as a managed string.
 */
#include "Scripts/Network/Client/HostResolver.h"

#include "Platform/Dorvan/InternalCall.h"

#include <cstdlib>

namespace GameNet
{
using dorvan::String;

String* HostResolver::GetHostAddressAndFamily(String* host, String* port)
{
    static dorvan::InternalCall<char*(const char*, const char*)> s_Resolve(kResolverCall);
    const std::string hostText = dorvan::ToUtf8(host);
    const std::string portText = dorvan::ToUtf8(port);
    // A null host is passed on as null rather than as an empty text.
    char* answer = s_Resolve(host ? hostText.c_str() : nullptr, portText.c_str());
    if (!answer)
        return nullptr;
    String* result = dorvan::NewStringUtf8(answer);
    // The answer belongs to this method and is freed once its text has been copied.
    std::free(answer);
    return result;
}

String* HostResolver::GetAddressAndFamily(String* host, String* port)
{
    return GetHostAddressAndFamily(host, port);
}

DORVAN_DEFINE_CLASS(HostResolver, "GameNet", "HostResolver", "Assembly-CSharp", dorvan::Object)
{
    c.Method<&HostResolver::GetHostAddressAndFamily>("GetHostAddressAndFamily");
    c.Method<&HostResolver::GetAddressAndFamily>("GetAddressAndFamily");
}
}  // namespace GameNet
