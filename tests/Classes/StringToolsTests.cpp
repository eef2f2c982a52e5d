#include "Classes/Vorna/StringTools.h"

#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cstdlib>
#include <memory>

namespace
{
struct FreeText
{
    void operator()(char* text) const { std::free(text); }
};
using Text = std::unique_ptr<char, FreeText>;

TEST(StringTools, CopiesAndConversions)
{
    Text empty(StringTools::createCString(""));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty.get()[0], '\0');
    EXPECT_EQ(StringTools::createCString(nullptr), nullptr);
    Text copy(StringTools::createCString("Weizen"));
    EXPECT_STREQ(copy.get(), "Weizen");

    EXPECT_EQ(StringTools::createNSString(nullptr), "");
    EXPECT_EQ(StringTools::createNSString("a"), "a");
    EXPECT_EQ(NSStringToEngineString(nullptr), "");
    const std::string name = "K\xC3\xBCrbis";
    EXPECT_EQ(NSStringToEngineString(&name), name);
    EXPECT_EQ(EngineStringToNSString(name), name);
}

TEST(StringTools, InvalidUtf8GivesTheEmptyString)
{
    const char* const invalid[] = {
        "\xFF", "abc\x80", "\xC3", "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
    };
    for (const char* text : invalid)
        EXPECT_EQ(CStringToNSString(text), "") << ::testing::PrintToString(text);
    const char* const valid[] = {"", "plain", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8C\xBD", "\xF4\x8F\xBF\xBF"};
    for (const char* text : valid)
        EXPECT_EQ(CStringToNSString(text), text) << ::testing::PrintToString(text);
    EXPECT_EQ(CStringToNSString(nullptr), "");
}

class HostAddressProbeTest : public ::testing::Test
{
protected:
    void TearDown() override { SetHostAddressResolver(nullptr); }

    std::string Probe(const char* host)
    {
        Text answer(GetHostAddressAndFamily(host, "80"));
        return answer != nullptr ? std::string(answer.get()) : std::string("(null)");
    }
};

TEST_F(HostAddressProbeTest, LoopbackNamesGiveAddressAndFamily)
{
    ConsoleCapture console;
    EXPECT_EQ(Probe("127.0.0.1"), "127.0.0.1&&ipv4");
    EXPECT_NE(console.Text().find("127.0.0.1\ngetaddrinfo OK"), std::string::npos) << console.Text();
    EXPECT_EQ(Probe("::1"), "::1&&ipv6");
    const std::string localhost = Probe("localhost");
    EXPECT_TRUE(localhost == "127.0.0.1&&ipv4" || localhost == "::1&&ipv6") << localhost;
    EXPECT_EQ(Probe(nullptr), "(null)");
}

// A resolver that answers like glibc on a host with no configured IPv4 address: with AI_ADDRCONFIG
// an IPv4-only name has no answer.
int ResolveAsIPv6OnlyHost(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if ((hints->ai_flags & AI_ADDRCONFIG) != 0)
        return EAI_NONAME;
    return getaddrinfo(node, service, hints, result);
}

TEST_F(HostAddressProbeTest, IPv4OnlyNameStillResolvesWhereAddressConfigDropsIt)
{
    SetHostAddressResolver(ResolveAsIPv6OnlyHost);
    ConsoleCapture console;
    EXPECT_EQ(Probe("127.0.0.1"), "127.0.0.1&&ipv4");
    EXPECT_EQ(console.Text().find("getaddrinfo error"), std::string::npos);
}

int FailToResolve(const char*, const char*, const addrinfo*, addrinfo**)
{
    return EAI_FAIL;
}

TEST_F(HostAddressProbeTest, NameThatDoesNotResolvePrintsTheErrorAndGivesNull)
{
    SetHostAddressResolver(FailToResolve);
    ConsoleCapture console;
    EXPECT_EQ(Probe("farm.example"), "(null)");
    EXPECT_EQ(console.Text(), std::string("getaddrinfo error: ") + gai_strerror(EAI_FAIL) + "\n");
}
} // namespace
