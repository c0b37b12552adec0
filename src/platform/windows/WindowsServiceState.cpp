// The state of a Windows service, from the Service Control Manager.
#include <windows.h>

#include <memory>
#include <type_traits>

#include "platform/ServiceState.h"
#include "platform/windows/WideText.h"

namespace {

struct CloseService {
  void operator()(SC_HANDLE handle) const { ::CloseServiceHandle(handle); }
};
// A handle of the Service Control Manager, closed with its owner; empty when opening it failed.
using ServiceHandle = std::unique_ptr<std::remove_pointer_t<SC_HANDLE>, CloseService>;

}  // namespace

ServiceState QueryServiceState(std::string_view serviceName) {
  const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.get() == nullptr) return ServiceState::Unknown;
  const ServiceHandle service(::OpenServiceW(manager.get(), Wide(serviceName).c_str(), SERVICE_QUERY_STATUS));
  if (service.get() == nullptr) {
    const DWORD error = ::GetLastError();
    return error == ERROR_SERVICE_DOES_NOT_EXIST || error == ERROR_INVALID_NAME ? ServiceState::NotInstalled
                                                                                : ServiceState::Unknown;
  }
  SERVICE_STATUS status{};
  if (!::QueryServiceStatus(service.get(), &status)) return ServiceState::Unknown;
  switch (status.dwCurrentState) {
    case SERVICE_RUNNING:
    case SERVICE_START_PENDING:
    case SERVICE_CONTINUE_PENDING: return ServiceState::Running;
    default: return ServiceState::Stopped;
  }
}
