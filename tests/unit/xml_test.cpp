/*
 * Tests the XML and HTML reader and writer. TMXmlDocument::SetText parses text into a tree under a
 * root element "XMLDocument". Write and GetText render it with tabs and CR LF. Find, FindAll,
 * FindOrCreate and PathList address nodes by backslash-separated paths. Shape draws a subtree as a
 * compact string so a whole parse fits in one expectation, and Parsed strips the root wrapper.
 * Errors arrive as EMXmlParser with CP932 messages; further cases cover broken input, a zero byte,
 * HTML mode and nesting 100000 levels deep.
 */
#include "text/xml.h"

#include <gtest/gtest.h>

#include "core/sjis.h"

namespace miro {
namespace {

// Test texts are written in UTF-8 and handled as CP932; "表" and "ソ" end in
// 5C ("\").
std::string S(const char* utf8) { return Utf8ToSjis(utf8); }

// A compact picture of a subtree: name[attr=value ...](children), texts in
// quotes.
std::string Shape(const TMXmlNode& node) {
  // A text node draws as its quoted value; an element draws its name, then attributes in stored
  // order in brackets and children in parentheses, each part only when non-empty.
  if (node.IsText()) return "'" + node.value + "'";
  std::string out = node.name;
  if (!node.attributes.Empty()) {
    out += "[";
    for (size_t i = 0; i < node.attributes.Count(); ++i) {
      if (i) out += " ";
      out += node.attributes.Item(i)->name + "=" + node.attributes.Item(i)->value;
    }
    out += "]";
  }
  if (!node.children.Empty()) {
    out += "(";
    for (size_t i = 0; i < node.children.Count(); ++i) {
      if (i) out += ",";
      // Shape recurses once per level, so the deep-nesting tests do not use it.
      out += Shape(*node.children.Item(i));
    }
    out += ")";
  }
  return out;
}

// The top-level nodes of a parsed document.
std::string Parsed(const std::string& text) {
  TMXmlDocument doc;
  doc.SetText(text);
  std::string shape = Shape(*doc.Root());
  // "XMLDocument(" is 12 characters, so the substring keeps what lies between it and the closing
  // ")": "XMLDocument(a)" (14 characters) gives substr(12, 1) = "a".
  return shape == "XMLDocument" ? "" : shape.substr(12, shape.size() - 13);
}

// Returns the message of the EMXmlParser thrown, or "no error" when parsing succeeds.
std::string ParseError(const std::string& text) {
  TMXmlDocument doc;
  try {
    doc.SetText(text);
  } catch (const EMXmlParser& e) {
    return e.what();
  }
  return "no error";
}

TEST(XmlParse, Trees) {
  struct Case {
    const char* text;
    const char* shape;
  } cases[] = {
      {"<a><b>x</b><c/></a>", "a(b('x'),c)"},
      {"<p>a<br>b</p>", "p('a',br,'b')"},
      {"<IMG SRC=x>", "img[SRC=x]"},
      {"<?xml version=\"1.0\"?><A><B/></A>", "A(B)"},
      {"<?XML VERSION=\"2.0\" ENCODING=\"shift_jis\"?><a/>", "a"},
      {"<html><META charset=x><Hr><body/></html>", "html(meta[charset=x],hr,body)"},
      {"<br />x", "br,'x'"},
      // Unquoted values end at a blank, ">" or the "/>" closing the tag.
      {"<a href=http://h/p?q=1>t</a>", "a[href=http://h/p?q=1]('t')"},
      {"<img src=x/>y", "img[src=x],'y'"},
      {"<a x=1\ty=2/>", "a[x=1 y=2]"},
      {"<a x=\"1 2\" y = \"\">", "a[x=1 2 y =]"},
      {"<a x=1?>t", "a[x=1?]('t')"},
      {"< x=1>t", "'t'"},
      // A blank of any kind ends a tag name.
      {"<a\r\nhref=\"x\">t</a\n>u", "a[href=x]('t'),'u'"},
      // A closing tag that does not match the open element is ignored.
      {"<a><b>x</c></a>y", "a(b('x','y'))"},
      {"<?xml version=\"1.0\"?><A>x</a>y", "A('x'),'y'"},
      // Texts are trimmed; line breaks inside become CR LF; references stay.
      {" <a>  x\ny &amp; </a> ", "a('x\r\ny &amp;')"},
      // Comments to "-->", whatever they hold; declarations and processing
      // instructions are dropped.
      {"<!-- <b>x</b> > --><a/>", "a"},
      {"<!DOCTYPE r [<!ENTITY e \"v\">]><r/>", "r"},
      {"<?xml version=\"1.0\"?><?xml-stylesheet href=\"s\"?><r><x/></r>", "r(x)"},
      // A CDATA section stays in its text as written.
      {"<a>x <![CDATA[<b>]]> y</a>", "a('x <![CDATA[<b>]]> y')"},
      {"<a><![CDATA[\x83\x5d]><c>]]><b/></a>", "a('<![CDATA[\x83\x5d]><c>]]>',b)"},
      {"", ""},
  };
  // Each text is parsed into a fresh document; the shapes show HTML names lower-cased ("IMG" to
  // "img") while a document with an <?xml?> header keeps case ("A(B)"), and the header itself
  // never appears.
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.shape) << c.text;
}

TEST(XmlParse, ShiftJisNamesAndValues) {
  // Names, values and texts ending in the 5C byte come through whole, so the parser steps over
  // whole CP932 characters.
  EXPECT_EQ(Parsed(S("<表 ソ=\"能\">ソ</表>")), S("表[ソ=能]('ソ')"));
  EXPECT_EQ(Parsed(S("<a t=ソ>表</a>")), S("a[t=ソ]('表')"));
}

// HtmlMode is on without an <?xml?> header and names are lower-cased; a header after leading
// blanks turns it off, keeps "P" as written and sets version.
TEST(XmlParse, HtmlModeAndHeader) {
  TMXmlDocument doc;
  doc.SetText("<P>x</P>");
  EXPECT_TRUE(doc.HtmlMode());
  EXPECT_EQ(doc.Root()->children.Item(0)->name, "p");
  doc.SetText("\r\n <?xml version=\"1.1\" encoding=\"SHIFT_JIS\"?><P/>");
  EXPECT_FALSE(doc.HtmlMode());
  EXPECT_EQ(doc.version, "1.1");
  EXPECT_EQ(doc.Root()->children.Item(0)->name, "P");
  // In a processing instruction "?>" ends an unquoted value.
  doc.SetText("<?xml version=1.1 encoding=shift_jis?><P/>");
  EXPECT_FALSE(doc.HtmlMode());
  EXPECT_EQ(doc.version, "1.1");
}

// Each broken input gives its own message: an encoding other than Shift_JIS (any case passes, as
// "SHIFT_JIS" does above) or an empty one, an attribute without "=", an unclosed quote, and a
// closing tag naming the root, shown lower-cased.
TEST(XmlParse, Errors) {
  const std::string kEncoding = S("Shift_JIS以外の文字は処理できません。");
  struct Case {
    std::string text, message;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"EUC-JP\"?><a/>", kEncoding},
      {"<?xml encoding=\"\"?>", kEncoding},
      {"<input disabled>", S("アトリビュートの読み込みで,不正な文字列\"disabled\"があります。")},
      {"<a x=\"1>", S("アトリビュート \"x\"の値が\"で終わっていません。")},
      {"<a>x</a></XMLDocument>", S("タグが対応していません。<xmldocument>")},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

TEST(XmlParse, MalformedInputEndsCleanly) {
  const char* texts[] = {"<",          "<a",        "<a ",      "<a x",        "<a x=",
                         "<a x=1",     "</",        "<!--",     "<!-- a",      "<!-- a --",
                         "<![CDATA[",  "<a><![CDATA[x", "<!DOCTYPE [", "<?xml",  "<a/",
                         "\x82",       "<\x82",     "<a x=\x82", "a<b>\x82"};
  // Each truncated input must parse or throw EMXmlParser; anything else fails the test. GetText
  // with rewrite on also writes and re-reads the partial tree.
  for (const char* text : texts) {
    TMXmlDocument doc;
    try {
      doc.SetText(text);
      doc.SetRewrite(true);
      doc.GetText();
    } catch (const EMXmlParser&) {
    }
  }
}

TEST(XmlParse, StopsAtTheFirstZeroByte) {
  // The length 13 keeps the zero byte and "<b/>" in the string; without it the literal would end
  // at the zero. "<b/>" must not appear in the tree.
  EXPECT_EQ(Parsed(std::string("<a>x</a>\0<b/>", 13)), "a('x')");
}

// Children get one tab per level and every node ends in CR LF, with one more at the end; a
// text-only element stays on one line, "<br>" becomes "<br/>", unquoted values get quotes, and any
// header is written as version 1.0 with encoding Shift_JIS.
TEST(XmlWrite, Forms) {
  struct Case {
    const char* text;
    const char* written;
  } cases[] = {
      {"<a><b>hello</b></a>", "<a>\r\n\t<b>hello</b>\r\n</a>\r\n\r\n"},
      {"<p>a<br>b</p>", "<p>\r\n\ta\r\n\t<br/>\r\n\tb\r\n</p>\r\n\r\n"},
      {"<a>x</a><b/>t", "<a>x</a>\r\n<b/>\r\n\r\nt\r\n\r\n"},
      {"<?xml version=\"9\"?><R x=\"1\" Y=2><S/></R>",
       "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n<R x=\"1\" Y=\"2\">\r\n\t<S/>\r\n</R>\r\n\r\n"},
      // Every line of a nested text is indented.
      {"<a><b/>x\ny</a>", "<a>\r\n\t<b/>\r\n\tx\r\n\ty\r\n</a>\r\n\r\n"},
      {"<a><b><c>x\ny</c></b></a>", "<a>\r\n\t<b>\r\n\t\t<c>x\r\n\t\ty</c>\r\n\t</b>\r\n</a>\r\n\r\n"},
      {"", ""},
  };
  for (const Case& c : cases) {
    TMXmlDocument doc;
    doc.SetText(c.text);
    EXPECT_EQ(doc.Write(), c.written) << c.text;
  }
}

TEST(XmlWrite, OneNode) {
  TMXmlDocument doc;
  doc.SetText("<a><b>x</b><c k=\"v\"/></a>");
  // A text-only element is written without a line break; one with element children ends in CR LF,
  // and no blank line follows.
  EXPECT_EQ(WriteXmlNode(*doc.Find("a\\b")), "<b>x</b>");
  EXPECT_EQ(WriteXmlNode(*doc.Find("a")), "<a>\r\n\t<b>x</b>\r\n\t<c k=\"v\"/>\r\n</a>\r\n");
  EXPECT_EQ(WriteXmlNode(*doc.Root()),
            "<XMLDocument>\r\n\t<a>\r\n\t\t<b>x</b>\r\n\t\t<c k=\"v\"/>\r\n\t</a>\r\n</XMLDocument>\r\n");
}

TEST(XmlWrite, RewriteParsesTheWrittenForm) {
  // The indentation written for a text of several lines is read back into
  // it, and written once more around it.
  TMXmlDocument doc;
  // Rewrite replaces the text by its written form and parses that again: the tab before "y" joins
  // the text, so the next writing indents it to "\t\ty".
  doc.SetText("<a><b/>x\ny</a>");
  doc.SetRewrite(true);
  EXPECT_EQ(doc.Find("a")->Text(), "x\r\n\ty");
  EXPECT_EQ(doc.GetText(), "<a>\r\n\t<b/>\r\n\tx\r\n\t\ty\r\n</a>\r\n\r\n");
}

TEST(XmlLookup, Find) {
  TMXmlDocument doc;
  doc.SetText(S("<a><b>1</b><B>2</B><ｃ>3</ｃ><表><ソ>4</ソ></表></a>"));
  struct Case {
    std::string key, text;
  } cases[] = {
      {"a\\b", "1"},        {"A\\B", "1"},         {S("a\\Ｃ"), "3"},   {S("a\\表\\ソ"), "4"},
      {"\\a\\\\b\\", "1"},  {"a\\x", "<none>"},    {"a\\b\\x", "<none>"},
  };
  // Find folds case for ASCII and full-width letters alike ("Ｃ" finds "ｃ"); leading, trailing and
  // doubled backslashes are skipped, a missing step gives nullptr, and an empty key gives the
  // root.
  for (const Case& c : cases) {
    TMXmlNode* node = doc.Find(c.key);
    EXPECT_EQ(node ? node->Text() : "<none>", c.text) << c.key;
  }
  EXPECT_EQ(doc.Find(""), doc.Root());
}

TEST(XmlLookup, FindAllFoldsAsciiOnly) {
  TMXmlDocument doc;
  doc.SetText(S("<?xml version=\"1.0\"?><a><b>1</b><B>2</B><c><b>3</b></c><ｂ>4</ｂ><Ｂ>6</Ｂ></a>"
                 "<A><b>5</b></A>"));
  auto texts = [&](const std::string& key) {
    std::string out;
    for (TMXmlNode* n : doc.FindAll(key)) out += n->Text() + ";";
    return out;
  };
  // Matches come from every top-level element in document order: "1" and "2" under "a" and "5"
  // under "A"; "3" under "c" needs its own path.
  EXPECT_EQ(texts("a\\b"), "1;2;5;");
  // FindAll folds only ASCII, so "ｂ" matches "4" but not "Ｂ", while Find with "Ｂ" still reaches
  // "ｂ".
  EXPECT_EQ(texts(S("a\\ｂ")), "4;");
  EXPECT_EQ(texts("a\\c\\b"), "3;");
  EXPECT_EQ(doc.Find(S("a\\Ｂ"))->Text(), "4");
  EXPECT_EQ(texts("x"), "");
  // An empty key yields the root alone.
  ASSERT_EQ(doc.FindAll("").size(), 1u);
  EXPECT_EQ(doc.FindAll("")[0], doc.Root());
}

TEST(XmlLookup, FindOrCreate) {
  TMXmlDocument doc;
  doc.SetText("<a><b/></a>");
  // An existing node is found ignoring case; missing elements along the path are created, and the
  // doubled backslash adds no empty level.
  TMXmlNode* b = doc.FindOrCreate("A\\B");
  EXPECT_EQ(b, doc.Find("a\\b"));
  TMXmlNode* d = doc.FindOrCreate("a\\c\\\\d");
  EXPECT_EQ(d->name, "d");
  EXPECT_EQ(Shape(*doc.Root()), "XMLDocument(a(b,c(d)))");
}

TEST(XmlLookup, SetAttributeIgnoresCase) {
  TMXmlNode node(TMXmlKind::Element, "a");
  // Names match ignoring case; the first spelling stays and only the value changes, while a new
  // name is appended.
  node.SetAttribute("Href", "1");
  node.SetAttribute("HREF", "2");
  node.SetAttribute("x", "3");
  EXPECT_EQ(Shape(node), "a[Href=2 x=3]");
}

TEST(XmlPaths, Leaves) {
  TMXmlDocument doc;
  doc.SetText(S("<a><b>x</b><c/></a><表><ソ/></表>t"));
  // Leaf elements are listed in document order, each followed by CR LF; one holding text ends with
  // a backslash ("a\b\"), an empty one does not.
  EXPECT_EQ(doc.PathList(), S("a\\b\\\r\na\\c\r\n表\\ソ\r\n\r\n"));
}

TEST(XmlDeep, NestingCostsNoNativeStack) {
  // 100000 unclosed "<a>" with "x" innermost; parsing, FindAll and PathList must get through this
  // depth.
  const int kDepth = 100000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  text += "x";
  TMXmlDocument doc;
  doc.SetText(text);
  std::string key;
  for (int i = 0; i < kDepth; ++i) key += "a\\";
  ASSERT_EQ(doc.FindAll(key).size(), 1u);
  EXPECT_EQ(doc.FindAll(key)[0]->Text(), "x");
  // The list is the one path of 100000 "a\" steps plus a CR LF: the key plus 2 bytes.
  EXPECT_EQ(doc.PathList().size(), key.size() + 2);
  // Written out, every level would be indented once more: far too large.
  EXPECT_THROW(doc.Write(), EMXmlParser);
}

TEST(XmlDeep, ModerateNestingWrites) {
  std::string text;
  // 2000 levels are written and read back; the deepest empty element appears as "<a/>" after 1999
  // tabs.
  for (int i = 0; i < 2000; ++i) text += "<a>";
  TMXmlDocument doc;
  doc.SetText(text);
  doc.SetRewrite(true);
  std::string written = doc.GetText();
  EXPECT_EQ(written.compare(0, 8, "<a>\r\n\t<a"), 0);
  EXPECT_NE(written.find(std::string(1999, '\t') + "<a/>\r\n"), std::string::npos);
}

}  // namespace
}  // namespace miro
