#include "Scripts/Engine/Math/Ray.h"

#include "Scripts/Engine/Math/StringFormat.h"

namespace VornaEngine
{
std::string Ray::ToString() const
{
    return StringFormat::Format("Ray(origin {0}, direction {1})", { origin.ToString(), direction.ToString() });
}
}
