/*
 * Hands the runtime one list of class accessors covering the wire format, the schemas, the client,
 * both JSON codecs, SMS verification and the native toolkit. The function keeps no state and reads
 * nothing back. What a class consists of, its names, fields and constructor, is stated beside the
 * class itself, as at the end of PackageHost.cpp.
 */
#include "Scripts/Network/NetworkClasses.h"

#include "Scripts/Network/Client/FrameReader.h"
#include "Scripts/Network/Client/GameNetClient.h"
#include "Scripts/Network/Client/GameSchema.h"
#include "Scripts/Network/Client/HostResolver.h"
#include "Scripts/Network/Client/NetManager.h"
#include "Scripts/Network/Client/ServerApi.h"
#include "Scripts/Network/Client/ServerConfig.h"
#include "Scripts/Network/Json/JsonCodec.h"
#include "Scripts/Network/Json/JsonStreamCodec.h"
#include "Scripts/Network/Sms/SmsVerification.h"
#include "Scripts/Network/Toolkit/NativeToolkit.h"
#include "Scripts/Network/Toolkit/NativeToolkitTasks.h"

#include "Scripts/Network/Schema/PackageHost.h"
#include "Scripts/Network/Schema/ProtocolSchema.h"
#include "Scripts/Network/Schema/SchemaParser.h"
#include "Scripts/Network/Wire/MessageDump.h"
#include "Scripts/Network/Wire/MessageNode.h"
#include "Scripts/Network/Wire/PackBuffer.h"
#include "Scripts/Network/Wire/PackageCodec.h"

namespace GameNet
{
void RegisterNetworkClasses()
{
    // These are addresses of the accessor functions, not calls, so this function builds no class
    // itself. Naming them here also makes the linker keep their definitions. A new managed class
    // needs its header included above and an entry in this list; helpers that are plain
    // namespaces, such as JsonValues, have no class and so no entry.
    dorvan::RegisterClasses({&MessageNode::StaticClass, &MessageTable::StaticClass, &PackBuffer::StaticClass,
                             &PackageCodec::StaticClass, &MessageDump::StaticClass, &SchemaField::StaticClass,
                             &SchemaType::StaticClass, &SchemaProtocol::StaticClass, &ProtocolSchema::StaticClass,
                             &SchemaParser::StaticClass, &DecodedPackage::StaticClass, &PackageHost::StaticClass,
                             &HostResolver::StaticClass, &FrameReader::StaticClass, &GameSchema::StaticClass,
                             &NetClient::StaticClass, &GameNetClient::StaticClass, &NetManager::StaticClass,
                             &ServerApi::StaticClass, &JsonCodec::StaticClass, &JsonStreamCodec::StaticClass,
                             &SmsVerificationHandler::StaticClass, &SmsUserInfo::StaticClass,
                             &SmsPlatformBridge::StaticClass, &SmsSecondaryBridge::StaticClass,
                             &SmsVerification::StaticClass, &NativeToolkit::StaticClass, &ToolkitImageTask::StaticClass,
                             &ToolkitCaptureTask::StaticClass, &ToolkitSaveTask::StaticClass,
                             &ToolkitWaitTask::StaticClass, &ServerConfig::StaticClass});
}
}  // namespace GameNet
