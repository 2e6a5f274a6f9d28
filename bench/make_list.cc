// make_list: writes a 3RDPARTY.DAT of a given size for the removal benchmarks. Lines are other
// modules' entries, and one line in fifty is the Duskmire entry's (its two lines, command and
// description, stand every hundred lines), all ended by CR LF.
//
//   make_list [--look-alike] OUT BYTES IGMPATH [LONG_LINE_BYTES]
// With LONG_LINE_BYTES, one line of that many characters stands in the middle of the list.
// With --look-alike, the other modules live in the same 8.3 directory as this one, as a
// directory of IGMs does: their command lines have the entry's length and its first and
// last characters (IGMPATH "MOD00001.EXE /N* " IGMPATH beside IGMPATH "DUSKMIRE.EXE /N* "
// IGMPATH), and so do their descriptions ("`2Explore the `0Mod00001`2!").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const bool look_alike = argc > 1 && std::strcmp(argv[1], "--look-alike") == 0;
  if (look_alike) {
    --argc;
    ++argv;
  }
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: make_list [--look-alike] OUT BYTES IGMPATH [LONG_LINE_BYTES]\n");
    return 2;
  }
  const unsigned long long target = std::strtoull(argv[2], nullptr, 10);
  const std::string igm = argv[3];
  const unsigned long long long_line = argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 0;
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 1;
  static char buf[1 << 20];
  std::setvbuf(out, buf, _IOFBF, sizeof buf);

  // One block of a hundred lines: 98 of other modules, the entry's two.
  std::string block;
  for (int i = 0; i < 49; ++i) {
    char line[320];
    if (look_alike) {
      std::snprintf(line, sizeof line, "%sMOD%05d.EXE /N* %s\r\n", igm.c_str(), i, igm.c_str());
      block += line;
      std::snprintf(line, sizeof line, "`2Explore the `0Mod%05d`2!\r\n", i);
      block += line;
    } else {
      std::snprintf(line, sizeof line,
                    "C:\\BBS\\IGMS\\MOD%02d\\MOD%02d.EXE /N* C:\\BBS\\IGMS\\MOD%02d\\\r\n", i, i,
                    i);
      block += line;
      std::snprintf(line, sizeof line, "`2Visit module number `0%02d`2 in the forest!\r\n", i);
      block += line;
    }
    if (i == 24) {
      block += igm + "DUSKMIRE.EXE /N* " + igm + "\r\n";
      block += "`2Explore the `0Duskmire`2!\r\n";
    }
  }

  unsigned long long written = 0;
  bool long_done = long_line == 0;
  while (written < target) {
    if (!long_done && written + long_line >= target / 2) {
      std::string chunk(1 << 16, 'L');
      for (unsigned long long left = long_line; left > 0;) {
        unsigned long long n = left < chunk.size() ? left : chunk.size();
        std::fwrite(chunk.data(), 1, n, out);
        left -= n;
      }
      std::fputs("\r\n", out);
      written += long_line + 2;
      long_done = true;
      continue;
    }
    std::fwrite(block.data(), 1, block.size(), out);
    written += block.size();
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
