/* Image plug-ins: native shared objects named "*.spi" that read picture
 * formats the runtime does not know itself. A plug-in exports three C
 * functions, the same three a picture import plug-in of the Windows
 * convention has, with fixed-width types:
 *
 *   GetPluginInfo(infoNo, buf, bufLen)
 *       copies information text infoNo into buf (at most bufLen bytes,
 *       terminated when room is left) and returns its length; 0 when there
 *       is no such text. 0: the API version, "00IN" for a picture import
 *       plug-in; 1: the plug-in's name; 2: the file patterns it reads,
 *       several joined by ";" ("*.gif;*.xpm"); 3: a description. Texts are
 *       Shift_JIS (CP932).
 *   IsSupported(fileName, data)
 *       non-zero when the plug-in reads the file whose first bytes are at
 *       data (at least 2048 bytes: the file, padded with zeros); fileName may
 *       be empty.
 *   GetPicture(buf, len, flag, info, bits, progress, data)
 *       decodes the picture. With (flag & 7) == 1, buf holds the whole file
 *       and len is its size; with 0, buf is the file's path and len the
 *       offset where the picture starts. On success returns 0 and sets *info
 *       to a block holding a MiroBitmapInfoHeader and the colour masks or
 *       colour table after it, and *bits to a block holding the rows of
 *       pixels (bottom-up unless the height is negative, each row padded to
 *       4 bytes), both made by MiroSpiAlloc; the caller frees them.
 *       progress may be null. Other results: kMiroSpi... below.
 *
 * Blocks carry their size, as the memory handles of the Windows convention
 * do, so the caller can check the header against the pixels it gets. */
#ifndef MIRO_IMAGE_SPI_PLUGIN_H
#define MIRO_IMAGE_SPI_PLUGIN_H

#include <stdint.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kMiroSpiOk = 0,
  kMiroSpiNotImplemented = -1,
  kMiroSpiCancelled = 1,
  kMiroSpiUnknownFormat = 2,
  kMiroSpiBrokenData = 3,
  kMiroSpiNoMemory = 4,
  kMiroSpiMemoryError = 5,
  kMiroSpiFileReadError = 6,
  kMiroSpiInternalError = 8
};

/* BITMAPINFOHEADER, 40 bytes. */
typedef struct MiroBitmapInfoHeader {
  uint32_t size;
  int32_t width;
  int32_t height;
  uint16_t planes;
  uint16_t bitCount;
  uint32_t compression;
  uint32_t sizeImage;
  int32_t xPelsPerMeter;
  int32_t yPelsPerMeter;
  uint32_t coloursUsed;
  uint32_t coloursImportant;
} MiroBitmapInfoHeader;

/* Return non-zero to cancel. */
typedef int32_t (*MiroSpiProgress)(int32_t done, int32_t total, int64_t data);

typedef int32_t (*MiroSpiGetPluginInfo)(int32_t infoNo, char* buf, int32_t bufLen);
typedef int32_t (*MiroSpiIsSupported)(const char* fileName, const void* data);
typedef int32_t (*MiroSpiGetPicture)(const char* buf, int64_t len, uint32_t flag, void** info, void** bits,
                                     MiroSpiProgress progress, int64_t data);

/* A block: 16 bytes holding its size, then the contents. */
static inline void* MiroSpiAlloc(uint64_t size) {
  if (size > (uint64_t)SIZE_MAX - 16) return 0;
  uint64_t* block = (uint64_t*)calloc(1, (size_t)size + 16);
  if (block) block[0] = size;
  return block;
}
static inline uint64_t MiroSpiSize(const void* block) { return ((const uint64_t*)block)[0]; }
static inline void* MiroSpiData(void* block) { return (char*)block + 16; }
static inline void MiroSpiFree(void* block) { free(block); }

#ifdef __cplusplus
}
#endif

#endif
