// Qt's own texts (the standard buttons of boxes, the edit fields' menus, the input box) in
// Russian, as every other text of the program is.
#pragma once

// Loads Qt's Russian translation ("qtbase_ru") from Qt's translations folder and installs it
// for the whole application. False when it is not installed there; Qt's texts stay English.
bool InstallQtTranslation();
