/*
 * Starts Windows programs with piped standard handles and a composed environment. A ChildProcess
 * keeps its child for a conversation: bytes go from the pipe through ReadMore into an OutputLines
 * buffer, from which Line hands out lines, while Wait and Kill deal with the process itself.
 * RunProcess instead feeds the whole input, collects both outputs and returns once the child has
 * ended. Both start through Spawn and must then close their own copies of the child's pipe ends,
 * or end of output would not be seen.
 */
#include "ChildProcess.h"

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <stdexcept>
#include <thread>
#include <utility>

#include "OutputLines.h"

namespace {

using Clock = std::chrono::steady_clock;

// Arguments and environment entries are plain ASCII (paths of the tests' own folders, numbers).
std::wstring Widen(const std::string& text) {
  std::wstring wide;
  for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

// Upper-cased so that names compare without regard to case: "Path=C:\x" gives "PATH". An entry
// without '=' is all name.
std::wstring NameOf(const std::wstring& entry) {
  // An entry of the current folder of a drive ("=C:=C:\...") has its name after the first '='.
  const std::size_t end = entry.find(L'=', 1);
  std::wstring name = entry.substr(0, end);
  for (wchar_t& c : name) c = static_cast<wchar_t>(::towupper(c));
  return name;
}

// The environment block of the child: this process's entries (unless only the given ones are
// wanted) with the given ones set over them.
std::wstring EnvironmentBlock(const ChildOptions& options) {
  std::vector<std::wstring> entries;
  std::vector<std::wstring> given;
  for (const std::string& entry : options.environment) given.push_back(Widen(entry));
  if (!options.onlyGivenEnvironment) {
    wchar_t* own = ::GetEnvironmentStringsW();
    // The block is a run of null-terminated strings closed by an empty one, so each step skips a
    // string and its null.
    for (const wchar_t* entry = own; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
      const std::wstring text(entry);
      bool replaced = false;
      // Given "PATH=x", an own entry "Path=C:\y" is left out, so the child does not get the
      // variable twice.
      for (const std::wstring& mine : given) replaced = replaced || NameOf(mine) == NameOf(text);
      if (!replaced) entries.push_back(text);
    }
    ::FreeEnvironmentStringsW(own);
  }
  entries.insert(entries.end(), given.begin(), given.end());
  std::wstring block;
  // Each entry ends in a null and one more ends the block: "A=1" and "B=2" become A=1\0B=2\0\0.
  for (const std::wstring& entry : entries) block += entry + L'\0';
  block += L'\0';
  return block;
}

// Has no destructor: whoever makes a Pipe closes both ends. Both are created inheritable, then
// this process's end loses the flag; a child holding a copy of its own input's writing end would
// never see that input end.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // `childReads`: the child gets the reading end, else the writing one; only that end is inherited.
  explicit Pipe(bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    if (!::CreatePipe(&read, &write, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
    ::SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
  }
};

// Clearing the handle makes a second Close harmless, which ~ChildProcess needs after CloseInput.
void Close(HANDLE& handle) {
  if (handle != nullptr) ::CloseHandle(handle);
  handle = nullptr;
}

// Starts the program with the handles given as its standard handles (nullptr: this process's).
HANDLE Spawn(const std::string& program, const std::vector<std::string>& arguments, const ChildOptions& options,
             HANDLE in, HANDLE out, HANDLE err) {
  std::wstring commandLine = L"\"" + Widen(program) + L"\"";
  for (const std::string& argument : arguments) commandLine += L" \"" + Widen(argument) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // With this flag all three handles are taken from the structure, so the ones not redirected have
  // to be filled in as well.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in != nullptr ? in : ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out != nullptr ? out : ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = err != nullptr ? err : ::GetStdHandle(STD_ERROR_HANDLE);
  std::wstring environment = EnvironmentBlock(options);
  PROCESS_INFORMATION info{};
  // A program with a folder is started from exactly that path; for a bare name the application
  // stays null and Windows searches for the first word of the command line.
  const bool hasFolder = program.find_first_of("\\/") != std::string::npos;
  const std::wstring application = Widen(program);
  // Under Wine a start right after a killed child may fail for a moment while the server is
  // still tearing that child down: a few more tries before the test is failed.
  DWORD error = 0;
  // At most 20 tries with 19 pauses of 100 ms, about 1.9 seconds of waiting. A missing file or
  // path ends the loop at once, since waiting would not help.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) ::Sleep(100);
    if (::CreateProcessW(hasFolder ? application.c_str() : nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                         CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info)) {
      error = 0;
      break;
    }
    error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
  }
  if (error != 0) throw std::runtime_error("cannot start " + program + ", error " + std::to_string(error));
  ::CloseHandle(info.hThread);
  return info.hProcess;
}

// Meaningful only after the process has ended, so callers wait on the handle first.
int ExitCodeOf(HANDLE process) {
  DWORD code = 0;
  ::GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

// Ends when ReadFile fails because the last writing end was closed.
std::string ReadToEnd(HANDLE from) {
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (::ReadFile(from, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
  return text;
}

}  // namespace

struct ChildProcess::Impl {
  HANDLE process = nullptr;
  HANDLE out = nullptr;
  HANDLE in = nullptr;
  OutputLines lines{true};
  // Set once a wait has seen the child end; Kill then returns without touching the process.
  bool waited = false;

  bool ReadMore() {
    char buffer[4096];
    DWORD read = 0;
    if (!::ReadFile(out, buffer, sizeof buffer, &read, nullptr) || read == 0) {
      lines.End();
      return false;
    }
    lines.Append({buffer, read});
    return true;
  }
  // Whether there is output to read, or its end, before the deadline.
  bool Readable(std::optional<Clock::time_point> deadline) {
    if (!deadline) return true;
    for (;;) {
      DWORD available = 0;
      // A failed peek counts as readable: the writer is gone, and the ReadFile that follows
      // reports the end. Peeking comes before the clock, so output already there is found even
      // when the deadline has passed.
      if (!::PeekNamedPipe(out, nullptr, 0, nullptr, &available, nullptr) || available > 0) return true;
      if (Clock::now() >= *deadline) return false;
      ::Sleep(1);
    }
  }
  std::optional<std::string> Line(std::optional<Clock::time_point> deadline) {
    for (;;) {
      // Buffered lines go out before the end or the deadline is looked at. An empty result
      // therefore means either that output ended or that time ran out.
      if (auto line = lines.Take()) return line;
      if (lines.Ended() || !Readable(deadline)) return std::nullopt;
      ReadMore();
    }
  }
};

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments, ChildOptions options)
    : impl_(std::make_unique<Impl>()) {
  Pipe out(false);
  HANDLE childIn = nullptr;
  if (options.inputPipe) {
    Pipe in(true);
    childIn = in.read;
    impl_->in = in.write;
  }
  try {
    impl_->process = Spawn(program, arguments, options, childIn, out.write, nullptr);
  } catch (...) {
    Close(out.read);
    Close(out.write);
    Close(childIn);
    throw;
  }
  // While this process held a writing end, ReadFile would go on waiting after the child had
  // exited.
  Close(out.write);
  Close(childIn);
  impl_->out = out.read;
}

ChildProcess::~ChildProcess() {
  // No child outlives its object: one still running is terminated before the handles are closed.
  Kill();
  Close(impl_->process);
  Close(impl_->out);
  Close(impl_->in);
}

std::optional<std::string> ChildProcess::ReadLine() { return impl_->Line(std::nullopt); }

std::optional<std::string> ChildProcess::ReadLine(std::chrono::milliseconds within) {
  return impl_->Line(Clock::now() + within);
}

std::string ChildProcess::ReadAll() {
  // Blocks until the output ends, with no deadline.
  while (impl_->ReadMore()) {
  }
  return impl_->lines.TakeAll();
}

void ChildProcess::WriteInput(std::string_view text) {
  if (impl_->in == nullptr) throw std::logic_error("the child's input is not a pipe");
  // WriteFile may take only part: if 4 of 10 bytes are written, the last 6 go round again.
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteFile(impl_->in, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) {
      throw std::runtime_error("cannot write to the child");
    }
    text.remove_prefix(written);
  }
}

void ChildProcess::CloseInput() { Close(impl_->in); }

// Does not read the output: a child blocked on a full pipe never ends, so drain large output
// first.
int ChildProcess::Wait() {
  ::WaitForSingleObject(impl_->process, INFINITE);
  impl_->waited = true;
  return ExitCodeOf(impl_->process);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds within) {
  if (::WaitForSingleObject(impl_->process, static_cast<DWORD>(within.count())) != WAIT_OBJECT_0) return std::nullopt;
  impl_->waited = true;
  return ExitCodeOf(impl_->process);
}

bool ChildProcess::Kill() {
  if (impl_->waited || ::WaitForSingleObject(impl_->process, 0) == WAIT_OBJECT_0) return false;
  // Termination is only requested here; the Wait after it makes sure the child is gone. 99 becomes
  // its exit code.
  const bool killed = ::TerminateProcess(impl_->process, 99) != 0;
  Wait();
  return killed;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments, ChildOptions options,
                         std::string_view input) {
  Pipe in(true);
  Pipe out(false);
  Pipe err(false);
  HANDLE process = nullptr;
  try {
    process = Spawn(program, arguments, options, in.read, out.write, err.write);
  } catch (...) {
    for (HANDLE* handle : {&in.read, &in.write, &out.read, &out.write, &err.read, &err.write}) Close(*handle);
    throw;
  }
  Close(in.read);
  Close(out.write);
  Close(err.write);
  // Both outputs read at once, so that a child writing much to one cannot stall on the other.
  ProcessResult result;
  std::thread errors([&] { result.err = ReadToEnd(err.read); });
  // Input has its own thread because the child may fill its output before it has read everything.
  // A failed write, as when the child exits early, just stops the loop; closing the pipe is what
  // tells the child that its input is over.
  std::thread writer([&] {
    DWORD written = 0;
    while (!input.empty() && ::WriteFile(in.write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) &&
           written > 0) {
      input.remove_prefix(written);
    }
    Close(in.write);
  });
  result.out = ReadToEnd(out.read);
  // Both threads use locals of this function, so they are joined before the handles are closed and
  // the result is returned.
  errors.join();
  writer.join();
  ::WaitForSingleObject(process, INFINITE);
  result.exitCode = ExitCodeOf(process);
  Close(process);
  Close(out.read);
  Close(err.read);
  return result;
}
