// Character codes: Shift_JIS, EUC-JP and JIS with detection, UTF-8, BASE64
// and MIME header words.
#include "core/sjis.h"
#include "text/families.h"
#include "text/jconv.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using namespace strcmd;

// An empty text leaves それ as it is, only marked as a text.
void ConvertDetected(TMiroBase& m, jconv::Code to) {
  std::string text = m.GetArgString();
  // The text is marked as a text even though its value stays the same.
  if (text.empty()) return SetText(m, m.Sore->GetValue());
  SetText(m, jconv::ConvertDetected(text, to));
}

// These three commands share ConvertDetected and differ only in the target code passed to jconv.
void ToEuc(TMiroBase& m) { ConvertDetected(m, jconv::kEuc); }
void ToJis(TMiroBase& m) { ConvertDetected(m, jconv::kJis); }
void ToSjis(TMiroBase& m) { ConvertDetected(m, jconv::kSjis); }

void ConvertNamed(TMiroBase& m) {
  // Arguments are popped from the last parameter back, so the target name へ comes first, then the
  // source name から, and finally the text の. Each name is resolved by CodeOfName.
  std::string to = m.GetArgString();
  std::string from = m.GetArgString();
  std::string text = m.GetArgString();
  SetText(m, jconv::Convert(text, jconv::CodeOfName(from), jconv::CodeOfName(to)));
}

void Base64Encode(TMiroBase& m) { SetText(m, jconv::Base64Encode(m.GetArgString())); }

void Base64Decode(TMiroBase& m) {
  // Input that cannot be decoded gives an empty text rather than an error.
  SetText(m, jconv::Base64Decode(m.GetArgString()).value_or(std::string()));
}

void MailHeaderEncode(TMiroBase& m) { SetText(m, jconv::MailHeaderEncode(m.GetArgString())); }

void MailHeaderDecode(TMiroBase& m) {
  // As with BASE64, a header that fails to decode yields an empty text instead of raising.
  SetText(m, jconv::MailHeaderDecode(m.GetArgString()).value_or(std::string()));
}

void SjisToUtf8(TMiroBase& m) {
  std::optional<std::string> utf8 = jconv::Cp932ToUtf8(m.GetArgString());
  // Unlike the BASE64 and header commands, a failed conversion raises an error with this message.
  if (!utf8) m.Raise(SJ("SJISの文字列変換に失敗しました."));
  SetText(m, std::move(*utf8));
}

void Utf8ToSjis(TMiroBase& m) {
  std::optional<std::string> sjis = jconv::Utf8ToCp932(m.GetArgString());
  if (!sjis) m.Raise(SJ("UTF8の文字列変換に失敗しました."));
  SetText(m, std::move(*sjis));
}

// The three detected-encoding commands convert from whatever jconv detects. 文字コード変換 takes both
// encodings by name.
constexpr CommandDef kCommands[] = {
    {"文字コードをEUCに変換", "?の", 290, ToEuc,
     "Returns the text converted to EUC-JP from the encoding detected in it."},
    {"文字コードをJISに変換", "?の", 291, ToJis,
     "Returns the text converted to JIS (ISO-2022-JP) from the encoding detected in it."},
    {"文字コードをSJISに変換", "?の", 292, ToSjis,
     "Returns the text converted to Shift_JIS from the encoding detected in it."},
    {"文字コード変換", "?の,?から,?へ", 456, ConvertNamed,
     "Returns the text の converted from the encoding named から to the one named へ."},
    {"BASE64エンコード", "?を", 378, Base64Encode,
     "Returns the bytes of the text encoded in BASE64 (no line breaks)."},
    {"BASE64デコード", "?を", 379, Base64Decode, "Returns the bytes decoded from BASE64 text."},
    {"メールヘッダエンコード", "?を", 457, MailHeaderEncode,
     "Returns the text with its Japanese runs as ISO-2022-JP encoded words for a mail header."},
    {"メールヘッダデコード", "?を", 458, MailHeaderDecode,
     "Returns a mail header with its ISO-2022-JP encoded words decoded to Shift_JIS."},
    {"SJISからUTF8に変換", "?を", 526, SjisToUtf8, "Returns the Shift_JIS text converted to UTF-8."},
    {"UTF8からSJISに変換", "?を", 527, Utf8ToSjis,
     "Returns the UTF-8 text converted to Shift_JIS (characters it lacks become ?)."},
};

}  // namespace

// The family name and table are how these commands are grouped for registration.
const CommandFamily kCodesFamily{"codes.encodings", kCommands, {}};

}  // namespace miro
