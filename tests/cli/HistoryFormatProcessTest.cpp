// Stores whose history an earlier varnelctl wrote in the history's first format
// (data/history-format1, with the script that wrote them): today's varnelctl, as a process, lists
// them, compares and rolls back to every revision exactly as that program did, and goes on
// recording in them, back across the change of format.
#include <gmock/gmock.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const fs::path kFixture = FIXTURE_DIR;

class HistoryFormatProcessTest : public ::testing::TestWithParam<const char*> {
 protected:
  HistoryFormatProcessTest() {
    std::ifstream in(kFixture / "expected.json");
    expected_ = Json::parse(in);
    store_ = expected_["stores"][GetParam()];
  }

  // A machine root holding the fixture's store as it was written.
  std::unique_ptr<TempRoot> Root() const {
    auto root = std::make_unique<TempRoot>();
    root->MakeWindowsDir("C:\\VIRE\\Tarvex");
    fs::copy_file(kFixture / GetParam(), root->Dir() / "HKLM.sqlite");
    return root;
  }

  static ProcessResult Run(const TempRoot& root, std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "--admin-password-stdin");
    const ChildOptions options{
        .environment = {"VARNEL_ROOT=" + root.Dir().string(), "ASAN_OPTIONS=detect_leaks=0", "TZ=UTC"},
        .onlyGivenEnvironment = false,
        .inputPipe = true,
        .newSession = true};
    return RunProcess(VARNELCTL, args, options, "adm-secret\n" + input);
  }

  // The export after a rollback as that program printed it, but for the page on view: a rollback
  // now keeps the store's (ClientTab), which that program took from the revision.
  static Json AfterRollback(const Json& exported, const TempRoot& root) {
    Json expected = Json::parse(exported.get<std::string>());
    expected["settings"]["ClientTab"] = Json::parse(Run(root, {"export"}).out)["settings"]["ClientTab"];
    return expected;
  }

  Json expected_;
  Json store_;
};

TEST_P(HistoryFormatProcessTest, ReadsAsTheProgramThatWroteItDid) {
  const auto root = Root();
  const ProcessResult listing = Run(*root, {"history", "--json"});
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  EXPECT_EQ(listing.out, store_["history_json"].get<std::string>());
  // The listing for people speaks the window's words now (store_["history_text"] is how that
  // program put it): the same revisions, in the same order, each on its line.
  std::istringstream text(Run(*root, {"history"}).out);
  std::istringstream earlier(store_["history_text"].get<std::string>());
  for (std::string line, before; std::getline(earlier, before);) {
    ASSERT_TRUE(std::getline(text, line)) << "no line for: " << before;
    EXPECT_EQ(line.substr(0, line.find(' ')), before.substr(0, before.find(' ')));
  }
  std::string extra;
  EXPECT_FALSE(std::getline(text, extra)) << extra;
  for (const auto& [revision, diff] : store_["diff"].items()) {
    SCOPED_TRACE("revision " + revision);
    const ProcessResult result = Run(*root, {"diff", revision, "--json"});
    EXPECT_EQ(result.out, diff.get<std::string>()) << result.err;
  }
  for (const auto& [revision, exported] : store_["rollback_export"].items()) {
    SCOPED_TRACE("revision " + revision);
    const auto copy = Root();
    const Json expected = AfterRollback(exported, *copy);
    const ProcessResult rollback = Run(*copy, {"rollback", revision});
    ASSERT_EQ(rollback.exitCode, 0) << rollback.err;
    EXPECT_EQ(Json::parse(Run(*copy, {"export"}).out), expected);
  }
}

TEST_P(HistoryFormatProcessTest, GoesOnRecordingAndRollsBackAcrossTheFormats) {
  const auto root = Root();
  const Json before = Json::parse(Run(*root, {"history", "--json"}).out);
  ASSERT_EQ(Run(*root, {"set", "ServerTCPPort=7001"}).exitCode, 0);
  ASSERT_EQ(Run(*root, {"user", "add", "petrov", "--role", "2", "--password-stdin"}, "petrov-secret\n").exitCode, 0);
  const Json after = Json::parse(Run(*root, {"history", "--json"}).out);
  // The pruned store keeps five revisions: the two oldest go.
  const std::size_t dropped = std::string(GetParam()) == "HKLM.sqlite" ? 0 : 2;
  ASSERT_EQ(after.size(), before.size() + 2 - dropped);
  for (std::size_t i = dropped; i < before.size(); ++i) EXPECT_EQ(after[i - dropped], before[i]);
  EXPECT_THAT(after[after.size() - 2]["summary"].get<std::string>(), ::testing::EndsWith(" → 7001"));
  EXPECT_EQ(after.back()["summary"], "+1 учетная запись (petrov)");
  // Back to each revision of the first format still kept, through the two of today's.
  for (const auto& [revision, exported] : store_["rollback_export"].items()) {
    SCOPED_TRACE("revision " + revision);
    const auto copy = std::make_unique<TempRoot>();
    copy->MakeWindowsDir("C:\\VIRE\\Tarvex");
    fs::copy_file(root->Dir() / "HKLM.sqlite", copy->Dir() / "HKLM.sqlite");
    const bool kept = std::stoul(revision) >= after.front()["revision"].get<unsigned>();
    const Json expected = AfterRollback(exported, *copy);
    EXPECT_EQ(Run(*copy, {"rollback", revision}).exitCode, kept ? 0 : 1);
    if (kept) {
      EXPECT_EQ(Json::parse(Run(*copy, {"export"}).out), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryFormatProcessTest, ::testing::Values("HKLM.sqlite", "HKLM-pruned.sqlite"),
                         [](const auto& testCase) {
                           return std::string(testCase.param) == "HKLM.sqlite" ? std::string("Whole")
                                                                               : std::string("Pruned");
                         });

}  // namespace
