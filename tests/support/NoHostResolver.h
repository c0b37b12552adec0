// A host resolver that finds nothing: no host name and no addresses for any name, for tests
// that need no look-up.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/HostResolver.h"

class NoHostResolver final : public HostResolver {
 public:
  std::string LocalHostName() override { return {}; }
  std::vector<std::string> LookupIPv4(std::string_view) override { return {}; }
};
