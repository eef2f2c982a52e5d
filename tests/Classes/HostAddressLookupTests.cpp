/*
 * Checks that a host lookup answers with one string of address, "&&" and family, or with null when
 * it fails. The tests go through Probe, and two of them first put their own resolver in
 * gHostAddressResolver, so those outcomes do not hang on the machine's network. The console
 * capture is made before the probe because the lookup prints while it runs.
 */
#include "Classes/Vorna/HostAddressLookup.h"

#include "tests/support/ConsoleCapture.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cstdlib>
#include <string>

namespace
{
class HostAddressProbeTest : public ::testing::Test
{
protected:
    std::string Probe(const char* host)
    {
        char* answer = GetHostAddressAndFamily(host, "80");
        // Copied before the free below; a null answer becomes "(null)" because a std::string must
        // not be built from a null pointer.
        const std::string text = answer != nullptr ? answer : "(null)";
        std::free(answer);
        return text;
    }
};

TEST_F(HostAddressProbeTest, LoopbackNamesGiveAddressAndFamily)
{
    ConsoleCapture console;
    EXPECT_EQ(Probe("127.0.0.1"), "127.0.0.1&&ipv4");
    EXPECT_NE(console.Text().find("127.0.0.1\ngetaddrinfo OK"), std::string::npos) << console.Text();
    EXPECT_EQ(Probe("::1"), "::1&&ipv6");
    // The hosts set-up decides which loopback family comes first, so either is accepted.
    const std::string localhost = Probe("localhost");
    EXPECT_TRUE(localhost == "127.0.0.1&&ipv4" || localhost == "::1&&ipv6") << localhost;
    EXPECT_EQ(Probe(nullptr), "(null)");
}

// A resolver that answers like glibc on a host with no configured IPv4 address: with AI_ADDRCONFIG
// an IPv4-only name has no answer.
int ResolveAsIPv6OnlyHost(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    // Reads the hints unchecked, so the lookup has to pass some.
    if ((hints->ai_flags & AI_ADDRCONFIG) != 0)
        return EAI_NONAME;
    return getaddrinfo(node, service, hints, result);
}

TEST_F(HostAddressProbeTest, IPv4OnlyNameStillResolvesWhereAddressConfigDropsIt)
{
    ScopedInstall resolver(gHostAddressResolver, ResolveAsIPv6OnlyHost);
    ConsoleCapture console;
    // Passes only if a query goes out without AI_ADDRCONFIG; a refused one before it must print no
    // error.
    EXPECT_EQ(Probe("127.0.0.1"), "127.0.0.1&&ipv4");
    EXPECT_EQ(console.Text().find("getaddrinfo error"), std::string::npos);
}

// Leaves the result pointer unwritten, so the lookup cannot use it after the error code.
int FailToResolve(const char*, const char*, const addrinfo*, addrinfo**)
{
    return EAI_FAIL;
}

TEST_F(HostAddressProbeTest, NameThatDoesNotResolvePrintsTheErrorAndGivesNull)
{
    ScopedInstall resolver(gHostAddressResolver, FailToResolve);
    ConsoleCapture console;
    EXPECT_EQ(Probe("farm.example"), "(null)");
    // One plain line on standard output, not an error report.
    EXPECT_TRUE(console.Reports().empty()) << console.Text();
    // Compares the whole output, so an extra line fails too; gai_strerror supplies the wording,
    // which differs between C libraries.
    EXPECT_EQ(console.Text(), std::string("getaddrinfo error: ") + gai_strerror(EAI_FAIL) + "\n");
}
} // namespace
