/*
 * Turns status codes into fixed English texts and writes codes and statuses to a stream. The text
 * comes from a table indexed by the code's number, and both print functions go through that
 * lookup, so a code reads the same wherever it is printed.
 */
#include "Platform/Base/Status.h"

#include <ostream>

namespace platform
{
namespace
{
// Entries must follow the order of the enumeration: the assertion below compares the number of
// entries, not which text belongs to which code.
const char* const kStatusCodeTexts[] = {
    "No errors.",
    "The operation failed.",
    "An invalid parameter was passed to this function.",
    "The operation is not allowed in the object's current state.",
    "An invalid object handle was used (the object finished or was released).",
    "File not found.",
    "Error reading a file or its data is malformed.",
    "Error writing a file.",
    "Couldn't perform a seek operation.",
    "End of file unexpectedly reached while trying to read essential data (truncated data?).",
    "Unsupported file or audio format.",
    "A command was issued that is not supported.",
    "Not enough memory or resources.",
    "Operation could not be performed because the data is not ready yet.",
    "The system was not initialised; call its initialisation first.",
    "The system was already initialised.",
    "Initialisation failed.",
    "Error initialising the output device.",
    "Error trying to allocate a channel.",
    "Tried to use a feature that requires the software engine.",
};
static_assert(sizeof(kStatusCodeTexts) / sizeof(kStatusCodeTexts[0]) == size_t(StatusCode::kCount),
              "one text per status code");
}

const char* StatusCodeText(StatusCode code)
{
    // A number cast from outside the enumeration, such as 200, fails the bound test and never
    // reaches the table.
    const size_t index = size_t(code);
    return index < size_t(StatusCode::kCount) ? kStatusCodeTexts[index] : "Unknown error.";
}

void PrintTo(StatusCode code, std::ostream* out)
{
    *out << "StatusCode " << int(code) << " (" << StatusCodeText(code) << ")";
}

void PrintTo(const Status& status, std::ostream* out)
{
    // With kNotFound and the detail "a.txt" this prints "StatusCode 5 (File not found.): a.txt".
    PrintTo(status.m_Code, out);
    if (!status.m_Detail.empty())
        *out << ": " << status.m_Detail;
}
}
