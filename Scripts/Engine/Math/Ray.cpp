/*
 * Formats a ray as text from the texts of its two vectors, and registers both fields under their
 * names.
 */
#include "Scripts/Engine/Math/Ray.h"

#include "Scripts/Engine/Math/EngineMathClasses.h"
#include "Scripts/Engine/Math/StringFormat.h"

namespace VornaEngine
{
std::string Ray::ToString() const
{
    return StringFormat::Format("Ray(origin {0}, direction {1})", { origin.ToString(), direction.ToString() });
}

DORVAN_DEFINE_VALUE_TYPE(Ray, "VornaEngine", "Ray", kEngineAssemblyName)
{
    c.Field("origin", &Ray::origin);
    c.Field("direction", &Ray::direction);
}
}
