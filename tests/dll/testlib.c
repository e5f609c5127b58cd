/* The external library the dll_* program tests declare and call: one
 * function per machine type, buffers written in place, a null text result
 * and functions that crash. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

static int calls;
static char joined[256];

/* Numbers: each returns what it got, so the test sees both directions. */
int mt_int(int v) { return v; }
unsigned mt_dword(unsigned v) { return v; }
uint16_t mt_word(uint16_t v) { return v; }
int mt_bool(int v) { return v; }
/* w, d, i in one call: the arguments must arrive in order and unmixed. */
int mt_mix(uint16_t w, unsigned d, int i) { return (int)(w * 1000000u + d * 1000u) + i; }

/* Texts. */
const char* mt_echo(const char* s) { return s; }
const char* mt_null(void) { return NULL; }
const char* mt_join5(const char* a, const char* b, const char* c, const char* d,
                     const char* e) {
  const char* parts[] = {a, b, c, d, e};
  joined[0] = '\0';
  for (int k = 0; k < 5; ++k) {
    if (k) strncat(joined, "|", sizeof joined - strlen(joined) - 1);
    strncat(joined, parts[k], sizeof joined - strlen(joined) - 1);
  }
  return joined;
}

/* In/out buffers: writes "filled" (cut to the room given) and returns its length. */
int mt_fill(char* buffer, int room) {
  const char* text = "filled";
  int n = (int)strlen(text);
  if (n > room - 1) n = room - 1;
  if (n < 0) return 0;
  memcpy(buffer, text, (size_t)n);
  buffer[n] = '\0';
  return n;
}

/* Upper-cases ASCII letters in place, leaving two-byte characters whole. */
int mt_upper(char* s) {
  int changed = 0;
  for (unsigned char* p = (unsigned char*)s; *p; ++p) {
    if ((*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC)) {
      if (p[1]) ++p;
    } else if (*p >= 'a' && *p <= 'z') {
      *p = (unsigned char)(*p - 32);
      ++changed;
    }
  }
  return changed;
}

/* State kept between calls: one library, loaded once. */
void mt_reset(void) { calls = 0; }
int mt_count(void) { return ++calls; }

/* Faults inside the library. */
int mt_crash(void) {
  int* volatile nowhere = NULL;
  return *nowhere;
}
int mt_divide(int a, int b) {
  volatile int divisor = b;
  return a / divisor;
}
