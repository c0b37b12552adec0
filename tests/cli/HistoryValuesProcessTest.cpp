// Values of the program's key and of the history as another program may leave them, each met
// by varnelctl as a process on a machine root: no write hangs or is stopped by them, none makes
// the history worse than it found it, a damaged revision is left out of the listing and named,
// and diff and rollback to it are refused in Russian with the store's bytes as they were.
#include <gmock/gmock.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>

#include "model/StoreRevision.h"
#include "model/UserList.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ::testing::HasSubstr;

constexpr std::string_view kProgram = "Software\\Kestrine\\Varnel\\TarvexWebConfig";
constexpr std::string_view kHistory = "Software\\Kestrine\\Varnel\\TarvexWebConfig\\History";
// Long enough for any of these commands on a loaded machine; a command that spins is killed.
constexpr std::chrono::seconds kDeadline{60};

// Ten digits hold the largest number, 4294967295, and 16 characters leave room for the terminator.
// Revision 3 becomes "0000000003". KeysOfOtherNames plants "12" and "x", which do not have this
// shape and must not be taken for revisions.
std::string RevisionKey(std::uint32_t revision) {
  char number[16];
  std::snprintf(number, sizeof number, "%010u", revision);
  return std::string(kHistory) + "\\" + number;
}

// Lowest byte first, whatever the host's byte order: 902 (0x386) gives 86 03 00 00.
std::string Dword(std::uint32_t value) {
  std::string data(4, '\0');
  for (int i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return data;
}

// What another program writes into the store.
class Planter {
 public:
  // Keeps the store open for as long as the Planter lives, so the test destroys it before it
  // starts a command.
  explicit Planter(const MachineRoot& root) : store_(OpenMachineStore(root)) {}
  void Value(std::string_view path, std::string_view name, RegType type, std::string data) {
    store_->WriteValue(*store_->OpenKey(path), name, RegValue{type, std::move(data)});
  }
  void Number(std::string_view path, std::string_view name, std::uint32_t value) {
    Value(path, name, RegType::DWord, Dword(value));
  }
  void Remove(std::string_view path) { ASSERT_TRUE(store_->DeleteKey(path)); }
  // Leaves a key that exists but has no values. The listing names such a revision as damaged,
  // whereas Remove alone leaves a gap in the numbers.
  void Empty(std::string_view path) {
    Remove(path);
    store_->OpenKey(path);
  }
  // The revision's values under another number.
  void Copy(std::uint32_t from, std::uint32_t to) {
    // The source key stays, and values already under the target that the source lacks stay too. A
    // move is therefore Copy followed by Remove, in that order.
    const RegEntries values = store_->ReadValues(*store_->OpenKeyReadOnly(RevisionKey(from)));
    for (std::size_t i = 0; i < values.size(); ++i) {
      Value(RevisionKey(to), values[i].name, values[i].type, std::string(values[i].data));
    }
  }

 private:
  std::unique_ptr<SqliteRegistry> store_;
};

// The arguments are only the command's own; RunIn puts the program and its fixed options before
// them. A step that gives no text for err accepts whatever is said there.
struct Step {
  std::vector<std::string> args;
  int code = 0;
  std::string err = {};    // a part of what it says on standard error
  bool unchanged = false;  // the store's bytes as they were before it
};

// Both lists are compared element by element in the order the program prints them. That is the
// order of age, not of size: after a wrap 4294967295 stands before 0.
struct Case {
  const char* name;
  std::function<void(Planter&)> plant;
  std::vector<Step> steps;
  std::vector<std::uint32_t> listed;   // then what `history` lists
  std::vector<std::uint32_t> damaged;  // and names as damaged
};

// A write that changes the configuration (each port once in a case).
Step Set(int port) { return {{"set", "ServerTCPPort=" + std::to_string(port)}}; }
// The constants used in kCases must be defined above it: they are copied into the table during
// dynamic initialisation, which runs from top to bottom within a source file.
const Step kSet = Set(7000);
const Step kList{{"history", "--json"}, 0, "", true};

Step Refused(std::vector<std::string> args, std::string err) { return {std::move(args), 1, std::move(err), true}; }

// The history made by real writes: revision 0 (the state found) and 1 to 3 (ports 6111 to 6113).
const std::vector<std::uint32_t> kWhole = {0, 1, 2, 3};
const std::vector<std::uint32_t> kWholeAndOne = {0, 1, 2, 3, 4};

// Each write adds one revision after the number in "Revision". If that number has no key, the
// state found is recorded under it first: 2000000000 with one write lists 2000000000 and
// 2000000001, and the old 0 to 3 are no longer listed. Damage to "Time" or "Summary" takes a
// revision out of the listing; damage to "Undo" does not, but blocks the way past it to older
// ones. With the "Undo" of 2 damaged, diff to 1 and rollback to 0 are refused naming 2, while diff
// and rollback to 2 still work.
const Case kCases[] = {
    {"RevisionAtTheLargestNumber",
     [](Planter& p) { p.Number(kProgram, "Revision", 0xFFFFFFFF); },
     {kSet, Set(7001), {{"rollback", "4294967295"}}},
     {4294967295u, 0, 1, 2},
     {}},
    {"RevisionAtTheLargestNumberWithItsHistory",
     [](Planter& p) {
       // The two newest revisions move to the top of the range, so the number wraps on the first
       // write: the writes become 0 and 1. They take over keys that already hold old revisions,
       // and the old 2 and 3 must not appear after them.
       p.Copy(2, 0xFFFFFFFE);
       p.Copy(3, 0xFFFFFFFF);
       p.Number(kProgram, "Revision", 0xFFFFFFFF);
     },
     {kSet, Set(7001)},
     {4294967294u, 4294967295u, 0, 1},
     {}},
    {"RevisionOfAnotherKind",
     [](Planter& p) { p.Value(kProgram, "Revision", RegType::String, std::string("3\0", 2)); },
     {kSet},
     {0, 1},
     {}},
    {"AGapOfABillionBelowTheRevision",
     [](Planter& p) {
       // Keys 0 to 3 remain, with a billion unused numbers above them. A command that stepped
       // through the gap one number at a time could run into the deadline. Revision 3 still has
       // its key, yet it counts as no longer kept.
       p.Copy(3, 1000000003);
       p.Number(kProgram, "Revision", 1000000003);
     },
     {kList, kSet, Refused({"diff", "3"}, "Ревизии 3 нет в истории: хранятся ревизии с 1000000003 по 1000000004")},
     {1000000003, 1000000004},
     {}},
    {"ARevisionFarAboveTheKeptOnes",
     [](Planter& p) { p.Number(kProgram, "Revision", 2000000000); },
     {kList, kSet},
     {2000000000, 2000000001},
     {}},
    {"HistoryFirstAtTheLargestNumber",
     [](Planter& p) { p.Number(kProgram, "HistoryFirst", 0xFFFFFFFF); },
     {kList, kSet},
     kWholeAndOne,
     {}},
    {"HistoryFirstAboveTheRevision",
     [](Planter& p) { p.Number(kProgram, "HistoryFirst", 902); },
     {kList, kSet},
     kWholeAndOne,
     {}},
    {"HistorySizeAtItsLargest",
     [](Planter& p) { p.Number(kProgram, "HistorySize", 0x7FFFFFFF); },
     {kSet, Set(7001)},
     {0, 1, 2, 3, 4, 5},
     {}},
    {"HistorySizeOfAnotherKind",
     [](Planter& p) { p.Value(kProgram, "HistorySize", RegType::Binary, "x"); },
     {kSet},
     kWholeAndOne,
     {}},
    {"RevisionSizesAtTheirLargest",
     [](Planter& p) {
       // Four times 2147483647 is 8589934588, more than 32 bits hold. The case expects that sizes
       // this large drop no revision.
       for (std::uint32_t r = 0; r <= 3; ++r) p.Number(RevisionKey(r), "Size", 0x7FFFFFFF);
     },
     {kSet},
     kWholeAndOne,
     {}},
    {"HistoryRevisionsAtTheLargestNumber",
     [](Planter& p) { p.Number(kProgram, "HistoryRevisions", 0xFFFFFFFF); },
     {kSet},
     kWholeAndOne,
     {}},
    {"HistoryRevisionsTwo",
     [](Planter& p) { p.Number(kProgram, "HistoryRevisions", 2); },
     {kSet, Refused({"diff", "2"}, "Ревизии 2 нет в истории: хранятся ревизии с 3 по 4")},
     {3, 4},
     {}},
    {"HistoryBytesNone", [](Planter& p) { p.Number(kProgram, "HistoryBytes", 0); }, {kSet}, {4}, {}},
    {"HistoryRevisionsOfAnotherKind",
     [](Planter& p) { p.Value(kProgram, "HistoryRevisions", RegType::String, std::string("0\0", 2)); },
     {kSet},
     kWholeAndOne,
     {}},
    {"TimeOfAnotherKind",
     [](Planter& p) { p.Number(RevisionKey(2), "Time", 5); },
     {kList,
      Refused({"diff", "2"}, "История изменений конфигурации повреждена (ревизия 2)"),
      Refused({"rollback", "2"}, "повреждена (ревизия 2)"),
      kSet,
      {{"rollback", "1"}}},
     {0, 1, 3, 4, 5},
     {2}},
    {"SummaryNotARecord",
     [](Planter& p) { p.Value(RevisionKey(1), "Summary", RegType::Binary, "\xA1\x61x\x81\x81\x81"); },
     {kList, Refused({"diff", "1", "--json"}, "повреждена (ревизия 1)"), kSet},
     {0, 2, 3, 4},
     {1}},
    {"SummaryOfAnotherKind",
     [](Planter& p) { p.Value(RevisionKey(3), "Summary", RegType::String, std::string("1\0", 2)); },
     {kList, kSet},
     {0, 1, 2, 4},
     {3}},
    {"UndoNotARecord",
     [](Planter& p) { p.Value(RevisionKey(2), "Undo", RegType::Binary, std::string("\x01\0\0\0\x05", 5)); },
     {Refused({"diff", "1"}, "повреждена (ревизия 2)"),
      {{"diff", "2"}, 3, "", true},
      kSet,
      Refused({"rollback", "0"}, "повреждена (ревизия 2)"),
      {{"rollback", "2"}}},
     {0, 1, 2, 3, 4, 5},
     {}},
    {"UndoNestedAMillionDeep",
     [](Planter& p) { p.Value(RevisionKey(3), "Undo", RegType::Binary, std::string(1000000, '\x81') + '\0'); },
     {Refused({"rollback", "2"}, "повреждена (ревизия 3)"), kSet},
     {0, 1, 2, 3, 4},
     {}},
    {"ARevisionKeyWithoutValues",
     [](Planter& p) { p.Empty(RevisionKey(2)); },
     {kList, Refused({"rollback", "1"}, "повреждена (ревизия 2)"), kSet, Set(7001)},
     {0, 1, 3, 4, 5},
     {2}},
    {"AGapWhereTheOldestWouldBeDropped",
     [](Planter& p) {
       // With three revisions kept, the first write makes 4 and the oldest to keep would be 2, the
       // one missing. Two more writes move the range to 4 to 6, past the gap.
       p.Remove(RevisionKey(2));
       p.Number(kProgram, "HistoryRevisions", 3);
     },
     {kList, kSet, kList, Set(7001), Set(7002)},
     {4, 5, 6},
     {}},
    {"KeysOfOtherNames",
     [](Planter& p) {
       p.Number(std::string(kHistory) + "\\12", "Size", 1);
       p.Number(std::string(kHistory) + "\\x", "Size", 1);
     },
     {kList, kSet},
     kWholeAndOne,
     {}},
    {"KeysCreatedNewestFirst",
     [](Planter& p) {
       // The unsigned counter ends the loop by wrapping: after 0 comes 4294967295, which is above
       // 3. A condition of r >= 0 would hold forever.
       for (std::uint32_t r = 3; r <= 3; --r) {
         p.Copy(r, 100 + r);
         p.Remove(RevisionKey(r));
       }
       // The originals are gone by now, so the keys are created anew as 3, 2, 1, 0. Copying over
       // existing keys would not change the order of their creation. The listing must still go by
       // number.
       for (std::uint32_t r = 3; r <= 3; --r) p.Copy(100 + r, r);
       for (std::uint32_t r = 0; r <= 3; ++r) p.Remove(RevisionKey(100 + r));
     },
     {kList, kSet, {{"rollback", "0"}}},
     {0, 1, 2, 3, 4, 5},
     {}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class HistoryValuesProcessTest : public ::testing::TestWithParam<Case> {
 protected:
  // The store with its history, written once by real writes and copied for each case.
  static void SetUpTestSuite() {
    made_ = std::make_unique<TempRoot>();
    made_->MakeWindowsDir("C:\\VIRE\\Tarvex");
    {
      // The administrator's password must match the line RunIn sends to standard input. The store
      // is a temporary, gone at the end of the statement, before the first command starts.
      TUserListClass users;
      users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
      users.AddUser("ivan", 2, "ivan-secret", "", "Иван", "", true);
      ASSERT_TRUE(users.SaveToRegistry(*OpenMachineStore(made_->Root())));
    }
    // Three writes make four revisions, because the first also records the state it found.
    for (const char* port : {"6111", "6112", "6113"}) {
      ASSERT_EQ(RunIn(*made_, {"set", std::string("ServerTCPPort=") + port}).exitCode, 0);
    }
  }
  static void TearDownTestSuite() { made_.reset(); }

  // Only the store file is copied, so the Windows directory has to be made again in this root. A
  // case can then damage its own store without touching the shared one.
  HistoryValuesProcessTest() {
    root_.MakeWindowsDir("C:\\VIRE\\Tarvex");
    fs::copy_file(made_->Dir() / "HKLM.sqlite", root_.Dir() / "HKLM.sqlite");
  }

  // Runs the command to its end, killed should it still run at the deadline (exit code 137).
  static ProcessResult RunIn(const TempRoot& root, std::vector<std::string> args) {
    // Set(7000) thus runs as: timeout --signal=KILL 60 varnelctl --admin-password-stdin set
    // ServerTCPPort=7000.
    args.insert(args.begin(),
                {"--signal=KILL", std::to_string(kDeadline.count()), VARNELCTL, "--admin-password-stdin"});
    // The given variables are added to the inherited ones, so PATH still leads to timeout. Leak
    // detection is off because in a sanitizer build a leak report would change the exit code and
    // the standard error that the steps compare.
    const ChildOptions options{.environment = {"VARNEL_ROOT=" + root.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"},
                               .onlyGivenEnvironment = false,
                               .inputPipe = true,
                               .newSession = true};
    return RunProcess("timeout", args, options, "adm\n");
  }
  ProcessResult Run(std::vector<std::string> args) const { return RunIn(root_, std::move(args)); }

  // What `history` lists, and the revisions it names as damaged.
  std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> History() const {
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void.
    const ProcessResult result = Run({"history", "--json"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::uint32_t> listed, damaged;
    for (const Json& revision : Json::parse(result.out)) listed.push_back(revision["revision"].get<std::uint32_t>());
    const std::regex named("Ревизия ([0-9]+) истории изменений повреждена и не показана");
    for (std::sregex_iterator it(result.err.begin(), result.err.end(), named), end; it != end; ++it) {
      // Revision numbers reach 4294967295, which std::stoi would reject with an exception.
      damaged.push_back(static_cast<std::uint32_t>(std::stoul((*it)[1].str())));
    }
    return {listed, damaged};
  }

  std::string Bytes() const {
    std::ifstream in(root_.Dir() / "HKLM.sqlite", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static std::unique_ptr<TempRoot> made_;
  TempRoot root_;
};

std::unique_ptr<TempRoot> HistoryValuesProcessTest::made_;

TEST_P(HistoryValuesProcessTest, NeitherHangsNorLosesNorWritesPastTheRules) {
  const Case& c = GetParam();
  {
    // The block closes the planter's store before the first Bytes() and the first command.
    Planter planter(root_.Root());
    c.plant(planter);
  }
  for (const Step& step : c.steps) {
    SCOPED_TRACE(::testing::PrintToString(step.args));
    // Taken anew for each step, so a write by an earlier step does not count against a later one.
    const std::string before = Bytes();
    const ProcessResult result = Run(step.args);
    EXPECT_EQ(result.exitCode, step.code) << result.err;
    EXPECT_THAT(result.err, HasSubstr(step.err));
    if (step.unchanged) {
      // Compared inside EXPECT_TRUE so that a failure does not print two whole binary databases.
      EXPECT_TRUE(Bytes() == before) << "the store was written";
    }
  }
  const auto [listed, damaged] = History();
  EXPECT_EQ(listed, c.listed);
  EXPECT_EQ(damaged, c.damaged);
  // The newest revision is the configuration in the store.
  ASSERT_FALSE(listed.empty());
  // The last listed is the newest even after a wrap. Exit code 0 means no difference from the
  // store; UndoNotARecord expects 3 for revision 2, whose port is no longer the current one.
  const ProcessResult diff = Run({"diff", std::to_string(listed.back())});
  EXPECT_EQ(diff.exitCode, 0) << diff.err;
}

// The case names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Values, HistoryValuesProcessTest, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
