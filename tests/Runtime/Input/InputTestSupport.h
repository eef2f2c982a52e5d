#pragma once

// A fixture with the input manager in slot 1 and a time manager on a scripted clock in slot 7.

#include "Runtime/Input/InputManager.h"
#include "tests/Runtime/Player/PlayerManagerTestSupport.h"

class InputManagerTest : public ScriptedTimeTest
{
protected:
    void SetUp() override
    {
        static const bool registered = (RegisterModule({&InputManager::AddToClassRegistry, nullptr}), true);
        (void)registered;
        ScriptedTimeTest::SetUp();
        input = &InstallManager<InputManager>(kInputManager);
    }

    // One frame of the given scaled seconds: the axes follow the keys, then what lasts a frame ends.
    void Frame(double seconds)
    {
        time->SetFrameTime(time->GetCurrentTime() + seconds);
        input->ProcessInput();
        input->ResetFrameInput();
    }

    InputAxis& AxisNamed(const std::string& name, int type)
    {
        for (InputAxis& axis : input->GetAxes())
        {
            if (axis.name == name && axis.type == type)
                return axis;
        }
        ADD_FAILURE() << name;
        return input->GetAxes().front();
    }

    InputManager* input = nullptr;
};
