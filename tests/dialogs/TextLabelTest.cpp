// The label that measures its text once is as large as the toolkit's label would be, for every
// kind of text, font, alignment and margin, also after its text or font changes.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <vector>

#include "dialogs/TextLabel.h"

namespace {

// Gives the same settings to a QLabel and to a TextLabel and demands equal size hints, so no sizes
// are written down and the fonts of the machine do not matter. Each case carries a function that
// sets up a label, and ExpectSameHints runs it once on each of the two. The last test uses the
// same comparison, but its functions ask for the size before they change the label again, which
// catches a measured size kept too long.
struct Case {
  const char* name;
  // Takes a QLabel& so that one function serves both classes. QLabel::setText() is not virtual, so
  // a TextLabel gets no call of its own when the text is set through this reference.
  std::function<void(QLabel&)> set;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages,
// instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class TextLabelTest : public ::testing::TestWithParam<Case> {};

// Sets both up alike and compares every hint a layout asks for.
void ExpectSameHints(const std::function<void(QLabel&)>& set) {
  // One parent for both labels, so that they inherit the same font and style.
  QWidget window;
  QLabel plain(&window);
  TextLabel measured(&window);
  set(plain);
  set(measured);
  EXPECT_EQ(measured.sizeHint(), plain.sizeHint());
  EXPECT_EQ(measured.minimumSizeHint(), plain.minimumSizeHint());
  EXPECT_EQ(measured.hasHeightForWidth(), plain.hasHeightForWidth());
  // The height is compared only where the toolkit's label has one that depends on its width.
  if (plain.hasHeightForWidth()) {
    EXPECT_EQ(measured.heightForWidth(120), plain.heightForWidth(120));
  }
}

// Sizes are in pixels, so the font does not change with the resolution of the screen.
QFont PixelFont(int pixels, bool bold = false) {
  QFont font;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

TEST_P(TextLabelTest, MeasuresAsTheToolkitsLabel) { ExpectSameHints(GetParam().set); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TextLabelTest,
    ::testing::Values(Case{"OneLine", [](QLabel& l) { l.setText(QStringLiteral("Адрес сервера Varnel:")); }},
                      Case{"Empty", [](QLabel& l) { l.setText(QString()); }},
                      Case{"SeveralLines",
                           [](QLabel& l) {
                             l.setText(QStringLiteral("Примечание. Administrator - это\nвстроенная учетная\nзапись"));
                           }},
                      Case{"Tabs", [](QLabel& l) { l.setText(QStringLiteral("a\tb\t\tc")); }},
                      Case{"LargeBoldFont",
                           [](QLabel& l) {
                             l.setFont(PixelFont(19, true));
                             l.setText(QStringLiteral("Настройки сохранены"));
                           }},
                      Case{"StyleSheetFont",
                           [](QLabel& l) {
                             // The font comes through the style here and not through setFont(), so
                             // the style has to be applied before the text is measured.
                             l.setStyleSheet(QStringLiteral("font-size: 19px; font-weight: bold;"));
                             l.setText(QStringLiteral("Внимание!"));
                           }},
                      Case{"StyleSheetPaddingAndBorder",
                           [](QLabel& l) {
                             // Padding and border take part in the hint: 2 * (5 + 2) = 14 pixels
                             // of width and 2 * (3 + 2) = 10 of height around the text.
                             l.setStyleSheet(QStringLiteral("padding: 3px 5px; border: 2px solid black;"));
                             l.setText(QStringLiteral("удалить службу"));
                           }},
                      Case{"RightAndCentred",
                           [](QLabel& l) {
                             l.setAlignment(Qt::AlignRight | Qt::AlignBottom);
                             l.setText(QStringLiteral("один\nдва три"));
                           }},
                      Case{"HorizontallyCentred",
                           [](QLabel& l) {
                             l.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
                             l.setText(QStringLiteral("один\nдва три"));
                           }},
                      Case{"MarginAndContentsMargins",
                           [](QLabel& l) {
                             l.setMargin(3);
                             // The two kinds of margin add up: 1 + 4 + 2 * 3 = 11 pixels of width
                             // and 2 + 8 + 2 * 3 = 16 of height.
                             l.setContentsMargins(1, 2, 4, 8);
                             l.setText(QStringLiteral("запуск службы"));
                           }},
                      Case{"MinimumSizeAboveTheText",
                           [](QLabel& l) {
                             l.setMinimumSize(300, 40);
                             l.setText(QStringLiteral("OK"));
                           }},
                      Case{"MinimumWidthBelowTheText",
                           [](QLabel& l) {
                             l.setMinimumWidth(10);
                             l.setText(QStringLiteral("Прослушивать порт TCP/IP:"));
                           }},
                      // Measured by the toolkit's label itself.
                      Case{"WordWrap",
                           [](QLabel& l) {
                             // Word wrap gives a label a height for its width, so this case also
                             // reaches the comparison at 120 pixels.
                             l.setWordWrap(true);
                             l.setText(
                                 QStringLiteral("Настройки действуют на серверную часть приложения Tarvex Varnel"));
                           }},
                      Case{"RichText", [](QLabel& l) { l.setText(QStringLiteral("<b>жирный</b> и <i>курсив</i>")); }},
                      Case{"Frame",
                           [](QLabel& l) {
                             l.setFrameShape(QFrame::Box);
                             l.setText(QStringLiteral("в рамке"));
                           }},
                      Case{"Indent",
                           [](QLabel& l) {
                             l.setIndent(12);
                             l.setText(QStringLiteral("с отступом"));
                           }},
                      Case{"Mnemonic",
                           [](QLabel& l) {
                             // Only with a buddy does a label take "&" as the mark of a shortcut;
                             // without one the sign would be measured as text. The field belongs
                             // to the label's parent and goes with it.
                             l.setBuddy(new QLineEdit(l.parentWidget()));
                             l.setText(QStringLiteral("&Имя:"));
                           }}),
    [](const ::testing::TestParamInfo<Case>& testCase) { return std::string(testCase.param.name); });

// The size follows the text and the font once it was measured.
TEST(TextLabelChangeTest, MeasuresAgainAfterTheTextOrTheFontChanged) {
  ExpectSameHints([](QLabel& l) {
    l.setText(QStringLiteral("кратко"));
    // Makes the label measure the short text first. A size kept from here would be too small for
    // the two lines set next, and the comparison would fail.
    static_cast<void>(l.sizeHint());
    l.setText(QStringLiteral("гораздо более длинный текст\nв две строки"));
  });
  ExpectSameHints([](QLabel& l) {
    l.setText(QStringLiteral("Сохранить"));
    static_cast<void>(l.sizeHint());
    l.setFont(PixelFont(16, true));
  });
  ExpectSameHints([](QLabel& l) {
    l.setText(QStringLiteral("Закрыть"));
    static_cast<void>(l.sizeHint());
    l.parentWidget()->setFont(PixelFont(24));
  });
}

}  // namespace
