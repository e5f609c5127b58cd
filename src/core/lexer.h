// The lexical readers shared by the executor and the evaluator. Each takes a
// position and the end of its text and advances the position; every reader
// steps over whole Shift_JIS characters.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace miro {

// Tab, CR, space, double quote, backquote, byte A4 and # % & ( ) * + , - / : ; < = > ? \ ^.
bool IsWordDelimiter(unsigned char c);
// % & * + - / < = > ^ |
bool IsOperatorChar(char c);
// & < = > |
bool IsPairChar(char c);
inline bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || static_cast<unsigned char>(c) == 0xA4;
}

void SkipSeparators(const char*& p, const char* end);
void SkipBlanks(const char*& p, const char* end);  // tabs and spaces
// Skips tabs and spaces, then takes characters up to a word delimiter.
std::string_view ReadWord(const char*& p, const char* end);
// Optional sign, then "$" hex (returned as decimal) or a decimal number.
std::string ReadNumber(const char*& p, const char* end);
// The literal at p ('"', '`' or "@@"), with its quotes. Throws
// std::runtime_error when it is not closed before end.
std::string_view ReadLiteral(const char*& p, const char* end);
// Skips separators and one "(", returns the text up to the matching ")".
std::string_view ReadParen(const char*& p, const char* end);
// The arguments of a function-form call split at their top-level commas
// (literals and parentheses kept whole), leading separators skipped once.
std::vector<std::string_view> SplitCallArguments(std::string_view arguments);
// Skips a line marker: CR and LF, then the digits and ":"; returns the number
// or -1 when unreadable.
int ReadLineMarker(const char*& p, const char* end);

bool EndsWith(std::string_view s, std::string_view suffix);
// Character-aware: the suffix must start on a character boundary.
bool EndsWithChar(std::string_view s, std::string_view suffix);

}  // namespace miro
