// The pen, brush and text font of the drawing commands, built from the
// interpreter's state each time they are needed: ペン色, ペン太さ and the
// pen style number ("ペンスタイル設定") for the pen; 塗り色 and the brush
// style number ("塗りスタイル設定") for the brush; 文字書体, 文字サイズ and
// 文字色 for the text. Everything that draws "with the pen of the drawing
// commands" (printing too) takes them from here.
#pragma once
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>

#include "core/interp.h"

namespace miro {

// Pen styles: 0 solid, 1 dashed, 2 dotted, 3 dash-dot, 4 dash-dot-dot,
// 5 none. Brush styles: 0 solid, 1 none, 2 horizontal, 3 vertical,
// 4 forward diagonal, 5 backward diagonal, 6 cross, 7 diagonal cross.
int PenStyleNumber(const std::string& text);    // "実線" ... "透明"; else 0
int BrushStyleNumber(const std::string& text);  // "べた" ... "斜め十字線"; else 0
Qt::PenStyle PenStyleOf(int number);
Qt::BrushStyle BrushStyleOf(int number);

QColor DrawingPenColor(TMiroBase& m);  // ペン色
int DrawingPenWidth(TMiroBase& m);     // ペン太さ, 1 when unreadable
QPen DrawingPen(TMiroBase& m);
QBrush DrawingBrush(TMiroBase& m);
// The current text font and colour (文字書体, 文字サイズ, 文字色).
QFont DrawingFont(TMiroBase& m);
QColor DrawingTextColor(TMiroBase& m);

// A painter set up as the drawing commands draw: the pen and brush above,
// no anti-aliasing, copy mode.
void ApplyPen(TMiroBase& m, QPainter& painter);
// The main window's text font and colour := the current ones (dialogs and
// "表示" use them).
void ApplyFont(TMiroBase& m);

}  // namespace miro
