// Host-name services of the operating system: the computer's own name and IPv4 look-ups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class HostResolver {
 public:
  virtual ~HostResolver() = default;
  // The computer's host name (code page 1251); empty when it cannot be had.
  virtual std::string LocalHostName() = 0;
  // The IPv4 addresses of a name in dotted-decimal form, one per result, in the resolver's
  // order; empty when the name cannot be resolved (a name holding a NUL byte never can). Blocks
  // until the resolver answers, which for a name it cannot find may take the system's full DNS
  // time-out.
  virtual std::vector<std::string> LookupIPv4(std::string_view name) = 0;
};

// The resolver of this operating system.
HostResolver& SystemHostResolver();
