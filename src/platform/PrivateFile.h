// Files on the host that hold secrets, such as an exported configuration with the users'
// enciphered passwords.
#pragma once

#include <filesystem>
#include <string_view>

// Creates the file, or replaces it whole, with exactly these bytes, readable and writable by its
// owner alone whatever the umask; the file is complete or not there at all (written beside it
// and renamed into place). Raises AppError "Cannot create file \"%s\". %s" with the path and the
// system's reason.
void WriteOwnerOnlyFile(const std::filesystem::path& file, std::string_view bytes);
