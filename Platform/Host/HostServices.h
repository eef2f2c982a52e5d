#pragma once

#include <stdexcept>
#include <string>
#include <vector>

// Small services of the platform that have no Linux counterpart of their own.
namespace host
{
// An uncaught native exception as the platform reports it to its handler.
struct UncaughtException
{
    std::string name;              // the exception's type
    std::string reason;            // its message
    std::string callStackSymbols;  // one frame a line
};

using UncaughtExceptionHandler = void (*)(const UncaughtException&);

// The process's uncaught-exception handler: called with the exception that is about to end the
// process (from std::terminate), before it aborts. Null by default.
UncaughtExceptionHandler GetUncaughtExceptionHandler();
void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler);

// A programming error that the platform's assertion handler raises: the failed condition's message
// as what(), with the method, the source file and the line that asserted. Nobody catches it in this
// program, so it ends the process through the uncaught-exception handler above.
class AssertionFailure : public std::logic_error
{
public:
    AssertionFailure(const char* method, const char* file, int line, const char* description);
    const std::string& Method() const { return m_Method; }
    const std::string& File() const { return m_File; }
    int Line() const { return m_Line; }

private:
    std::string m_Method;
    std::string m_File;
    int m_Line;
};

// The assertion handler: raises AssertionFailure.
[[noreturn]] void HandleAssertionFailure(const char* method, const char* file, int line, const char* description);

// Whether the application keeps the screen from dimming and locking.
bool IsIdleTimerDisabled();
void SetIdleTimerDisabled(bool disabled);

// The user's answer about capture devices. A fresh host answers kAuthorized: nothing asks the user.
enum class MediaAuthorization
{
    kNotDetermined,
    kRestricted,
    kDenied,
    kAuthorized,
};
enum class MediaKind
{
    kVideo,
    kAudio,
};
MediaAuthorization GetMediaAuthorization(MediaKind kind);
void SetMediaAuthorization(MediaKind kind, MediaAuthorization status);

// The folders fontconfig searches for fonts, in its order.
std::vector<std::string> GetSystemFontFolders();
} // namespace host
