// Stands in for the game in the end-to-end tests: writes a replay slowly,
// holding the file open without sharing, as the game does, then closes it.
//   game SOURCE TARGET [PAUSE_MS [CHUNKS]]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: game SOURCE TARGET [PAUSE_MS [CHUNKS]]\n");
    return 2;
  }
  const DWORD pause = argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 100;
  const int chunks = argc > 4 ? std::atoi(argv[4]) : 10;
  FILE *in = std::fopen(argv[1], "rb");
  if (!in)
    return 1;
  std::string data;
  char buffer[65536];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, in))
    data.append(buffer, n);
  std::fclose(in);

  const HANDLE out = CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE)
    return 1;
  const std::size_t step = data.size() / static_cast<std::size_t>(chunks) + 1;
  for (std::size_t at = 0; at < data.size(); at += step) {
    const DWORD n = static_cast<DWORD>(std::min(step, data.size() - at));
    DWORD written = 0;
    WriteFile(out, data.data() + at, n, &written, nullptr);
    Sleep(pause);
  }
  CloseHandle(out);
  std::printf("closed\n");
  std::fflush(stdout);
  return 0;
}
