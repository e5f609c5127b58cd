// The user's special folders, found the freedesktop (XDG) way. Every path
// returned is native POSIX, converted to CP932, and ends in "/". Nothing here
// creates a folder: commands that write into one make it when they need it.
#pragma once
#include <string>

namespace miro {

// The folder standing in for a Windows special-folder number (CSIDL):
//   0, 16  desktop         XDG_DESKTOP_DIR of user-dirs.dirs, else ~/Desktop
//   5      documents       XDG_DOCUMENTS_DIR, else ~/Documents
//   13     music           XDG_MUSIC_DIR, else ~/Music
//   14     videos          XDG_VIDEOS_DIR, else ~/Videos
//   39     pictures        XDG_PICTURES_DIR, else ~/Pictures
//   21     templates       XDG_TEMPLATES_DIR, else ~/Templates
//   2, 11  start menu      $XDG_DATA_HOME/applications/
//   7      startup         $XDG_CONFIG_HOME/autostart/
//   6      favorites       $XDG_DATA_HOME/mirosoka/favorites/
//   8      recent          $XDG_DATA_HOME/mirosoka/recent/
//   9      send to         $XDG_DATA_HOME/mirosoka/sendto/
//   20     fonts           $XDG_DATA_HOME/fonts/
//   26     application data        $XDG_CONFIG_HOME/
//   28     local application data $XDG_DATA_HOME/
//   32     internet cache  $XDG_CACHE_HOME/
//   36     Windows folder  $XDG_DATA_HOME/mirosoka/windows/
//   37     system folder   $XDG_DATA_HOME/mirosoka/system/
//   40     profile         $HOME/
// "" for any other number. user-dirs.dirs is read from $XDG_CONFIG_HOME;
// XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME default to ~/.config,
// ~/.local/share and ~/.cache (a relative value counts as unset).
std::string SpecialFolder(int csidl);
inline constexpr int kCsidlWindows = 36;
inline constexpr int kCsidlSystem = 37;

// $TMPDIR when it names an existing folder by an absolute path, else /tmp.
std::string TemporaryFolder();

}  // namespace miro
