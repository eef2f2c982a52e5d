#pragma once

#include "Platform/Dorvan/Exceptions.h"
#include "Platform/Dorvan/Runtime.h"

#include <gtest/gtest.h>

#include <string>

namespace mathtest
{
// Passes when the statement raises the managed exception E (exactly that class); with a message, the
// exception must carry it too.
template<class E, class Body>
testing::AssertionResult Raises(Body&& body, const char* message = nullptr)
{
    try
    {
        body();
    }
    catch (const dorvan::ManagedThrow& thrown)
    {
        dorvan::Exception* exception = thrown.Get();
        if (exception->GetClass() != E::StaticClass())
            return testing::AssertionFailure() << "raised another managed exception class";
        const std::string text = dorvan::ToUtf8(exception->GetMessage());
        if (message && text != message)
            return testing::AssertionFailure() << "message \"" << text << "\"";
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "raised nothing";
}
}  // namespace mathtest
