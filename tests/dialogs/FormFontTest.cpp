// The forms' designed families are drawn in the face the toolkit itself would draw them in.
#include <gtest/gtest.h>

#include <QFontInfo>

#include "dialogs/FormFont.h"

TEST(FormFontTest, EachDesignedFamilyIsDrawnInTheFaceTheToolkitPicksForIt) {
  // Windows families this system may lack, one it has, and one no system has.
  for (const char* family : {kFormsFamily, "MS Sans Serif", "DejaVu Sans", "No Such Family On Any System"}) {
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
    EXPECT_EQ(FormFamily(family), FormFamily(family));
  }
}
