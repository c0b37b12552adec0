// A host resolver that answers from a script: a fixed host name and fixed addresses per name.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HostResolver.h"

class ScriptedHostResolver final : public HostResolver {
 public:
  std::string hostName;
  std::map<std::string, std::vector<std::string>, std::less<>> addresses;
  // Every name looked up, in order.
  std::vector<std::string> lookups;

  std::string LocalHostName() override { return hostName; }
  std::vector<std::string> LookupIPv4(std::string_view name) override {
    lookups.emplace_back(name);
    const auto found = addresses.find(name);
    return found == addresses.end() ? std::vector<std::string>{} : found->second;
  }
};
