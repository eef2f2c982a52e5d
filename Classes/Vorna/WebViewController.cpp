/*
 * Lays a web page and a close button over the key window and reaches the rest of the application
 * only through the callbacks in Shell. Load puts up both views, shows the status bar and starts
 * the request; a failed load comes back through the delegate and swaps in an error page. Close
 * undoes the display but keeps both views, so Load can be called again.
 */
#include "Classes/Vorna/WebViewController.h"

#include "Runtime/Player/PlayerStartup.h"

// Points, for a 320 x 480 window: the page under the status bar, the button along the bottom.
WebViewController::WebViewController(Shell shell)
    : m_Shell(std::move(shell)), m_WebView(0.0f, 16.0f, 320.0f, 432.0f), m_CloseButton(0.0f, 448.0f, 320.0f, 32.0f)
{
    m_WebView.backgroundColor = "white";
    m_WebView.scalesPageToFit = true;
    m_WebView.delegate = this;
    m_CloseButton.title = "Close";
    m_CloseButton.backgroundColor = "clear";
    m_CloseButton.onTouchUpInside = [this] { Close(); };
}

WebViewController::~WebViewController()
{
    // Cleared first, so the page view cannot call back into a controller that is being destroyed.
    m_WebView.delegate = nullptr;
    m_WebView.RemoveFromSuperview();
    m_CloseButton.RemoveFromSuperview();
}

void WebViewController::Load(const std::string& address)
{
    // Without a key window nothing is shown, yet the request still starts.
    if (m_Shell.keyWindow != nullptr)
    {
        // The button after the page, so that it lies above it.
        m_Shell.keyWindow->AddSubview(m_WebView);
        m_Shell.keyWindow->AddSubview(m_CloseButton);
    }
    if (m_Shell.setStatusBarHidden)
        m_Shell.setStatusBarHidden(false);
    m_WebView.LoadRequest(address);
}

void WebViewController::Close()
{
    m_WebView.RemoveFromSuperview();
    m_CloseButton.RemoveFromSuperview();
    if (m_Shell.setStatusBarHidden)
        m_Shell.setStatusBarHidden(true);
    // Closing resumes the player, whoever paused it.
    if (m_Shell.setPlayerPause)
        m_Shell.setPlayerPause(kPlayerRunning);
}

// Escapes in a single pass over the input, so the ampersands it adds are not escaped again: "a<b &
// c" becomes "a&lt;b &amp; c".
std::string WebViewController::ErrorPage(const std::string& error)
{
    std::string escaped;
    for (char c : error)
    {
        switch (c)
        {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return "<html><center><font size=+5 color='red'>An error occurred:<br>" + escaped + "</font></center></html>";
}

void WebViewController::WebViewDidFailLoad(const std::string& error)
{
    m_WebView.LoadHTMLString(ErrorPage(error), "");
}
