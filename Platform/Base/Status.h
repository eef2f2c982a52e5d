#pragma once

// The one status type of the platform stand-ins (audio, physics, host, managed runtime). A call that can
// fail answers a Status: ok, or a code saying what kind of failure and an optional detail naming what
// failed. A status is a value: cheap to return when ok (no allocation), and it must be looked at.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>

namespace platform
{
// What kind of failure. Callers branch on a few of these (kInvalidHandle: "the object no longer exists";
// kUnsupportedFormat: "no decoder for this data"; kEndOfData: "fewer bytes than needed").
enum class StatusCode : uint8_t
{
    kOk = 0,
    kFailed,                // nothing more specific applies; the detail says what
    kInvalidArgument,
    kInvalidOperation,      // not allowed in the object's current state
    kInvalidHandle,         // the object no longer exists (a channel that finished or was stopped)
    kNotFound,
    kReadFailed,            // the data could not be read or is malformed
    kWriteFailed,
    kSeekFailed,
    kEndOfData,             // fewer bytes than needed: a short read or truncated data
    kUnsupportedFormat,
    kUnsupported,
    kOutOfMemory,
    kNotReady,              // the data is not there yet (a download still arriving)
    kNotInitialized,
    kAlreadyInitialized,
    kInitializationFailed,
    kOutputFailed,          // the output device could not be opened
    kNoFreeChannel,
    kNeedsSoftware,
    kCount
};

// The fixed text for a code; "Unknown error." for a value outside the enumeration.
const char* StatusCodeText(StatusCode code);
void PrintTo(StatusCode code, std::ostream* out);

class [[nodiscard]] Status
{
public:
    Status() = default;
    // Implicit, so that a function can `return StatusCode::kNotReady;`.
    Status(StatusCode code) : m_Code(code) {}
    Status(StatusCode code, std::string detail) : m_Code(code), m_Detail(std::move(detail)) {}

    static Status Ok() { return Status(); }

    bool IsOk() const { return m_Code == StatusCode::kOk; }
    StatusCode Code() const { return m_Code; }
    // What failed, when the failing call said; empty otherwise.
    const std::string& Detail() const { return m_Detail; }
    // The detail when there is one, else the code's fixed text.
    std::string Text() const { return m_Detail.empty() ? std::string(StatusCodeText(m_Code)) : m_Detail; }

    // Compares codes only: the detail is for people.
    bool operator==(StatusCode code) const { return m_Code == code; }
    bool operator==(const Status& other) const { return m_Code == other.m_Code; }

    // For a status the caller has decided not to act on; says so at the call.
    void Ignore() const {}

    // How test failures show a status.
    friend void PrintTo(const Status& status, std::ostream* out);

private:
    StatusCode m_Code = StatusCode::kOk;
    std::string m_Detail;
};
}
