// The runtime's two boundaries, checked on the source tree: the engine reaches the runtime only through
// the native interface (the bindings under Runtime/Scripting may also use the managed types whose calls
// they implement), and managed code reaches the engine only through registered internal calls, so it
// includes no engine header.

#include "VornaTestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct IncludeRule
{
    const char* folder;     // checked recursively, relative to the source tree
    const char* exempt;     // a subfolder the rule does not cover, or null
    const char* forbidden;  // included paths starting with this are refused...
    const char* allowed;    // ...except this one, or null
};

const IncludeRule kRules[] = {
    {"Runtime", "Runtime/Scripting/", "Platform/Dorvan/", "Platform/Dorvan/DorvanApi.h"},
    {"Scripts", nullptr, "Runtime/", nullptr},
};

bool IsSource(const fs::path& path)
{
    const std::string extension = path.extension().string();
    return extension == ".h" || extension == ".hpp" || extension == ".cpp" || extension == ".c" || extension == ".inl";
}

// "file: included path" for every include the rule refuses.
std::vector<std::string> Violations(const fs::path& root, const IncludeRule& rule)
{
    static const std::regex kInclude(R"(^\s*#\s*include\s*[<"]([^>"]+)[>"])");
    std::vector<std::string> violations;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / rule.folder))
    {
        if (!entry.is_regular_file() || !IsSource(entry.path()))
            continue;
        const std::string relative = entry.path().lexically_relative(root).generic_string();
        if (rule.exempt != nullptr && relative.rfind(rule.exempt, 0) == 0)
            continue;
        std::ifstream file(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(file, line))
        {
            // Only a line that names "include" can be one: the rest skip the (slow) regular expression.
            if (line.find("include") == std::string::npos || !std::regex_search(line, match, kInclude))
                continue;
            const std::string included = match[1];
            if (included.rfind(rule.forbidden, 0) == 0 && (rule.allowed == nullptr || included != rule.allowed))
                violations.push_back(relative + ": " + included);
        }
    }
    return violations;
}

TEST(RuntimeBoundary, EngineUsesOnlyTheNativeInterfaceAndManagedCodeNoEngineHeader)
{
    const fs::path root = VORNA_SOURCE_DIR;
    for (const IncludeRule& rule : kRules)
    {
        ASSERT_TRUE(fs::is_directory(root / rule.folder)) << rule.folder;
        const std::vector<std::string> violations = Violations(root, rule);
        std::string listed;
        for (const std::string& violation : violations)
            listed += "\n  " + violation;
        EXPECT_TRUE(violations.empty()) << rule.folder << " may not include " << rule.forbidden
                                        << (rule.allowed ? std::string(" other than ") + rule.allowed : "") << ":"
                                        << listed;
    }
}
}  // namespace
