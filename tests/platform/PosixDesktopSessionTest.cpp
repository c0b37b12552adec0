#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/DesktopSession.h"

// The font configuration, once read, stays the process's to its end, which the leak check of a
// sanitized build would report.
extern "C" const char* __lsan_default_options() { return "detect_leaks=0"; }

namespace {

// Sets `name` while it lives, or takes it away (`value` nothing), and puts back what was there.
class VariableSet {
 public:
  VariableSet(const char* name, const char* value) : name_(name) {
    if (const char* was = std::getenv(name)) was_ = was;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~VariableSet() {
    if (was_) {
      ::setenv(name_, was_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  VariableSet(const VariableSet&) = delete;
  VariableSet& operator=(const VariableSet&) = delete;

 private:
  const char* name_;
  std::optional<std::string> was_;
};

// The toolkit unsets a launcher's startup notification while it starts: with one given, the font
// configuration is left to the toolkit, as reading it on another thread would look the
// environment up while it changes.
TEST(DesktopStartAheadTest, ReadsTheFontsAheadOnlyWhereTheToolkitLeavesTheEnvironmentAlone) {
  {
    const VariableSet given("DESKTOP_STARTUP_ID", "");
    DesktopStartAhead ahead({"Tahoma"});
    EXPECT_FALSE(ahead.ReadsFontsAhead());
  }
  const VariableSet none("DESKTOP_STARTUP_ID", nullptr);
  DesktopStartAhead ahead({"Tahoma"});
  EXPECT_TRUE(ahead.ReadsFontsAhead());
  ahead.Wait();
}

}  // namespace
