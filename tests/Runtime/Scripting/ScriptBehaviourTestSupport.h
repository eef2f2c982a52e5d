#pragma once

// The script component tests' scene: the shared scripting scene over the test image, with a log of the
// callbacks and of the frame's points.

#include "tests/Runtime/Scripting/BehaviourTestScripts.h"
#include "tests/support/ScriptingSceneTest.h"

#include <string>
#include <vector>

// A call log as one line, entries separated by spaces.
inline std::string Joined(const std::vector<std::string>& log)
{
    std::string text;
    for (const std::string& entry : log)
        text += (text.empty() ? "" : " ") + entry;
    return text;
}

class ScriptBehaviourTest : public ScriptingSceneTest
{
protected:
    void RegisterManagedClasses() override
    {
        scriptingtest::RegisterScriptingTestImage();
        scriptingtest::RegisterScriptTestClasses();
        scriptingtest::RegisterBehaviourTestScripts();
        scriptingtest::Log().clear();
        scriptingtest::Actions().clear();
    }
    void MarkPoint(const std::string& point) override { Mark(point); }
    static void Mark(const std::string& point) { scriptingtest::Log().push_back("|" + point); }

    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(scriptingtest::Log());
        return log;
    }
};
