#pragma once

// The JSON codecs as their fuzz targets and the seed generator see them: the managed runtime started,
// and sample values (the SMS service's result messages, a contact, nested and escaped texts) that each
// codec's writer turns into its seeds.

#include "Platform/Dorvan/CoreLibrary/Dictionary.h"
#include "Platform/Dorvan/CoreLibrary/Hashtable.h"
#include "Platform/Dorvan/CoreLibrary/List.h"
#include "Platform/Dorvan/DorvanApi.h"
#include "Platform/Dorvan/Runtime.h"
#include "Scripts/Network/NetworkClasses.h"

#include <string>
#include <vector>

namespace fuzz
{
inline void StartJsonRuntime()
{
    GameNet::RegisterNetworkClasses();
    dorvan_start_runtime("DORVAN Root Domain");
}

inline dorvan::String* JsonText(const uint8_t* data, size_t size)
{
    return dorvan::NewStringUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
}

// Tables of text keys to values, lists and scalars: what both writers take.
inline std::vector<dorvan::Object*> JsonSampleValues(bool streamKinds)
{
    auto text = [](const char* utf8) { return dorvan::NewStringUtf8(utf8); };
    auto table = [&](std::initializer_list<std::pair<const char*, dorvan::Object*>> members) -> dorvan::Object* {
        if (streamKinds)
        {
            auto* object = dorvan::Dictionary<dorvan::String*, dorvan::Object*>::New();
            for (const auto& [name, value] : members)
                object->Set(text(name), value);
            return object;
        }
        dorvan::Hashtable* object = dorvan::Hashtable::New();
        for (const auto& [name, value] : members)
            object->Set(text(name), value);
        return object;
    };
    auto number = [&](int64_t value) -> dorvan::Object* {
        return streamKinds ? dorvan::BoxValue(value) : dorvan::BoxValue(static_cast<double>(value));
    };
    auto* list = dorvan::List<dorvan::Object*>::New();
    list->Add(number(-12));
    list->Add(dorvan::BoxValue(2.5));
    list->Add(dorvan::BoxValue(true));
    list->Add(nullptr);
    list->Add(text("tab\there \"quoted\" back\\slash \xC3\xA9 \xF0\x9F\x98\x80 /"));
    return {
        table({{"action", number(1)}, {"status", number(1)}, {"res", text("getCodeSuccess")}}),
        table({{"action", number(2)}, {"status", number(2)},
               {"res", text("{\"code\":468,\"domain\":\"sms\",\"userInfo\":\"wrong code\"}")}}),
        table({{"phoneNumber", text("13800000000")}, {"avatar", text("")}, {"nickName", text("Ada")}, {"uid", text("7")}}),
        table({{"name", text("Ada King")}, {"number", text("")}, {"email", text("ada@example.org")}}),
        table({{"cancelled", text("true")}}),
        table({{"zones", list}, {"nested", table({{"deeper", table({{"list", list}})}})}}),
        list,
        text("\x01\x1f\x7f"),
    };
}
}  // namespace fuzz
