// The print output's messages: one for every way a print can end, each in Japanese a teacher reads,
// never the spooler's own English; and the count of sheets that did and did not go out.
#include <gtest/gtest.h>

#include <cups/ipp.h>
#include <QRegularExpression>
#include <string>
#include <utility>
#include <vector>

#include "printing/print_messages.h"

namespace kirune {
namespace {

// A queue name and a path without Latin letters, so that any letter left is the message's own.
const std::string kQueue = "しょくいんしつ";
const QString kPath = QStringLiteral("/ほぞん/シート");

// The names a message may use as they are; any other Latin word is English leaking through.
QString withoutLatinWords(QString text) {
  text.remove(QStringLiteral("CUPS")).remove(QStringLiteral("PDF"));
  return text;
}

void expectJapanese(const QString& message, const std::string& what) {
  SCOPED_TRACE(what + ": " + message.toStdString());
  EXPECT_FALSE(message.trimmed().isEmpty());
  EXPECT_FALSE(withoutLatinWords(message).contains(QRegularExpression(QStringLiteral("[A-Za-z]"))));
}

// Each queue state is rendered for document 0 and for document 3, and each refusal status and job
// end is rendered too, so every branch of the message functions goes through the same letter
// check.
TEST(PrintMessages, EveryOutcomeHasAJapaneseMessage) {
  // The spooler's own words ride along in `detail`; they must never show.
  const auto status = [](QueueState state, int ipp = 0, int jobId = 0) {
    // The detail carries English spooler text full of Latin letters, so any message that copied it
    // word for word would fail expectJapanese.
    return QueueStatus{state, kQueue, "client-error-not-possible: printer is stopped", jobId, ipp, false, {}};
  };
  const QueueState states[] = {QueueState::NoSpooler,    QueueState::NoPrinter, QueueState::NotFound,
                               QueueState::NotAccepting, QueueState::Stopped,   QueueState::Stalled,
                               QueueState::Lost,         QueueState::Refused};
  for (const QueueState state : states) {
    for (const int document : {0, 3}) {
      expectJapanese(
          queueProblemText(status(state), document),
          "state " + std::to_string(static_cast<int>(state)) + " document " + std::to_string(document));
    }
  }
  // With a job id and a document the stalled text takes its handing-over form, which the wait
  // cases below show saying 待ちました where the plain form says 待っても.
  expectJapanese(queueProblemText(status(QueueState::Stalled, 0, 7), 2), "stalled with a job");
  // Each refusal status is paired with the Refused state, so every reason the spooler may give for
  // turning a job away has its own text.
  for (const int ipp : {IPP_STATUS_ERROR_REQUEST_ENTITY, IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED,
                        IPP_STATUS_ERROR_FORBIDDEN, IPP_STATUS_ERROR_CONFLICTING, IPP_STATUS_ERROR_BUSY,
                        IPP_STATUS_ERROR_INTERNAL}) {
    expectJapanese(queueProblemText(status(QueueState::Refused, ipp), 2), "refusal " + std::to_string(ipp));
  }

  // Completed is left out here because it has no message; it is checked on its own after the loop.
  const JobEnd ends[] = {JobEnd::Going,    JobEnd::CompletedWithErrors, JobEnd::Aborted,
                         JobEnd::Canceled, JobEnd::PrinterStopped,      JobEnd::Gone,
                         JobEnd::Unknown};
  for (const JobEnd end : ends) {
    const QString text = jobEndText(end, 4, QString::fromStdString(kQueue));
    expectJapanese(text, "job end " + std::to_string(static_cast<int>(end)));
    // Every unfinished end names the sheet it was given, here 4, as "4枚目".
    EXPECT_TRUE(text.contains(QStringLiteral("4枚目"))) << text.toStdString();
  }
  // A completed job needs no word, so its text is empty.
  EXPECT_TRUE(jobEndText(JobEnd::Completed, 4, QString::fromStdString(kQueue)).isEmpty());

  // A long wait is said with the time really waited, when it was measured, else with the limit.
  struct Wait {
    int waitedMs;
    const char* said;
  };
  // The ask limit is rounded to the nearest second by integer division after adding 500 ms: an
  // askMs of 1400 gives 1900 / 1000 = 1, and an askMs of 1500 gives 2.
  const QString limit = QString::number((SpoolerLimits::current().askMs + 500) / 1000) + "秒待っても";
  // By these cases the time is rounded to the nearest second and never said as zero, and minutes
  // are split off with a zero seconds part dropped: 7400 ms is 7秒, 130000 ms is 2分10秒, 120400 ms
  // is 2分 and 200 ms is 1秒.
  for (const Wait& wait : {Wait{7400, "7秒待っても"}, Wait{130000, "2分10秒待っても"},
                           Wait{120400, "2分待っても"}, Wait{200, "1秒待っても"}}) {
    QueueStatus stalled = status(QueueState::Stalled);
    stalled.waitedMs = wait.waitedMs;
    const QString asked = queueProblemText(stalled);
    EXPECT_TRUE(asked.contains(QString::fromUtf8(wait.said))) << asked.toStdString();
    const QString followed = jobEndText(JobEnd::Going, 4, QString::fromStdString(kQueue), wait.waitedMs);
    EXPECT_TRUE(followed.contains(QString::fromUtf8(wait.said))) << followed.toStdString();
    // Once a job id and a document are set, the same wait reads as time already spent: 待っても
    // becomes 待ちました.
    stalled.jobId = 7;
    const QString handing = queueProblemText(stalled, 2);
    EXPECT_TRUE(handing.contains(QString::fromUtf8(wait.said).replace("待っても", "待ちました")))
        << handing.toStdString();
  }
  // With no waited time set on the status, the message falls back to the ask limit computed above.
  EXPECT_TRUE(queueProblemText(status(QueueState::Stalled)).contains(limit));

  expectJapanese(savedNoticeText(2, 4, true, 3, kPath, true), "saved, no printer");
  expectJapanese(savedNoticeText(2, 2, false, 1, kPath, false), "saved to files");
  // Each file fault names kPath, whose Japanese letters keep the check on the message's own words.
  for (const QString& text : {folderNotMadeText(kPath), runFileNotMadeText(kPath), fileNotMadeText(kPath),
                              fileNotWrittenText(kPath), pageNotFinishedText(), savedWhereText(kPath)}) {
    expectJapanese(text, "file fault");
  }
}

// Each sheet said once, in sheets: what came out, what is unknown, what did not, and where to go on.
TEST(PrintMessages, OutcomeSaysEachSheetOnceAndWhereToGoOn) {
  const QString r = QStringLiteral("R。");
  struct Case {
    SheetOutcome outcome;
    bool toFiles;
    QString expected;
  };
  // By the expected texts, a SheetOutcome holds the sheet count, the sheets printed, the sheets
  // already printing, those withdrawn from the printer and those of unknown fate. A count of 0
  // leaves the tail open, as "4枚目から後". Gaps in the printed list are listed one by one. A withdrawn
  // sheet is counted among those not printed, while an unknown sheet is not where the run goes on.
  // When every sheet printed, nothing else is said.
  const Case cases[] = {
      {{2, {}, {}, {}, {}},
       false,
       QStringLiteral("R。1枚目から2枚目までは印刷されていません。続きは1枚目からです。")},
      {{0, {1, 2, 3}, {}, {}, {}},
       false,
       QStringLiteral("R。1〜3枚目を印刷しました。4枚目から後は印刷されていません。続きは4枚目からです。")},
      {{4, {1, 2}, {}, {}, {}},
       true,
       QStringLiteral("R。1〜2枚目はPDFファイルに保存しました。3枚目から4枚目までは印刷されていません。続きは"
                      "3枚目からです。")},
      {{60, {1, 2}, {}, {4}, {3}},
       false,
       QStringLiteral(
           "R。1〜2枚目を印刷しました。3枚目は、印刷されたかどうかわかりません。プリンタで確かめてください。"
           "4枚目から60枚目までは印刷されていません（プリンタに送ってあった1枚は取り消しました）。"
           "続きは4枚目からです。")},
      // Gaps are listed as they are.
      {{6, {1, 3}, {}, {}, {4}},
       false,
       QStringLiteral("R。1枚目、3枚目を印刷しました。4枚目は、印刷されたかどうかわかりません。プリンタで確か"
                      "めてください。"
                      "2枚目、5〜6枚目は印刷されていません。続きは2枚目からです。")},
      {{3, {1, 2}, {}, {}, {}},
       false,
       QStringLiteral("R。1〜2枚目を印刷しました。3枚目は印刷されていません。続きは3枚目からです。")},
      {{2, {1, 2}, {}, {}, {}}, false, QStringLiteral("R。1〜2枚目を印刷しました。")},
  };
  // The lead sentence is put in front as given, before the sheet sentences.
  for (const Case& c : cases) EXPECT_EQ(outcomeText(r, c.outcome, c.toFiles), c.expected);
}

// After a cancel: each sheet said once, in sheets, and where to start again.
TEST(PrintMessages, CancelSaysWhatPrintedWhatComesOutWhatWasWithdrawnAndWhereToGoOn) {
  const QString q = QStringLiteral("職員室プリンタ");
  const QString head = QStringLiteral("プリンタ「職員室プリンタ」の印刷を中止しました。");
  struct Case {
    SheetOutcome outcome;
    QString expected;
  };
  // "30枚のうち2枚" counts the printed sheets against the total. A sheet already printing will still
  // come out. Withdrawn sheets are given as a count with their range in brackets. Going on starts
  // at the first withdrawn or unknown sheet. When nothing is left to print, as in the third case,
  // no place to go on is named.
  const Case cases[] = {
      {{30, {1, 2}, {3}, {4, 5}, {}},
       head +
           QStringLiteral("30枚のうち2枚を印刷しました。3枚目は印刷が始まっていたので、そのまま出てきます。"
                          "プリンタに送ってあった2枚（4〜5枚目）は取り消しました。続きは4枚目からです。")},
      {{30, {}, {}, {1}, {}},
       head +
           QStringLiteral("30枚のうち0枚を印刷しました。プリンタに送ってあった1枚（1枚目）は取り消しました。"
                          "続きは1枚目からです。")},
      {{3, {1, 2}, {3}, {}, {}},
       head +
           QStringLiteral("3枚のうち2枚を印刷しました。3枚目は印刷が始まっていたので、そのまま出てきます。")},
      {{5, {1}, {}, {}, {2}},
       head + QStringLiteral("5枚のうち1枚を印刷しました。2枚目は、印刷されたかどうかわかりません。"
                             "プリンタで確かめてください。続きは2枚目からです。")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cancelledText(q, c.outcome), c.expected);
    // The same outcomes are checked again with the Latin-free queue name, so a leftover Latin
    // letter can only come from the message itself.
    expectJapanese(cancelledText(QString::fromStdString(kQueue), c.outcome), "cancel");
  }
}

// The toner-low case shows that a reason with no text of its own is skipped for the first one that
// has one. An empty list or an unknown vendor reason gives the bare sentence.
TEST(PrintMessages, AStoppedQueueIsToldByItsFirstReasonInJapanese) {
  const QString q = QStringLiteral("職員室プリンタ");
  const std::pair<std::vector<std::string>, QString> cases[] = {
      {{"paused"}, QStringLiteral("プリンタ「職員室プリンタ」が止まりました（一時停止されています）。")},
      {{"media-empty-error"},
       QStringLiteral("プリンタ「職員室プリンタ」が止まりました（用紙がありません）。")},
      {{"toner-low-report", "media-jam-error"},
       QStringLiteral("プリンタ「職員室プリンタ」が止まりました（紙がつまっています）。")},
      {{"offline-report"},
       QStringLiteral(
           "プリンタ「職員室プリンタ」が止まりました（電源が入っていないか、つながっていません）。")},
      {{}, QStringLiteral("プリンタ「職員室プリンタ」が止まりました。")},
      {{"com.vendor-unheard-of-error"}, QStringLiteral("プリンタ「職員室プリンタ」が止まりました。")},
  };
  for (const auto& c : cases) EXPECT_EQ(stoppedQueueText(q, c.first), c.second);
  // Reasons that stop a printer, and those that only inform.
  EXPECT_TRUE(printerHeldUp({"media-empty-error"}));
  EXPECT_TRUE(printerHeldUp({"offline-report"}));
  EXPECT_TRUE(printerHeldUp({"paused"}));
  EXPECT_FALSE(printerHeldUp({"toner-low-report", "media-low-warning"}));
  EXPECT_FALSE(printerHeldUp({}));
}

// A title is made of the name, then sheet/count, then the kind's word. With a count of 0 and no
// name, the "/count" part is dropped and Kirune takes the name's place.
TEST(PrintMessages, DocumentTitleNamesRunSheetAndKind) {
  EXPECT_EQ(documentTitle({DocumentKind::Problems, 1, 3, "くりあがり ２０"}),
            QStringLiteral("くりあがり ２０ 1/3 もんだい"));
  EXPECT_EQ(documentTitle({DocumentKind::Answers, 3, 3, "くりあがり ２０"}),
            QStringLiteral("くりあがり ２０ 3/3 こたえ"));
  EXPECT_EQ(documentTitle({DocumentKind::Problems, 2, 0, {}}), QStringLiteral("Kirune 2 もんだい"));
}

}  // namespace
}  // namespace kirune
