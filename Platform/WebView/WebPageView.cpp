/*
 * Each address is fetched with libcurl on its own detached thread, and the result is posted to the
 * main run loop, where the view's state changes and its delegate is told. A shared serial number
 * ties a result to the load that asked for it: every new load and the destructor advance it, so
 * outdated results are discarded. HTML given directly is shown at once, without a fetch or a
 * delegate call.
 */
#include "Platform/WebView/WebPageView.h"

#include "Platform/Host/RunLoop.h"

#include <curl/curl.h>

#include <thread>
#include <utility>

namespace webview
{
namespace
{
struct FetchResult
{
    bool ok = false;
    std::string body;
    std::string error;
};

// curl may deliver a page in several pieces, none of them null-terminated. Returning a count other
// than the one received would make curl abort the transfer.
size_t AppendBody(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One plain GET of the address; the server's page whatever its status, an error only when no page came.
FetchResult Fetch(const std::string& address)
{
    FetchResult result;
    CURL* curl = curl_easy_init();
    if (curl == nullptr)
    {
        result.error = "The request could not be made.";
        return result;
    }
    char message[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // Keeps libcurl from using signals for timeouts, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (code != CURLE_OK)
    {
        // A transfer that breaks midway may have delivered part of the page; it is not passed on.
        result.body.clear();
        result.error = message[0] != '\0' ? message : curl_easy_strerror(code);
        return result;
    }
    result.ok = true;
    return result;
}
}  // namespace

WebPageView::WebPageView(float x, float y, float width, float height) : host::View(x, y, width, height)
{
    kind = "WebView";
}

WebPageView::~WebPageView()
{
    ++*m_LoadSerial;
}

void WebPageView::LoadRequest(const std::string& address)
{
    // With two requests in a row, the first holds serial 1 and the counter reaches 2, so the first
    // result no longer matches and is dropped.
    const int serial = ++*m_LoadSerial;
    // Held weakly, so a running fetch does not keep the counter alive after the view has gone.
    std::weak_ptr<int> current = m_LoadSerial;
    m_Loading = true;
    if (delegate != nullptr)
        delegate->WebViewDidStartLoad();
    host::RunLoop& loop = host::MainRunLoop();
    std::thread([this, address, serial, current, &loop] {
        FetchResult result = Fetch(address);
        loop.Post([this, address, serial, current, result = std::move(result)] {
            // This must come before any use of this, since the view may have been destroyed during
            // the fetch.
            const std::shared_ptr<int> live = current.lock();
            if (live == nullptr || *live != serial)
                return;
            // Cleared before the delegate is called, so the delegate finds the load already ended.
            // On failure the shown address and HTML stay as they were.
            m_Loading = false;
            if (!result.ok)
            {
                if (delegate != nullptr)
                    delegate->WebViewDidFailLoad(result.error);
                return;
            }
            m_ShownAddress = address;
            m_ShownHTML = result.body;
            if (delegate != nullptr)
                delegate->WebViewDidFinishLoad();
        });
    }).detach();
}

void WebPageView::LoadHTMLString(const std::string& html, const std::string& baseAddress)
{
    // Makes a fetch still under way outdated, so its page cannot replace this HTML later.
    ++*m_LoadSerial;
    m_Loading = false;
    m_ShownAddress = baseAddress;
    m_ShownHTML = html;
}

Button::Button(float x, float y, float width, float height) : host::View(x, y, width, height)
{
    kind = "Button";
    handlesTouches = true;
}
}  // namespace webview
