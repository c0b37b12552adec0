// A child's output as it is read, handed out line by line: the part of ChildProcess that is the
// same on every system (each reads its pipe its own way and appends here).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

class OutputLines {
 public:
  // With `dropCarriageReturn` a line's break may be "\r\n" (the Windows console's own).
  explicit OutputLines(bool dropCarriageReturn) : dropCarriageReturn_(dropCarriageReturn) {}

  void Append(std::string_view bytes) { pending_.append(bytes); }
  void End() { ended_ = true; }
  bool Ended() const { return ended_; }

  // The next whole line without its break; at the end of the output the part after the last
  // break, if any; else nothing (more must be read first, or there is no more).
  std::optional<std::string> Take() {
    const std::size_t end = pending_.find('\n');
    if (end == std::string::npos) {
      if (!ended_ || pending_.empty()) return std::nullopt;
      return std::exchange(pending_, {});
    }
    std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (dropCarriageReturn_ && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  // All that was read and not handed out yet.
  std::string TakeAll() { return std::exchange(pending_, {}); }

 private:
  bool dropCarriageReturn_;
  std::string pending_;
  bool ended_ = false;
};
