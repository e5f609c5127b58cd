// The members of a zip package (.xlsx, .docx) read into memory through
// libarchive, bounded: at most kMaxZipMembers members, each at most
// kMaxZipMember bytes and all together at most kMaxZipTotal bytes as
// they come out of decompression, whatever the zip's own headers claim.
// Failures throw ole::AutomationError with a CP932 text.
#pragma once
#include <map>
#include <string>
#include <string_view>

namespace miro::office {

inline constexpr size_t kMaxZipMembers = 10000;
inline constexpr size_t kMaxZipMember = size_t{64} << 20;
inline constexpr size_t kMaxZipTotal = size_t{256} << 20;

// Member name -> bytes, for the members whose names wanted() accepts.
std::map<std::string, std::string> ReadZip(std::string_view bytes, bool (*wanted)(std::string_view name));

}  // namespace miro::office
