/*
 * Turns spooler states, job ends and what became of each sheet of a run into Japanese sentences
 * for the user. queueProblemText, jobEndText and stoppedQueueText give the reason a run stopped.
 * outcomeText and cancelledText then say which sheets came out, which did not and where to start
 * again. Small helpers format waits, native paths and runs of consecutive sheet numbers. Where no
 * time was measured, the limit read from SpoolerLimits::current() is said instead.
 */
#include "printing/print_messages.h"

#include <QDir>
#include <QStringList>
#include <algorithm>
#include <string>
#include <string_view>

#include <cups/ipp.h>

#include "render/sheet_pdf.h"

namespace kirune {

namespace {

// A time waited, as a teacher reads it: "5秒", "2分10秒"; never 0.
QString duration(int ms) {
  // Rounds half up to whole seconds, with a floor of one: 1499 ms gives 1, 1500 gives 2, and 0
  // gives 1. 125000 ms is 125 s, which gives 2 minutes 5 seconds; 120000 ms gives just 2 minutes.
  const int total = std::max(1, (ms + 500) / 1000);
  if (total < 60) return QStringLiteral("%1秒").arg(total);
  return total % 60 == 0 ? QStringLiteral("%1分").arg(total / 60)
                         : QStringLiteral("%1分%2秒").arg(total / 60).arg(total % 60);
}

// The time really waited when it was measured, else the limit that was waited for.
QString waited(int measuredMs, int limitMs) { return duration(measuredMs > 0 ? measuredMs : limitMs); }

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// The spooler's refusal, in words; its own (English) words never show.
QString refusalText(int ippStatus) {
  // Any status not listed gives an empty string, so the caller adds no parenthesis.
  switch (ippStatus) {
    case IPP_STATUS_ERROR_REQUEST_ENTITY:
    case IPP_STATUS_ERROR_REQUEST_VALUE:
      // What cupsd answers when its spool disk is full, as well as for a document over its size limit.
      return QStringLiteral("印刷のしくみ（CUPS）の保存場所がいっぱいか、書類が大きすぎます");
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
      return QStringLiteral("PDFを受け付けないプリンタです");
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
      return QStringLiteral("このプリンタで印刷する許可がありません");
    case IPP_STATUS_ERROR_ATTRIBUTES_OR_VALUES:
    case IPP_STATUS_ERROR_CONFLICTING:
      return QStringLiteral("用紙や部数の設定を受け付けません");
    case IPP_STATUS_ERROR_TOO_MANY_JOBS:
    case IPP_STATUS_ERROR_BUSY:
    case IPP_STATUS_ERROR_TOO_MANY_DOCUMENTS:
      return QStringLiteral("印刷待ちがいっぱいです");
    default:
      return {};
  }
}

// "1〜3枚目、5枚目"
QString ranges(const QList<int>& numbers) {
  QStringList parts;
  // Merges only neighbours that rise by exactly one, so the numbers are expected in ascending
  // order; {1,2,3,5} gives one range 1–3 and a single 5. An empty list gives an empty string.
  for (qsizetype i = 0; i < numbers.size();) {
    qsizetype j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    parts << (i == j ? QStringLiteral("%1枚目").arg(numbers[i])
                     : QStringLiteral("%1〜%2枚目").arg(numbers[i]).arg(numbers[j]));
    i = j + 1;
  }
  return parts.join(QStringLiteral("、"));
}

}  // namespace

QString queueProblemText(const QueueStatus& status, int document) {
  const QString name = QString::fromStdString(status.queue);
  const SpoolerLimits limits = SpoolerLimits::current();
  switch (status.state) {
    case QueueState::NoSpooler:
      return QStringLiteral("印刷のしくみ（CUPS）とつながりません。");
    case QueueState::NoPrinter:
      return QStringLiteral("使えるプリンタがありません。");
    case QueueState::NotFound:
      return QStringLiteral("プリンタ「%1」が見つかりません。プリンタ設定で選びなおしてください。").arg(name);
    case QueueState::NotAccepting:
      return QStringLiteral("プリンタ「%1」が印刷を受け付けていません。").arg(name);
    case QueueState::Stopped:
      return QStringLiteral("プリンタ「%1」が止まっています。").arg(name);
    case QueueState::Stalled:
      // A stalled spooler with a document in hand is said with documentMs once the job has an id,
      // and with askMs while it was still being asked.
      if (document > 0) {
        return QStringLiteral(
                   "%1枚目をプリンタ「%2」に渡している間に、印刷のしくみ（CUPS）が答えなくなりました"
                   "（%3待ちました）。")
            .arg(document)
            .arg(name, waited(status.waitedMs, status.jobId > 0 ? limits.documentMs : limits.askMs));
      }
      return QStringLiteral("印刷のしくみ（CUPS）が%1待っても答えません。")
          .arg(waited(status.waitedMs, limits.askMs));
    case QueueState::Lost:
      return QStringLiteral(
                 "%1枚目をプリンタ「%2」に渡している途中で、印刷のしくみ（CUPS）とのやりとりが"
                 "切れました。")
          .arg(document)
          .arg(name);
    // These states fall through to the refusal sentence below.
    case QueueState::Refused:
    case QueueState::Ready:
    case QueueState::Cancelled:
      break;
  }
  QString text =
      document > 0 ? QStringLiteral("プリンタ「%1」に%2枚目の印刷をことわられました").arg(name).arg(document)
                   : QStringLiteral("プリンタ「%1」に印刷をことわられました").arg(name);
  // The parenthesised cause is added only when refusalText knows the IPP status.
  if (const QString why = refusalText(status.ippStatus); !why.isEmpty())
    text += QStringLiteral("（%1）").arg(why);
  return text + QStringLiteral("。");
}

QString jobEndText(JobEnd end, int document, const QString& queue, int waitedMs) {
  switch (end) {
    case JobEnd::Aborted:
      return QStringLiteral("プリンタ「%1」が%2枚目の印刷を途中でやめました（プリンタかその設定のエラー）。")
          .arg(queue)
          .arg(document);
    case JobEnd::CompletedWithErrors:
      return QStringLiteral("プリンタ「%1」で%2枚目の印刷がエラーで終わりました。").arg(queue).arg(document);
    case JobEnd::Canceled:
      return QStringLiteral("プリンタ「%1」で%2枚目の印刷が取り消されました。").arg(queue).arg(document);
    case JobEnd::PrinterStopped:
      return QStringLiteral("プリンタ「%1」が止まったので、%2枚目から先の印刷を取り消しました。")
          .arg(queue)
          .arg(document);
    case JobEnd::Gone:
      return QStringLiteral("プリンタ「%1」が消されたので、%2枚目が印刷されたかどうかわかりません。")
          .arg(queue)
          .arg(document);
    // A job of unknown end and one still going are both said as not finished after the wait; a
    // waitedMs of 0 says followMs.
    case JobEnd::Unknown:
    case JobEnd::Going:
      return QStringLiteral("プリンタ「%1」が%2待っても%3枚目の印刷を終えません。")
          .arg(queue, waited(waitedMs, SpoolerLimits::current().followMs))
          .arg(document);
    case JobEnd::Completed:
      break;
  }
  // Completed, the only case left, gives an empty string.
  return {};
}

QString outcomeText(const QString& reason, const SheetOutcome& outcome, bool toFiles) {
  QString text = reason;
  if (!outcome.printed.isEmpty()) {
    text += toFiles ? QStringLiteral("%1はPDFファイルに保存しました。").arg(ranges(outcome.printed))
                    : QStringLiteral("%1を印刷しました。").arg(ranges(outcome.printed));
  }
  if (!outcome.printing.isEmpty()) {
    text += QStringLiteral("%1は印刷が始まっていたので、そのまま出てきます。").arg(ranges(outcome.printing));
  }
  if (!outcome.unknown.isEmpty()) {
    text += QStringLiteral("%1は、印刷されたかどうかわかりません。プリンタで確かめてください。")
                .arg(ranges(outcome.unknown));
  }
  // Every other sheet did not come out: without a known count, the first after the last one handed over
  // stands for the rest.
  int last = 0;
  // The highest sheet named in any list; with printed {1,2}, withdrawn {4} and sheets 0, last is 4
  // and the limit below is 5.
  for (int n : outcome.printed + outcome.printing + outcome.unknown + outcome.withdrawn)
    last = std::max(last, n);
  const int limit = outcome.sheets > 0 ? outcome.sheets : last + 1;
  QList<int> missing;
  // Withdrawn sheets count as missing, because only printed, printing and unknown sheets are
  // excluded.
  for (int n = 1; n <= limit; ++n) {
    if (!outcome.printed.contains(n) && !outcome.printing.contains(n) && !outcome.unknown.contains(n))
      missing << n;
  }
  if (!missing.isEmpty()) {
    const int first = missing.first();
    // toTheEnd means the missing sheets form one unbroken run ending at the limit. With sheets 0
    // and printed {1,2}, missing is {3}, which gives the open-ended "from sheet 3 on". With sheets
    // 5 and printed {1,2}, it gives "3 to 5". With printed {1,2,3,4}, first equals the limit, so
    // the list form says just sheet 5.
    const bool toTheEnd = missing.last() - first + 1 == missing.size() && missing.last() == limit;
    if (toTheEnd && outcome.sheets == 0) {
      text += QStringLiteral("%1枚目から後は印刷されていません").arg(first);
    } else if (toTheEnd && first < limit) {
      text += QStringLiteral("%1枚目から%2枚目までは印刷されていません").arg(first).arg(limit);
    } else {
      text += QStringLiteral("%1は印刷されていません").arg(ranges(missing));
    }
    text += outcome.withdrawn.isEmpty() ? QStringLiteral("。")
                                        : QStringLiteral("（プリンタに送ってあった%1枚は取り消しました）。")
                                              .arg(outcome.withdrawn.size());
    // The restart point is the first missing sheet, even when later sheets did print.
    text += QStringLiteral("続きは%1枚目からです。").arg(first);
  }
  return text;
}

QString cancelledText(const QString& queue, const SheetOutcome& outcome) {
  QString text = QStringLiteral("プリンタ「%1」の印刷を中止しました。").arg(queue);
  // The count is the size of the printed list, whatever the other lists hold.
  const int printed = static_cast<int>(outcome.printed.size());
  text += outcome.sheets > 0
              ? QStringLiteral("%1枚のうち%2枚を印刷しました。").arg(outcome.sheets).arg(printed)
              : QStringLiteral("%1枚を印刷しました。").arg(printed);
  if (!outcome.printing.isEmpty()) {
    text += QStringLiteral("%1は印刷が始まっていたので、そのまま出てきます。").arg(ranges(outcome.printing));
  }
  if (!outcome.withdrawn.isEmpty()) {
    text += QStringLiteral("プリンタに送ってあった%1枚（%2）は取り消しました。")
                .arg(outcome.withdrawn.size())
                .arg(ranges(outcome.withdrawn));
  }
  if (!outcome.unknown.isEmpty()) {
    text += QStringLiteral("%1は、印刷されたかどうかわかりません。プリンタで確かめてください。")
                .arg(ranges(outcome.unknown));
  }
  // The first sheet neither printed nor printing; unknown and withdrawn sheets must be printed
  // again. With printed {1,2}, printing {3} and sheets 3, next is 4, beyond the run, so no restart
  // sentence is added.
  int next = 1;
  while (outcome.printed.contains(next) || outcome.printing.contains(next)) ++next;
  if (outcome.sheets == 0 || next <= outcome.sheets)
    text += QStringLiteral("続きは%1枚目からです。").arg(next);
  return text;
}

QString stoppedQueueText(const QString& queue, const std::vector<std::string>& reasons) {
  // The first reason a teacher can act on; the severity the spooler adds to a reason changes nothing.
  struct Known {
    const char* reason;
    const char* words;
  };
  // The order of this table, not the order of the spooler's reasons, decides which cause is said
  // when several match.
  static const Known known[] = {
      {"paused", "一時停止されています"},
      {"media-jam", "紙がつまっています"},
      {"media-empty", "用紙がありません"},
      {"media-needed", "用紙がありません"},
      {"toner-empty", "トナーかインクがありません"},
      {"marker-supply-empty", "トナーかインクがありません"},
      {"door-open", "カバーが開いています"},
      {"cover-open", "カバーが開いています"},
      {"interlock-open", "カバーが開いています"},
      {"offline", "電源が入っていないか、つながっていません"},
      {"shutdown", "電源が入っていないか、つながっていません"},
      {"timed-out", "電源が入っていないか、つながっていません"},
  };
  QString why;
  for (const Known& k : known) {
    // Each reason is a copy, so stripping its severity suffix leaves the caller's vector as it
    // was; "media-jam-error" matches "media-jam".
    for (std::string reason : reasons) {
      for (const char* suffix : {"-error", "-warning", "-report"}) {
        if (reason.ends_with(suffix)) reason.resize(reason.size() - std::string_view(suffix).size());
      }
      if (why.isEmpty() && reason == k.reason) why = QString::fromUtf8(k.words);
    }
  }
  // No known reason gives the bare sentence without a cause.
  if (why.isEmpty()) return QStringLiteral("プリンタ「%1」が止まりました。").arg(queue);
  return QStringLiteral("プリンタ「%1」が止まりました（%2）。").arg(queue, why);
}

QString documentTitle(const DocumentInfo& info) { return QString::fromStdString(documentTitleText(info)); }

QString savedNoticeText(int sheets, int pages, bool answers, int copies, const QString& where,
                        bool noPrinter) {
  // Counted as 作成枚数 counts, the pages apart: "30枚（答えを含め60ページ）".
  const QString count = answers ? QStringLiteral("%1枚（答えを含め%2ページ）").arg(sheets).arg(pages)
                                : QStringLiteral("%1枚").arg(sheets);
  // A copy count above one adds a line saying the file does not use it.
  const QString copiesText =
      copies > 1 ? QStringLiteral("\n部数（%1部）はファイルには使われません。").arg(copies) : QString();
  // With no printer, a leading sentence says why a file was made instead of printing.
  if (noPrinter) {
    return QStringLiteral(
               "プリンタが使えないので、印刷するかわりにPDFファイルにしました。\n%1を保存しました。%"
               "2\n保存先: %3")
        .arg(count, copiesText, shown(where));
  }
  return QStringLiteral("%1をPDFファイルに保存しました。%2\n保存先: %3").arg(count, copiesText, shown(where));
}

QString savedWhereText(const QString& folder) { return QStringLiteral("\n保存先: %1").arg(shown(folder)); }

// These two insert the folder as given, whereas the file messages below pass the path through
// shown for native separators.
QString folderNotMadeText(const QString& folder) {
  return QStringLiteral("保存用のフォルダ %1 を作れません。").arg(folder);
}

QString runFileNotMadeText(const QString& folder) {
  return QStringLiteral("保存用のファイルを %1 の中に作れません。").arg(folder);
}

QString fileNotMadeText(const QString& path) {
  return QStringLiteral("ファイル %1 を作れません。").arg(shown(path));
}

QString fileNotWrittenText(const QString& path) {
  return QStringLiteral("ファイル %1 に書き込めません。").arg(shown(path));
}

QString pageNotFinishedText() { return QStringLiteral("ページを仕上げられません。"); }

}  // namespace kirune
