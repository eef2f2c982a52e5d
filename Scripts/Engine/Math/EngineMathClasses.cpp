/*
 * Hands the StaticClass addresses of the twelve maths types to the runtime in a single
 * RegisterClasses call. The definitions stay in each type's own source file, so a new maths type
 * needs both a definition there and an entry in this list.
 */
#include "Scripts/Engine/Math/EngineMathClasses.h"

#include "Scripts/Engine/Math/Bounds.h"
#include "Scripts/Engine/Math/Color.h"
#include "Scripts/Engine/Math/Mathf.h"
#include "Scripts/Engine/Math/Matrix4x4.h"
#include "Scripts/Engine/Math/Plane.h"
#include "Scripts/Engine/Math/Quaternion.h"
#include "Scripts/Engine/Math/Ray.h"
#include "Scripts/Engine/Math/Rect.h"
#include "Scripts/Engine/Math/Vector.h"

namespace VornaEngine
{
void RegisterEngineMathClasses()
{
    dorvan::RegisterClasses({&Mathf::StaticClass, &Vector2::StaticClass, &Vector3::StaticClass, &Vector4::StaticClass,
                             &Quaternion::StaticClass, &Matrix4x4::StaticClass, &Color::StaticClass,
                             &Color32::StaticClass, &Rect::StaticClass, &Bounds::StaticClass, &Ray::StaticClass,
                             &Plane::StaticClass});
}
}  // namespace VornaEngine
