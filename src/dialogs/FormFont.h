// The fonts the forms were designed in are Windows families. Each is asked for by the family the
// desktop draws it in, so that texts of one face and size share the toolkit's font, whichever
// form they are in, and no form waits for the toolkit's own search for a family it lacks.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The family of the forms' texts, as the designer named it.
inline constexpr char kFormsFamily[] = "Tahoma";

// The family the desktop draws the designed `family` in.
QString FormFamily(const char* family);

// `base` in the designed `family` at `pixelSize` pixels.
QFont FormFont(QFont base, const char* family, int pixelSize);
