#pragma once

#include <cstdint>
#include <set>
#include <string>

// One message about a shader: from the scanner and grammar with the source line, from the build with
// line -1 or 0.
struct ShaderError
{
    std::string message;
    int32_t line;
    bool warning;

    // Errors before warnings, then by line, then by message (byte-wise).
    bool operator<(const ShaderError& other) const;
};

// The errors and warnings collected while one shader is parsed and built. A message equal to one
// already held (same text, line and kind) is kept once.
class ShaderErrors
{
public:
    void AddError(const std::string& message, int32_t line, bool warning);
    void Clear() { m_Errors.clear(); }
    // True when at least one record is an error rather than a warning.
    bool HasErrors() const;
    const std::set<ShaderError>& GetErrors() const { return m_Errors; }

private:
    std::set<ShaderError> m_Errors;
};
