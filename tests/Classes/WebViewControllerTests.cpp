// The web page overlay against a page server of the test's own on loopback: the page and its button on
// the key window, the status bar, the pause state put back on closing, the error page for an address
// nothing answers at (its description HTML-escaped), and a second load after closing.

#include "Classes/Vorna/WebViewController.h"
#include "Platform/Host/Clock.h"
#include "Platform/Host/RunLoop.h"
#include "tests/Runtime/WebRequests/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Stands in for the application shell: the overlay gets a window to put its views on, and two
// callbacks that record what it asks for. The clock is a real one because the pages travel over
// actual loopback sockets, whose replies do not follow a virtual clock.
struct WebOverlayTest : ::testing::Test
{
    void SetUp() override
    {
        host::SetMainRunLoop(&m_Loop);
        m_Shell.keyWindow = &m_Window;
        // Each call is appended, not just the last state kept, so a repeated or misplaced status
        // bar change makes the comparison fail.
        m_Shell.setStatusBarHidden = [this](bool hidden) { m_StatusBar.push_back(hidden ? "hidden" : "shown"); };
        m_Shell.setPlayerPause = [this](int state) { m_Pause = state; };
    }
    void TearDown() override { host::SetMainRunLoop(nullptr); }

    host::RealClock m_Clock;
    host::RunLoop m_Loop{m_Clock};
    host::Window m_Window;
    WebViewController::Shell m_Shell;
    std::vector<std::string> m_StatusBar;
    int m_Pause = 0;
};

TEST_F(WebOverlayTest, ShowsThePageUnderItsCloseButtonAndClosingPutsThePlayerBack)
{
    // Any target other than /news gets the second page, so the text shown tells which address was
    // really requested. Content-Length matches the page, which lets the client see where the body
    // ends.
    LoopbackHttpServer server{[](const LoopbackHttpServer::Request& request, LoopbackHttpServer::Connection& connection) {
        const std::string page = request.target == "/news" ? "<p>Harvest festival</p>" : "<p>Second page</p>";
        connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page);
    }};
    WebViewController overlay(m_Shell);
    EXPECT_EQ(nullptr, overlay.PageView().superview) << "nothing shown before a load";
    EXPECT_EQ("Close", overlay.CloseButton().title);
    // A value other than 0 and 1, so that putting back an earlier state could be told apart from
    // resuming: the check after closing wants 0, not 2.
    m_Pause = 2;  // paused by someone else
    overlay.Load(server.Url("/news"));
    ASSERT_EQ(2u, m_Window.subviews.size());
    EXPECT_EQ(&overlay.PageView(), m_Window.subviews[0]);
    EXPECT_EQ(&overlay.CloseButton(), m_Window.subviews[1]) << "the button above the page";
    EXPECT_EQ(16.0f, overlay.PageView().originY);
    EXPECT_EQ(448.0f, overlay.CloseButton().originY);
    // The status bar has already changed when Load returns, before the page has arrived.
    EXPECT_EQ(std::vector<std::string>{"shown"}, m_StatusBar);
    // Loading finishes only while the main loop runs. The checks below need the finished page,
    // hence the fatal assertion.
    ASSERT_TRUE(RunMainLoopUntil([&] { return !overlay.PageView().IsLoading(); }));
    EXPECT_EQ("<p>Harvest festival</p>", overlay.PageView().ShownHTML());
    EXPECT_EQ(server.Url("/news"), overlay.PageView().ShownAddress());

    overlay.CloseButton().TapForTesting();
    EXPECT_TRUE(m_Window.subviews.empty());
    EXPECT_EQ((std::vector<std::string>{"shown", "hidden"}), m_StatusBar);
    EXPECT_EQ(0, m_Pause) << "closing resumes the player, also one the page did not pause";

    // Shown again with a new address.
    m_Pause = 1;
    // The same overlay is used again, so closing must leave it fit for another load.
    overlay.Load(server.Url("/second"));
    EXPECT_EQ(2u, m_Window.subviews.size());
    ASSERT_TRUE(RunMainLoopUntil([&] { return !overlay.PageView().IsLoading(); }));
    EXPECT_EQ("<p>Second page</p>", overlay.PageView().ShownHTML());
    // Closed by a direct call this time and by a tap on the button above; both have to resume the
    // player.
    overlay.Close();
    EXPECT_EQ(0, m_Pause);
}

TEST_F(WebOverlayTest, AnAddressNothingAnswersAtShowsTheErrorPage)
{
    // A port that was just free: nothing listens there.
    int deadPort = 0;
    {
        // The server lives only inside these braces: it is asked for its port and destroyed before
        // the overlay tries to connect. Its handler is never meant to run.
        LoopbackHttpServer server{[](const LoopbackHttpServer::Request&, LoopbackHttpServer::Connection&) {}};
        deadPort = server.Port();
    }
    WebViewController overlay(m_Shell);
    overlay.Load("http://127.0.0.1:" + std::to_string(deadPort) + "/news");
    ASSERT_TRUE(RunMainLoopUntil([&] { return !overlay.PageView().IsLoading(); }));
    const std::string& page = overlay.PageView().ShownHTML();
    // Position 0 means that the page starts with this text, not merely that it contains it.
    EXPECT_EQ(0u, page.find("<html><center><font size=+5 color='red'>An error occurred:<br>")) << page;
    EXPECT_NE(std::string::npos, page.find("</font></center></html>"));
    // Prefix and suffix alone would have exactly this length, so a longer page proves that some
    // description stands between them, without fixing its wording.
    EXPECT_GT(page.size(), std::string("<html><center><font size=+5 color='red'>An error occurred:<br></font></center></html>").size())
        << "the platform's description of the error";
    EXPECT_EQ(2u, m_Window.subviews.size()) << "the overlay stays until it is closed";

    // Angle brackets, ampersand and apostrophe are each escaped once; the ampersands that the
    // escapes themselves bring in must not be escaped again.
    EXPECT_EQ("<html><center><font size=+5 color='red'>An error occurred:<br>&lt;b&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;</font></center></html>",
              WebViewController::ErrorPage("<b>Tom & Jerry's</b>"));
}
}  // namespace
