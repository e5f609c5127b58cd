// Regular-expression commands: match, split, substitute and transliterate.
// "マッチ数" tells how many texts the last of them found.
#include <string>

#include "core/sjis.h"
#include "text/families.h"
#include "text/regex.h"
#include "text/strcmd.h"

namespace miro {
namespace {

using namespace strcmd;

// Upper bound on the number of pieces passed to regex::Split.
constexpr size_t kMaxSplitPieces = 1000;

void SetMatchCount(TMiroBase& m, size_t count) {
  // When no global word マッチ数 is found, the count is simply not recorded; the command itself still
  // runs.
  if (THashNode* w = m.Words.global.Find(SJ("マッチ数"), false)) {
    // The count is stored as decimal text, with the type tag set to "e".
    w->SetValue(std::to_string(count));
    w->TypeTag = "e";
  }
}

// Runs the regular-expression work; its failure becomes the command's error.
template <typename Work>
auto Guarded(TMiroBase& m, const std::string& command, Work work) -> decltype(work()) {
  // Any std::exception thrown by the work is turned into a Raise whose message quotes the command
  // name and appends the exception's own text.
  try {
    return work();
  } catch (const std::exception& e) {
    m.Raise("\"" + command + SJ("\"で、Bregexp.dllのエラー。") + e.what());
  }
}

std::string Lines(const std::vector<std::string>& items) {
  std::string out;
  // Every item is followed by CRLF, so three items give three terminated lines and an empty list
  // gives an empty string.
  for (const std::string& s : items) out += s + "\r\n";
  return out;
}

// それ := the whole match and every group, one per line.
void RegexMatch(TMiroBase& m) {
  std::string pattern = m.GetArgString();
  std::string subject = m.GetArgString();
  auto found = Guarded(m, SJ("正規表現マッチ"), [&] { return regex::Match(subject, pattern); });
  // An empty result from Match means no match: the count is 0 and それ is set to an empty text.
  SetMatchCount(m, found ? found->size() : 0);
  SetText(m, found ? Lines(*found) : std::string());
}

void RegexSplit(TMiroBase& m) {
  std::string pattern = m.GetArgString();
  std::string subject = m.GetArgString();
  auto pieces = Guarded(m, SJ("正規表現区切る"),
                        [&] { return regex::Split(subject, pattern, kMaxSplitPieces); });
  // Here the count is the number of pieces returned, not the number of matches found.
  SetMatchCount(m, pieces.size());
  SetText(m, Lines(pieces));
}

void RegexSubstitute(TMiroBase& m) {
  std::string expression = m.GetArgString();
  std::string subject = m.GetArgString();
  // An empty subject returns at once with count 0, without running the substitution at all.
  if (subject.empty()) {
    SetMatchCount(m, 0);
    return SetText(m, "");
  }
  auto result =
      Guarded(m, SJ("正規表現置換"), [&] { return regex::Substitute(subject, expression); });
  // The count is the group count plus one, so two groups give 3; with no result the count is 0 and
  // the subject comes back unchanged.
  SetMatchCount(m, result ? result->groups + 1 : 0);
  SetText(m, result ? std::move(result->text) : subject);
}

void RegexTranslate(TMiroBase& m) {
  std::string expression = m.GetArgString();
  std::string subject = m.GetArgString();
  std::string text =
      Guarded(m, SJ("正規表現入換"), [&] { return regex::Translate(subject, expression); });
  // Transliteration always resets the count to 0.
  SetMatchCount(m, 0);
  SetText(m, std::move(text));
}

constexpr CommandDef kCommands[] = {
    {"正規表現マッチ", "?を,?で", 187, RegexMatch,
     "Matches the regular expression で against を; returns the match and its groups, one per line (マッチ数 counts them)."},
    {"RE", "?,?", 187, RegexMatch},
    {"正規表現区切る", "?を,?で", 190, RegexSplit,
     "Returns the pieces of を split at the matches of the regular expression で, one per line."},
    {"正規表現置換", "?を,?で", 191, RegexSubstitute,
     "Returns を rewritten by the substitution で (s/pattern/replacement/options)."},
    {"正規表現入換", "?を,?で", 192, RegexTranslate,
     "Returns を with its characters translated by the expression で (tr/from/to/)."},
};

}  // namespace

const CommandFamily kRegexFamily{"patterns.regex", kCommands, {}};

}  // namespace miro
