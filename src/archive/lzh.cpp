/*
 * Compresses data as LZH blocks over an 8192-byte window and builds the matching entry header.
 * Lh5Compress tokenizes the input with Matcher, greedily taking the longest match or a literal,
 * and every 16384 tokens SendBlock writes three Huffman tables and the tokens through BitWriter.
 * CodeLengths gives code lengths capped at 16 bits and Codes turns them into canonical codes. The
 * literal/length lengths are themselves coded with a second table, as WalkCLengths spells them.
 * LzhHeader lays out the header and stores its own CRC from Crc16; the caller supplies the sizes
 * and the data CRC.
 */
#include "archive/lzh.h"

#include <algorithm>
#include <array>
#include <queue>
#include <vector>

namespace miro::arc {
namespace {

// 13 bits of distance; kNP of 14 covers distance bit lengths 0 to 13.
constexpr int kDicBits = 13;
constexpr int kWindow = 1 << kDicBits;
constexpr int kMaxMatch = 256;
constexpr int kThreshold = 3;
// 256 literals plus lengths 3 to 256 as symbols 256 to 509, so 510 symbols.
constexpr int kNC = 255 + kMaxMatch + 2 - kThreshold;  // literal and length codes
constexpr int kNP = kDicBits + 1;                       // position bit lengths
// Codes 0 to 2 spell zero runs, and code k + 2 spells length k for k from 1 to 16.
constexpr int kNT = 16 + 3;                             // code-length codes
// Widths of the symbol count written before each table: 9 bits hold 510, 4 bits hold 14 and 5 bits
// hold 19.
constexpr int kCBits = 9, kPBits = 4, kTBits = 5;
constexpr int kMaxCodeBits = 16;
// A block's token count is written in 16 bits, and 16384 fits.
constexpr size_t kBlockTokens = 16384;
constexpr int kMaxChain = 128;

class BitWriter {
 public:
  explicit BitWriter(std::string& out) : out_(out) {}
  // Bits go out most significant first; acc_ keeps only the fewer than 8 pending bits, so the
  // 64-bit accumulator never overflows.
  void Put(int bits, uint32_t value) {
    if (bits == 0) return;
    acc_ = (acc_ << bits) | (value & ((1u << bits) - 1));
    n_ += bits;
    while (n_ >= 8) {
      n_ -= 8;
      out_ += static_cast<char>((acc_ >> n_) & 0xFF);
    }
    acc_ &= (1u << n_) - 1;
  }
  void Flush() {
    // Pads the last byte with zero bits; nothing is written when no bits are pending.
    if (n_ > 0) Put(8 - n_, 0);
  }

 private:
  std::string& out_;
  uint64_t acc_ = 0;
  int n_ = 0;
};

struct Token {
  uint16_t c;  // < 256 a literal, else a match length code
  uint16_t p;  // distance - 1 of a match
};

// Number of significant bits: 0 gives 0, 1 gives 1 and 99 gives 7.
int BitLength(unsigned v) {
  int n = 0;
  while (v) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Huffman code lengths of at most kMaxCodeBits bits (at least two symbols
// occur).
std::vector<uint8_t> CodeLengths(std::vector<uint32_t> freq) {
  size_t n = freq.size();
  std::vector<uint8_t> len(n, 0);
  // Fewer than two used symbols give all-zero lengths, which AtLeastTwo prevents for every table
  // SendBlock builds.
  if (std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f > 0; }) < 2) return len;
  for (;;) {
    // Nodes: leaves 0..n-1, inner nodes after them; parent links give depths.
    std::vector<int> parent(2 * n, -1);
    using Item = std::pair<uint64_t, int>;
    // Min-heap of (count, node); ties break on the node index, so the same input always gives the
    // same lengths.
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (size_t i = 0; i < n; ++i)
      if (freq[i]) heap.push({freq[i], static_cast<int>(i)});
    int next = static_cast<int>(n);
    while (heap.size() > 1) {
      Item a = heap.top();
      heap.pop();
      Item b = heap.top();
      heap.pop();
      parent[a.second] = parent[b.second] = next;
      heap.push({a.first + b.first, next++});
    }
    int deepest = 0;
    for (size_t i = 0; i < n; ++i) {
      if (!freq[i]) continue;
      int d = 0;
      for (int x = static_cast<int>(i); parent[x] >= 0; x = parent[x]) ++d;
      len[i] = static_cast<uint8_t>(d);
      deepest = std::max(deepest, d);
    }
    if (deepest <= kMaxCodeBits) return len;
    for (uint32_t& f : freq)
      if (f) f = (f >> 1) | 1;  // flatter counts give a shallower tree
  }
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<uint16_t> Codes(const std::vector<uint8_t>& len) {
  std::array<uint32_t, kMaxCodeBits + 2> count{}, start{};
  for (uint8_t l : len) ++count[l];
  count[0] = 0;
  // Lengths {1,2,2} give start[2] = 2 and start[3] = 8, so the codes are 0, 10 and 11.
  for (int i = 1; i <= kMaxCodeBits; ++i) start[i + 1] = (start[i] + count[i]) << 1;
  std::vector<uint16_t> code(len.size(), 0);
  for (size_t i = 0; i < len.size(); ++i)
    if (len[i]) code[i] = static_cast<uint16_t>(start[len[i]]++);
  return code;
}

// Some readers mishandle the one-symbol form of a table, so every table
// gets at least two symbols: an unused one costs a bit per code at most.
std::vector<uint32_t> AtLeastTwo(std::vector<uint32_t> freq) {
  // Unused symbols from index 0 upward become 1 until two symbols are used: with only symbol 5
  // used, symbol 0 gets 1.
  for (size_t i = 0; i < freq.size(); ++i) {
    if (std::count_if(freq.begin(), freq.end(), [](uint32_t f) { return f > 0; }) >= 2) break;
    if (!freq[i]) freq[i] = 1;
  }
  return freq;
}

size_t TrimmedCount(const std::vector<uint8_t>& len) {
  size_t n = len.size();
  while (n > 0 && len[n - 1] == 0) --n;
  return n;
}

void WritePtLengths(BitWriter& w, const std::vector<uint8_t>& len, int nbit, size_t special) {
  size_t n = TrimmedCount(len);
  // The count covers lengths up to the last nonzero one.
  w.Put(nbit, static_cast<uint32_t>(n));
  size_t i = 0;
  while (i < n) {
    int k = len[i++];
    // Lengths up to 6 take 3 bits; longer ones take k - 3 bits, all ones but the last, so 7 is
    // written as 1110.
    if (k <= 6) w.Put(3, k);
    else w.Put(k - 3, (1u << (k - 3)) - 2);
    // After `special` lengths, a 2-bit count of the zeros that follow (up to index 6) is written
    // and those zeros are skipped: len[3] and len[4] zero with len[5] nonzero gives 2. The
    // position table passes -1, so this never happens there.
    if (i == special) {
      while (i < 6 && len[i] == 0) ++i;
      w.Put(2, static_cast<uint32_t>((i - 3) & 3));
    }
  }
}

// Walks the literal/length code lengths the way they are written: calls
// emit(t) for each code-length code t, extra(bits, value) for its extra bits.
template <class Emit, class Extra>
void WalkCLengths(const std::vector<uint8_t>& cLen, Emit emit, Extra extra) {
  size_t n = TrimmedCount(cLen);
  size_t i = 0;
  while (i < n) {
    int k = cLen[i++];
    if (k != 0) {
      emit(k + 2);
      continue;
    }
    // Zero runs of 1 or 2 are code 0 each; 3 to 18 are code 1 plus 4 bits of count - 3; 19 is code
    // 0 then code 1 with 15; 20 or more are code 2 plus 9 bits of count - 20, at most 490.
    uint32_t count = 1;
    while (i < n && cLen[i] == 0) {
      ++i;
      ++count;
    }
    if (count <= 2) {
      for (uint32_t j = 0; j < count; ++j) emit(0);
    } else if (count <= 18) {
      emit(1);
      extra(4, count - 3);
    } else if (count == 19) {
      emit(0);
      emit(1);
      extra(4, 15);
    } else {
      emit(2);
      extra(kCBits, count - 20);
    }
  }
}

void SendBlock(BitWriter& w, const std::vector<Token>& tokens) {
  std::vector<uint32_t> cFreq(kNC, 0), pFreq(kNP, 0), tFreq(kNT, 0);
  for (const Token& t : tokens) {
    ++cFreq[t.c];
    if (t.c >= 256) ++pFreq[BitLength(t.p)];
  }
  std::vector<uint8_t> cLen = CodeLengths(AtLeastTwo(cFreq));
  std::vector<uint16_t> cCode = Codes(cLen);
  // This walk only counts code-length codes to build their table; the walk with the writer sends
  // them.
  WalkCLengths(cLen, [&](int t) { ++tFreq[t]; }, [](int, uint32_t) {});
  std::vector<uint8_t> tLen = CodeLengths(AtLeastTwo(tFreq));
  std::vector<uint16_t> tCode = Codes(tLen);
  std::vector<uint8_t> pLen = CodeLengths(AtLeastTwo(pFreq));
  std::vector<uint16_t> pCode = Codes(pLen);

  // Layout: token count, code-length table, literal/length lengths, position table, then the
  // tokens.
  w.Put(16, static_cast<uint32_t>(tokens.size()));
  WritePtLengths(w, tLen, kTBits, 3);
  w.Put(kCBits, static_cast<uint32_t>(TrimmedCount(cLen)));
  WalkCLengths(
      cLen, [&](int t) { w.Put(tLen[t], tCode[t]); }, [&](int bits, uint32_t v) { w.Put(bits, v); });
  WritePtLengths(w, pLen, kPBits, static_cast<size_t>(-1));
  for (const Token& t : tokens) {
    w.Put(cLen[t.c], cCode[t.c]);
    if (t.c < 256) continue;
    int bits = BitLength(t.p);
    // A distance is written as the code for its bit length, then the low bits - 1 bits with the
    // top bit implied; distance 100 gives p = 99, the code for 7, then 100011.
    w.Put(pLen[bits], pCode[bits]);
    if (bits > 1) w.Put(bits - 1, t.p);
  }
}

// LZSS with hash chains over the window.
class Matcher {
 public:
  explicit Matcher(std::string_view data)
      : d_(reinterpret_cast<const uint8_t*>(data.data())), n_(data.size()), head_(1 << 15, -1), prev_(kWindow, -1) {}

  // The longest match at pos: {length, distance}; length 0 when none.
  std::pair<int, int> Find(size_t pos) const {
    if (pos + kThreshold > n_) return {0, 0};
    int best = 0, dist = 0;
    int limit = static_cast<int>(std::min<size_t>(kMaxMatch, n_ - pos));
    long cand = head_[Hash(pos)];
    for (int chain = 0; cand >= 0 && chain < kMaxChain; ++chain) {
      size_t c = static_cast<size_t>(cand);
      // A candidate must be earlier than pos and at most 8192 back.
      if (c >= pos || pos - c > static_cast<size_t>(kWindow)) break;
      // Only a candidate that agrees at index best can beat it, so the others skip the full
      // compare.
      if (d_[c + best] == d_[pos + best]) {
        int l = 0;
        while (l < limit && d_[c + l] == d_[pos + l]) ++l;
        if (l > best) {
          best = l;
          dist = static_cast<int>(pos - c);
          if (l == limit) break;
        }
      }
      long next = prev_[c & (kWindow - 1)];
      // A ring slot is reused after 8192 positions; a link that does not point earlier belongs to
      // a newer position and ends the chain.
      if (next >= cand) break;
      cand = next;
    }
    return best >= kThreshold ? std::pair{best, dist} : std::pair{0, 0};
  }

  void Insert(size_t pos) {
    // The last two positions cannot be hashed from three bytes, and Find rejects them too.
    if (pos + kThreshold > n_) return;
    uint32_t h = Hash(pos);
    prev_[pos & (kWindow - 1)] = head_[h];
    head_[h] = static_cast<long>(pos);
  }

 private:
  uint32_t Hash(size_t pos) const {
    return ((d_[pos] << 10) ^ (d_[pos + 1] << 5) ^ d_[pos + 2]) & ((1 << 15) - 1);
  }
  const uint8_t* d_;
  size_t n_;
  std::vector<long> head_, prev_;
};

void PutLe(std::string& s, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

uint16_t Crc16(std::string_view data, uint16_t crc) {
  // The table is built once, on the first call.
  static const auto table = [] {
    std::array<uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned r = i;
      for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
      t[i] = static_cast<uint16_t>(r);
    }
    return t;
  }();
  // Byte-wise reflected update from the caller's start value, so calls can be chained over pieces
  // of the data.
  for (unsigned char c : data) crc = static_cast<uint16_t>(table[(crc ^ c) & 0xFF] ^ (crc >> 8));
  return crc;
}

std::string Lh5Compress(std::string_view data) {
  std::string out;
  BitWriter w(out);
  Matcher m(data);
  std::vector<Token> tokens;
  tokens.reserve(kBlockTokens);
  size_t pos = 0;
  // For each match, every position it covers is inserted so later searches can find it; empty data
  // gives empty output.
  while (pos < data.size()) {
    auto [len, dist] = m.Find(pos);
    if (len) {
      // Length 3 becomes symbol 256 and length 256 becomes 509; the distance is stored minus one.
      tokens.push_back({static_cast<uint16_t>(len - kThreshold + 256), static_cast<uint16_t>(dist - 1)});
      for (int i = 0; i < len; ++i) m.Insert(pos + i);
      pos += static_cast<size_t>(len);
    } else {
      tokens.push_back({static_cast<uint8_t>(data[pos]), 0});
      m.Insert(pos++);
    }
    if (tokens.size() == kBlockTokens) {
      SendBlock(w, tokens);
      tokens.clear();
    }
  }
  if (!tokens.empty()) SendBlock(w, tokens);
  w.Flush();
  return out;
}

std::string LzhHeader(std::string_view name, std::string_view method, uint32_t packed,
                      uint32_t original, int64_t mtime, uint16_t crc) {
  // Folder part with 0xFF between the folders, and the file name.
  std::string dir, file;
  // Splits only at single-byte separators and drops empty parts; "a\b\c.txt" gives folder bytes a,
  // 0xFF, b, 0xFF and file "c.txt".
  for (size_t i = 0; i < name.size();) {
    unsigned char c = name[i];
    size_t len = IsLead(c) && i + 1 < name.size() ? 2 : 1;
    if (len == 1 && (c == '\\' || c == '/')) {
      if (!file.empty()) dir += file + '\xFF';
      file.clear();
    } else {
      file.append(name.substr(i, len));
    }
    i += len;
  }
  // The common extension starts as two zero bytes that later receive the header CRC; the folder
  // extension is added only when there is a folder.
  std::vector<std::pair<char, std::string>> ext = {{'\x00', std::string(2, '\0')}, {'\x01', file}};
  if (!dir.empty()) ext.push_back({'\x02', dir});
  ext.push_back({'\x46', std::string("\xA4\x03\0\0", 4)});  // names in code page 932
  // The two size bytes are filled in once the header is complete.
  std::string h(2, '\0');
  // Method at bytes 2 to 6, packed size 7 to 10, original size 11 to 14, time 15 to 18, two fixed
  // bytes 19 and 20, data CRC 21 and 22, one byte at 23, first extension size 24 and 25, then its
  // type at 26.
  h += method.substr(0, 5);
  PutLe(h, packed, 4);
  PutLe(h, original, 4);
  // Only the low 32 bits of mtime are kept.
  PutLe(h, static_cast<uint32_t>(mtime), 4);
  h += '\x20';
  h += '\x02';
  PutLe(h, crc, 2);
  h += 'M';
  // Each size counts the type byte, the data and the two-byte next size, so data length + 3; the
  // final 0 ends the chain.
  PutLe(h, ext.front().second.size() + 3, 2);
  for (size_t i = 0; i < ext.size(); ++i) {
    h += ext[i].first;
    h += ext[i].second;
    PutLe(h, i + 1 < ext.size() ? ext[i + 1].second.size() + 3 : 0, 2);
  }
  if ((h.size() & 0xFF) == 0) h += '\0';  // a size whose low byte is 0 would read as the end
  // A header over 65535 bytes gives an empty string.
  if (h.size() > 0xFFFF) return {};
  h[0] = static_cast<char>(h.size() & 0xFF);
  h[1] = static_cast<char>(h.size() >> 8);
  // The CRC covers the whole header while the common extension's data is still zero, and is then
  // stored in that data.
  uint16_t hcrc = Crc16(h);
  const size_t crcAt = 26 + 1;  // the common extension's data
  h[crcAt] = static_cast<char>(hcrc & 0xFF);
  h[crcAt + 1] = static_cast<char>(hcrc >> 8);
  return h;
}

}  // namespace miro::arc
