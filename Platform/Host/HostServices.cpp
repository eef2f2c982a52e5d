/*
 * Keeps process-wide settings in atomics, so that threads read and set them without a lock, and
 * turns an uncaught exception into a report for one installed handler. The first handler set hooks
 * std::terminate; when an exception then goes uncaught, the hook builds the report, calls the
 * handler and goes on to the terminate handler that was there before. A failed assertion is thrown
 * as an exception and takes the same path if nothing catches it.
 */
#include "Platform/Host/HostServices.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fontconfig/fontconfig.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace host
{
namespace
{
std::atomic<UncaughtExceptionHandler> gExceptionHandler{nullptr};
std::atomic<bool> gTerminateHookInstalled{false};
std::terminate_handler gPreviousTerminate = nullptr;
std::atomic<bool> gIdleTimerDisabled{false};
std::atomic<MediaAuthorization> gAuthorization[2] = {MediaAuthorization::kAuthorized, MediaAuthorization::kAuthorized};

std::string CallStackSymbols()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    char** symbols = backtrace_symbols(frames, count);
    std::string text;
    // backtrace_symbols gives null when it cannot allocate; the text is then empty.
    for (int i = 0; symbols != nullptr && i < count; ++i)
    {
        text += symbols[i];
        text += '\n';
    }
    // The array and its strings are one block, so this single free releases them all.
    std::free(symbols);
    return text;
}

[[noreturn]] void TerminateWithHandler()
{
    UncaughtExceptionHandler handler = gExceptionHandler.load();
    std::exception_ptr current = std::current_exception();
    // std::terminate also runs with no exception in flight, as when a joinable std::thread is
    // destroyed; the handler is skipped then.
    if (handler != nullptr && current != nullptr)
    {
        UncaughtException report;
        const std::type_info* type = abi::__cxa_current_exception_type();
        int status = 0;
        char* demangled = type != nullptr ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
        report.name = demangled != nullptr ? demangled : type != nullptr ? type->name() : "unknown";
        std::free(demangled);
        try
        {
            // Rethrowing is how the object behind the exception_ptr is reached; a type not derived
            // from std::exception leaves the reason empty.
            std::rethrow_exception(current);
        }
        catch (const std::exception& exception)
        {
            report.reason = exception.what();
        }
        catch (...)
        {
        }
        report.callStackSymbols = CallStackSymbols();
        handler(report);
    }
    if (gPreviousTerminate != nullptr)
        gPreviousTerminate();
    std::abort();
}
} // namespace

// Null strings become empty ones, because a std::string must not be built from a null pointer.
AssertionFailure::AssertionFailure(const char* method, const char* file, int line, const char* description)
    : std::logic_error(description != nullptr ? description : ""),
      m_Method(method != nullptr ? method : ""),
      m_File(file != nullptr ? file : ""),
      m_Line(line)
{
}

void HandleAssertionFailure(const char* method, const char* file, int line, const char* description)
{
    throw AssertionFailure(method, file, line, description);
}

UncaughtExceptionHandler GetUncaughtExceptionHandler()
{
    return gExceptionHandler.load();
}

void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    gExceptionHandler.store(handler);
    // The exchange lets just the first call install the hook. A second set_terminate would return
    // TerminateWithHandler itself as the previous handler, and it would then call itself without
    // end.
    if (!gTerminateHookInstalled.exchange(true))
        gPreviousTerminate = std::set_terminate(TerminateWithHandler);
}

bool IsIdleTimerDisabled()
{
    return gIdleTimerDisabled.load();
}

void SetIdleTimerDisabled(bool disabled)
{
    gIdleTimerDisabled.store(disabled);
}

MediaAuthorization GetMediaAuthorization(MediaKind kind)
{
    return gAuthorization[static_cast<int>(kind)].load();
}

void SetMediaAuthorization(MediaKind kind, MediaAuthorization status)
{
    gAuthorization[static_cast<int>(kind)].store(status);
}

std::vector<std::string> GetSystemFontFolders()
{
    std::vector<std::string> folders;
    // The configuration is loaded for this call alone and owned here; the folder names are copied
    // into strings before it is destroyed.
    FcConfig* config = FcInitLoadConfig();
    if (config == nullptr)
        return folders;
    FcStrList* list = FcConfigGetFontDirs(config);
    while (FcChar8* folder = list != nullptr ? FcStrListNext(list) : nullptr)
        folders.emplace_back(reinterpret_cast<const char*>(folder));
    if (list != nullptr)
        FcStrListDone(list);
    FcConfigDestroy(config);
    return folders;
}
} // namespace host
