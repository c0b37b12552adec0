// The families the program names are asked for by the family the desktop draws them in, so that
// texts of one face and size share the toolkit's font, whichever window they are in, and no
// window waits for the toolkit's own search for a family it lacks: the forms were designed in
// Windows families, and a desktop's theme may name a family no font carries ("Sans Serif").
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The family of the forms' texts, as the designer named it.
inline constexpr char kFormsFamily[] = "Tahoma";

// The family the toolkit's own desktop theme names for the application's font, where no theme of
// the session's desktop names another (as under pkexec, which keeps no desktop's variables).
inline constexpr char kToolkitsDefaultFamily[] = "Sans Serif";

// The family the desktop draws `family` in.
QString DesktopFamily(const QString& family);

// `base` in the designed `family` at `pixelSize` pixels.
QFont FormFont(QFont base, const char* family, int pixelSize);

// The application's font in the family the desktop draws it in, at its size: the same face.
void NameApplicationFontByItsFace();

// The application's texts, and with them every form's, drawn unshaped where their script needs no
// shaping (Latin and Cyrillic, all that code page 1251 holds): each character at its own advance,
// with neither kerning nor ligatures, as the forms drew them on Windows, whose text output applies
// neither unless asked to. The toolkit then spends no shaping on such a text, which was the largest
// part of measuring a window's texts; a script that needs shaping is shaped still.
void DrawTextsUnshaped();
