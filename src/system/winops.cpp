#include "system/winops.h"

#include <chrono>
#include <thread>

#include "core/sjis.h"
#include "core/stopsignal.h"
#include "system/inifile.h"
#include "system/keytext.h"
#include "text/strcmd.h"
#include "text/wildcard.h"

namespace miro::winops {
namespace {

constexpr size_t kTitleBytes = 254;  // what a 255-byte title buffer holds

bool BeginsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool MatchesPattern(const std::string& title, const std::string& pattern) {
  try {
    return wildcard::Matches(title, pattern);
  } catch (const std::exception&) {
    return false;  // a pattern that cannot be read matches nothing
  }
}

xwin::Handle FindLoosely(const std::string& title) {
  for (xwin::Handle w : xwin::TopLevels()) {
    std::string t = ini::CutAtCharacter(TitleOf(w), kTitleBytes);
    if (BeginsWith(t, title) || MatchesPattern(t, title)) return w;
  }
  return 0;
}

// The Unicode code point of one CP932 character; 0 when it has none.
uint32_t CodepointOf(const std::string& ch) {
  std::string u = SjisToUtf8(ch);
  if (u.empty() || (u == "?" && ch != "?")) return 0;
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(u[i])); };
  uint32_t c = b(0);
  if (c < 0x80) return c;
  if (c >= 0xF0 && u.size() >= 4) return ((c & 7) << 18) | ((b(1) & 63) << 12) | ((b(2) & 63) << 6) | (b(3) & 63);
  if (c >= 0xE0 && u.size() >= 3) return ((c & 15) << 12) | ((b(1) & 63) << 6) | (b(2) & 63);
  if (c >= 0xC0 && u.size() >= 2) return ((c & 31) << 6) | (b(1) & 63);
  return 0;
}

// Keys held by modifiers, let go whatever happens.
class HeldKeys {
 public:
  explicit HeldKeys(xwin::Typist& t) : t_(t) {}
  ~HeldKeys() {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) t_.Release(*it);
  }
  void Press(uint32_t ks) {
    if (t_.Press(ks)) held_.push_back(ks);
  }
  void Release(uint32_t ks) {
    for (auto it = held_.rbegin(); it != held_.rend(); ++it)
      if (*it == ks) {
        t_.Release(ks);
        held_.erase(std::next(it).base());
        return;
      }
  }

 private:
  xwin::Typist& t_;
  std::vector<uint32_t> held_;
};

}  // namespace

std::string TitleOf(xwin::Handle w) { return Utf8ToSjis(xwin::Title(w)); }

std::string ClassNameOf(xwin::Handle w) { return Utf8ToSjis(xwin::ClassOf(w).name); }

xwin::Handle FindExact(const std::vector<xwin::Handle>& candidates, const std::string& title,
                       const std::string& cls) {
  for (xwin::Handle w : candidates) {
    if (!cls.empty()) {
      xwin::WindowClass c = xwin::ClassOf(w);
      if (Utf8ToSjis(c.name) != cls && Utf8ToSjis(c.instance) != cls) continue;
    }
    if (!title.empty() && TitleOf(w) != title) continue;
    return w;
  }
  return 0;
}

bool ActivateWindow(TMiroBase& m, const std::string& title, const std::string& cls) {
  if (!xwin::Available() || (title.empty() && cls.empty())) return false;
  xwin::Handle w = FindExact(xwin::TopLevels(), title, cls);
  if (!w && !title.empty()) w = FindLoosely(title);
  // A window that is not shown can never come to the front.
  if (!w || !xwin::RequestActivation(w)) return false;
  for (int round = 0; round < 512; ++round) {
    if (xwin::ActiveWindow() == w) return true;
    m.host.ProcessEvents();
    if (m.Stop || g_stopSignal) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return xwin::ActiveWindow() == w;
}

void SendKeyText(TMiroBase& m, const std::string& text) {
  if (!xwin::Available()) return;
  std::vector<keytext::Stroke> strokes = keytext::Read(text);
  xwin::Typist typist;
  HeldKeys held(typist);
  auto stop = [&m] { return m.Stop || g_stopSignal != 0; };
  for (const keytext::Stroke& s : strokes) {
    if (stop()) return;
    switch (s.kind) {
      case keytext::Stroke::kPress: held.Press(xwin::KeysymOfVirtualKey(s.key)); break;
      case keytext::Stroke::kRelease: held.Release(xwin::KeysymOfVirtualKey(s.key)); break;
      case keytext::Stroke::kTypeKey: typist.Type(xwin::KeysymOfVirtualKey(s.key), s.count, false, stop); break;
      case keytext::Stroke::kTypeChar: {
        uint32_t ks = xwin::KeysymOfCodepoint(CodepointOf(s.character));
        if (!ks || (!typist.Type(ks, s.count, true, stop) && xwin::Available())) strcmd::RangeError();
        break;
      }
    }
  }
}

}  // namespace miro::winops
