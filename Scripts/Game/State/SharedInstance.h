#pragma once

// The game's plain shared objects (not components): one instance per type, made through the type's
// parameterless constructor on first use and kept for the life of the process (held by a handle the
// collector sees, never released). Main thread only.

#include "Platform/Dorvan/Runtime.h"

namespace FarmGame
{
template<class T>
class SharedInstance
{
public:
    static T* get_Instance()
    {
        static uint32_t handle = 0;
        if (handle == 0)
        {
            T* made = dorvan::New<T>();
            made->Ctor();
            handle = dorvan::NewHandle(made);
        }
        return static_cast<T*>(dorvan::HandleTarget(handle));
    }
};
}  // namespace FarmGame
