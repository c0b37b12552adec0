// The one place where the program's text (code page 1251 bytes) crosses to Qt's Unicode and
// back. Widgets show QString; everything below them speaks code page 1251.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

QString FromAnsi(std::string_view ansi);
// The text in code page 1251, or nothing when it holds a character the page cannot hold.
std::optional<std::string> ToAnsi(const QString& text);
