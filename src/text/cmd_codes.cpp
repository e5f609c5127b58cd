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
  if (text.empty()) return SetText(m, m.Sore->GetValue());
  SetText(m, jconv::ConvertDetected(text, to));
}

void ToEuc(TMiroBase& m) { ConvertDetected(m, jconv::kEuc); }
void ToJis(TMiroBase& m) { ConvertDetected(m, jconv::kJis); }
void ToSjis(TMiroBase& m) { ConvertDetected(m, jconv::kSjis); }

void ConvertNamed(TMiroBase& m) {
  std::string to = m.GetArgString();
  std::string from = m.GetArgString();
  std::string text = m.GetArgString();
  SetText(m, jconv::Convert(text, jconv::CodeOfName(from), jconv::CodeOfName(to)));
}

void Base64Encode(TMiroBase& m) { SetText(m, jconv::Base64Encode(m.GetArgString())); }

void Base64Decode(TMiroBase& m) {
  SetText(m, jconv::Base64Decode(m.GetArgString()).value_or(std::string()));
}

void MailHeaderEncode(TMiroBase& m) { SetText(m, jconv::MailHeaderEncode(m.GetArgString())); }

void MailHeaderDecode(TMiroBase& m) {
  SetText(m, jconv::MailHeaderDecode(m.GetArgString()).value_or(std::string()));
}

void SjisToUtf8(TMiroBase& m) {
  std::optional<std::string> utf8 = jconv::Cp932ToUtf8(m.GetArgString());
  if (!utf8) m.Raise(SJ("SJISの文字列変換に失敗しました."));
  SetText(m, std::move(*utf8));
}

void Utf8ToSjis(TMiroBase& m) {
  std::optional<std::string> sjis = jconv::Utf8ToCp932(m.GetArgString());
  if (!sjis) m.Raise(SJ("UTF8の文字列変換に失敗しました."));
  SetText(m, std::move(*sjis));
}

constexpr CommandDef kCommands[] = {
    {"文字コードをEUCに変換", "?の", 290, ToEuc},
    {"文字コードをJISに変換", "?の", 291, ToJis},
    {"文字コードをSJISに変換", "?の", 292, ToSjis},
    {"文字コード変換", "?の,?から,?へ", 456, ConvertNamed},
    {"BASE64エンコード", "?を", 378, Base64Encode},
    {"BASE64デコード", "?を", 379, Base64Decode},
    {"メールヘッダエンコード", "?を", 457, MailHeaderEncode},
    {"メールヘッダデコード", "?を", 458, MailHeaderDecode},
    {"SJISからUTF8に変換", "?を", 526, SjisToUtf8},
    {"UTF8からSJISに変換", "?を", 527, Utf8ToSjis},
};

}  // namespace

const CommandFamily kCodesFamily{"codes.encodings", kCommands, {}};

}  // namespace miro
