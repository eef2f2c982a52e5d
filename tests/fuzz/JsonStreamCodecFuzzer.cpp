// The toolkit bridge's JSON reader over any text: it must end with a value, null or a format error (a
// malformed unicode escape), never a fault; what it reads is written and the text read back.

#include "Scripts/Network/Json/JsonStreamCodec.h"
#include "tests/fuzz/JsonFuzzing.h"
#include "tests/fuzz/ManagedFuzzing.h"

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
        dorvan::Object* value = GameNet::JsonStreamCodec::Deserialize(fuzz::JsonText(data, size));
        GameNet::JsonStreamCodec::Deserialize(GameNet::JsonStreamCodec::Serialize(value));
    }
    catch (const dorvan::ManagedThrow&)
    {
    }
    return 0;
}
