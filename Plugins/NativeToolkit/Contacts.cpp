/*
 * Turns the contact the host reports as picked into JSON and sends it to the toolkit's script
 * object as OnPickContactFinished, either as a cancelled marker or as an object with name, number
 * and email.
 */
#include "Plugins/NativeToolkit/NativeToolkitPlugin.h"

#include "Platform/Host/DeviceServices.h"
#include "Runtime/Core/Utilities/LogAssert.h"
#include "Runtime/MessageQueue/NativeMessageQueue.h"

#include <nlohmann/json.hpp>

namespace
{
// The platform's JSON writer in its pretty-printed form: indented, one member a line.
void SendContactAnswer(const nlohmann::json& answer)
{
    std::string text;
    try
    {
        // dump throws on text that is not valid UTF-8. The catch below then logs the error and
        // returns, so no message is sent.
        text = answer.dump(2);
    }
    catch (const nlohmann::json::exception& error)
    {
        PrintConsole("Got an error: %s\n", error.what());
        return;
    }
    SendNativeMessage(kNativeToolkitObject, "OnPickContactFinished", text.c_str());
}
}  // namespace

void pickContact()
{
    const std::optional<host::Contact>& person = host::GetPickedContact();
    if (!person)
    {
        SendContactAnswer({{"cancelled", "true"}});
        return;
    }
    // The name counts as missing without a first name.
    std::string name;
    if (person->firstName)
        name = person->lastName ? *person->firstName + " " + *person->lastName : *person->firstName;
    // Only the first number and first address are used. A contact without one gives an empty text,
    // so the members stay present.
    const std::string number = person->phoneNumbers.empty() ? std::string() : person->phoneNumbers.front();
    const std::string email = person->emailAddresses.empty() ? std::string() : person->emailAddresses.front();
    SendContactAnswer({{"name", name}, {"number", number}, {"email", email}});
}
