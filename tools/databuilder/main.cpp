// databuilder <description.json> <bundle folder>: writes the bundle the description describes.

#include "tools/databuilder/BundleBuilder.h"

#include <cstdio>
#include <string>

// Starts the engine before building the bundle, and exits with 2 for a wrong argument count, 1 for
// a failed build.
int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: databuilder <description.json> <bundle folder>\n");
        return 2;
    }
    InitializeBuilderEngine();
    const std::string error = BuildBundle(argv[1], argv[2]);
    // BuildBundle reports failure only through its text, so empty means success.
    if (!error.empty())
    {
        std::fprintf(stderr, "databuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
