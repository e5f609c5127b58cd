// The string library shared by the text commands and the table code:
// character-aware search, copy, cut, replace, trimming, tags, paragraphs,
// line wrapping and path joining.
//
// Texts are CP932. Positions are 1-based. Every scan steps whole
// characters, so a trail byte (0x40-0x7E or 0x5C, as in "ア" 83 41 and
// "表" 95 5C) is never taken for an ASCII character. A search never finds
// anything at or behind the first zero byte of the text it searches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace miro::strlib {

// The largest text a command may build from a size it was given (padding,
// repetition, byte buffers); a larger request is refused, never allocated.
inline constexpr size_t kMaxTextBytes = size_t{1} << 28;

// ---- measuring and searching ----

// 1-based byte position of the first needle that starts a character at or
// after byte position start; 0 when there is none or either text is empty.
size_t Find(std::string_view haystack, std::string_view needle, size_t start = 1);
// Non-overlapping occurrences, counted from the left; 0 for an empty word.
size_t CountOf(std::string_view text, std::string_view word);
size_t CharCount(std::string_view text);
// Lines of the line view: breaks at CR LF, lone CR and lone LF; a break at
// the very end starts no empty line.
size_t LineCount(std::string_view text);

// ---- copying ----

// Characters first .. first+count-1 (a first below 1 still ends there).
std::string CopyChars(std::string_view text, int64_t first, int64_t count);
std::string LeftChars(std::string_view text, int64_t count);
std::string RightChars(std::string_view text, int64_t count);
// The text after its first count characters.
std::string SkipChars(std::string_view text, int64_t count);
// Bytes first .. first+count-1; first below 1 counts as 1.
std::string CopyBytes(std::string_view text, int64_t first, int64_t count);

// ---- replacing ----

// Every occurrence replaced, left to right; the replacement is never
// searched again. An empty from leaves the text unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
// Only the n-th non-overlapping occurrence replaced (n >= 1); an empty from
// puts the replacement in front.
std::string ReplaceNth(std::string_view text, int64_t n, std::string_view from,
                       std::string_view to);

// ---- cutting ----

struct Cut {
  std::string taken;  // what the command returns
  std::string rest;   // what stays in the variable
};
// Up to the first delimiter; without one everything is taken.
Cut CutBefore(std::string_view text, std::string_view delimiter);
// The same, but a single-byte escape protects the character behind it.
Cut CutBeforeEscaped(std::string_view text, std::string_view delimiter, char escape);
// From the first start marker to the end of the first stop marker found
// from the start marker's own position (or to the end of the text); rest is
// what lies around it. Nothing when the start marker does not occur.
std::optional<Cut> CutRange(std::string_view text, std::string_view start,
                            std::string_view stop);

// The pieces between separators as a one-column table text (each cell
// quoted as CSV needs, each row followed by CR LF); a separator at the end
// adds no piece. An empty separator gives the whole text as one piece.
std::string SplitToColumn(std::string_view text, std::string_view separator);

// ---- shaping ----

// Bytes 0x00-0x20 off both ends, then full-width spaces, spaces, tabs, CR
// and LF off both ends.
std::string Trim(std::string_view text);
// The n-th paragraph (1-based), with the run of line breaks that ends it.
std::string Paragraph(std::string_view text, int64_t n);
// Text padded on the left with fill up to width bytes; never cut.
std::string PadLeft(std::string_view text, size_t width, char fill);
// Every byte as two upper-case hex digits, then "," or, after every 16th
// byte, CR LF.
std::string HexDump(std::string_view text);

// Lines of at most width bytes (tabs count tabWidth); a character of
// forbidden that would start a line stays at the end of the previous one.
// Lines end in CR LF. A width of 0 or less leaves the text unchanged.
std::string WrapLines(std::string_view text, int64_t width, int64_t tabWidth,
                      std::string_view forbidden);

// ---- tags ----

// The text with every "<...>" and every stray ">" removed.
std::string StripTags(std::string_view text);
// Every outermost element of the named tag ("td", "TD" and "<td>" alike),
// each followed by CR LF.
std::string ExtractTags(std::string_view text, std::string_view name);

// ---- paths and URLs ----

// Separators of the path commands: "\", "/" and the drive colon ":".
std::string PathPart(std::string_view path);       // up to the last separator
std::string FileNamePart(std::string_view path);   // behind it
std::string ExtensionPart(std::string_view path);  // from the file name's last "."
// A relative URL resolved against a base URL ("/" separated): a leading
// "." segment is dropped, a leading ".." drops the base's last segment. A URL
// with "//" comes back unchanged; a root-relative "/x" keeps the base's
// scheme and host.
std::string ResolveUrl(std::string_view relative, std::string_view base);
// A relative path resolved against a base path the same way; "\" and "/"
// both separate, and the base's own separator joins the result. An absolute
// path ("/x", "\x", "C:...") comes back unchanged.
std::string ResolvePath(std::string_view relative, std::string_view base);

}  // namespace miro::strlib
