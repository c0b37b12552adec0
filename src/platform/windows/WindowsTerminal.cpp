// The console of a Windows program. A password is read from the console itself (CONIN$), with
// its echo switched off while it is typed and the console's mode given back afterwards, also
// when the person presses Ctrl+C. The standard streams carry the program's UTF-8 as bytes; where
// one of them is the console, the text goes to and comes from it in wide characters, so that
// it shows right whatever the console's code page.
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <optional>
#include <streambuf>

#include "platform/Terminal.h"
#include "platform/windows/Utf8Text.h"

namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

HANDLE OpenConsole(const wchar_t* name) {
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && ::GetConsoleMode(handle, &mode);
}

void WriteConsoleText(HANDLE console, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
    if (!::WriteConsoleW(console, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

// The console input whose echo is off, and its mode before: a Ctrl+C ends the program by
// default, and the handler gives the mode back first.
std::atomic<HANDLE> quietInput{nullptr};
std::atomic<DWORD> quietSavedMode{0};

BOOL WINAPI RestoreEchoOnBreak(DWORD) {
  const HANDLE input = quietInput.load();
  if (input != nullptr) ::SetConsoleMode(input, quietSavedMode.load());
  return FALSE;  // the default handling goes on
}

class EchoOff {
 public:
  EchoOff(HANDLE input, DWORD saved) : input_(input), saved_(saved) {
    quietSavedMode = saved_;
    quietInput = input_;
    ::SetConsoleCtrlHandler(RestoreEchoOnBreak, TRUE);
    const DWORD quiet = (saved_ | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT);
    ::SetConsoleMode(input_, quiet);
  }
  ~EchoOff() {
    ::SetConsoleMode(input_, saved_);
    quietInput = nullptr;
    ::SetConsoleCtrlHandler(RestoreEchoOnBreak, FALSE);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  HANDLE input_;
  DWORD saved_;
};

// The length of the longest start of the bytes that ends with a whole UTF-8 sequence.
std::size_t CompleteUtf8Prefix(std::string_view bytes) {
  std::size_t back = 0;  // continuation bytes at the end
  while (back < 3 && back < bytes.size() &&
         (static_cast<unsigned char>(bytes[bytes.size() - 1 - back]) & 0xC0) == 0x80) {
    ++back;
  }
  if (back == bytes.size()) return bytes.size();
  const auto lead = static_cast<unsigned char>(bytes[bytes.size() - 1 - back]);
  const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  return back + 1 < needed ? bytes.size() - 1 - back : bytes.size();
}

// Writes UTF-8 to a console in wide characters; a sequence cut between two writes waits for
// its end.
class ConsoleOutput : public std::streambuf {
 public:
  explicit ConsoleOutput(HANDLE console) : console_(console) {}

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) {
      pending_ += static_cast<char>(c);
      if (c == '\n' || pending_.size() >= 4096) sync();
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.find('\n') != std::string::npos || pending_.size() >= 4096) sync();
    return n;
  }
  int sync() override {
    const std::size_t complete = CompleteUtf8Prefix(pending_);
    WriteConsoleText(console_, WideFromUtf8(std::string_view(pending_).substr(0, complete)));
    pending_.erase(0, complete);
    return 0;
  }

 private:
  HANDLE console_;
  std::string pending_;
};

// Reads the console's lines in wide characters and gives them as UTF-8; Ctrl+Z at the start of
// a line ends the input, as the console's programs take it.
class ConsoleInput : public std::streambuf {
 public:
  explicit ConsoleInput(HANDLE console) : console_(console) {}

 protected:
  int_type underflow() override {
    if (ended_) return traits_type::eof();
    wchar_t buffer[1024];
    DWORD read = 0;
    if (!::ReadConsoleW(console_, buffer, 1024, &read, nullptr) || read == 0 || buffer[0] == L'\x1A') {
      ended_ = true;
      return traits_type::eof();
    }
    std::wstring_view text(buffer, read);
    // A wide character cut at the end of the buffer waits for the next read.
    if (!carry_.empty()) {
      carry_.append(text);
      text = carry_;
    }
    std::size_t whole = text.size();
    if (whole > 0 && text[whole - 1] >= 0xD800 && text[whole - 1] <= 0xDBFF) --whole;
    line_ = Utf8FromWide(text.substr(0, whole));
    carry_ = std::wstring(text.substr(whole));
    ::SecureZeroMemory(buffer, sizeof buffer);
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return line_.empty() ? underflow() : traits_type::to_int_type(line_[0]);
  }

 private:
  HANDLE console_;
  std::string line_;
  std::wstring carry_;
  bool ended_ = false;
};

}  // namespace

namespace {

// One line typed at the console after the prompt, not echoed while it is typed when `secret`.
std::optional<std::string> ReadLineFromConsole(std::string_view prompt, bool secret) {
  const Handle input(OpenConsole(L"CONIN$"));
  DWORD saved = 0;
  if (!input.valid() || !::GetConsoleMode(input.get(), &saved)) return std::nullopt;
  const Handle output(OpenConsole(L"CONOUT$"));
  if (output.valid()) WriteConsoleText(output.get(), WideFromUtf8(prompt));
  std::wstring typed;
  bool whole = false;
  {
    std::optional<EchoOff> echoOff;
    if (secret) echoOff.emplace(input.get(), saved);
    wchar_t buffer[256];
    for (;;) {
      DWORD read = 0;
      if (!::ReadConsoleW(input.get(), buffer, 256, &read, nullptr) || read == 0) break;
      const std::wstring_view chunk(buffer, read);
      if (typed.empty() && chunk.front() == L'\x1A') break;  // Ctrl+Z: the input ends
      const std::size_t end = chunk.find_first_of(L"\r\n");
      typed.append(chunk.substr(0, end));
      if (end != std::wstring_view::npos) {
        whole = true;
        break;
      }
    }
    ::SecureZeroMemory(buffer, sizeof buffer);
  }
  if (secret && output.valid()) WriteConsoleText(output.get(), L"\r\n");
  if (!whole) return std::nullopt;
  std::string line = Utf8FromWide(typed);
  ::SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
  return line;
}

}  // namespace

std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt) { return ReadLineFromConsole(prompt, true); }

std::optional<std::string> AskOnTerminal(std::string_view prompt) {
  // Standard input from a file or a pipe: a script, which nobody answers.
  DWORD mode = 0;
  if (!::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode)) return std::nullopt;
  return ReadLineFromConsole(prompt, false);
}

std::vector<std::string> ProgramArguments(int, char*[]) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 1; wide != nullptr && i < count; ++i) args.push_back(Utf8FromWide(wide[i]));
  if (wide != nullptr) ::LocalFree(wide);
  return args;
}

void UseUtf8StandardStreams() {
  // The stream buffers live until the process ends: the standard streams flush into them then.
  if (const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE); IsConsole(out)) {
    std::cout.rdbuf(new ConsoleOutput(out));
  } else {
    ::_setmode(::_fileno(stdout), _O_BINARY);
  }
  if (const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE); IsConsole(err)) {
    std::cerr.rdbuf(new ConsoleOutput(err));
  } else {
    ::_setmode(::_fileno(stderr), _O_BINARY);
  }
  if (const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE); IsConsole(in)) {
    std::cin.rdbuf(new ConsoleInput(in));
  } else {
    ::_setmode(::_fileno(stdin), _O_BINARY);
  }
}
