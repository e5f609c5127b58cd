/* An image plug-in for the tests, of a made-up format: "MTF1", the width and
 * height (16 bits each, little-endian), then red, green, blue per pixel, rows
 * from the top. "MTFL" files make it lie: the header it returns promises
 * twice the rows its pixel block holds. Its description is longer than the
 * host's buffer and is written without a terminator. */
#include <string.h>

#include "image/spi_plugin.h"

#define EXPORT __attribute__((visibility("default")))

static int32_t Copy(const char* text, char* buf, int32_t len, int terminate) {
  int32_t n = (int32_t)strlen(text);
  if (n > len) n = len;
  memcpy(buf, text, (size_t)n);
  if (terminate && n < len) buf[n] = 0;
  return n;
}

EXPORT int32_t GetPluginInfo(int32_t infoNo, char* buf, int32_t bufLen) {
  static char description[400];
  if (!description[0]) memset(description, 'D', sizeof description - 1);
  switch (infoNo) {
    case 0: return Copy("00IN", buf, bufLen, 1);
    case 1: return Copy("Mirosoka test format", buf, bufLen, 1);
    case 2: return Copy(" *.mtf ", buf, bufLen, 1);
    case 3: return Copy(description, buf, bufLen, 0);
    default: return 0;
  }
}

EXPORT int32_t IsSupported(const char* fileName, const void* data) {
  (void)fileName;
  return memcmp(data, "MTF1", 4) == 0 || memcmp(data, "MTFL", 4) == 0;
}

EXPORT int32_t GetPicture(const char* buf, int64_t len, uint32_t flag, void** info, void** bits,
                          MiroSpiProgress progress, int64_t data) {
  (void)progress;
  (void)data;
  if ((flag & 7) != 1 || len < 8) return kMiroSpiBrokenData;
  const unsigned char* in = (const unsigned char*)buf;
  int32_t width = in[4] | in[5] << 8, height = in[6] | in[7] << 8;
  if (width == 0 || height == 0 || len < 8 + (int64_t)width * height * 3) return kMiroSpiBrokenData;
  int lies = in[3] == 'L';
  uint64_t stride = ((uint64_t)width * 24 + 31) / 32 * 4;
  *info = MiroSpiAlloc(sizeof(MiroBitmapInfoHeader));
  *bits = MiroSpiAlloc(stride * (uint64_t)height);
  if (!*info || !*bits) return kMiroSpiNoMemory;
  MiroBitmapInfoHeader* h = (MiroBitmapInfoHeader*)MiroSpiData(*info);
  h->size = sizeof *h;
  h->width = width;
  h->height = lies ? 2 * height : -height;
  h->planes = 1;
  h->bitCount = 24;
  unsigned char* out = (unsigned char*)MiroSpiData(*bits);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const unsigned char* p = in + 8 + ((int64_t)y * width + x) * 3;
      unsigned char* q = out + y * stride + x * 3;
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
    }
  return kMiroSpiOk;
}
