// The forms' designed families are drawn in the face the toolkit itself would draw them in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

#include "dialogs/FormFont.h"

// Compares the fonts that the form code picks with what Qt resolves through QFontInfo on the same
// machine, so no face name has to be known beforehand. The two later tests change the
// application-wide font. Each saves it, copies the changed one and puts the saved one back before
// its checks, so the change does not reach other tests.
TEST(FormFontTest, EachDesignedFamilyIsDrawnInTheFaceTheToolkitPicksForIt) {
  // Windows families this system may lack, the toolkit's name for a desktop's default, a family
  // this system has, and one no system has.
  for (const char* family :
       {kFormsFamily, "MS Sans Serif", kToolkitsDefaultFamily, "DejaVu Sans", "No Such Family On Any System"}) {
    SCOPED_TRACE(family);
    QFont asked;
    asked.setFamilies({QString::fromUtf8(family)});
    asked.setPixelSize(13);
    const QFontInfo toolkits(asked);
    const QFontInfo drawn(FormFont(QFont(), family, 13));
    EXPECT_EQ(drawn.family().toStdString(), toolkits.family().toStdString());
    EXPECT_EQ(drawn.styleName().toStdString(), toolkits.styleName().toStdString());
    EXPECT_EQ(drawn.pixelSize(), 13);
    // Asked for again, the name is the same.
    EXPECT_EQ(DesktopFamily(QString::fromUtf8(family)), DesktopFamily(QString::fromUtf8(family)));
  }
}

TEST(FormFontTest, TheApplicationsFontIsNamedByItsFaceAndKeepsItAndItsSize) {
  const QFont before = QApplication::font();
  const QFontInfo was(before);
  NameApplicationFontByItsFace();
  const QFont after = QApplication::font();
  QApplication::setFont(before);
  EXPECT_TRUE(QFontDatabase::families().contains(after.family())) << after.family().toStdString();
  // QFontInfo tells the face really used, so the font may carry a new family name while what is
  // drawn has to stay the same.
  const QFontInfo is(after);
  EXPECT_EQ(is.family().toStdString(), was.family().toStdString());
  EXPECT_EQ(is.styleName().toStdString(), was.styleName().toStdString());
  EXPECT_EQ(is.pixelSize(), was.pixelSize());
  EXPECT_EQ(after.pointSizeF(), before.pointSizeF());
}

TEST(FormFontTest, TextsAreDrawnAtEachCharactersOwnAdvance) {
  const QFont before = QApplication::font();
  DrawTextsUnshaped();
  const QFont after = QApplication::font();
  QApplication::setFont(before);
  const QFontMetricsF shaped(before);
  const QFontMetricsF unshaped(after);
  // Adds up the advances of the two characters measured alone. A pair whose own advance differs
  // from this sum is kerned.
  const auto apart = [](const QFontMetricsF& metrics, const QString& pair) {
    return metrics.horizontalAdvance(pair.left(1)) + metrics.horizontalAdvance(pair.mid(1));
  };
  int kerned = 0;
  for (const QString& pair : {QStringLiteral("AV"), QStringLiteral("Ta"), QStringLiteral("LT"), QStringLiteral("Ту"),
                              QStringLiteral("Г."), QStringLiteral("Ya")}) {
    SCOPED_TRACE(pair.toStdString());
    if (shaped.horizontalAdvance(pair) != apart(shaped, pair)) ++kerned;
    EXPECT_EQ(unshaped.horizontalAdvance(pair), apart(unshaped, pair));
  }
  // With a face that kerns none of the pairs, the checks above would hold even without
  // DrawTextsUnshaped, so the run proves nothing and counts as skipped.
  if (kerned == 0) GTEST_SKIP() << "the face kerns none of the pairs";
}
