#pragma once

// Building a scene of game objects from a test: a fixture base over any player-level fixture.

#include "Runtime/Core/Objects/ClassRegistry.h"
#include "Runtime/Player/AddComponent.h"
#include "Runtime/Player/GameObject.h"
#include "Runtime/Player/Transform.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

template<class Base>
class SceneObjectTest : public Base
{
protected:
    // A game object with a Transform at the position and the named components, each of which must be
    // added.
    GameObject& Make(const char* name, std::initializer_list<const char*> components,
                     const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        gameObject->GetTransform()->SetPosition(position);
        for (const char* component : components)
        {
            std::string error;
            EXPECT_NE(AddComponent(*gameObject, StringToClassID(component), error), nullptr) << component << error;
        }
        return *gameObject;
    }

    // The game object's component of class T or a class derived from it (which must be there).
    template<class T>
    static T& Get(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.FindComponentDerivedFrom(T::kClassID));
    }
};
