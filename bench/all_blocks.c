/* The floor of the whole-game benchmark: for each replay file named on the
   command line, reads its header and every block and inflates each block;
   nothing more. Prints the bytes inflated in all. */
#include <stdint.h>
#include <stdio.h>
#include <zlib.h>

static uint32_t u32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 |
         (uint32_t)p[3] << 24;
}

int main(int argc, char **argv) {
  static unsigned char head[68], block[12], in[1 << 20], out[1 << 20];
  unsigned long total = 0;
  for (int i = 1; i < argc; ++i) {
    FILE *f = fopen(argv[i], "rb");
    if (!f)
      continue;
    if (fread(head, 1, sizeof head, f) == sizeof head) {
      const int wide = u32(head + 52) >= 10032;
      const size_t size = wide ? 12 : 8;
      uint32_t blocks = u32(head + 44);
      fseek(f, (long)u32(head + 28), SEEK_SET);
      while (blocks-- > 0 && fread(block, 1, size, f) == size) {
        size_t n = wide ? u32(block) : (size_t)(block[0] | block[1] << 8);
        if (n > sizeof in)
          break;
        if (fread(in, 1, n, f) != n)
          break;
        z_stream z = {0};
        z.next_in = in;
        z.avail_in = (uInt)n;
        z.next_out = out;
        z.avail_out = sizeof out;
        if (inflateInit(&z) == Z_OK) {
          inflate(&z, Z_SYNC_FLUSH);
          total += z.total_out;
          inflateEnd(&z);
        }
      }
    }
    fclose(f);
  }
  printf("%lu\n", total);
  return 0;
}
