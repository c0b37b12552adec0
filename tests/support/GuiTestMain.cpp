// The main of every GUI test executable: one QApplication on the offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include "dialogs/MessageBox.h"
#include "model/ReportCatalogue.h"

namespace {

// After each test: an answer given for a box that never came is a fault of that test (it was
// meant for a box that did not appear); answers and the record of shown boxes do not pass to
// the next test.
class BoxAnswersCheck final : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    const std::size_t messages = MessageBox::clearAnswers();
    const std::size_t inputs = InputBox::clearAnswers();
    EXPECT_EQ(messages, 0u) << "answers given for message boxes that were never shown";
    EXPECT_EQ(inputs, 0u) << "answers given for input boxes that were never shown";
    MessageBox::clearHistory();
    InputBox::clearHistory();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ReportCatalogueScope catalogue;
  QApplication application(argc, argv);
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new BoxAnswersCheck);
  return RUN_ALL_TESTS();
}
