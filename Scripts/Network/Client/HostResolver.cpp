#include "Scripts/Network/Client/HostResolver.h"

#include "Platform/Dorvan/CoreLibrary/Socket.h"
#include "Platform/Dorvan/InternalCall.h"
#include "Scripts/Network/Client/NetLog.h"

#include <cstdlib>
#include <string>

namespace GameNet
{
using dorvan::String;

String* HostResolver::GetHostAddressAndFamily(String* host, String* port)
{
    static dorvan::InternalCall<char*(const char*, const char*)> s_Resolve(kResolverCall);
    const std::string hostText = dorvan::ToUtf8(host);
    const std::string portText = dorvan::ToUtf8(port);
    char* answer = s_Resolve(host ? hostText.c_str() : nullptr, portText.c_str());
    if (!answer)
        return nullptr;
    String* result = dorvan::NewStringUtf8(answer);
    std::free(answer);
    return result;
}

void HostResolver::GetAddressAndFamily(String* host, String* port, String*& address, int32_t& family)
{
    address = host;
    family = dorvan::kAddressFamilyIPv4;
    try
    {
        String* answer = GetHostAddressAndFamily(host, port);
        const std::string text = dorvan::ToUtf8(answer);
        if (text.empty())
            return;
        static const std::string kSeparator = "&&";
        const size_t first = text.find(kSeparator);
        if (first == std::string::npos)
            return;
        const size_t familyAt = first + kSeparator.size();
        const size_t second = text.find(kSeparator, familyAt);
        const std::string familyWord = text.substr(familyAt, second == std::string::npos ? std::string::npos : second - familyAt);
        const std::string resolved = text.substr(0, first);
        // Connect to what the resolver found for either family: the host text may be a name that
        // the address parser does not take.
        if (familyWord == "ipv6" && !resolved.empty())
        {
            address = dorvan::NewStringUtf8(resolved);
            family = dorvan::kAddressFamilyIPv6;
        }
        else if (familyWord == "ipv4" && !resolved.empty())
            address = dorvan::NewStringUtf8(resolved);
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        NetLog::Error("Resolving the game server's host failed: " + dorvan::ToUtf8(thrown.Get()->GetMessage()));
        address = host;
        family = dorvan::kAddressFamilyIPv4;
    }
}

DORVAN_DEFINE_CLASS(HostResolver, "GameNet", "HostResolver", "Assembly-CSharp", dorvan::Object)
{
    c.Method<&HostResolver::GetHostAddressAndFamily>("GetHostAddressAndFamily");
}
}  // namespace GameNet
