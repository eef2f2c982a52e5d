// Errors take one way out: the error report (LogAssert.h). Checked on the source tree: engine, platform,
// shell, the program's entry and managed code write nothing to standard error or through the C library's
// printing, and no console print reads like an error or a warning. The few places below cannot use the
// report, each for the reason given.

#include "VornaTestPaths.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kErrorPathFolders[] = {"Runtime", "Platform", "Classes", "Program", "Scripts"};

struct ErrorPathAllowance
{
    const char* file;  // relative to the source tree
    const char* line;  // the offending line contains this
};

const ErrorPathAllowance kErrorPathAllowances[] = {
    // Where the console goes when standard output is no file: the report's own output.
    {"Runtime/PlatformDependent/PlatformSetup.cpp", "std::vfprintf(stderr, format, args)"},
    // The report allocates; these run inside the allocators or before they exist.
    {"Runtime/Core/Memory/MemoryManager.cpp", "the static placement area is too small"},
    {"Runtime/Core/Memory/Tlsf.cpp", "printf(\""},
    {"Runtime/Core/Memory/DynamicHeapAllocator.cpp", "DynamicHeapAllocator out of memory"},
    // The platform status sink lies below the core; its default output until the error report installs
    // itself.
    {"Platform/Base/StatusSink.cpp", "std::fprintf(stderr, \"%s"},
    // The audio library's debug trace, off unless asked for.
    {"Platform/Audio/AudioSystemState.h", "std::fprintf(stderr, \"audio: %s\\n\", text)"},
    // A manager missing from the settings file is made from code and said so on one console line, as
    // a note of what the start did, not an error.
    {"Runtime/Player/ManagerContext.cpp", "PrintConsole(\"Loading manager failed, creating from code %d\\n\", classID)"},
    // What the Metal device cannot build is printed on the console: a pipeline (once per pipeline key), a
    // program's entry point.
    {"Runtime/GfxDevice/Metal/StateCachesMetal.cpp", "PrintConsole(\"Metal: Error creating pipeline state: %s\\n%s\\n\""},
    {"Runtime/GfxDevice/Metal/GpuProgramMetal.cpp", "PrintConsole(\"Metal: Failed to get shader entry point '%s'\\n\""},
    // The player's messages to the user of its command line.
    {"Program/main.cpp", "std::fprintf(stderr, \"player: "},
    // A line of the application's life-cycle trace.
    {"Classes/Vorna/AppController.cpp", "WARNING -> applicationDidReceiveMemoryWarning()"},
    // The shell's platform classes print their own failures as lines of the platform's log, not as
    // engine reports: the social services, the host-address probe, the ads, the texture cache and the
    // video player.
    {"Classes/Social/GcLeaderboard.cpp", "PrintConsole(\"Failed to load scores %s\\n\""},
    {"Classes/Social/GameCenterPlatform.cpp", "PrintConsole(\"Failed to load achievement descriptions %s\\n\""},
    {"Classes/Social/GameCenterPlatform.cpp", "PrintConsole(\"Failed to load achievements %s\\n\""},
    {"Classes/Social/GameCenterPlatform.cpp", "PrintConsole(\"Failed to load scores %s\\n\""},
    {"Classes/Vorna/HostAddressLookup.cpp", "PrintConsole(\"getaddrinfo error: %s\\n\""},
    {"Classes/Vorna/AdWrappers.cpp", "PrintConsole(\"ADBannerView error: %s\\n\""},
    {"Classes/Vorna/AdWrappers.cpp", "PrintConsole(\"ADInterstitialAd error: %s\\n\""},
    {"Classes/Vorna/CVTextureCache.cpp", "PrintConsole(\"Error at CVOpenGLESTextureCacheCreate: %d\""},
    {"Classes/Vorna/CVTextureCache.cpp", "PrintConsole(\"Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\""},
    {"Classes/Vorna/VideoPlayer.cpp", "PrintConsole(\"[%s]Error: %s\\n\""},
    {"Classes/Vorna/GlesHelper.cpp", "PrintConsole(\"OpenGLES error 0x%04X in %s:%i\\n\""},
    // Notices the engine prints on the console as lines of its own, not as reports: shader and device
    // notices, the player's start-up failures, the native message queue's, the ping's and the interface
    // list's system-call failures.
    {"Runtime/Graphics/Device/GpuProgram.cpp", "PrintConsole(\"@TODO: found ATIfs1.0 shader"},
    {"Runtime/MessageQueue/NativeMessageQueue.cpp", "PrintConsole(\"SendMessage: object %s not found!\\n\""},
    {"Runtime/Networking/PingTime.cpp", "std::perror(\"Ping: "},
    {"Runtime/Networking/NetworkInterfaces.cpp", "std::perror(\"Error getting interface addresses\")"},
    {"Runtime/Networking/NetworkInterfaces.cpp", "PrintConsole(\"%s: inet_ntop failed!\\n\""},
    {"Runtime/Player/PlayerStartup.cpp", "PrintConsole(\"PlayerInitEngineNoGraphics: InitializeEngine failed\\n\""},
    {"Runtime/Player/PlayerStartup.cpp", "PrintConsole(\"PlayerInitEngineGraphics: InitializeEngineGraphics failed\\n\""},
    {"Runtime/Player/PlayerStartup.cpp", "PrintConsole(\"PlayerInitEngineGraphics: GPU not supported; %s\\n\""},
    {"Runtime/Graphics/Device/GpuProgram.cpp", "PrintConsole(\"Shader had programs with errors, disabling subshader\\n\""},
    {"Runtime/Shaders/Prismel/PrismelShaderBuilder.cpp", "PrintConsole(\"Shader '%s': fallback shader '%s' not found\\n\""},
    {"Runtime/Shaders/Prismel/PrismelShaderBuilder.cpp", "PrintConsole(\"Shader '%s': dependency '%s' shader '%s' not found\\n\""},
    {"Runtime/Shaders/Prismel/PrismelPass.cpp", "PrintConsole(\"WARNING: Shader \""},
    {"Runtime/GfxDevice/GLES/GraphicsCapsGLES.cpp", "PrintConsole(\"glGetString(GL_EXTENSIONS) - failure\""},
    {"Runtime/GfxDevice/GLES/FixedFunctionGLES.cpp", "PrintConsole(\"Error: Unsupported combiner source %d\\n\""},
    {"Runtime/GfxDevice/GLES30/DataBufferGLES30.cpp", "PrintConsole(\"ERROR: Invalid DataBufferGLES30 binding: %d\""},
    {"Runtime/GfxDevice/GLES30/DataBufferGLES30.cpp", "PrintConsole(\"ERROR: Invalid DataBufferGLES30 usage: %d\""},
    {"Runtime/GfxDevice/GLES30/TextureFormatsGLES30.cpp", "PrintConsole(\"WARNING: no native support for texture format %d, converting to %d!\\n\""},
    {"Runtime/GfxDevice/GLES30/TextureFormatsGLES30.cpp", "PrintConsole(\"WARNING: %s compressed texture format not supported, decompressing!\\n\""},
    {"Runtime/GfxDevice/Metal/FixedFunctionMetal.cpp", "PrintConsole(\"Error: Unsupported combiner source %d\\n\""},
    {"Runtime/GfxDevice/GLES20/GfxDeviceGLES20Textures.cpp", "PrintConsole(\"WARNING: PVRTC texture format is not supported, decompressing texture\\n\""},
    {"Runtime/GfxDevice/GLES20/GfxDeviceGLES20Textures.cpp", "PrintConsole(\"WARNING: DXT texture format is not supported, decompressing texture\\n\""},
    {"Runtime/GfxDevice/GLES20/GfxDeviceGLES20Textures.cpp", "PrintConsole(\"WARNING: ETC texture format is not supported, decompressing texture\\n\""},
    {"Runtime/GfxDevice/GLES20/GfxDeviceGLES20Textures.cpp", "PrintConsole(\"WARNING: ATC texture format is not supported, decompressing texture\\n\""},
};

bool IsErrorPathSource(const std::filesystem::path& path)
{
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".cpp" || extension == ".c" || extension == ".inl" ||
           extension == ".mm";
}

bool IsAllowedErrorPrint(const std::string& file, const std::string& line)
{
    for (const ErrorPathAllowance& allowance : kErrorPathAllowances)
        if (file == allowance.file && line.find(allowance.line) != std::string::npos)
            return true;
    return false;
}

// "file:line: text" for every line that prints an error past the report.
std::vector<std::string> ErrorPrintsPastTheReport(const std::filesystem::path& root)
{
    static const std::regex kRawPrint(R"((^|[^A-Za-z0-9_])(std::)?)"
                                      R"((v?fprintf\s*\(\s*stderr|fputs\s*\([^;]*stderr|)"
                                      R"(v?printf\s*\(|puts\s*\(|perror\s*\())"
                                      R"(|std::cerr|std::clog)");
    static const std::regex kErrorLikeConsolePrint(
        R"(PrintConsole\s*\(\s*"[^"]*([Ee]rror|ERROR|[Ww]arning|WARNING|[Ff]ail|not found|not supported|out of memory))");
    std::vector<std::string> found;
    for (const char* folder : kErrorPathFolders)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder))
        {
            if (!entry.is_regular_file() || !IsErrorPathSource(entry.path()))
                continue;
            const std::string relative = entry.path().lexically_relative(root).generic_string();
            if (relative == "Runtime/Core/Utilities/LogAssert.cpp")
                continue;
            std::ifstream file(entry.path());
            std::string line;
            for (int number = 1; std::getline(file, line); ++number)
            {
                const std::string code = line.substr(0, line.find("//"));
                // Both patterns need one of these words: most lines skip the (slow) regular expressions.
                const bool mayPrint = code.find("print") != std::string::npos || code.find("Print") != std::string::npos ||
                                      code.find("puts") != std::string::npos || code.find("perror") != std::string::npos ||
                                      code.find("cerr") != std::string::npos || code.find("clog") != std::string::npos;
                if (mayPrint && (std::regex_search(code, kRawPrint) || std::regex_search(code, kErrorLikeConsolePrint)) &&
                    !IsAllowedErrorPrint(relative, code))
                    found.push_back(relative + ":" + std::to_string(number) + ": " + line);
            }
        }
    }
    return found;
}

TEST(ErrorPath, ErrorsArePrintedOnlyThroughTheErrorReport)
{
    const std::filesystem::path root = VORNA_SOURCE_DIR;
    for (const char* folder : kErrorPathFolders)
        ASSERT_TRUE(std::filesystem::is_directory(root / folder)) << folder;
    std::string listed;
    for (const std::string& print : ErrorPrintsPastTheReport(root))
        listed += "\n  " + print;
    EXPECT_TRUE(listed.empty()) << "report errors with ReportError, ReportWarning or LogDiagnostic instead:" << listed;
}

// The patterns catch what they are meant to, and only that.
TEST(ErrorPath, TheTreeCheckTellsErrorPrintsFromOtherPrints)
{
    struct Case
    {
        const char* line;
        bool caught;
    };
    const Case cases[] = {
        {"    fprintf(stderr, \"bad\\n\");", true},
        {"    std::vfprintf(stderr, format, args);", true},
        {"    printf(\"%d\\n\", value);", true},
        {"    std::cerr << \"bad\";", true},
        {"    PrintConsole(\"Error: no such thing %d\\n\", id);", true},
        {"    PrintConsole(\"WARNING: texture format is not supported\\n\");", true},
        {"    PrintConsole(\"Requesting Resolution: %ux%u\\n\", width, height);", false},
        {"    std::snprintf(buffer, sizeof(buffer), \"%d\", value);", false},
        {"    std::string text = FormatToString(\"%d\", value);", false},
        {"    ReportError(\"Error: bad\", __LINE__);", false},
    };
    for (const Case& c : cases)
    {
        const TemporaryFolder tree;
        for (const char* folder : kErrorPathFolders)
            std::filesystem::create_directories(tree.PathTo(folder));
        tree.WriteFile("Runtime/Sample.cpp", std::string(c.line) + "\n");
        EXPECT_EQ(ErrorPrintsPastTheReport(tree.Path()).size(), c.caught ? 1u : 0u) << c.line;
    }
}
} // namespace
