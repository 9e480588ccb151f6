#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "printing/cups_queue.h"
#include "render/page_canvas.h"

namespace kirune {

// What the print output says to the user, in plain Japanese a teacher can act on; the spooler's own
// (English) words never show. Queue names, file names and numbers are inserted as they are.

/// Why `status` (not Ready) stops printing, or, with `document` > 0, stopped document `document`. A
/// stalled spooler is said with the time really waited (status.waitedMs), when measured.
QString queueProblemText(const QueueStatus& status, int document = 0);

/// How the job of document `document` on `queue` ended, when it did not complete; empty for Completed.
/// A job still going was waited for `waitedMs` (0: not measured, the usual limit is said).
QString jobEndText(JobEnd end, int document, const QString& queue, int waitedMs = 0);

/// What became of the sheets of a run (each sheet a problem sheet with its answer sheet, numbered as
/// 作成枚数 counts them); a sheet is in one list at most, and a sheet in none was not printed.
struct SheetOutcome {
  int sheets = 0;        ///< planned; 0 when not known
  QList<int> printed;    ///< the printer finished them
  QList<int> printing;   ///< already started, or the answer sheet of one started: they come out
  QList<int> withdrawn;  ///< handed over, then taken back from the spooler before they printed
  QList<int> unknown;    ///< the spooler did not say
};

/// The message of a run that went wrong: `reason`, then, each sheet said once, those that came out
/// (printed, or saved `toFiles`), those the spooler left unknown, those that did not (every other one up
/// to outcome.sheets; without it, "from there on"), with those taken back from the printer, and where to
/// start again.
QString outcomeText(const QString& reason, const SheetOutcome& outcome, bool toFiles = false);

/// After the user stopped a run on the queue shown as `queue`: what printed, what still comes out, what
/// was withdrawn, and where to start again.
QString cancelledText(const QString& queue, const SheetOutcome& outcome);

/// Why the queue shown as `queue` stopped mid-run, from the spooler's printer-state-reasons.
QString stoppedQueueText(const QString& queue, const std::vector<std::string>& reasons);

/// The title of a document, in the PDF and as its job's name in the printer's queue:
/// "くりあがり ２０ 1/3 もんだい".
QString documentTitle(const DocumentInfo& info);

/// After a run that went to files instead of paper: `sheets` problem sheets in `pages` pages (answers
/// included when `answers`), `copies` asked of the printer, the file or folder `where`; `noPrinter`
/// when there was no printer to print on.
QString savedNoticeText(int sheets, int pages, bool answers, int copies, const QString& where,
                        bool noPrinter);

/// "\n保存先: FOLDER", the line that ends a message about files.
QString savedWhereText(const QString& folder);

// The file faults of the runs without a printer.
QString folderNotMadeText(const QString& folder);
QString runFileNotMadeText(const QString& folder);
QString fileNotMadeText(const QString& path);
QString fileNotWrittenText(const QString& path);
QString pageNotFinishedText();

}  // namespace kirune
