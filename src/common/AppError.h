// The error of an operation that cannot go on. Its message is text in code page 1251; the
// standard error display shows it to the operator.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

class AppError : public std::runtime_error {
 public:
  explicit AppError(std::string message) : std::runtime_error(message), message_(std::move(message)) {}
  // The message in code page 1251, whole: a zero byte in it (from a stored name, a typed text)
  // does not end it, as it ends what().
  const std::string& Message() const { return message_; }

 private:
  std::string message_;
};

// The format with its first "%s" replaced by the argument (the way every error text of the
// system names its subject).
std::string FormatText(std::string_view format, std::string_view argument);

// The system's text for an error number (errno), in code page 1251; "error <number>" when the
// page cannot hold it.
std::string SystemErrorText(int error);

// The text the standard error display shows for a message: a full stop is appended when the
// text is not empty and its last byte is greater than that of "." (after a letter or a digit,
// but not after "!", a blank or a full stop).
std::string FinishErrorText(std::string_view message);
