#include "Runtime/Player/Transform.h"

#include "Runtime/Core/Objects/ClassRegistry.h"

#include <cmath>

int Transform::FindChildIndex(const Transform* child) const
{
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        if (m_Children[i].Get() == child)
            return static_cast<int>(i);
    }
    return -1;
}

void Transform::RemoveChildInternal(int index)
{
    m_Children.erase(m_Children.begin() + index);
}

void Transform::UpdateScaleKind()
{
    const float tolerance = 1e-6f;
    m_UniformScale = std::fabs(m_LocalScale.x - m_LocalScale.y) <= tolerance &&
                     std::fabs(m_LocalScale.x - m_LocalScale.z) <= tolerance;
}

void Transform::AddToClassRegistry()
{
    RegisterClassCallbacks(kClassID, &Transform::RegisterClass, nullptr, nullptr, nullptr);
}

void Transform::RegisterClass()
{
    RegisterClassAfterBase<Transform, Component>(&ProduceObjectOfClass<Transform>, false);
}
