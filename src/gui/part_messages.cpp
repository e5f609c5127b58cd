/*
 * Emulates a few window messages on part widgets. SendPartMessage converts the text to half width,
 * splits it at its first two commas, and reads message number, wparam and lparam. An lparam that
 * is not numeric names a variable, made global when missing, which serves as the text buffer. Text
 * messages go through the テキスト property reader and writer, selection messages through the kind's
 * KindImpl, and scroll and list messages straight to the Qt widget.
 */
#include "gui/part_messages.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>

#include "core/number.h"
#include "core/sjis.h"
#include "gui/part_props.h"
#include "gui/qt_host.h"
#include "gui/qt_text.h"
#include "text/width.h"

namespace miro {
namespace {

enum : long long {
  kWmSetText = 0x0C, kWmGetText = 0x0D, kWmGetTextLength = 0x0E, kWmClose = 0x10,
  kEmGetSel = 0xB0, kEmSetSel = 0xB1, kEmScroll = 0xB5, kEmLineScroll = 0xB6,
  kEmScrollCaret = 0xB7, kEmGetLineCount = 0xBA, kEmReplaceSel = 0xC2,
  kWmVScroll = 0x115, kLbGetTopIndex = 0x18E, kLbSetTopIndex = 0x197,
};

std::string Trim(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// Non-integer text reads as 0, so a bad message field reaches the default case and returns 0.
long long Integer(const std::string& text) {
  auto n = StrictInteger(Trim(text));
  return n ? *n : 0;
}

// Only scroll areas have a vertical bar; other widgets give null, and the scroll messages do
// nothing on them.
QScrollBar* VerticalBar(QWidget* w) {
  if (auto* a = qobject_cast<QAbstractScrollArea*>(w)) return a->verticalScrollBar();
  return nullptr;
}

}  // namespace

long long SendPartMessage(TMiroBase& m, Part& p, const std::string& text) {
  std::string half = width::ToHalfWidth(text);
  std::vector<std::string> fields;
  size_t start = 0;
  // Only the first two commas split: "12,0,a,b" gives the lparam field "a,b".
  for (int i = 0; i < 2; ++i) {
    size_t comma = half.find(',', start);
    if (comma == std::string::npos) break;
    fields.push_back(half.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(half.substr(start));
  // Missing fields are padded with "", so "16" alone runs with wparam and lparam both 0.
  fields.resize(3);
  long long msg = Integer(fields[0]);
  long long wparam = Integer(fields[1]);
  std::string ltext = Trim(fields[2]);
  THashNode* buffer = nullptr;
  long long lparam = 0;
  // Text starting with '$' or a digit is a number; anything else non-empty is a variable name.
  if (!ltext.empty() && (ltext[0] == '$' || (ltext[0] >= '0' && ltext[0] <= '9'))) {
    lparam = Integer(ltext);
  } else if (!ltext.empty()) {
    buffer = m.Lookup(ltext, false);
    if (!buffer) buffer = m.NewGlobalVariable(ltext, m.RunDepth());
  }
  std::string bufferText = buffer ? buffer->GetValue() : std::string();
  Parts& parts = PartsOf(m);
  // Id 0 means the main window, which has no KindImpl, so selection messages return 0 there.
  QWidget* w = p.id == 0 ? &parts.host.mainWindow() : p.widget();
  if (!w) return 0;
  KindImpl* impl = p.id == 0 ? nullptr : KindOf(p.kind).impl;
  auto readText = [&] { return ReadPartProperty(m, p, SJ("テキスト")); };
  switch (msg) {
    case kWmClose:
      // Closing applies only to windows; other parts ignore it but still return 0.
      if (p.id == 0 || p.kind == kPartForm) w->close();
      return 0;
    case kWmSetText:
      WritePartProperty(m, p, SJ("テキスト"), Backquote(bufferText));
      return 1;
    case kWmGetText: {
      if (!buffer || wparam <= 0) return 0;
      std::string t = readText();
      // wparam counts the terminator, so room is wparam - 1 bytes, capped at 2^30. With wparam 5,
      // "abcdef" becomes "abcd".
      size_t room = static_cast<size_t>(std::min<long long>(wparam - 1, 1 << 30));
      if (t.size() > room) {
        // Cut on a character boundary.
        size_t cut = 0;
        // A multibyte character that would straddle the limit is dropped whole, so the result may
        // be shorter than room.
        while (cut < t.size()) {
          size_t len = CharLen(t.data() + cut, t.data() + t.size());
          if (cut + len > room) break;
          cut += len;
        }
        t.resize(cut);
      }
      buffer->SetValue(t);
      return static_cast<long long>(t.size());
    }
    case kWmGetTextLength:
      return static_cast<long long>(readText().size());
    case kEmGetSel: {
      if (!impl || !impl->SelStart(p)) return 0;
      long long s = *impl->SelStart(p), e = s + impl->SelLength(p).value_or(0);
      // The end goes in the high bits and the start in the low 16: start 3 with length 2 gives (5
      // << 16) | 3 = 327683.
      return (e << 16) | (s & 0xFFFF);
    }
    case kEmSetSel:
      if (!impl || !impl->SelStart(p)) return 0;
      impl->SetSelStart(p, static_cast<int>(wparam));
      // lparam is the end position: wparam 2 with lparam 7 selects 5 characters from 2.
      impl->SetSelLength(p, static_cast<int>(lparam - wparam));
      return 1;
    case kEmReplaceSel:
      if (impl) impl->SetSelText(p, bufferText);
      return 0;
    case kEmGetLineCount: {
      if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->document()->blockCount();
      if (auto* e = qobject_cast<QTextEdit*>(w)) return e->document()->blockCount();
      // Widgets that are not multi-line text count as one line.
      return 1;
    }
    case kEmLineScroll:
      // The vertical bar's value moves by lparam, and 1 is returned even when there is no bar.
      if (QScrollBar* bar = VerticalBar(w)) bar->setValue(bar->value() + static_cast<int>(lparam));
      return 1;
    case kEmScrollCaret:
      if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->ensureCursorVisible();
      if (auto* e = qobject_cast<QTextEdit*>(w)) e->ensureCursorVisible();
      return 1;
    case kEmScroll:
    case kWmVScroll: {
      QScrollBar* bar = VerticalBar(w);
      if (!bar) return 0;
      // Only the low 16 bits of wparam choose the action. Codes 0 to 3 step by a line or a page, 6
      // and 7 jump to the top and the bottom, and others do nothing.
      switch (wparam & 0xFFFF) {
        case 0: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
        case 1: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
        case 2: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
        case 3: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
        case 6: bar->setValue(bar->minimum()); break;
        case 7: bar->setValue(bar->maximum()); break;
        default: break;
      }
      return 0;
    }
    case kLbGetTopIndex:
      if (auto* l = qobject_cast<QListWidget*>(w)) return l->row(l->itemAt(0, 0));
      return 0;
    case kLbSetTopIndex:
      // An index outside the list, or a widget that is not a list, returns -1.
      if (auto* l = qobject_cast<QListWidget*>(w); l && wparam >= 0 && wparam < l->count()) {
        l->scrollToItem(l->item(static_cast<int>(wparam)), QAbstractItemView::PositionAtTop);
        return 0;
      }
      return -1;
    default:
      return 0;
  }
}

}  // namespace miro
