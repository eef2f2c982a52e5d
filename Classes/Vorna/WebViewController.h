#pragma once

// A web page over the game: a page view and a "Close" button put straight onto the key window, with the
// status bar shown while the page is up. Closing takes both away, hides the status bar again and puts
// back the player's pause state from before the page was shown. A page that cannot be loaded is replaced
// by a small error page. Main thread.

#include "Platform/WebView/WebPageView.h"

#include <functional>
#include <string>

class WebViewController : public webview::WebPageDelegate
{
public:
    struct Shell
    {
        host::Window* keyWindow = nullptr;
        std::function<void(bool hidden)> setStatusBarHidden;
        std::function<void(int)> setPlayerPause;
    };

    explicit WebViewController(Shell shell);
    ~WebViewController() override;
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Shows the overlay and starts loading the address.
    void Load(const std::string& address);
    // The close button's action.
    void Close();

    webview::WebPageView& PageView() { return m_WebView; }
    webview::Button& CloseButton() { return m_CloseButton; }

    // The error page for a description of what went wrong (HTML-escaped into it).
    static std::string ErrorPage(const std::string& error);

    void WebViewDidStartLoad() override {}
    void WebViewDidFinishLoad() override {}
    void WebViewDidFailLoad(const std::string& error) override;

private:
    Shell m_Shell;
    webview::WebPageView m_WebView;
    webview::Button m_CloseButton;
};
