#pragma once

#include <string>

struct addrinfo;

// Text conversions shared by the plug-ins and the Game Center bridge. The platform's string object
// is a UTF-8 std::string on this host.
class StringTools
{
public:
    // The text, or the empty string for null.
    static std::string createNSString(const char* text);
    // A malloc'ed copy that the receiver frees with free(); null for null.
    static char* createCString(const char* text);
};

// The object's text; the empty string for none.
std::string NSStringToEngineString(const std::string* text);
std::string EngineStringToNSString(const std::string& text);
// The text; the empty string for null or for bytes that are not valid UTF-8.
std::string CStringToNSString(const char* text);

// Resolves a server name and answers "<numeric address>&&ipv4" or "<numeric address>&&ipv6" for its
// first address, in a malloc'ed text the caller frees; null when the name is null or does not
// resolve (the reason is printed). The port is not used.
extern "C" char* GetHostAddressAndFamily(const char* host, const char* port);

// The resolver behind GetHostAddressAndFamily; getaddrinfo unless replaced (tests).
typedef int (*HostAddressResolver)(const char* node, const char* service, const addrinfo* hints, addrinfo** result);
void SetHostAddressResolver(HostAddressResolver resolver);
