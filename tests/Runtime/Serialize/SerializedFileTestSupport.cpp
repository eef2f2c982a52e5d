/*
 * Expands the transfer macro for ImageObject once, outside the shared header.
 */
#include "tests/Runtime/Serialize/SerializedFileTestSupport.h"

IMPLEMENT_OBJECT_TRANSFER(ImageObject)
