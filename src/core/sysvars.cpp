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
  return std::to_string(m.host.SystemColor(Index));
}

template <int Csidl>
std::string SpecialFolderText(TMiroBase&) {
  return SpecialFolder(Csidl);
}

std::string ProgramFolderText(TMiroBase& m) { return m.ProgramFolder; }
std::string RuntimeFolderText(TMiroBase& m) { return m.RuntimeFolder; }
std::string TemporaryFolderText(TMiroBase&) { return TemporaryFolder(); }
std::string ScreenWidthText(TMiroBase& m) { return std::to_string(m.host.ScreenWidth()); }
std::string ScreenHeightText(TMiroBase& m) { return std::to_string(m.host.ScreenHeight()); }
std::string ArgumentsText(TMiroBase& m) { return CommandLineArgumentsText(m); }

// The kernel's name and release, as in "Linux 6.1.0-18-amd64".
std::string OsNameText(TMiroBase&) {
  utsname u;
  if (::uname(&u) != 0) return {};
  return Utf8ToSjis(std::string(u.sysname) + " " + u.release);
}

const VariableDef kSystemVariables[] = {
    {0, "そして", "", "", false},
    {1, "終了不可能", "0", "e", true},
    {2, "回数", "0", "e", true},
    {3, "エラーメッセージ", "", "s", true},
    {4, "エラー行", "", "e", true},
    {5, "タブ文字の個数", "8", "e", false},
    {6, "禁則処理の行頭禁止文字", "、。，．・？！゛゜ヽヾゝゞ々ー）］｝」』!),.:;?]}｡｣､･ｰﾞﾟ", "s", false},
    {7, "マッチ数", "", "e", false},
    {8, "ダイアログキャンセルの値", "", "s", false},
    {9, "ダイアログIMEの状態", "0", "e", false},
    {10, "ダイアログ初期値", "", "s", false},
    {11, "属性なし", "128", "e", true},
    {12, "読取専用ファイル", "1", "e", true},
    {13, "隠しファイル", "2", "e", true},
    {14, "アーカイブファイル", "32", "e", true},
    {15, "表フィールド名", "0", "e", false},
    {16, "表示出力先", "", "s", false},
    {17, "文字色", "0", "s", false},
    {18, "文字サイズ", "12", "e", false},
    {19, "文字書体", "ＭＳ ゴシック", "s", false},
    {20, "ペン色", "0", "s", false},
    {21, "ペン太さ", "2", "e", false},
    {22, "塗り色", "0", "e", false},
    {23, "JPEG圧縮率", "100", "e", false},
    {24, "部品配置間隔", "8", "e", false},
    {25, "マウスX", "0", "e", true},
    {26, "マウスY", "0", "e", true},
    {27, "押されたキー", "0", "e", true},
    {28, "押された特殊キー", "", "e", true},
    {29, "イベントオブジェクト", "", "s", true},
    {30, "イベントの値", "", "s", true},
    {31, "ブラウザURL移動許可", "1", "e", false},
    {32, "ブラウザ移動先URL", "", "s", false},
    {33, "ブラウザ新規ブラウザ", "", "s", false},
    {34, "枠なし", "0", "e", false},
    {35, "枠固定", "1", "e", false},
    {36, "枠可変", "2", "e", false},
    {37, "ダイアログスタイル", "3", "e", false},
    {38, "縦", "縦", "s", false},
    {39, "横", "横", "s", false},
    {40, "両方", "両方", "s", false},
    {41, "IMEオン", "1", "e", false},
    {42, "IMEオフ", "0", "e", false},
    {43, "IMEひらがな", "2", "e", false},
    {44, "IMEカタカナ", "3", "e", false},
    {45, "IME半角カタカナ", "4", "e", false},
    {46, "演奏繰り返し", "0", "e", false},
    {47, "DBプロバイダ", "", "s", false},
    {48, "DBデータソース", "", "s", false},
    {49, "DBユーザーID", "", "s", false},
    {50, "DBパスワード", "", "s", false},
    {51, "DB_ACCESS2000", "Microsoft.Jet.OLEDB.4.0", "s", false},
    {52, "DB_ORACLE", "MSDAORA", "s", false},
    {53, "DB_SQLSERVER", "SQLOLEDB", "s", false},
    {54, "圧縮オプション", "-a1 -r2 -x1 -l1 -jp1 -o2 -ji0", "s", false},
    {55, "解凍オプション", "-a1 -r2 -x1 -jp1 -c0 -m1", "s", false},
    {56, "自己解凍書庫オプション", "-x1 -r2 -gx0 -gw4", "s", false},
    {57, "メールホスト", "", "s", false},
    {58, "メールID", "", "s", false},
    {59, "メールパスワード", "", "s", false},
    {60, "メールタイトル", "", "s", false},
    {61, "メール本文", "", "s", false},
    {62, "メール添付ファイル", "", "s", false},
    {63, "メール送信先", "", "s", false},
    {64, "メールBCC", "", "s", false},
    {65, "メールCC", "", "s", false},
    {66, "メール送信元", "", "s", false},
    {67, "メール送信者名", "", "s", false},
    {68, "メールサーバーから削除", "1", "s", false},
    {69, "メール認証方式", "", "s", false},
    {70, "FTPホスト", "", "s", false},
    {71, "FTPユーザーID", "", "s", false},
    {72, "FTPパスワード", "", "s", false},
    {73, "FTP接続方式", "", "s", false},
    {74, "進行度表示ダイアログ", "1", "e", false},
    {75, "TCPポート", "", "s", false},
    {76, "TCPサービス名", "", "s", false},
    {77, "TCP文字列", "", "s", false},
    {78, "TCP送信元", "", "s", false},
    {79, "HKEY_CLASSES_ROOT", "0", "e", true},
    {80, "HKEY_CURRENT_USER", "1", "e", true},
    {81, "HKEY_LOCAL_MACHINE", "2", "e", true},
    {82, "HKEY_USERS", "3", "e", true},
    {83, "DDEファイル名", "", "s", false},
    {84, "DDE文字列", "", "s", false},
    {85, "オン", "1", "e", false},
    {86, "オフ", "0", "e", false},
    {87, "はい", "1", "e", false},
    {88, "いいえ", "0", "e", false},
    {89, "キャンセル", "2", "e", false},
    {90, "改行", "\r\n", "s", false},
    {91, "それ", "", "", false},
    {92, "そ", "", "", false},
    {93, "赤色", "#FF0000", "s", false},
    {94, "青色", "#0000FF", "s", false},
    {95, "黒色", "#000000", "s", false},
    {96, "白色", "#FFFFFF", "s", false},
    {97, "黄色", "#FFFF00", "s", false},
    {98, "緑色", "#00FF00", "s", false},
    {99, "紫色", "#FF00FF", "s", false},
    {100, "灰色", "#CCCCCC", "s", false},
    {101, "水色", "#00FFFF", "s", false},
    {102, "茶色", "#993300", "s", false},
    {103, "オレンジ色", "#FF3300", "s", false},
    {104, "肌色", "#FFCC99", "s", false},
    {105, "ウィンドウ色", "", "s", false, SystemColorText<4>},
    {106, "ウインドウ色", "", "s", false, SystemColorText<4>},
    {107, "デスクトップ色", "", "s", false, SystemColorText<1>},
    {108, "アクティブ色", "", "s", false, SystemColorText<2>},
    {109, "非アクティブ色", "", "s", false, SystemColorText<3>},
    {110, "選択色", "", "s", false, SystemColorText<13>},
    {111, "スクロールバー色", "", "s", false, SystemColorText<0>},
    {112, "背景色", "", "s", false, SystemColorText<1>},
    {113, "ウィンドウ背景色", "", "s", false, SystemColorText<5>},
    {114, "母艦のパス", "", "s", true, ProgramFolderText},
    {115, "ランタイムのパス", "", "s", true, RuntimeFolderText},
    {116, "デスクトップのパス", "", "s", true, SpecialFolderText<16>},
    {117, "デスクトップ", "", "s", true, SpecialFolderText<16>},
    {118, "マイドキュメントのパス", "", "s", true, SpecialFolderText<5>},
    {119, "マイドキュメント", "", "s", true, SpecialFolderText<5>},
    {120, "スタートメニューのパス", "", "s", true, SpecialFolderText<11>},
    {121, "スタートアップのパス", "", "s", true, SpecialFolderText<7>},
    {122, "SENDTOのパス", "", "s", true, SpecialFolderText<9>},
    {123, "WINDOWSのパス", "", "s", true, SpecialFolderText<36>},
    {124, "SYSTEMのパス", "", "s", true, SpecialFolderText<37>},
    {125, "TEMPのパス", "", "s", true, TemporaryFolderText},
    {126, "お気に入りのパス", "", "s", true, SpecialFolderText<6>},
    {127, "最近使ったファイルのパス", "", "s", true, SpecialFolderText<8>},
    {128, "フォントパス", "", "s", true, SpecialFolderText<20>},
    {129, "マイミュージックのパス", "", "s", true, SpecialFolderText<13>},
    {130, "マイピクチャーのパス", "", "s", true, SpecialFolderText<39>},
    {131, "デスクトップの幅", "", "e", false, ScreenWidthText},
    {132, "デスクトップの高さ", "", "e", false, ScreenHeightText},
    {133, "コマンドライン引数", "", "s", true, ArgumentsText},
    {134, "みろそかバージョン", "1.84f", "s", false},
    {135, "みろそか最終更新日", "2003/12/29", "s", false},
    {136, "OS", "", "s", true, OsNameText},
    {137, "ダイアログタイトル", "", "s", false},
};

}  // namespace

const CommandFamily kSystemVariablesFamily{"system variables", {}, kSystemVariables};

}  // namespace miro
