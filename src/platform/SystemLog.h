// The system's log of administrative events: on a POSIX system syslog(3) (journald keeps the
// entries with the program's identifier), on Windows the Application event log under the
// program's own event source (registered by its installer).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class LogLevel { Information, Warning, Error };

// The kinds of entries; on Windows each is the entry's event identifier.
enum class LogEvent : std::uint16_t {
  ChangeWritten = 1,    // a change was written to the store
  ChangeFailed = 2,     // writing a change failed; the store is as it was
  PasswordRefused = 3,  // the Administrator password given was wrong
};

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // Writes one entry of UTF-8 text on one line. Returns whether the system took it; a log that
  // cannot be written never stops what the program does.
  virtual bool Write(LogLevel level, LogEvent event, std::string_view utf8) = 0;
};

// The system log of this operating system, under the program's identifier (syslog's identifier,
// Windows' event source).
std::unique_ptr<SystemLog> OpenSystemLog(std::string_view identifier);
