#include "Scripts/Network/NetworkClasses.h"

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
    dorvan::RegisterClasses({&MessageNode::StaticClass, &MessageTable::StaticClass, &PackBuffer::StaticClass,
                             &PackageCodec::StaticClass, &MessageDump::StaticClass, &SchemaField::StaticClass,
                             &SchemaType::StaticClass, &SchemaProtocol::StaticClass, &ProtocolSchema::StaticClass,
                             &SchemaParser::StaticClass, &DecodedPackage::StaticClass, &PackageHost::StaticClass});
}
}  // namespace GameNet
