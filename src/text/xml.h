// Small XML and HTML documents held in text values: a node tree, its parser
// and writer, key paths of element names joined by "\", and the path listing.
//
// Texts are CP932 and are scanned character by character. Character
// references are neither decoded nor encoded. No walk over the tree is
// recursive, so any nesting depth is safe; a written form larger than
// strlib::kMaxTextBytes is refused.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace miro {

// A malformed document, or a written form too large to build.
class EMXmlParser : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TMXmlKind { Element = 1, Attribute = 2, Text = 3 };

class TMXmlNode;

// Nodes in order, owned by the list.
class TMXmlNodeList {
 public:
  TMXmlNode* Add(std::unique_ptr<TMXmlNode> node);  // a null node is not added
  size_t Count() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }
  TMXmlNode* Item(size_t index) const { return items_[index].get(); }
  // The first node whose name equals `name` ignoring the case of ASCII and
  // full-width letters; -1 when there is none.
  int IndexOf(std::string_view name) const;
  TMXmlNode* Find(std::string_view name) const;
  void Clear() { items_.clear(); }
  std::vector<std::unique_ptr<TMXmlNode>> Release() { return std::move(items_); }

 private:
  std::vector<std::unique_ptr<TMXmlNode>> items_;
};

class TMXmlNode {
 public:
  TMXmlNode(TMXmlKind kind, std::string name, std::string value = {})
      : kind(kind), name(std::move(name)), value(std::move(value)) {}
  ~TMXmlNode();  // frees the subtree without recursion
  TMXmlNode(const TMXmlNode&) = delete;
  TMXmlNode& operator=(const TMXmlNode&) = delete;

  TMXmlNode* parent = nullptr;
  TMXmlKind kind;
  std::string name;   // empty for text nodes
  std::string value;  // attribute value or text
  TMXmlNodeList children;    // elements and texts in document order
  TMXmlNodeList attributes;  // kind Attribute, in the order read or set

  bool IsText() const { return kind == TMXmlKind::Text; }
  TMXmlNode* AddChild(std::unique_ptr<TMXmlNode> child);
  // An attribute of the same name (ignoring case) takes the value, else a
  // new one is appended.
  void SetAttribute(std::string_view name, std::string_view value);
  // The values of the text children, joined.
  std::string Text() const;
};

class TMXmlDocument {
 public:
  TMXmlDocument();

  std::string version = "1.0";
  std::string encoding = "Shift_JIS";

  // Stores the text (up to its first zero byte) as lines and parses it.
  void SetText(std::string_view text);
  // The lines, each followed by CR LF; with rewrite on, the tree is written
  // into the lines first.
  std::string GetText();
  // With rewrite on the document is parsed again from its own written form.
  void SetRewrite(bool on);

  bool HtmlMode() const { return html_; }
  TMXmlNode* Root() const { return root_.get(); }

  // Lookups by key, all from the root; an empty key is the root itself.
  TMXmlNode* Find(std::string_view key) const;
  TMXmlNode* FindOrCreate(std::string_view key);
  std::vector<TMXmlNode*> FindAll(std::string_view key) const;

  // The header (none in HTML mode), then every top-level node written and
  // followed by an empty line.
  std::string Write() const;
  // Paths of the leaves, one per line, each followed by CR LF.
  std::string PathList() const;

 private:
  void Parse();

  std::string lines_;  // every line followed by CR LF
  std::unique_ptr<TMXmlNode> root_;
  bool html_ = false;
  bool rewrite_ = false;
};

// One node written out: a text is its value and CR LF; an element is a tag
// with its attributes, then "/>", its single text, or its children indented
// by a tab per level.
std::string WriteXmlNode(const TMXmlNode& node);

namespace xml {
// The line view: breaks at CR LF, lone CR and lone LF; a break at the very
// end starts no empty line. Every line comes back followed by CR LF.
std::string NormalizeLines(std::string_view text);
}  // namespace xml

}  // namespace miro
