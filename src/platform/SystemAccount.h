// The operating system account this process runs as, for the record of who changed the
// configuration: its name in code page 1251 (a character the page cannot hold becomes "?").
// Where the program was started by another account through sudo or pkexec, that account is
// named too: "root (sudo: ivanov)".
#pragma once

#include <string>

std::string SystemAccountName();
