/*
 * Parses CP932 XML or HTML text into a TMXmlNode tree and looks nodes up in it by key paths.
 * TMXmlDocument keeps its text as CR LF lines, and Parse hands those lines to a Parser. The Parser
 * reads an optional header, whose absence means HTML mode, and then tags and text runs. It keeps
 * current_ as the open element: new nodes are added to it and closing tags climb out of it. The
 * tree hangs under a root element named "XMLDocument", which Find, FindOrCreate and FindAll walk
 * one segment at a time. Every scan steps whole characters with CharLen, so a trail byte never
 * reads as an ASCII delimiter such as "\".
 */
#include "text/xml.h"

#include <algorithm>

#include "core/sjis.h"
#include "text/width.h"

namespace miro {
namespace {

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Bytes up to the space character off both ends.
std::string_view TrimControl(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

// A-Z made lower case, stepping whole characters.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    int len = CharLen(out.data() + i, out.data() + out.size());
    // Only one-byte characters are folded, so a trail byte that falls in the A-Z range is left as
    // it is.
    if (len == 1 && out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    i += len;
  }
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The size test is a shortcut: width::ToLower never changes the byte length, so texts of
  // different sizes can never be equal.
  return a.size() == b.size() && width::ToLower(a) == width::ToLower(b);
}

// The segments of a key: cut at "\" where a character begins; empty
// segments are skipped, so "a\\b" and "\a\b\" both mean "a\b".
std::vector<std::string> KeySegments(std::string_view key) {
  std::vector<std::string> segments;
  const char* p = key.data();
  const char* end = p + key.size();
  const char* start = p;
  auto close = [&](const char* at) {
    if (at > start) segments.emplace_back(start, at);
  };
  while (p < end) {
    int len = CharLen(p, end);
    // A "\" byte that is the trail byte of a double-byte character is stepped over, not cut at.
    if (len == 1 && *p == '\\') {
      close(p);
      start = p + 1;
    }
    p += len;
  }
  close(end);
  return segments;
}

// Used only in HTML mode: these elements never take children, even when written without a closing
// "/".
const char* const kVoidHtmlElements[] = {"br", "hr", "meta", "img"};

// What a tag reads as: its name (with "?" or "/" attached where the tag
// had them as bare attributes) and its attributes.
struct Tag {
  std::string name;
  std::vector<std::unique_ptr<TMXmlNode>> attributes;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // The XML header, if the text starts with one; false for HTML.
  bool ReadHeader(TMXmlDocument& doc) {
    SkipBlanks();
    size_t start = p_;
    Tag tag;
    ReadTag(tag);
    // The "?" of "?>" reads as a bare attribute and is appended to the name, so a header tag reads
    // as "?xml?". Any other tag rewinds p_ to where it began and leaves it for ReadBody.
    if (width::ToLower(tag.name) != "?xml?") {
      p_ = start;
      return false;
    }
    for (auto& a : tag.attributes) {
      std::string name = width::ToLower(a->name);
      if (name == "version") doc.version = a->value;
      if (name == "encoding") doc.encoding = a->value;
    }
    // A header without an encoding attribute keeps the document's current encoding, which is
    // "Shift_JIS" by default; any other encoding name throws.
    if (AsciiLower(doc.encoding) != "shift_jis")
      throw EMXmlParser(SJ("Shift_JIS以外の文字は処理できません。"));
    return true;
  }

  void ReadBody(TMXmlNode* root, bool html) {
    html_ = html;
    current_ = root;
    for (;;) {
      SkipBlanks();
      if (AtEnd()) break;
      // A CDATA section starts a text run, not a tag.
      if (s_[p_] == '<' && !AtCdata()) {
        Tag tag;
        ReadTag(tag);
        Handle(tag);
      } else {
        ReadTextRun();
      }
    }
  }

 private:
  bool AtEnd() const { return p_ >= s_.size(); }
  int Len() const { return CharLen(s_.data() + p_, s_.data() + s_.size()); }
  bool At(std::string_view what) const { return s_.substr(p_, what.size()) == what; }
  bool AtCdata() const { return At("<![CDATA["); }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(s_[p_])) ++p_;
  }
  // Behind the next `marker` that starts a character, or to the end of the
  // text ("ン" ends in the byte of "]").
  void SkipPast(std::string_view marker) {
    while (!AtEnd() && !At(marker)) p_ += Len();
    // When the marker is missing, the cursor stops at the end of the text.
    p_ = std::min(p_ + marker.size(), s_.size());
  }

  void ReadTag(Tag& tag) {
    SkipBlanks();
    if (AtEnd() || s_[p_] != '<') return;
    ++p_;
    if (At("!--")) {  // a comment runs to "-->", whatever it holds
      tag.name = "!--";
      SkipPast("-->");
      return;
    }
    while (!AtEnd()) {
      int len = Len();
      char c = s_[p_];
      if (len == 1 && c == '>') {
        ++p_;
        return;
      }
      if (len == 1 && IsBlank(c)) {
        // A declaration such as "<!DOCTYPE ...>" keeps only its name, and everything up to its ">"
        // is skipped.
        if (!tag.name.empty() && tag.name[0] == '!')
          SkipDeclaration();
        else
          ReadAttributes(tag);
        continue;
      }
      // Without a blank before it, a "/" or "?" becomes part of the name: "<br/>" reads as "br/".
      tag.name.append(s_.substr(p_, len));
      p_ += len;
    }
  }

  // Up to the ">" of a declaration; an internal subset in brackets is
  // skipped whole.
  void SkipDeclaration() {
    int brackets = 0;
    while (!AtEnd()) {
      int len = Len();
      if (len == 1) {
        char c = s_[p_];
        // A ">" inside the bracketed subset does not end the declaration.
        if (c == '>' && brackets == 0) return;
        if (c == '[') ++brackets;
        if (c == ']' && brackets > 0) --brackets;
      }
      p_ += len;
    }
  }

  void ReadAttributes(Tag& tag) {
    for (;;) {
      SkipBlanks();
      if (AtEnd() || s_[p_] == '>') return;
      size_t start = p_;
      while (!AtEnd() && s_[p_] != '=' && s_[p_] != '>') p_ += Len();
      std::string name(s_.substr(start, p_ - start));
      if (AtEnd() || s_[p_] != '=') {
        // A bare "/" or "?" marks an empty element or the end of a processing instruction; any
        // other attribute without "=" throws.
        if (name == "?" || name == "/") {
          tag.name += name;
          continue;
        }
        throw EMXmlParser(SJ("アトリビュートの読み込みで,不正な文字列\"") + name +
                          SJ("\"があります。"));
      }
      ++p_;
      SkipBlanks();
      bool instruction = !tag.name.empty() && tag.name[0] == '?';
      std::string value =
          !AtEnd() && s_[p_] == '"' ? ReadQuoted(name) : ReadUnquoted(instruction);
      tag.attributes.push_back(
          std::make_unique<TMXmlNode>(TMXmlKind::Attribute, std::move(name), std::move(value)));
    }
  }

  std::string ReadQuoted(const std::string& name) {
    size_t start = ++p_;
    while (!AtEnd() && s_[p_] != '"') p_ += Len();
    if (AtEnd())
      throw EMXmlParser(SJ("アトリビュート \"") + name + SJ("\"の値が\"で終わっていません。"));
    // p_++ steps past the closing quote.
    return std::string(s_.substr(start, p_++ - start));
  }

  // Up to a blank, ">", or the "/>" (in a processing instruction "?>")
  // that closes the tag.
  std::string ReadUnquoted(bool instruction) {
    // In <a href=x/> the value is "x", and the "/" is left for ReadAttributes, which attaches it
    // to the name as "a/".
    char closer = instruction ? '?' : '/';
    size_t start = p_;
    while (!AtEnd()) {
      char c = s_[p_];
      if (IsBlank(c) || c == '>') break;
      if (c == closer && p_ + 1 < s_.size() && s_[p_ + 1] == '>') break;
      p_ += Len();
    }
    return std::string(s_.substr(start, p_ - start));
  }

  void Handle(Tag& tag) {
    std::string& name = tag.name;
    // Declarations, comments and processing instructions are dropped.
    if (name.empty() || name[0] == '!' || name[0] == '?') return;
    if (name[0] == '/') {
      std::string closing = width::ToLower(name).substr(1);
      // A closing tag that does not match the open element is ignored, so stray closers leave the
      // tree unchanged.
      if (!SameIgnoringCase(closing, current_->name)) return;
      current_ = current_->parent;
      // Only the root has no parent, so closing the root itself ("</XMLDocument>" at top level)
      // throws.
      if (!current_)
        throw EMXmlParser(SJ("タグが対応していません。<") + closing + ">");
      return;
    }
    if (html_) name = width::ToLower(name);
    bool empty = false;
    if (html_)
      for (const char* v : kVoidHtmlElements) empty = empty || name == v;
    // The name is never empty here. A trailing "/" (from "<a/>" or "<a />") marks an element
    // without content and is dropped; in HTML "br/" becomes "br" this way.
    if (!empty && name.back() == '/') {
      name.pop_back();
      empty = true;
    }
    auto element = std::make_unique<TMXmlNode>(TMXmlKind::Element, std::move(name));
    for (auto& a : tag.attributes) element->attributes.Add(std::move(a));
    TMXmlNode* added = current_->AddChild(std::move(element));
    // Only an element that can hold content becomes the open one. Elements still open at the end
    // of the text stay open without error.
    if (!empty) current_ = added;
  }

  // Up to the next "<" that does not open a CDATA section; a CDATA section
  // stays in the text as it stands.
  void ReadTextRun() {
    size_t start = p_;
    while (!AtEnd()) {
      if (s_[p_] == '<') {
        if (!AtCdata()) break;
        SkipPast("]]>");
        continue;
      }
      p_ += Len();
    }
    // Blanks and control bytes are dropped at both ends, while inner ones stay.
    std::string_view text = TrimControl(s_.substr(start, p_ - start));
    current_->AddChild(std::make_unique<TMXmlNode>(TMXmlKind::Text, "", std::string(text)));
  }

  std::string_view s_;
  size_t p_ = 0;
  bool html_ = false;
  TMXmlNode* current_ = nullptr;
};

}  // namespace

// ---- nodes ----

TMXmlNode* TMXmlNodeList::Add(std::unique_ptr<TMXmlNode> node) {
  if (!node) return nullptr;
  items_.push_back(std::move(node));
  return items_.back().get();
}

int TMXmlNodeList::IndexOf(std::string_view name) const {
  std::string wanted = width::ToLower(name);
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->name.size() == name.size() && width::ToLower(items_[i]->name) == wanted)
      return static_cast<int>(i);
  return -1;
}

TMXmlNode* TMXmlNodeList::Find(std::string_view name) const {
  int i = IndexOf(name);
  return i < 0 ? nullptr : items_[i].get();
}

TMXmlNode::~TMXmlNode() {
  // Each node's children are moved onto the pending stack before the node itself is destroyed, so
  // every destructor runs with an empty child list and the call depth never grows.
  std::vector<std::unique_ptr<TMXmlNode>> pending = children.Release();
  while (!pending.empty()) {
    std::unique_ptr<TMXmlNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children.Release()) pending.push_back(std::move(child));
  }
}

TMXmlNode* TMXmlNode::AddChild(std::unique_ptr<TMXmlNode> child) {
  // A null child goes to Add, which adds nothing and returns null.
  if (child) child->parent = this;
  return children.Add(std::move(child));
}

void TMXmlNode::SetAttribute(std::string_view name, std::string_view value) {
  if (TMXmlNode* a = attributes.Find(name)) {
    a->value = value;
    return;
  }
  auto a = std::make_unique<TMXmlNode>(TMXmlKind::Attribute, std::string(name), std::string(value));
  a->parent = this;
  attributes.Add(std::move(a));
}

std::string TMXmlNode::Text() const {
  std::string text;
  for (size_t i = 0; i < children.Count(); ++i)
    if (children.Item(i)->IsText()) text += children.Item(i)->value;
  return text;
}

// ---- the document ----

namespace xml {

std::string NormalizeLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  size_t i = 0;
  // open is true while the last line has characters but no break yet. Only then is a closing CR LF
  // added, so "a" becomes "a\r\n" while "a\n" gains no extra empty line.
  bool open = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      // CR LF counts as one break, and a lone CR or LF counts as one as well: "a\r\rb" gives "a",
      // an empty line, then "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
      open = false;
    } else {
      out += c;
      open = true;
    }
  }
  if (open) out += "\r\n";
  return out;
}

}  // namespace xml

TMXmlDocument::TMXmlDocument()
    : root_(std::make_unique<TMXmlNode>(TMXmlKind::Element, "XMLDocument")) {}

void TMXmlDocument::SetText(std::string_view text) {
  if (size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  lines_ = xml::NormalizeLines(text);
  Parse();
}

std::string TMXmlDocument::GetText() {
  // With rewrite on, the text is rebuilt from the tree on every call, so lines_ follows any change
  // made to the tree.
  if (rewrite_) lines_ = xml::NormalizeLines(Write());
  return lines_;
}

void TMXmlDocument::SetRewrite(bool on) {
  rewrite_ = on;
  // Parse reads through GetText, so the tree is rebuilt from its own written form.
  if (on) Parse();
}

void TMXmlDocument::Parse() {
  // With rewrite on, GetText first writes out the current tree, and that written form is what gets
  // parsed.
  std::string text = GetText();
  Parser parser(text);
  // No XML header means HTML mode, which lowercases element names and applies the void element
  // list.
  html_ = !parser.ReadHeader(*this);
  // A fresh root replaces the old tree, which is freed; if ReadHeader throws, the old tree stays
  // in place.
  root_ = std::make_unique<TMXmlNode>(TMXmlKind::Element, "XMLDocument");
  parser.ReadBody(root_.get(), html_);
}

TMXmlNode* TMXmlDocument::Find(std::string_view key) const {
  TMXmlNode* node = root_.get();
  for (const std::string& segment : KeySegments(key)) {
    // Each step takes the first child whose name matches, ignoring case; text nodes have empty
    // names and never match a segment.
    node = node->children.Find(segment);
    if (!node) return nullptr;
  }
  return node;
}

TMXmlNode* TMXmlDocument::FindOrCreate(std::string_view key) {
  TMXmlNode* node = root_.get();
  for (const std::string& segment : KeySegments(key)) {
    TMXmlNode* child = node->children.Find(segment);
    // Missing segments are created as elements, so the returned node is never null.
    if (!child) child = node->AddChild(std::make_unique<TMXmlNode>(TMXmlKind::Element, segment));
    node = child;
  }
  return node;
}

std::vector<TMXmlNode*> TMXmlDocument::FindAll(std::string_view key) const {
  // The root's name goes in front so the first segment matches the root, and an empty key finds
  // just the root. The key "a\b" gives "xmldocument", "a", "b": every "b" under every "a". Unlike
  // Find, only A-Z are folded here.
  std::vector<std::string> segments = KeySegments(std::string(root_->name) + "\\" + std::string(key));
  for (std::string& s : segments) s = AsciiLower(s);
  std::vector<TMXmlNode*> found;
  // Depth first in document order: children are pushed last to first.
  std::vector<std::pair<TMXmlNode*, size_t>> stack{{root_.get(), 0}};
  while (!stack.empty()) {
    auto [node, i] = stack.back();
    stack.pop_back();
    // A node whose name differs from its segment ends that branch.
    if (AsciiLower(node->name) != segments[i]) continue;
    if (i + 1 == segments.size()) {
      found.push_back(node);
      continue;
    }
    for (size_t k = node->children.Count(); k-- > 0;)
      stack.emplace_back(node->children.Item(k), i + 1);
  }
  return found;
}

}  // namespace miro
