// The printer dialog of "プリンタ設定" and the one-step printing commands,
// through the dialog layer's conventions: in GUI mode Qt's printer dialog,
// answering itself from MIROSOKA_ANSWERS; in console mode the choices
// (the printers, then "PDF") on standard error and the answer from the
// test hooks or standard input. An answer "OK" (or "はい", "印刷",
// "決定") confirms the printer as it is; a printer's name or number, or
// "PDF", chooses it and confirms; anything else, and no answer, cancels.
// The dialog log gets "printer:  -> <printer, or PDF>" or "(cancel)".
#pragma once
#include <functional>
#include <string>

class QPagedPaintDevice;

namespace miro {

class PrinterApi;
class QtHost;

// True when confirmed; the choice is then the printer's.
bool RunPrinterDialog(QtHost& host, PrinterApi& printer);

// The print preview of a document titled title (CP932): in GUI mode Qt's
// preview, paint drawing its pages, closed by any scripted answer (and by
// none once they are used up); in console mode the title and the number of
// pages (countPages) on standard error, closed by the next answer or line
// of input. The dialog log gets "preview: <title> -> <n> pages".
void RunPreviewDialog(QtHost& host, PrinterApi& printer, const std::string& title,
                      const std::function<void(QPagedPaintDevice&)>& paint,
                      const std::function<int()>& countPages);

}  // namespace miro
