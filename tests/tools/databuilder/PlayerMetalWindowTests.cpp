// The player in a window on a device profile with a Metal GPU: the main display's drawables reach the
// window. The test starts a virtual X server of its own, plays the sample bundle in a window on it and
// reads the window's pixels back from the server.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/tools/databuilder/BundleTestSupport.h"

#include "tests/tools/databuilder/SceneRunSupport.h"

#include <gtest/gtest.h>

#if VORNA_TEST_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// X11's headers put names at global scope (Font, Status, Window, macros) that the engine's headers use
// too: the using-directive keeps this file out of the folder's batches, so it is compiled alone.
using namespace std::chrono_literals;

namespace
{
#if VORNA_TEST_X11

// A child process of the test's, ended (terminated, then killed) when the object goes.
class ChildMetalWindow
{
public:
    ChildMetalWindow(std::vector<std::string> arguments, const std::vector<std::string>& environment,
                     const std::string& output, int keepFd = -1)
    {
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string variable(*entry);
            bool replaced = false;
            for (const std::string& wanted : environment)
                replaced = replaced || variable.substr(0, variable.find('=') + 1) == wanted.substr(0, wanted.find('=') + 1);
            if (!replaced)
                variables.push_back(variable);
        }
        for (const std::string& wanted : environment)
            if (wanted.back() != '=')   // "NAME=" only takes the variable away
                variables.push_back(wanted);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (keepFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
        if (posix_spawn(&m_Pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_Pid = -1;
        m_Started = m_Pid > 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ChildMetalWindow()
    {
        if (!Running())
            return;
        kill(m_Pid, SIGTERM);
        for (int i = 0; i < 100 && Running(); ++i)
            std::this_thread::sleep_for(50ms);
        if (Running())
        {
            kill(m_Pid, SIGKILL);
            waitpid(m_Pid, nullptr, 0);
        }
    }
    ChildMetalWindow(const ChildMetalWindow&) = delete;
    ChildMetalWindow& operator=(const ChildMetalWindow&) = delete;
    bool Started() const { return m_Started; }
    // Reaps the child once it has ended; its ID is never used after that.
    bool Running()
    {
        if (m_Pid > 0 && waitpid(m_Pid, nullptr, WNOHANG) != 0)
            m_Pid = -1;
        return m_Pid > 0;
    }

private:
    pid_t m_Pid = -1;
    bool m_Started = false;
};

// The top-level window of the server named `name`, if it is mapped.
std::optional<Window> FindMetalWindow(Display* display, const char* name)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return std::nullopt;
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i)
    {
        char* title = nullptr;
        XWindowAttributes attributes{};
        if (XFetchName(display, children[i], &title) != 0 && title != nullptr)
        {
            if (std::strcmp(title, name) == 0 && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable)
                found = children[i];
            XFree(title);
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

struct WindowPixelsMetal
{
    int width = 0;
    int height = 0;
    std::vector<std::array<int, 3>> rgb;   // top row first
    std::array<int, 3> At(int x, int y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

// Whether an X request failed since the handler was set.
bool gMetalWindowXError = false;
int RecordMetalWindowXError(Display*, XErrorEvent*)
{
    gMetalWindowXError = true;
    return 0;
}

// The window's pixels, or none while it cannot be read: the player may resize or unmap it between the size
// query and the read, which the server answers with an error that must not end the test.
WindowPixelsMetal ReadMetalWindow(Display* display, Window window)
{
    WindowPixelsMetal pixels;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= 0 || attributes.height <= 0)
        return pixels;
    XSync(display, False);
    gMetalWindowXError = false;
    const auto previousHandler = XSetErrorHandler(&RecordMetalWindowXError);
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                              ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    if (image != nullptr && gMetalWindowXError)
    {
        XDestroyImage(image);
        image = nullptr;
    }
    if (image == nullptr)
        return pixels;
    pixels.width = attributes.width;
    pixels.height = attributes.height;
    pixels.rgb.reserve(size_t(pixels.width) * size_t(pixels.height));
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const unsigned long pixel = XGetPixel(image, x, y);
            pixels.rgb.push_back({int((pixel & image->red_mask) >> __builtin_ctzl(image->red_mask)),
                                  int((pixel & image->green_mask) >> __builtin_ctzl(image->green_mask)),
                                  int((pixel & image->blue_mask) >> __builtin_ctzl(image->blue_mask))});
        }
    XDestroyImage(image);
    return pixels;
}

bool NearMetalWindow(const std::array<int, 3>& a, const std::array<int, 3>& b)
{
    for (size_t c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > 2)
            return false;
    return true;
}

// On "iphone6s" the sample scene plays on Metal in a window of the screen's pixel size, scaled down to
// fit the virtual display; the window shows the scene's frames: the camera's background at the corners,
// something else in the middle. Before the drawables reached the window it stayed black.
TEST(PlayerMetalWindow, TheWindowShowsTheMainDisplaysDrawables)
{
    if (std::system("command -v Xvfb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    TemporaryFolder folder;
    int displayPipe[2];
    ASSERT_EQ(pipe(displayPipe), 0);
    // The server writes the display number it took to descriptor 3.
    std::optional<ChildMetalWindow> server;
    server.emplace(std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24",
                                            "-nolisten", "tcp"},
                   std::vector<std::string>{}, folder.PathTo("xvfb.log"), displayPipe[1]);
    close(displayPipe[1]);
    ASSERT_TRUE(server->Started());
    std::string number;
    char c = 0;
    while (read(displayPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(displayPipe[0]);
    ASSERT_FALSE(number.empty()) << "the virtual X server did not start";
    const std::string displayName = ":" + number;
    Display* display = XOpenDisplay(displayName.c_str());
    ASSERT_NE(display, nullptr);

    // The window must not follow a display, driver or EGL platform of the environment the tests run in.
    ChildMetalWindow player({kPlayerProgram, "--bundle", kSampleBundle, "--container", folder.PathTo("container"),
                             "--device", "iphone6s", "--frames", "100000"},
                            {"DISPLAY=" + displayName, "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "EGL_PLATFORM=",
                             "SDL_VIDEO_X11_FORCE_EGL="},
                            folder.PathTo("player.log"));
    ASSERT_TRUE(player.Started());
    const std::array<int, 3> background = {51, 102, 153};
    WindowPixelsMetal pixels;
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!shown && std::chrono::steady_clock::now() < deadline && player.Running())
    {
        std::this_thread::sleep_for(250ms);
        const std::optional<Window> window = FindMetalWindow(display, "player");
        if (!window)
            continue;
        pixels = ReadMetalWindow(display, *window);
        shown = pixels.width > 4 && pixels.height > 4 && NearMetalWindow(pixels.At(1, 1), background) &&
                NearMetalWindow(pixels.At(pixels.width - 2, pixels.height - 2), background);
    }
    XCloseDisplay(display);
    std::ifstream log(folder.PathTo("player.log"));
    const std::string output((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(shown) << "the window never showed the scene; last read " << pixels.width << "x" << pixels.height
                       << "\n" << output;
    EXPECT_NE(output.find("Initializing Metal device caps"), std::string::npos) << output;
    EXPECT_EQ(output.find("playing headless"), std::string::npos) << output;
    // The window has the shape of the screen's 750 x 1334 pixels, turned with the interface (the sample
    // plays in landscape), larger than its size in points and within the 1280 x 1024 display; the scene
    // is drawn over all of it, not only over a part.
    EXPECT_GT(pixels.width, pixels.height);
    EXPECT_NEAR(double(pixels.width) / double(pixels.height), 1334.0 / 750.0, 0.01);
    EXPECT_GT(pixels.width, 667);
    EXPECT_LE(pixels.width, 1280);
    EXPECT_LE(pixels.height, 1024);
    EXPECT_TRUE(NearMetalWindow(pixels.At(pixels.width - 2, 1), background));
    EXPECT_TRUE(NearMetalWindow(pixels.At(1, pixels.height - 2), background));
    EXPECT_FALSE(NearMetalWindow(pixels.At(pixels.width / 2, pixels.height / 2), background));
}
#endif
} // namespace
