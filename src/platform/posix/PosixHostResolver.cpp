// The host-name services of a POSIX system: gethostname and getaddrinfo.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <memory>

#include "common/Cp1251.h"
#include "platform/HostResolver.h"

namespace {

struct AddrInfoFree {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

class PosixHostResolver final : public HostResolver {
 public:
  std::string LocalHostName() override {
    std::array<char, 256> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
    // The name is the text up to the first NUL; a name the code page cannot hold counts as none.
    return cp1251::FromUtf8(buffer.data()).value_or(std::string());
  }

  std::vector<std::string> LookupIPv4(std::string_view name) override {
    std::vector<std::string> addresses;
    // A NUL inside the name would make the system look up only the text before it.
    if (name.find('\0') != std::string_view::npos) return addresses;
    const std::string host = cp1251::ToUtf8(name);

    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type, so that each address of the name comes back once.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return addresses;
    const std::unique_ptr<addrinfo, AddrInfoFree> list(found);

    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
      const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      std::array<char, INET_ADDRSTRLEN> text{};
      if (::inet_ntop(AF_INET, &address->sin_addr, text.data(), text.size()) != nullptr) {
        addresses.emplace_back(text.data());
      }
    }
    return addresses;
  }
};

}  // namespace

HostResolver& SystemHostResolver() {
  static PosixHostResolver resolver;
  return resolver;
}
