#pragma once

// System.Net's web request as the game's start-up uses it: one HTTP GET of an "http://" URL whose response
// is waited for on the calling thread. The host is a name or a numeric address, the port 80 unless the
// URL gives one.

#include "Platform/Dorvan/Exceptions.h"

namespace dorvan
{
// System.Net.WebException: no connection, a refused or timed-out one, an error status or a response that
// breaks off.
class WebException : public InvalidOperationException
{
    DORVAN_CLASS(WebException)
};

class WebRequest : public Object
{
    DORVAN_CLASS(WebRequest)
public:
    // How long connecting, sending or one read may wait when the request sets no time-out of its own.
    static constexpr int32_t kDefaultTimeoutMilliseconds = 100000;

    String* m_Url;
    int32_t m_Timeout;  // milliseconds

    // A GET request of the URL; a URL that is not "http://host[:port][/path]" raises NotSupportedException.
    static WebRequest* Create(String* url);
    // Sends the request and waits for the whole response: the body's bytes (Content-Length of them
    // when the response gives one, else all until the server closes). A status outside 200-299 or any
    // failure raises WebException.
    Array<uint8_t>* GetResponseBytes();

    void Ctor() {}
};
}  // namespace dorvan
