// XML commands: every call parses its document afresh, works on the tree
// and, where it changes something, gives back the whole document written out.
#include "text/families.h"
#include "text/strcmd.h"
#include "text/xml.h"

namespace miro {
namespace {

using namespace strcmd;

std::string TrimControl(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return std::string(s);
}

// A document parsed from `text` and then from its own written form, ready
// to be changed and written.
void LoadForRewrite(TMXmlDocument& doc, std::string_view text) {
  doc.SetText(text);
  doc.SetRewrite(true);
}

// "XMLテキストデータ取得" Dの Kを: the texts of every element on the path.
void GetText(TMiroBase& m) {
  std::string key = m.GetArgString();
  TMXmlDocument doc;
  doc.SetText(m.GetArgString());
  std::string texts;
  for (TMXmlNode* node : doc.FindAll(key)) texts += node->Text() + "\r\n";
  SetText(m, TrimControl(texts));
}

// "XMLテキストデータ設定" Dの Kに Tを.
void SetTextAt(TMiroBase& m) {
  std::string text = m.GetArgString();
  std::string key = m.GetArgString();
  TMXmlDocument doc;
  LoadForRewrite(doc, m.GetArgString());
  TMXmlNode* node = doc.FindOrCreate(key);
  TMXmlNode* textNode = nullptr;
  for (size_t i = 0; i < node->children.Count() && !textNode; ++i)
    if (node->children.Item(i)->IsText()) textNode = node->children.Item(i);
  if (textNode)
    textNode->value = text;
  else
    node->AddChild(std::make_unique<TMXmlNode>(TMXmlKind::Text, "", text));
  SetText(m, doc.GetText());
}

// "XML属性データ取得" Dの Kを: name=value lines.
void GetAttributes(TMiroBase& m) {
  std::string key = m.GetArgString();
  TMXmlDocument doc;
  doc.SetText(m.GetArgString());
  std::string lines;
  if (TMXmlNode* node = doc.Find(key))
    for (size_t i = 0; i < node->attributes.Count(); ++i) {
      const TMXmlNode& a = *node->attributes.Item(i);
      lines += a.name + "=" + a.value + "\r\n";
    }
  SetText(m, lines);
}

// "XML属性データ設定" Dの Kに Aを: the attributes replaced by the name=value
// lines of A; a line with nothing before its "=" is skipped.
void SetAttributes(TMiroBase& m) {
  std::string lines = xml::NormalizeLines(m.GetArgString());
  std::string key = m.GetArgString();
  TMXmlDocument doc;
  LoadForRewrite(doc, m.GetArgString());
  TMXmlNode* node = doc.FindOrCreate(key);
  node->attributes.Clear();
  for (size_t start = 0; start < lines.size();) {
    size_t end = lines.find("\r\n", start);
    std::string_view line(lines.data() + start, end - start);
    start = end + 2;
    size_t eq = line.find('=');  // '=' is never a trail byte
    std::string_view name = line.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? "" : line.substr(eq + 1);
    if (!name.empty()) node->SetAttribute(name, value);
  }
  SetText(m, doc.GetText());
}

// "XML切り出し" Dから Kの: the element written out.
void CutOut(TMiroBase& m) {
  std::string key = m.GetArgString();
  TMXmlDocument doc;
  LoadForRewrite(doc, m.GetArgString());
  TMXmlNode* node = doc.Find(key);
  SetText(m, node ? WriteXmlNode(*node) : std::string());
}

// "XMLパス形式で取得" Dを: the paths of the leaves.
void PathList(TMiroBase& m) {
  TMXmlDocument doc;
  LoadForRewrite(doc, m.GetArgString());
  SetText(m, doc.PathList());
}

constexpr CommandDef kCommands[] = {
    {"XMLテキストデータ取得", "?の,?を", 441, GetText,
     "Returns the text of every node of the XML の at the path を, one per line."},
    {"XMLテキストデータ設定", "?の,?に,?を", 442, SetTextAt,
     "Sets the text of the node at path に in the XML の to を (creating it); returns the new document."},
    {"XML属性データ取得", "?の,?を", 443, GetAttributes,
     "Returns the attributes of the node at path を in the XML の as name=value lines."},
    {"XML属性データ設定", "?の,?に,?を", 444, SetAttributes,
     "Replaces the attributes of the node at path に in the XML の with the name=value lines を; returns the new document."},
    {"XML切り出し", "?から,?の", 445, CutOut,
     "Returns the node at path の of the XML から, written out as XML."},
    {"XMLパス形式で取得", "?を", 453, PathList,
     "Returns the path of every leaf node of the XML, one per line, in the form the tree part shows."},
};

}  // namespace

const CommandFamily kXmlFamily{"xml", kCommands, {}};

}  // namespace miro
