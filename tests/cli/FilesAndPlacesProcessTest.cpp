// Files varnelctl opens, with something else in their place: an export target that is a FIFO,
// a device, a terminal, a link or a folder; a reload signal, a batch file or a batch result that
// is a FIFO or a link, or that lies behind a link to a folder; a password file that is a FIFO.
// Each case is the real program on a real machine root. Nothing blocks (every process is waited
// for with a deadline), nothing is followed or replaced, a refusal is said in Russian, and the
// store keeps its bytes wherever nothing may change.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "model/GeneralSettings.h"
#include "model/ServiceControl.h"
#include "model/UserList.h"
#include "platform/ReloadSignal.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A place's kind, without following a link.
std::string Kind(const fs::path& place) {
  struct stat status {};
  if (::lstat(place.c_str(), &status) != 0) return "missing";
  if (S_ISLNK(status.st_mode)) return "link";
  if (S_ISFIFO(status.st_mode)) return "fifo";
  if (S_ISCHR(status.st_mode)) return "device";
  if (S_ISDIR(status.st_mode)) return "folder";
  return "file";
}

// What the test holds open while the program runs, read when it has ended (the document is far
// smaller than what a pipe or a terminal holds).
class Reader {
 public:
  Reader() = default;
  explicit Reader(int fd) : fd_(fd) {}
  ~Reader() {
    if (fd_ >= 0) ::close(fd_);
  }
  Reader(Reader&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Reader& operator=(Reader&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  std::string ReadAvailable() const {
    std::string bytes;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

 private:
  int fd_ = -1;
};

struct Place {
  const char* name;
  std::vector<std::string> args;                           // {} for `export` into the place
  std::function<fs::path(const TempRoot&, Reader&)> make;  // makes the place; the path of interest
  int code;
  const char* said;         // a part of what the program says, "" for nothing in particular
  const char* placeAfter;   // the place's kind afterwards
  bool storeUnchanged;      // the store's bytes are the same afterwards
  bool readerGetsDocument;  // what the test holds open received the whole document
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

fs::path Host(const TempRoot& root, std::string_view windowsPath) { return root.Root().HostPath(windowsPath); }

fs::path Fifo(const fs::path& place, Reader* reader) {
  EXPECT_EQ(::mkfifo(place.c_str(), 0600), 0);
  if (reader != nullptr) *reader = Reader(::open(place.c_str(), O_RDONLY | O_NONBLOCK));
  return place;
}

// A link to a file elsewhere that holds what must stay.
fs::path LinkToPrecious(const TempRoot& root, const fs::path& place) {
  const fs::path precious = root.Dir() / "precious";
  std::ofstream(precious) << "precious";
  fs::create_symlink(precious, place);
  return place;
}

const std::vector<std::string> kSet = {"set", "ServerTCPPort=7001"};
const std::vector<std::string> kStart = {"service", "start"};

const Place kPlaces[] = {
    {"ExportIntoAFifo",
     {},
     [](const TempRoot& r, Reader& reader) { return Fifo(r.Dir() / "out", &reader); },
     0,
     "",
     "fifo",
     true,
     true},
    // A node of the null device of the test's own: a program that replaced it would not replace
    // the machine's /dev/null.
    {"ExportIntoADevice",
     {},
     [](const TempRoot& r, Reader&) {
       const fs::path device = r.Dir() / "null";
       if (::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0) return fs::path();
       return device;
     },
     0,
     "",
     "device",
     true,
     false},
    {"ExportIntoATerminal",
     {},
     [](const TempRoot&, Reader& reader) {
       const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
       EXPECT_GE(master, 0);
       ::grantpt(master);
       ::unlockpt(master);
       const fs::path terminal = ::ptsname(master);
       ::fcntl(master, F_SETFL, O_NONBLOCK);
       reader = Reader(master);
       return terminal;
     },
     0,
     "",
     "device",
     true,
     true},
    {"ExportOverALinkIsRefused",
     {},
     [](const TempRoot& r, Reader&) { return LinkToPrecious(r, r.Dir() / "out.json"); },
     1,
     "это символическая ссылка; укажите сам файл",
     "link",
     true,
     false},
    {"ExportOverAFolderIsRefused",
     {},
     [](const TempRoot& r, Reader&) {
       fs::create_directory(r.Dir() / "out");
       return r.Dir() / "out";
     },
     1,
     "это каталог, а не файл",
     "folder",
     true,
     false},
    {"ExportReplacesARegularFile",
     {},
     [](const TempRoot& r, Reader&) {
       std::ofstream(r.Dir() / "out.json") << "old";
       return r.Dir() / "out.json";
     },
     0,
     "",
     "file",
     true,
     false},
    {"SignalAtAFifoIsNotWaitedFor", kSet,
     [](const TempRoot& r, Reader&) { return Fifo(Host(r, ReloadSignalFile), nullptr); }, 4,
     "На этом месте не обычный файл", "fifo", false, false},
    {"SignalAtALinkIsNotFollowed", kSet,
     [](const TempRoot& r, Reader&) { return LinkToPrecious(r, Host(r, ReloadSignalFile)); }, 4,
     "На этом месте символическая ссылка", "link", false, false},
    {"SignalBehindALinkToAFolderIsNotWritten", kSet,
     [](const TempRoot& r, Reader&) {
       const fs::path server = Host(r, ServerDir);
       const fs::path elsewhere = r.Dir() / "elsewhere";
       fs::create_directory(elsewhere);
       std::ofstream(elsewhere / "TarvexWebService.reloadparams") << "precious";
       fs::rename(server / "TarvexWebService.exe", elsewhere / "TarvexWebService.exe");
       fs::remove(server);
       fs::create_directory_symlink(elsewhere, server);
       return elsewhere / "TarvexWebService.reloadparams";
     },
     4, "На пути к файлу символическая ссылка", "file", false, false},
    {"BatchFileAtAFifoIsRefused", kStart,
     [](const TempRoot& r, Reader&) { return Fifo(Host(r, ServiceBatchFile), nullptr); }, 1,
     "На этом месте не обычный файл", "fifo", true, false},
    {"BatchResultAtAFifoRunsNothing", kStart,
     [](const TempRoot& r, Reader&) { return Fifo(Host(r, ServiceResultFile), nullptr); }, 1,
     "NetStartResult.txt: На этом месте не обычный файл", "missing", true, false},
    {"PasswordFileAtAFifoIsRefused",
     {"--admin-password-file", "", "show"},
     [](const TempRoot& r, Reader&) { return Fifo(r.Dir() / "password", nullptr); },
     1,
     "это не обычный файл",
     "fifo",
     true,
     false},
};

class FilesAndPlacesProcessTest : public ::testing::TestWithParam<Place> {
 protected:
  void SetUp() override {
    TUserListClass users;
    users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    users.AddUser("ivan", 3, "pw", "", "Иван", "", true);
    users.SaveToRegistry(*OpenMachineStore(temp_.Root()));
    temp_.MakeWindowsDir(ServerDir);
    std::ofstream(Host(temp_, ServerExecutable)) << "";
  }

  TempRoot temp_;
};

TEST_P(FilesAndPlacesProcessTest, NothingBlocksFollowsOrIsReplaced) {
  const Place& p = GetParam();
  Reader reader;
  const fs::path place = p.make(temp_, reader);
  if (place.empty()) GTEST_SKIP() << "a device node cannot be made here (needs root)";
  std::vector<std::string> args = p.args;
  if (args.empty()) {
    args = {"--admin-password-stdin", "export", place.string()};
  } else if (args[0] == "--admin-password-file") {
    args[1] = place.string();
  } else {
    args.insert(args.begin(), "--admin-password-stdin");
  }
  const std::string storeBefore = Bytes(temp_.Root().StoreFile());
  std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" 2>&1", VARNELCTL};
  shell.insert(shell.end(), args.begin(), args.end());
  ChildProcess child("/bin/sh", shell,
                     {.environment = {"VARNEL_ROOT=" + temp_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"},
                      .inputPipe = true,
                      .newSession = true});
  child.WriteInput("adm\n");
  child.CloseInput();
  const std::optional<int> code = child.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(code.has_value()) << "varnelctl still waits";
  const std::string said = child.ReadAll();

  EXPECT_EQ(*code, p.code) << said;
  EXPECT_THAT(said, HasSubstr(p.said));
  EXPECT_EQ(Kind(place), p.placeAfter);
  if (fs::exists(temp_.Dir() / "precious")) {
    EXPECT_EQ(Bytes(temp_.Dir() / "precious"), "precious");
  }
  if (std::string(p.name) == "SignalBehindALinkToAFolderIsNotWritten") {
    EXPECT_EQ(Bytes(place), "precious");
  }
  if (p.storeUnchanged) {
    EXPECT_EQ(Bytes(temp_.Root().StoreFile()), storeBefore);
  } else {
    // The change stays stored when the server could not be told.
    EXPECT_EQ(LoadGeneralSettings(*OpenMachineStore(temp_.Root()))->ServerTCPPort, 7001);
  }
  if (p.readerGetsDocument) {
    const std::string document = reader.ReadAvailable();
    EXPECT_THAT(document, HasSubstr("\"Administrator\""));
    EXPECT_THAT(document, HasSubstr("\"ivan\""));
  }
  if (std::string(p.name) == "ExportReplacesARegularFile") {
    EXPECT_THAT(Bytes(place), HasSubstr("\"ivan\""));
  }
}

INSTANTIATE_TEST_SUITE_P(Places, FilesAndPlacesProcessTest, ::testing::ValuesIn(kPlaces),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
