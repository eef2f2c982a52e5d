#pragma once

// Number formatting and parsing as the managed value types do it with the invariant culture:
// Int32.ToString, Single.ToString (7 significant digits), Double.ToString (15), and the Parse and
// TryParse operations (leading and trailing white space allowed, a leading sign, digits; floating
// point also with a fraction and an exponent).

#include "Platform/Dorvan/Runtime.h"

namespace dorvan
{
String* ToString(int32_t value);
String* ToString(int64_t value);
String* ToString(float value);
String* ToString(double value);
// Object.ToString for any object: a string itself, a boxed boolean as "True" or "False", boxed integers
// and floating-point values as above, anything else by its own ToString method or else its class's full
// name. Raises NullReferenceException for null.
String* ToString(Object* value);

// Parse raises ArgumentNullException, FormatException or OverflowException; TryParse answers false
// and leaves zero instead.
int32_t ParseInt32(const String* text);
bool TryParseInt32(const String* text, int32_t& value);
int64_t ParseInt64(const String* text);
bool TryParseInt64(const String* text, int64_t& value);
double ParseDouble(const String* text);
bool TryParseDouble(const String* text, double& value);
}  // namespace dorvan
