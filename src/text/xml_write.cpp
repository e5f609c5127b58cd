// Writing the tree out, and listing the paths of its leaves. Both walk the
// tree with a stack of their own, so nesting depth costs no native stack.
#include "core/sjis.h"
#include "text/strlib.h"
#include "text/xml.h"

namespace miro {
namespace {

[[noreturn]] void TooLarge() { throw EMXmlParser(SJ("XML文書が大きすぎて書き出せません。")); }

class Writer {
 public:
  // The node as the writing rules give it: the outermost node as it stands,
  // every line of a node below it behind one tab per level.
  void Node(const TMXmlNode& top) {
    std::vector<Frame> open;
    Start(top, 0, open);
    while (!open.empty()) {
      Frame& f = open.back();
      if (f.next < f.node->children.Count()) {
        const TMXmlNode& child = *f.node->children.Item(f.next++);
        Start(child, f.depth + 1, open);
      } else {
        Emit("</" + f.node->name + ">\r\n", f.depth);
        open.pop_back();
      }
    }
  }

  void Raw(std::string_view piece) {
    Reserve(piece.size());
    if (!measuring_) out_ += piece;
  }

  // A writer that only counts: the size is known, and refused when too
  // large, before anything is built.
  void Measure(bool on) { measuring_ = on; }
  size_t Size() const { return size_; }
  void Expect(size_t size) { out_.reserve(size); }
  std::string Take() { return std::move(out_); }

 private:
  struct Frame {
    const TMXmlNode* node;
    size_t next;
    size_t depth;
  };

  // Writes what the node is by itself; an element whose children each need
  // writing is left open on the stack.
  void Start(const TMXmlNode& node, size_t depth, std::vector<Frame>& open) {
    if (node.IsText()) {
      Emit(node.value + "\r\n", depth);
      return;
    }
    std::string head = "<" + node.name;
    for (size_t i = 0; i < node.attributes.Count(); ++i) {
      const TMXmlNode& a = *node.attributes.Item(i);
      head += " " + a.name + "=\"" + a.value + "\"";
    }
    const TMXmlNodeList& children = node.children;
    if (children.Empty()) {
      Emit(head + "/>\r\n", depth);
    } else if (children.Count() == 1 && children.Item(0)->IsText()) {
      Emit(head + ">" + children.Item(0)->value + "</" + node.name + ">", depth);
    } else {
      Emit(head + ">\r\n", depth);
      open.push_back({&node, 0, depth});
    }
  }

  // At depth 0 the piece as it stands; deeper, each of its lines behind
  // `depth` tabs and followed by CR LF.
  void Emit(std::string_view piece, size_t depth) {
    if (depth == 0) return Raw(piece);
    size_t i = 0;
    while (i < piece.size()) {
      size_t end = piece.find_first_of("\r\n", i);
      if (end == std::string_view::npos) end = piece.size();
      Line(piece.substr(i, end - i), depth);
      i = end;
      if (i < piece.size()) i += piece.compare(i, 2, "\r\n") == 0 ? 2 : 1;
    }
  }

  void Line(std::string_view line, size_t depth) {
    Reserve(depth + line.size() + 2);
    if (measuring_) return;
    out_.append(depth, '\t');
    out_ += line;
    out_ += "\r\n";
  }

  void Reserve(size_t more) {
    if (more > strlib::kMaxTextBytes || size_ > strlib::kMaxTextBytes - more) TooLarge();
    size_ += more;
  }

  std::string out_;
  size_t size_ = 0;
  bool measuring_ = false;
};

}  // namespace

// Runs write(w) twice: measuring, then building a text of the known size.
template <typename Write>
std::string Written(Write write) {
  Writer measure;
  measure.Measure(true);
  write(measure);
  Writer w;
  w.Expect(measure.Size());
  write(w);
  return w.Take();
}

std::string WriteXmlNode(const TMXmlNode& node) {
  return Written([&](Writer& w) { w.Node(node); });
}

std::string TMXmlDocument::Write() const {
  return Written([&](Writer& w) {
    if (!html_) w.Raw("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n");
    for (size_t i = 0; i < root_->children.Count(); ++i) {
      w.Node(*root_->children.Item(i));
      w.Raw("\r\n");
    }
  });
}

std::string TMXmlDocument::PathList() const {
  struct Frame {
    const TMXmlNode* node;
    size_t next;
    size_t prefixSize;  // the prefix before this node's name was added
  };
  std::string out, prefix;
  std::vector<Frame> open;
  auto visit = [&](const TMXmlNode& node) {
    if (node.children.Empty()) {
      size_t more = prefix.size() + node.name.size() + 2;
      if (out.size() + more > strlib::kMaxTextBytes) TooLarge();
      out += prefix + node.name + "\r\n";
      return;
    }
    open.push_back({&node, 0, prefix.size()});
    prefix += node.name + "\\";
  };
  for (size_t i = 0; i < root_->children.Count(); ++i) {
    visit(*root_->children.Item(i));
    while (!open.empty()) {
      Frame& f = open.back();
      if (f.next < f.node->children.Count()) {
        visit(*f.node->children.Item(f.next++));
      } else {
        prefix.resize(f.prefixSize);
        open.pop_back();
      }
    }
  }
  return out;
}

}  // namespace miro
