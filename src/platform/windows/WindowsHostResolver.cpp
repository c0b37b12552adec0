// The host-name services of Windows Sockets: the computer's name and IPv4 look-ups, through the
// wide-character calls.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <string>

#include "platform/HostResolver.h"
#include "platform/windows/WideText.h"

namespace {

// Winsock is started by the constructor and released by the destructor. Both look-ups test
// started_ first, so a failed start shows up as an empty name or an empty list, not as an error.
class WindowsHostResolver final : public HostResolver {
 public:
  WindowsHostResolver() {
    WSADATA data{};
    started_ = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WindowsHostResolver() override {
    if (started_) ::WSACleanup();
  }

  std::string LocalHostName() override {
    wchar_t buffer[256] = {};
    if (!started_ || ::GetHostNameW(buffer, 255) != 0) return {};
    // A name the code page cannot hold counts as none.
    return Narrow(buffer).value_or(std::string());
  }

  std::vector<std::string> LookupIPv4(std::string_view name) override {
    std::vector<std::string> addresses;
    // A zero character inside the name would end it early at c_str(): "a\0b" would look up "a".
    if (!started_ || name.find('\0') != std::string_view::npos) return addresses;
    ADDRINFOW hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one result per address
    ADDRINFOW* found = nullptr;
    if (::GetAddrInfoW(Wide(name).c_str(), nullptr, &hints, &found) != 0) return addresses;
    // The list is freed on every way out, also when push_back throws.
    const std::unique_ptr<ADDRINFOW, decltype(&::FreeAddrInfoW)> list(found, &::FreeAddrInfoW);
    for (const ADDRINFOW* entry = found; entry != nullptr; entry = entry->ai_next) {
      if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
      const auto* bytes =
          reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
      addresses.push_back(std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) +
                          "." + std::to_string(bytes[3]));
    }
    return addresses;
  }

 private:
  bool started_ = false;
};

}  // namespace

HostResolver& SystemHostResolver() {
  // Built on the first call, so Winsock starts only when the resolver is first asked for.
  static WindowsHostResolver resolver;
  return resolver;
}
