#pragma once

// A view that shows web pages, as the shell's web overlay uses it: it fetches an address (libcurl, on a
// worker thread; the result comes back on the main run loop) and keeps the page it shows, or shows an
// HTML text it is given. Linux draws no pages: what a view shows is recorded for whoever looks (tests).
// Main thread, except the fetch itself.

#include "Platform/Host/Views.h"

#include <functional>
#include <memory>
#include <string>

namespace webview
{
class WebPageDelegate
{
public:
    virtual ~WebPageDelegate() = default;
    virtual void WebViewDidStartLoad() = 0;
    virtual void WebViewDidFinishLoad() = 0;
    virtual void WebViewDidFailLoad(const std::string& error) = 0;
};

class WebPageView : public host::View
{
public:
    WebPageView(float x, float y, float width, float height);
    ~WebPageView();

    bool scalesPageToFit = false;
    std::string backgroundColor = "white";
    WebPageDelegate* delegate = nullptr;

    // Starts loading the address; a load still under way is forgotten (its result is dropped).
    void LoadRequest(const std::string& address);
    // Shows the HTML text at once.
    void LoadHTMLString(const std::string& html, const std::string& baseAddress);

    bool IsLoading() const { return m_Loading; }
    // What the view shows: the page's address (empty for an HTML text) and its HTML.
    const std::string& ShownAddress() const { return m_ShownAddress; }
    const std::string& ShownHTML() const { return m_ShownHTML; }

private:
    std::string m_ShownAddress;
    std::string m_ShownHTML;
    bool m_Loading = false;
    // Each load's result reaches this view only while the view lives and started no later load.
    std::shared_ptr<int> m_LoadSerial = std::make_shared<int>(0);
};

// A push button (a rounded rectangle): a title and the action run when it is tapped.
class Button : public host::View
{
public:
    Button(float x, float y, float width, float height);
    std::string title;
    std::string backgroundColor = "clear";
    std::function<void()> onTouchUpInside;
    void TapForTesting()
    {
        if (onTouchUpInside)
            onTouchUpInside();
    }
};
}  // namespace webview
