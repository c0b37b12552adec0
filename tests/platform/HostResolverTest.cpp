// The system's resolver, against the real host-name services of this machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/HostResolver.h"

using ::testing::Contains;
using ::testing::Each;
using ::testing::MatchesRegex;

TEST(SystemHostResolverTest, LocalhostResolvesToTheLoopbackAddressOnly) {
  const auto addresses = SystemHostResolver().LookupIPv4("localhost");
  EXPECT_THAT(addresses, Contains("127.0.0.1"));
  // IPv4 only, in dotted-decimal form, each address once.
  EXPECT_THAT(addresses, Each(MatchesRegex(R"([0-9]+\.[0-9]+\.[0-9]+\.[0-9]+)")));
  EXPECT_EQ(addresses.size(), 1u);
}

TEST(SystemHostResolverTest, UnknownOrMalformedNamesGiveNothing) {
  // The length 11 counts 9 letters, the zero byte and the x, so the zero stays inside the name. A
  // resolver that cut the name there would look up "localhost" and find an address.
  for (const std::string_view name :
       {std::string_view("no-such-host.invalid"), std::string_view("localhost\0x", 11), std::string_view("")}) {
    // The size is printed because one name holds a zero byte and another is empty.
    EXPECT_TRUE(SystemHostResolver().LookupIPv4(name).empty()) << "name of " << name.size() << " bytes";
  }
}

TEST(SystemHostResolverTest, LocalHostNameIsTheSystemsName) {
  const std::string name = SystemHostResolver().LocalHostName();
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(name.find('\0'), std::string::npos);
}
