/*
 * Gives the six server settings their storage and registers each as a static field by name, so the
 * runtime and C++ code reach the same pointers.
 */
#include "Scripts/Network/Client/ServerConfig.h"

namespace GameNet
{
dorvan::String* ServerConfig::serverHost = nullptr;
dorvan::String* ServerConfig::serverPort = nullptr;
dorvan::String* ServerConfig::photoBaseUrl = nullptr;
dorvan::String* ServerConfig::photoUploadUrl = nullptr;
dorvan::String* ServerConfig::remoteSwitch = nullptr;
dorvan::String* ServerConfig::photoNamePrefix = nullptr;

DORVAN_DEFINE_CLASS(ServerConfig, "", "ServerConfig", "Assembly-CSharp", dorvan::Object)
{
    c.Constructor<&ServerConfig::Ctor>();
    // Each name is paired by hand with a member's address; a mismatch between them would still
    // compile.
    c.StaticField("serverHost", &ServerConfig::serverHost);
    c.StaticField("serverPort", &ServerConfig::serverPort);
    c.StaticField("photoBaseUrl", &ServerConfig::photoBaseUrl);
    c.StaticField("photoUploadUrl", &ServerConfig::photoUploadUrl);
    c.StaticField("remoteSwitch", &ServerConfig::remoteSwitch);
    c.StaticField("photoNamePrefix", &ServerConfig::photoNamePrefix);
}
}  // namespace GameNet
