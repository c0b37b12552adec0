// The texts of the files for secrets and outputs that are the same on every system.
#include "PrivateFile.h"

#include "common/AppError.h"
#include "common/Cp1251.h"

namespace {

std::string Shown(const std::filesystem::path& file) { return cp1251::FromUtf8(file.string()).value_or(file.string()); }

}  // namespace

std::string OutputFileRefusal(const std::filesystem::path& file, OutputFileFault fault) {
  std::string reason;
  switch (fault) {
    case OutputFileFault::SymbolicLink: reason = Ansi("это символическая ссылка; укажите сам файл"); break;
    case OutputFileFault::Directory: reason = Ansi("это каталог, а не файл"); break;
    case OutputFileFault::NotAFile: reason = Ansi("это не обычный файл, не канал и не символьное устройство"); break;
  }
  return FormatText(Ansi("Невозможно записать в \"%s\": "), Shown(file)) + reason;
}

std::string OutputFileFailure(const std::filesystem::path& file, const std::string& reason) {
  return FormatText(Ansi("Не удалось записать в \"%s\": "), Shown(file)) + reason;
}
