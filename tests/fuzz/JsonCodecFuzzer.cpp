// The SMS binding's JSON reader over any text: it must end with a value, null or a format error (a
// malformed number or escape), never a fault; what it reads must write, and the written text read back.

#include "Scripts/Network/Json/JsonCodec.h"
#include "tests/fuzz/JsonFuzzing.h"
#include "tests/fuzz/ManagedFuzzing.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::UseManagedCollector(argc, argv);
    fuzz::StartJsonRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    try
    {
        dorvan::Object* value = GameNet::JsonCodec::Decode(fuzz::JsonText(data, size));
        GameNet::JsonCodec::LastErrorSnippet();
        dorvan::String* written = GameNet::JsonCodec::Encode(value);
        if (!written)
            std::abort();  // everything the reader makes has a written form
        GameNet::JsonCodec::Decode(written);
        if (!GameNet::JsonCodec::LastDecodeSucceeded())
            std::abort();
    }
    catch (const dorvan::ManagedThrow&)
    {
    }
    return 0;
}
