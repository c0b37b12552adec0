// Deliberately faulty GUI tests, never run as tests of their own: the build runs each and passes
// only when the GUI test main fails it with the message meant for that fault (see
// ExpectFailure.cmake), which shows that the checks of the test support really catch them.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>

#include "GuiDriver.h"
#include "dialogs/MessageBox.h"

namespace {

TEST(Faulty, LeavesAMessageBoxAnswerUnused) { MessageBox::setNextAnswer(QMessageBox::Yes); }

TEST(Faulty, LeavesAnInputBoxAnswerUnused) { InputBox::setNextAnswer(QStringLiteral("buh-pc")); }

TEST(Faulty, LooksForAControlThatIsNotThere) {
  QWidget form;
  form.setObjectName(QStringLiteral("TUserForm"));
  FindControl<QPushButton>(form, "OKBtn")->click();
}

// Runs after a faulty test: it starts with no answers left from that one.
TEST(Faulty, ZNextTestStartsWithNoAnswers) {
  EXPECT_EQ(MessageBox::clearAnswers(), 0u);
  EXPECT_EQ(InputBox::clearAnswers(), 0u);
}

}  // namespace
