/* A window for tests of other programs' windows: it shows itself under
 * the title and class given, with one child window, and writes every key
 * and button it receives to a log, one line each:
 *
 *   key NAME [shift] [control] [alt]     NAME as XKeysymToString gives it
 *   press N X,Y [child] / release N X,Y [child]
 *
 *   testwin LOG TITLE CLASS X Y WIDTH HEIGHT [LEFT,RIGHT,TOP,BOTTOM]
 *
 * The last argument sets _NET_FRAME_EXTENTS, as a window manager would.
 * "ready" is the first line of the log once the window is mapped. The
 * window ends on SIGTERM or after 120 s. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static volatile sig_atomic_t stop_requested;
static void on_term(int sig) { (void)sig; stop_requested = 1; }

static FILE *logfile;
static void logline(const char *text) {
  fputs(text, logfile);
  fputc('\n', logfile);
  fflush(logfile);
}

static void set_name(Display *d, Window w, const char *name) {
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                  (const unsigned char *)name, (int)strlen(name));
  XChangeProperty(d, w, XA_WM_NAME, utf8, 8, PropModeReplace, (const unsigned char *)name,
                  (int)strlen(name));
}

static void set_class(Display *d, Window w, const char *instance, const char *cls) {
  XClassHint hint = {(char *)instance, (char *)cls};
  XSetClassHint(d, w, &hint);
}

static void modifiers(char *out, size_t size, unsigned state) {
  out[0] = 0;
  if (state & ShiftMask) strncat(out, " shift", size - strlen(out) - 1);
  if (state & ControlMask) strncat(out, " control", size - strlen(out) - 1);
  if (state & Mod1Mask) strncat(out, " alt", size - strlen(out) - 1);
}

int main(int argc, char **argv) {
  if (argc < 8) {
    fprintf(stderr, "usage: testwin LOG TITLE CLASS X Y WIDTH HEIGHT [L,R,T,B]\n");
    return 2;
  }
  logfile = fopen(argv[1], "w");
  Display *d = XOpenDisplay(NULL);
  if (!logfile || !d) return 1;
  signal(SIGTERM, on_term);
  int screen = DefaultScreen(d);
  Window top = XCreateSimpleWindow(d, RootWindow(d, screen), atoi(argv[4]), atoi(argv[5]),
                                   (unsigned)atoi(argv[6]), (unsigned)atoi(argv[7]), 0,
                                   BlackPixel(d, screen), WhitePixel(d, screen));
  Window child = XCreateSimpleWindow(d, top, 10, 10, 40, 20, 0, BlackPixel(d, screen),
                                     BlackPixel(d, screen));
  set_name(d, top, argv[2]);
  set_class(d, top, "mirotest", argv[3]);
  set_name(d, child, "子窓");
  set_class(d, child, "mirochild", "Child");
  if (argc > 8) {
    long extents[4] = {0, 0, 0, 0};
    sscanf(argv[8], "%ld,%ld,%ld,%ld", &extents[0], &extents[1], &extents[2], &extents[3]);
    XChangeProperty(d, top, XInternAtom(d, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                    PropModeReplace, (unsigned char *)extents, 4);
  }
  long mask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
  XSelectInput(d, top, mask);
  XSelectInput(d, child, ButtonPressMask | ButtonReleaseMask);
  XMapWindow(d, child);
  XMapWindow(d, top);
  XFlush(d);

  time_t end = time(NULL) + 120;
  time_t mapped_at = time(NULL);
  int mapped = 0;
  struct pollfd pfd = {ConnectionNumber(d), POLLIN, 0};
  while (!stop_requested && time(NULL) < end) {
    if (!XPending(d)) {
      /* A window manager that was still starting may have missed the
       * request: ask again. */
      if (!mapped && time(NULL) > mapped_at + 1) {
        XMapWindow(d, top);
        XFlush(d);
        mapped_at = time(NULL);
      }
      poll(&pfd, 1, 200);
      continue;
    }
    XEvent ev;
    XNextEvent(d, &ev);
    char line[256], mods[64];
    switch (ev.type) {
      case MapNotify:
        if (ev.xmap.window == top && !mapped) logline("ready");
        if (ev.xmap.window == top) mapped = 1;
        break;
      case MappingNotify:
        XRefreshKeyboardMapping(&ev.xmapping);
        break;
      case KeyPress: {
        KeySym ks = NoSymbol;
        char text[16];
        XLookupString(&ev.xkey, text, sizeof text, &ks, NULL);
        const char *name = XKeysymToString(ks);
        modifiers(mods, sizeof mods, ev.xkey.state);
        snprintf(line, sizeof line, "key %s%s", name ? name : "?", mods);
        logline(line);
        break;
      }
      case ButtonPress:
      case ButtonRelease:
        snprintf(line, sizeof line, "%s %u %d,%d%s", ev.type == ButtonPress ? "press" : "release",
                 ev.xbutton.button, ev.xbutton.x, ev.xbutton.y,
                 ev.xbutton.window == child ? " child" : "");
        logline(line);
        break;
    }
  }
  XCloseDisplay(d);
  return 0;
}
