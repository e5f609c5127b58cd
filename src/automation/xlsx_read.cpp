// Reading .xlsx: the package's workbook, its relationships, shared strings
// and sheets, read with Qt's XML stream reader. Every index and cell
// reference taken from the file is checked; anything out of bounds makes
// the file a broken one, never a crash.
#include <QXmlStreamReader>

#include "automation/object.h"
#include "automation/workbook.h"
#include "automation/zip_reader.h"
#include "core/number.h"
#include "core/sjis.h"

namespace miro::office {
namespace {

[[noreturn]] void Broken(const std::string& what) {
  throw ole::AutomationError(SJ("xlsxファイルが壊れています(") + what + ")");
}

// Converts Qt's UTF-16 text to UTF-8 and then to the code page that every string in a Book uses.
std::string Sjis(QStringView s) { return Utf8ToSjis(s.toUtf8().toStdString()); }

// fromRawData reads the string's bytes without copying them, so xml must outlive the reader; each
// caller here keeps it alive for the reader's whole life.
QXmlStreamReader ReaderOf(const std::string& xml) {
  return QXmlStreamReader(QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
}

// Only a parse error is reported; a reader that simply reached the end passes.
void CheckEnd(QXmlStreamReader& r, const std::string& part) {
  if (r.hasError()) Broken(part + ": " + r.errorString().toStdString());
}

struct SheetEntry {
  std::string name, relation;
};

struct WorkbookPart {
  std::vector<SheetEntry> sheets;
  int active = 0;
};

// Collects each <sheet> in document order with its name and relationship id, and takes the active
// tab from <workbookView>. A missing or non-numeric activeTab gives 0. The id is matched by its
// local name, so its namespace prefix does not matter.
WorkbookPart ReadWorkbookPart(const std::string& xml) {
  WorkbookPart w;
  QXmlStreamReader r = ReaderOf(xml);
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    if (r.name() == u"sheet") {
      QString id;
      for (const QXmlStreamAttribute& a : r.attributes())
        if (a.name() == u"id") id = a.value().toString();
      w.sheets.push_back({Sjis(r.attributes().value("name")), id.toStdString()});
    } else if (r.name() == u"workbookView") {
      w.active = r.attributes().value("activeTab").toInt();
    }
  }
  CheckEnd(r, "workbook.xml");
  return w;
}

// Relationship id -> member name inside the package.
std::map<std::string, std::string> ReadRelations(const std::string& xml, std::string& sharedStrings) {
  std::map<std::string, std::string> targets;
  QXmlStreamReader r = ReaderOf(xml);
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement || r.name() != u"Relationship") continue;
    std::string target = r.attributes().value("Target").toString().toStdString();
    // Absolute targets lose their leading slash, and relative ones are taken from the xl folder.
    // For example, 'worksheets/sheet1.xml' becomes 'xl/worksheets/sheet1.xml' and '/xl/a.xml'
    // becomes 'xl/a.xml', matching the member names in the zip.
    target = target.starts_with('/') ? target.substr(1) : "xl/" + target;
    // When a relationship names the shared-strings part, its target replaces the default name the
    // caller passed in.
    if (r.attributes().value("Type").endsWith(u"/sharedStrings")) sharedStrings = target;
    targets[r.attributes().value("Id").toString().toStdString()] = target;
  }
  CheckEnd(r, "workbook.xml.rels");
  return targets;
}

// The text of the <t> elements inside the current element, phonetic
// readings (<rPh>) left out.
std::string RichText(QXmlStreamReader& r) {
  QString text;
  // depth starts at 1 for the element the reader is on, so the loop stops just after that
  // element's end tag. phonetic counts the open <rPh> elements, so a <t> inside a reading is
  // skipped.
  int depth = 1, phonetic = 0;
  while (depth > 0 && !r.atEnd()) {
    switch (r.readNext()) {
      case QXmlStreamReader::StartElement:
        ++depth;
        if (r.name() == u"rPh") ++phonetic;
        if (r.name() == u"t" && !phonetic) {
          // readElementText consumes the <t> through its own end tag, so the start counted above
          // is undone here to keep depth balanced.
          text += r.readElementText(QXmlStreamReader::IncludeChildElements);
          --depth;
        }
        break;
      case QXmlStreamReader::EndElement:
        --depth;
        if (r.name() == u"rPh") --phonetic;
        break;
      default:
        break;
    }
  }
  return Sjis(text);
}

std::vector<std::string> ReadSharedStrings(const std::string& xml) {
  std::vector<std::string> strings;
  QXmlStreamReader r = ReaderOf(xml);
  while (!r.atEnd())
    if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"si") strings.push_back(RichText(r));
  CheckEnd(r, "sharedStrings.xml");
  return strings;
}

// Numeric text that parses strictly is rewritten in the language's number format; anything else is
// kept as written.
std::string NumberText(const std::string& v) {
  auto n = StrictReal(v);
  return n ? FormatNumber(*n) : v;
}

// Reads the rest of the current <c> element, keeping the text of <v> or the rich text of <is>,
// then reads it by the t attribute. 's' is a shared-string index, 'b' becomes True or False, and
// string, inline, error and date types stay text. Every other type, including none, goes through
// NumberText. For example t='s' with <v>3</v> returns shared[3], and an index outside the table
// throws.
std::string CellValue(QXmlStreamReader& r, const QString& type, const std::vector<std::string>& shared) {
  std::string value;
  int depth = 1;
  while (depth > 0 && !r.atEnd()) {
    auto token = r.readNext();
    if (token == QXmlStreamReader::EndElement) {
      --depth;
      continue;
    }
    if (token != QXmlStreamReader::StartElement) continue;
    ++depth;
    if (r.name() == u"v") {
      value = Sjis(r.readElementText());
      --depth;
    } else if (r.name() == u"is") {
      value = RichText(r);
      --depth;
    }
  }
  if (type == u"s") {
    auto index = StrictInteger(value);
    if (!index || *index < 0 || static_cast<size_t>(*index) >= shared.size()) Broken("sharedStrings");
    return shared[static_cast<size_t>(*index)];
  }
  if (type == u"b") return value == "1" ? "True" : "False";
  if (type == u"str" || type == u"inlineStr" || type == u"e" || type == u"d") return value;
  return NumberText(value);
}

void ReadSheetPart(const std::string& xml, const std::vector<std::string>& shared, Sheet& sheet) {
  QXmlStreamReader r = ReaderOf(xml);
  // row and column follow the position for cells without an r attribute. A <row> without r comes
  // after the previous row, and each <c> without r moves one column right, starting again at
  // column 1 in each row.
  int row = 0, column = 0;
  while (!r.atEnd()) {
    if (r.readNext() != QXmlStreamReader::StartElement) continue;
    if (r.name() == u"row") {
      auto given = r.attributes().value("r");
      row = given.isEmpty() ? row + 1 : given.toInt();
      column = 0;
      if (row < 1 || row > kMaxRows) Broken("row");
    } else if (r.name() == u"c") {
      auto ref = r.attributes().value("r");
      if (ref.isEmpty()) {
        ++column;
      } else {
        auto [cellRow, cellColumn] = ParseCellName(ref.toString().toStdString());
        if (!cellRow) Broken("c r=" + ref.toString().toStdString());
        // A cell with a reference sets both row and column, so the unlabelled cells after it
        // continue from there.
        row = cellRow;
        column = cellColumn;
      }
      // Positions outside the Book's limits make the file broken instead of being cut off.
      if (row < 1 || column < 1 || column > kMaxColumns) Broken("c");
      QString type = r.attributes().value("t").toString();
      std::string value = CellValue(r, type, shared);
      sheet.Set(row, column, std::move(value));
    }
  }
  CheckEnd(r, sheet.name);
}

// Only XML and relationship parts are extracted; members such as images are skipped inside
// ReadZip.
bool XmlMember(std::string_view name) { return name.ends_with(".xml") || name.ends_with(".rels"); }

// A part that the package lacks is reported as broken, with its name.
const std::string& Member(const std::map<std::string, std::string>& members, const std::string& name) {
  auto it = members.find(name);
  if (it == members.end()) Broken(name);
  return it->second;
}

}  // namespace

// Unzips the XML parts and reads the sheet list. Shared strings are read next, because cells refer
// to them. Then each sheet's relationship id is resolved to a member, which is parsed into the
// next Sheet, so the book keeps the workbook's sheet order.
Book ReadXlsx(std::string_view bytes) {
  auto members = ReadZip(bytes, XmlMember);
  WorkbookPart part = ReadWorkbookPart(Member(members, "xl/workbook.xml"));
  std::string sharedName = "xl/sharedStrings.xml";
  auto relations = ReadRelations(Member(members, "xl/_rels/workbook.xml.rels"), sharedName);
  std::vector<std::string> shared;
  // Shared strings are optional; without them, any cell of type 's' fails the index check.
  if (members.count(sharedName)) shared = ReadSharedStrings(members[sharedName]);
  Book book;
  for (const SheetEntry& e : part.sheets) {
    auto target = relations.find(e.relation);
    if (target == relations.end()) Broken(e.relation);
    book.sheets.push_back({e.name, {}});
    ReadSheetPart(Member(members, target->second), shared, book.sheets.back());
  }
  if (book.sheets.empty()) Broken("sheets");
  // An activeTab outside the sheets that were read falls back to the first sheet.
  book.active = part.active >= 0 && static_cast<size_t>(part.active) < book.sheets.size() ? part.active : 0;
  return book;
}

}  // namespace miro::office
