/*
 * Keeps a shader's messages in a std::set ordered by kind, line and text, so inserting a record
 * that matches another in all three changes nothing.
 */
#include "Runtime/Shaders/Prismel/ShaderErrors.h"

bool ShaderError::operator<(const ShaderError& other) const
{
    if (warning != other.warning)
        return !warning;
    if (line != other.line)
        return line < other.line;
    return message < other.message;
}

void ShaderErrors::AddError(const std::string& message, int32_t line, bool warning)
{
    m_Errors.insert(ShaderError{message, line, warning});
}

bool ShaderErrors::HasErrors() const
{
    // Errors sort first, so the first record decides.
    return !m_Errors.empty() && !m_Errors.begin()->warning;
}
