// The standard error display, and the guard every event handler of a form runs in.
#pragma once

#include <QString>
#include <functional>
#include <string_view>

class QWidget;

// The application title: the caption of the error display's boxes.
QString ApplicationTitle();

// Shows an error message (code page 1251) as the standard error display does: captioned with
// the application title, with the error icon and OK, ended with a full stop where the rule of
// FinishErrorText asks for one.
void ShowError(QWidget* parent, std::string_view message);

// Runs an event handler. An error it raises ends it and is shown by the standard error display;
// returns whether the handler ran to its end.
bool RunGuarded(QWidget* parent, const std::function<void()>& handler);
