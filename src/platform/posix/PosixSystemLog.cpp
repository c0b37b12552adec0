// The system log of a POSIX system: syslog(3), facility LOG_USER, with the process's id.
#include <syslog.h>

#include "common/VisibleText.h"
#include "platform/SystemLog.h"

namespace {

class PosixSystemLog final : public SystemLog {
 public:
  // openlog keeps the pointer to the identifier: it lives as long as this log.
  explicit PosixSystemLog(std::string_view identifier) : identifier_(identifier) {
    openlog(identifier_.c_str(), LOG_PID, LOG_USER);
  }
  ~PosixSystemLog() override { closelog(); }
  PosixSystemLog(const PosixSystemLog&) = delete;
  PosixSystemLog& operator=(const PosixSystemLog&) = delete;

  bool Write(LogLevel level, LogEvent, std::string_view utf8) override {
    const int priority = level == LogLevel::Error ? LOG_ERR : level == LogLevel::Warning ? LOG_WARNING : LOG_INFO;
    // syslog(3) reports nothing: the entry is handed over, whether or not a log daemon listens.
    // No control character of a name or an account in it reaches the log as it is.
    syslog(priority, "%s", VisibleText(utf8).c_str());
    return true;
  }

 private:
  std::string identifier_;
};

}  // namespace

std::unique_ptr<SystemLog> OpenSystemLog(std::string_view identifier) {
  return std::make_unique<PosixSystemLog>(identifier);
}
