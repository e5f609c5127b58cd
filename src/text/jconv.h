// Japanese character codes: detection of Shift_JIS, EUC-JP and JIS
// (ISO-2022-JP) text, conversion between them by the code arithmetic of
// JIS X 0208, UTF-8 through the CP932 mapping, BASE64 and MIME header words.
// Every function is pure: it takes a text and gives a new one.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace miro::jconv {

enum Code {
  kPlain = 0,       // 7-bit text, or nothing decisive found
  kBinary = 1,      // a control byte below 08 or a byte FF
  kJis = 2,         // kanji introduced by ESC $ B (or ESC $ ( D, ESC ( I)
  kJisOld = 3,      // kanji introduced by ESC $ @
  kEuc = 4,
  kSjis = 5,
  kEucOrSjis = 6,   // not decided
};

Code Detect(std::string_view text);

// "EUC" is kEuc, "JIS" kJis, anything else kSjis (compared in upper case).
Code CodeOfName(std::string_view name);

// From one code to another; texts of kPlain, kBinary, kEucOrSjis, equal
// codes and unknown targets come back unchanged.
std::string Convert(std::string_view text, Code from, Code to);
// Detect, then Convert.
std::string ConvertDetected(std::string_view text, Code to);

std::string SjisToEuc(std::string_view text);
std::string SjisToJis(std::string_view text);
std::string EucToSjis(std::string_view text);
std::string EucToJis(std::string_view text);
std::string JisToSjis(std::string_view text);
std::string JisToEuc(std::string_view text);

// A JIS X 0208 row/cell pair (each byte 21-7E) and its Shift_JIS code.
unsigned JisToSjisCode(unsigned jis);
unsigned SjisToJisCode(unsigned sjis);  // lead bytes 81-9F and E0-EF
// Lead bytes F0-FC (user-defined and IBM extension characters) live in the
// second plane (JIS X 0212: EUC 8F xx xx, JIS ESC $ ( D): the plane's pair
// of a code, and the code of a plane pair (0 when none).
unsigned SjisToPlane2(unsigned sjis);
unsigned Plane2ToSjis(unsigned jis);

// UTF-8 and CP932. Unconvertible characters become "?"; nothing when the
// platform has no CP932 conversion.
std::optional<std::string> Utf8ToCp932(std::string_view utf8);
std::optional<std::string> Cp932ToUtf8(std::string_view sjis);

// RFC 2045 alphabet, "=" fill, no line breaks.
std::string Base64Encode(std::string_view bytes);
// Blanks and line breaks anywhere are skipped; "=" ends a group; nothing
// when a character lies outside the alphabet or a group is malformed.
std::optional<std::string> Base64Decode(std::string_view text);

// Every run of double-byte characters as "=?ISO-2022-JP?B?...?=".
std::string MailHeaderEncode(std::string_view text);
// Every "=?ISO-2022-JP?B?...?=" decoded, then the whole text made Shift_JIS;
// nothing when an encoded word does not decode.
std::optional<std::string> MailHeaderDecode(std::string_view text);

}  // namespace miro::jconv
