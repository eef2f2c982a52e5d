// The XML data reader over any bytes: the document (up to a first zero byte) is read with record
// index -1 and 0, every lookup runs on it, and a path after the zero byte is selected below the top
// node. Malformed text, missing attributes and bad paths must end in managed exceptions, never a fault.

#include "Platform/Dorvan/CoreLibrary/Xml.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Exceptions.h"
#include "Scripts/Game/Data/XmlDataReader.h"
#include "Scripts/Game/GameAssembly.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/ManagedFuzzing.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::UseManagedCollector(argc, argv);
    fuzz::SilenceEngineReports();
    FarmGame::RegisterGameClasses();
    dorvan_start_runtime("DORVAN Root Domain");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ManagedInput input;
    const char* text = reinterpret_cast<const char*>(data);
    const char* zero = static_cast<const char*>(std::memchr(text, 0, size));
    const std::string document(text, zero ? size_t(zero - text) : size);
    const std::string path = zero ? std::string(zero + 1, text + size) : std::string("record");
    for (int32_t index : {-1, 0})
    {
        try
        {
            FarmGame::XmlDataReader* reader = FarmGame::XmlDataReader::FromText(dorvan::NewStringUtf8(document), index);
            for (int32_t i = -1; i < 4; ++i)
                if (dorvan::XmlNode* node = reader->GetNode(i))
                {
                    node->get_Name();
                    node->get_Value();
                    node->get_InnerText();
                }
            try
            {
                reader->FindByAttribute(dorvan::NewStringUtf8("id"), dorvan::NewStringUtf8("1"));
            }
            catch (const dorvan::ManagedThrow&)
            {
            }
            reader->SelectNode(dorvan::NewStringUtf8(path));
        }
        catch (const dorvan::ManagedThrow&)
        {
        }
    }
    return 0;
}
