// Writes the window's icon as C++ source: each size's pixels as ARGB words, ready
// for an image that reads them in place, so the program decodes no picture when it starts.
//
//   varnel_icon_pixels OUTPUT.cpp ICON.png...
#include <QImage>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp ICON.png...\n", argv[0]);
    return 2;
  }
  std::string source =
      "// Drawn at build time from the program's icon; not edited by hand.\n"
      "#include \"app/WindowIcon.h\"\n\nnamespace {\n\n";
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    QImage image(QString::fromLocal8Bit(argv[i]), "PNG");
    if (image.isNull() || image.width() != image.height()) {
      std::fprintf(stderr, "%s: not a square PNG picture\n", argv[i]);
      return 1;
    }
    image.convertTo(QImage::Format_ARGB32);
    const int size = image.width();
    sizes.push_back(size);
    source += "const std::uint32_t kPixels" + std::to_string(size) + "[] = {\n    ";
    for (int y = 0; y < size; ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < size; ++x) {
        const int index = y * size + x;
        char word[32];
        std::snprintf(word, sizeof word, "%s0x%08x", index == 0 ? "" : (index % 8 == 0 ? ",\n    " : ", "),
                      static_cast<unsigned>(line[x]));
        source += word;
      }
    }
    source += "};\n\n";
  }
  source += "\nconst WindowIconImage kImages[] = {\n";
  for (const int size : sizes) {
    source += "    {" + std::to_string(size) + ", kPixels" + std::to_string(size) + "},\n";
  }
  source += "};\n\n}  // namespace\n\nconst std::span<const WindowIconImage> WindowIconImages(kImages);\n";
  std::FILE* output = std::fopen(argv[1], "wb");
  if (output == nullptr || std::fwrite(source.data(), 1, source.size(), output) != source.size() ||
      std::fclose(output) != 0) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
