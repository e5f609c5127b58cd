// The system variables: every built-in variable with its number, default,
// type tag and read-only flag, in number order. Names and fixed defaults are
// UTF-8 here (the registry converts them once); a computed default is read
// from the system when the variable is registered and is CP932 already.
#include "core/sysvars.h"

#include <sys/utsname.h>

#include <string>

#include "core/folders.h"
#include "core/sjis.h"
#include "core/startup.h"

namespace miro {
namespace {

// index: a Windows system colour number (0 scroll bar ... 13 highlight).
template <int Index>
std::string SystemColorText(TMiroBase& m) {
  // The host's colour value is formatted as decimal text, although the table tags every entry that
  // uses this function "s".
  return std::to_string(m.host.SystemColor(Index));
}

// One function is instantiated per folder number, so each table entry can name a plain function of
// the common signature and still choose its own folder.
template <int Csidl>
std::string SpecialFolderText(TMiroBase&) {
  // The interpreter argument goes unused: the path depends only on the folder number. The
  // variables numbered 116 and 117 use the same number, as do 118 and 119, so each pair starts
  // with the same path.
  return SpecialFolder(Csidl);
}

// Reads the interpreter's own field; the table marks this variable read-only.
std::string ProgramFolderText(TMiroBase& m) { return m.ProgramFolder; }
// Like the program folder, this comes from an interpreter field, and the variable is marked
// read-only.
std::string RuntimeFolderText(TMiroBase& m) { return m.RuntimeFolder; }
// TemporaryFolder needs no interpreter state, so the argument is ignored.
std::string TemporaryFolderText(TMiroBase&) { return TemporaryFolder(); }
// Screen size comes from the host as a number and is turned into decimal text. Unlike the folder
// entries, the two screen-size variables are writable and carry the tag "e".
std::string ScreenWidthText(TMiroBase& m) { return std::to_string(m.host.ScreenWidth()); }
std::string ScreenHeightText(TMiroBase& m) { return std::to_string(m.host.ScreenHeight()); }
// The argument text is built by the startup code from the interpreter; this wrapper only gives it
// the signature the table needs.
std::string ArgumentsText(TMiroBase& m) { return CommandLineArgumentsText(m); }

// The kernel's name and release, as in "Linux 6.1.0-18-amd64".
std::string OsNameText(TMiroBase&) {
  utsname u;
  // If uname fails, the variable gets an empty default rather than partial text.
  if (::uname(&u) != 0) return {};
  // The two kernel strings are joined with one space and converted here, because a computed
  // default skips the registry's own conversion from UTF-8.
  return Utf8ToSjis(std::string(u.sysname) + " " + u.release);
}

// Each row is {number, name, default, type tag, read-only, compute function, description}. A row
// with a compute function leaves its default empty and takes its value from that function; the
// other rows use the fixed default. The tags used are "e", "s" and empty; the empty tag appears
// only on numbers 0, 91 and 92. Read-only is set on the error, event, file-attribute,
// registry-root, folder, argument and OS rows. Other constants, such as the frame and input-method
// numbers 34 to 45, stay writable. Some pairs, such as 105 and 106 or 107 and 112, call the same
// function with the same argument, so they start equal but remain separate variables.
const VariableDef kSystemVariables[] = {
    {0, "そして", "", "", false, nullptr,
     "Connective: ends the statement before it, as a full stop would."},
    {1, "終了不可能", "0", "e", true, nullptr,
     "1 while an end handler set by 終了処理設定 keeps the program from closing."},
    {2, "回数", "0", "e", true, nullptr, "The count of the current 回, 繰り返す or 反復 loop."},
    {3, "エラーメッセージ", "", "s", true, nullptr, "The message of the last error."},
    {4, "エラー行", "", "e", true, nullptr, "The line of the last error."},
    {5, "タブ文字の個数", "8", "e", false, nullptr, "Tab width used by text output, dialogs and 行揃え."},
    {6, "禁則処理の行頭禁止文字", "、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』!),.:;?]}｡｣､･ｰﾞﾟ", "s", false, nullptr,
     "Characters that 行揃え never puts at the start of a line."},
    {7, "マッチ数", "", "e", false, nullptr,
     "Number of matches (groups) of the last regular-expression command."},
    {8, "ダイアログキャンセルの値", "", "s", false, nullptr, "What a dialog gives when it is cancelled."},
    {9, "ダイアログIMEの状態", "0", "e", false, nullptr,
     "Input-method state of the text fields of dialogs (0 off, 1 on, 2 hiragana ...)."},
    {10, "ダイアログ初期値", "", "s", false, nullptr, "Initial text of the next dialog's input field."},
    {11, "属性なし", "128", "e", true, nullptr, "File attribute constant: no attribute."},
    {12, "読取専用ファイル", "1", "e", true, nullptr, "File attribute constant: read-only."},
    {13, "隠しファイル", "2", "e", true, nullptr, "File attribute constant: hidden."},
    {14, "アーカイブファイル", "32", "e", true, nullptr, "File attribute constant: archive."},
    {15, "表フィールド名", "0", "e", false, nullptr, "1 when the first row of a table holds field names."},
    {16, "表示出力先", "", "s", false, nullptr,
     "A file that 表示 appends to instead of drawing on the window."},
    {17, "文字色", "0", "s", false, nullptr, "Colour of drawn text."},
    {18, "文字サイズ", "12", "e", false, nullptr, "Size of drawn text in points, when 文字書体 gives none."},
    {19, "文字書体", "ＭＳ ゴシック", "s", false, nullptr,
     "Font of text: name, optionally followed by |style and |size."},
    {20, "ペン色", "0", "s", false, nullptr, "Colour of the pen."},
    {21, "ペン太さ", "2", "e", false, nullptr, "Width of the pen."},
    {22, "塗り色", "0", "e", false, nullptr, "Colour that fills shapes."},
    {23, "JPEG圧縮率", "100", "e", false, nullptr, "JPEG quality (1-100) when saving images."},
    {24, "部品配置間隔", "8", "e", false, nullptr, "Gap between parts placed one after another."},
    {25, "マウスX", "0", "e", true, nullptr, "X of the mouse at the last mouse event."},
    {26, "マウスY", "0", "e", true, nullptr, "Y of the mouse at the last mouse event."},
    {27, "押されたキー", "0", "e", true, nullptr, "Key code of the last key event."},
    {28, "押された特殊キー", "", "e", true, nullptr,
     "Modifier keys held at the last key event, one per line."},
    {29, "イベントオブジェクト", "", "s", true, nullptr, "Name of the part that raised the current event."},
    {30, "イベントの値", "", "s", true, nullptr, "Value that came with the current event."},
    {31, "ブラウザURL移動許可", "1", "e", false, nullptr, "1 lets the browser part follow links."},
    {32, "ブラウザ移動先URL", "", "s", false, nullptr, "The URL the browser part is about to open."},
    {33, "ブラウザ新規ブラウザ", "", "s", false, nullptr,
     "The browser part that receives new browser windows."},
    {34, "枠なし", "0", "e", false, nullptr, "Frame style constant: no frame."},
    {35, "枠固定", "1", "e", false, nullptr, "Frame style constant: fixed frame."},
    {36, "枠可変", "2", "e", false, nullptr, "Frame style constant: sizeable frame."},
    {37, "ダイアログスタイル", "3", "e", false, nullptr, "Frame style constant: dialog frame."},
    {38, "縦", "縦", "s", false, nullptr, "Scroll bar constant: vertical."},
    {39, "横", "横", "s", false, nullptr, "Scroll bar constant: horizontal."},
    {40, "両方", "両方", "s", false, nullptr, "Scroll bar constant: both."},
    {41, "IMEオン", "1", "e", false, nullptr, "Input-method constant: on."},
    {42, "IMEオフ", "0", "e", false, nullptr, "Input-method constant: off."},
    {43, "IMEひらがな", "2", "e", false, nullptr, "Input-method constant: hiragana."},
    {44, "IMEカタカナ", "3", "e", false, nullptr, "Input-method constant: katakana."},
    {45, "IME半角カタカナ", "4", "e", false, nullptr, "Input-method constant: half-width katakana."},
    {46, "演奏繰り返し", "0", "e", false, nullptr, "1 makes 演奏 repeat the file."},
    {47, "DBプロバイダ", "", "s", false, nullptr, "Database provider for DB接続."},
    {48, "DBデータソース", "", "s", false, nullptr,
     "Database data source (file, server or name) for DB接続."},
    {49, "DBユーザーID", "", "s", false, nullptr, "Database user for DB接続."},
    {50, "DBパスワード", "", "s", false, nullptr, "Database password for DB接続."},
    {51, "DB_ACCESS2000", "Microsoft.Jet.OLEDB.4.0", "s", false, nullptr,
     "Provider constant of Access 2000 databases."},
    {52, "DB_ORACLE", "MSDAORA", "s", false, nullptr, "Provider constant of Oracle databases."},
    {53, "DB_SQLSERVER", "SQLOLEDB", "s", false, nullptr,
     "Provider constant of SQL Server databases."},
    {54, "圧縮オプション", "-a1 -r2 -x1 -l1 -jp1 -o2 -ji0", "s", false, nullptr,
     "Options of the archiver for 圧縮."},
    {55, "解凍オプション", "-a1 -r2 -x1 -jp1 -c0 -m1", "s", false, nullptr,
     "Options of the archiver for 解凍."},
    {56, "自己解凍書庫オプション", "-x1 -r2 -gx0 -gw4", "s", false, nullptr,
     "Options of the archiver for 自己解凍書庫作成."},
    {57, "メールホスト", "", "s", false, nullptr, "Mail server host."},
    {58, "メールID", "", "s", false, nullptr, "Mail account user."},
    {59, "メールパスワード", "", "s", false, nullptr, "Mail account password."},
    {60, "メールタイトル", "", "s", false, nullptr, "Subject of the mail to send."},
    {61, "メール本文", "", "s", false, nullptr, "Body of the mail to send."},
    {62, "メール添付ファイル", "", "s", false, nullptr, "Files to attach to the mail, one per line."},
    {63, "メール送信先", "", "s", false, nullptr, "Recipients of the mail."},
    {64, "メールBCC", "", "s", false, nullptr, "Blind-copy recipients of the mail."},
    {65, "メールCC", "", "s", false, nullptr, "Copy recipients of the mail."},
    {66, "メール送信元", "", "s", false, nullptr, "Sender address of the mail."},
    {67, "メール送信者名", "", "s", false, nullptr, "Sender name of the mail."},
    {68, "メールサーバーから削除", "1", "s", false, nullptr, "1 deletes received mails on the server."},
    {69, "メール認証方式", "", "s", false, nullptr, "Mail authentication: APOP or LOGIN."},
    {70, "FTPホスト", "", "s", false, nullptr, "FTP server host."},
    {71, "FTPユーザーID", "", "s", false, nullptr, "FTP user."},
    {72, "FTPパスワード", "", "s", false, nullptr, "FTP password."},
    {73, "FTP接続方式", "", "s", false, nullptr, "FTP connection mode: PASV for passive."},
    {74, "進行度表示ダイアログ", "1", "e", false, nullptr,
     "1 shows the progress dialog during transfers and archive work."},
    {75, "TCPポート", "", "s", false, nullptr, "TCP port of the client or server."},
    {76, "TCPサービス名", "", "s", false, nullptr, "TCP service name."},
    {77, "TCP文字列", "", "s", false, nullptr, "Text received by the last TCP event."},
    {78, "TCP送信元", "", "s", false, nullptr,
     "Sender (address,host) of the text received by the last TCP event."},
    {79, "HKEY_CLASSES_ROOT", "0", "e", true, nullptr, "Registry root constant."},
    {80, "HKEY_CURRENT_USER", "1", "e", true, nullptr, "Registry root constant."},
    {81, "HKEY_LOCAL_MACHINE", "2", "e", true, nullptr, "Registry root constant."},
    {82, "HKEY_USERS", "3", "e", true, nullptr, "Registry root constant."},
    {83, "DDEファイル名", "", "s", false, nullptr, "File name given by the DDE conversation."},
    {84, "DDE文字列", "", "s", false, nullptr, "Text received by the last DDE event."},
    {85, "オン", "1", "e", false, nullptr, "Constant: on (1)."},
    {86, "オフ", "0", "e", false, nullptr, "Constant: off (0)."},
    {87, "はい", "1", "e", false, nullptr, "Constant: yes (1)."},
    {88, "いいえ", "0", "e", false, nullptr, "Constant: no (0)."},
    {89, "キャンセル", "2", "e", false, nullptr, "Constant: cancel (2)."},
    {90, "改行", "\r\n", "s", false, nullptr, "Line break (CR LF)."},
    {91, "それ", "", "", false, nullptr,
     "Result of the last command, and the default first argument."},
    {92, "そ", "", "", false, nullptr, "The part used last."},
    {93, "赤色", "#FF0000", "s", false, nullptr, "Colour constant: red."},
    {94, "青色", "#0000FF", "s", false, nullptr, "Colour constant: blue."},
    {95, "黒色", "#000000", "s", false, nullptr, "Colour constant: black."},
    {96, "白色", "#FFFFFF", "s", false, nullptr, "Colour constant: white."},
    {97, "黄色", "#FFFF00", "s", false, nullptr, "Colour constant: yellow."},
    {98, "緑色", "#00FF00", "s", false, nullptr, "Colour constant: green."},
    {99, "紫色", "#FF00FF", "s", false, nullptr, "Colour constant: purple."},
    {100, "灰色", "#CCCCCC", "s", false, nullptr, "Colour constant: grey."},
    {101, "水色", "#00FFFF", "s", false, nullptr, "Colour constant: light blue."},
    {102, "茶色", "#993300", "s", false, nullptr, "Colour constant: brown."},
    {103, "オレンジ色", "#FF3300", "s", false, nullptr, "Colour constant: orange."},
    {104, "肌色", "#FFCC99", "s", false, nullptr, "Colour constant: skin colour."},
    {105, "ウィンドウ色", "", "s", false, SystemColorText<4>, "System colour of menus."},
    {106, "ウインドウ色", "", "s", false, SystemColorText<4>, "System colour of menus."},
    {107, "デスクトップ色", "", "s", false, SystemColorText<1>, "System colour of the desktop."},
    {108, "アクティブ色", "", "s", false, SystemColorText<2>, "System colour of the active title bar."},
    {109, "非アクティブ色", "", "s", false, SystemColorText<3>, "System colour of inactive title bars."},
    {110, "選択色", "", "s", false, SystemColorText<13>, "System colour of selected items."},
    {111, "スクロールバー色", "", "s", false, SystemColorText<0>, "System colour of scroll bars."},
    {112, "背景色", "", "s", false, SystemColorText<1>, "System colour of the desktop."},
    {113, "ウィンドウ背景色", "", "s", false, SystemColorText<5>, "System colour of window backgrounds."},
    {114, "母艦のパス", "", "s", true, ProgramFolderText, "Folder of the program file."},
    {115, "ランタイムのパス", "", "s", true, RuntimeFolderText, "Folder of the runtime's executable."},
    {116, "デスクトップのパス", "", "s", true, SpecialFolderText<16>, "Desktop folder."},
    {117, "デスクトップ", "", "s", true, SpecialFolderText<16>, "Desktop folder."},
    {118, "マイドキュメントのパス", "", "s", true, SpecialFolderText<5>, "Documents folder."},
    {119, "マイドキュメント", "", "s", true, SpecialFolderText<5>, "Documents folder."},
    {120, "スタートメニューのパス", "", "s", true, SpecialFolderText<11>,
     "Start menu folder (the desktop's applications folder)."},
    {121, "スタートアップのパス", "", "s", true, SpecialFolderText<7>,
     "Folder of programs started at login (autostart)."},
    {122, "SENDTOのパス", "", "s", true, SpecialFolderText<9>,
     "Send-to folder (a folder of the runtime)."},
    {123, "WINDOWSのパス", "", "s", true, SpecialFolderText<36>, "The runtime's own Windows folder."},
    {124, "SYSTEMのパス", "", "s", true, SpecialFolderText<37>, "The runtime's own system folder."},
    {125, "TEMPのパス", "", "s", true, TemporaryFolderText, "Temporary folder."},
    {126, "お気に入りのパス", "", "s", true, SpecialFolderText<6>,
     "Favourites folder (a folder of the runtime)."},
    {127, "最近使ったファイルのパス", "", "s", true, SpecialFolderText<8>,
     "Recent files folder (a folder of the runtime)."},
    {128, "フォントパス", "", "s", true, SpecialFolderText<20>, "Fonts folder of the user."},
    {129, "マイミュージックのパス", "", "s", true, SpecialFolderText<13>, "Music folder."},
    {130, "マイピクチャーのパス", "", "s", true, SpecialFolderText<39>, "Pictures folder."},
    {131, "デスクトップの幅", "", "e", false, ScreenWidthText, "Width of the screen in pixels."},
    {132, "デスクトップの高さ", "", "e", false, ScreenHeightText, "Height of the screen in pixels."},
    {133, "コマンドライン引数", "", "s", true, ArgumentsText,
     "Arguments of the program on the command line."},
    {134, "みろそかバージョン", "1.84f", "s", false, nullptr,
     "Version of Mirosoka that the runtime implements."},
    {135, "みろそか最終更新日", "2003/12/29", "s", false, nullptr, "Date of that language version."},
    {136, "OS", "", "s", true, OsNameText, "Name and release of the operating system."},
    {137, "ダイアログタイトル", "", "s", false, nullptr,
     "Title of dialogs (the main window's caption when empty)."},
};

}  // namespace

// The family pairs a display name with an empty command list and the table above, so registering
// it adds variables only; the table itself stays private to this file.
const CommandFamily kSystemVariablesFamily{"system variables", {}, kSystemVariables};

}  // namespace miro
