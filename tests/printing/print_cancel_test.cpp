// A run on a slow printer (the fixture's spooler, its backend taking seconds over each job) stopped
// part way: by the user (the print controller's cancel), by a signal to kirune-print, or by its queue
// stopping. In each, only a few jobs are ever ahead of the printer, the jobs the printer has not started
// are withdrawn from the spooler at once, a problem sheet it has started keeps its answer sheet, and the
// message says what printed.
#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <functional>

#include "app/print_controller.h"
#include "printing/print_output.h"
#include "printing/print_run.h"
#include "problems/random.h"
#include "render/image_set.h"
#include "render/presets.h"
#include "render/session.h"
#include "tests/printing/spooler_helpers.h"

namespace kirune {
namespace {

using ::testing::HasSubstr;
using namespace kirune::spool;

constexpr const char* kQueue = "kirune-slow";

// The IPP state of each job of the slow queue, in the order they were made.
QList<int> slowJobStates() {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
  QList<std::pair<int, int>> byId;
  for (int i = 0; i < count; ++i) byId.append({jobs[i].id, static_cast<int>(jobs[i].state)});
  cupsFreeJobs(count, jobs);
  std::sort(byId.begin(), byId.end());
  QList<int> states;
  for (const auto& job : byId) states << job.second;
  return states;
}

int countOf(const QList<int>& states, int state) {
  return static_cast<int>(std::count(states.begin(), states.end(), state));
}

// Jobs of the slow queue not yet at an end: waiting, held or printing.
int jobsAhead() {
  const QList<int> states = slowJobStates();
  return static_cast<int>(
      std::count_if(states.begin(), states.end(), [](int s) { return s < IPP_JSTATE_STOPPED; }));
}

// The states once the printer has finished what it kept (each job takes `seconds`).
QList<int> settledStates() {
  QList<int> states;
  for (int i = 0; i < 400; ++i) {
    states = slowJobStates();
    if (std::all_of(states.begin(), states.end(), [](int s) { return s > IPP_JSTATE_STOPPED; })) break;
    QThread::msleep(100);
  }
  return states;
}

class PrintCancelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(useFixtureSpooler(home));
    admin({"lpadmin", "-p", kQueue, "-E", "-v", "kirune-slow:/2", "-m", "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"});
  }
  void TearDown() override { run("lpadmin", {"-x", kQueue}, 0); }

  QTemporaryDir home;
};

// Follows a controller's run, checking the window of jobs ahead of the printer as it goes, and asks
// to stop once `when` says so.
struct Watch final : PrintProgress {
  std::function<bool(int sheetsPrinted)> when;
  QElapsedTimer asked;
  int mostAhead = 0;
  int lastShown = 0;
  bool shownBackwards = false;
  void documentBegun(int, int) override {}
  void documentEnded(int, int sheetsDone, int) override { note(sheetsDone); }
  bool cancelRequested() override { return asked.isValid(); }
  bool waitingForPrinter(int, int sheetsDone, int) override {
    note(sheetsDone);
    return cancelRequested();
  }
  void note(int sheetsDone) {
    shownBackwards = shownBackwards || sheetsDone < lastShown;
    lastShown = sheetsDone;
    mostAhead = std::max(mostAhead, jobsAhead());
    if (!asked.isValid() && when && when(sheetsDone)) asked.start();
  }
};

TEST_F(PrintCancelTest, CancelWithdrawsWhatThePrinterHasNotStartedAndKeepsTheSheetPairs) {
  Random rng(3);
  Session session(ImageSet::builtIn(), rng);
  session.settings.SpinEdit1 = 10;
  session.settings.CheckBox15 = true;  // each sheet a problem job and an answer job
  PrintController controller(session, [] { return queueRun(QString::fromLatin1(kQueue)); });
  Watch watch;
  watch.when = [](int printed) { return printed >= 1; };
  const PrintReport report = controller.run(*findPreset("BitBtn1"), watch);

  ASSERT_TRUE(watch.asked.isValid()) << report.message.toStdString();
  EXPECT_LT(watch.asked.elapsed(), 5000) << "the run went on after the cancel";
  EXPECT_EQ(report.status, PrintReport::Status::Cancelled);
  EXPECT_LE(watch.mostAhead, static_cast<int>(PrintOutput::kJobWindow));
  EXPECT_FALSE(watch.shownBackwards);
  // Right after the cancel nothing waits in the queue but the answer sheet of a problem sheet the
  // printer has started: the rest is printing or over.
  const QList<int> now = slowJobStates();
  for (int i = 0; i < now.size(); ++i) {
    if (now[i] > IPP_JSTATE_PROCESSING) continue;
    if (now[i] == IPP_JSTATE_PROCESSING) continue;
    const bool keptAnswers =
        i % 2 == 1 && (now[i - 1] == IPP_JSTATE_PROCESSING || now[i - 1] == IPP_JSTATE_COMPLETED);
    EXPECT_TRUE(keptAnswers) << "job " << i + 1 << " left waiting (state " << now[i] << ") would print later";
  }
  EXPECT_LT(now.size(), 20);
  EXPECT_GT(countOf(now, IPP_JSTATE_CANCELED), 0);
  EXPECT_THAT(report.cancelledNotice.toStdString(),
              HasSubstr("プリンタ「kirune-slow」の印刷を中止しました。"));
  EXPECT_THAT(report.cancelledNotice.toStdString(), HasSubstr("は取り消しました。"));
  EXPECT_THAT(report.cancelledNotice.toStdString(), HasSubstr("続きは"));

  // Once the printer has finished what it kept: whole pairs, and the sheets said printed among them.
  const QList<int> settled = settledStates();
  for (int i = 0; i + 1 < settled.size(); i += 2) {
    EXPECT_EQ(settled[i] == IPP_JSTATE_COMPLETED, settled[i + 1] == IPP_JSTATE_COMPLETED)
        << "sheet " << i / 2 + 1 << " came out without its other half";
  }
  EXPECT_GE(countOf(settled, IPP_JSTATE_COMPLETED) / 2, report.sheetsPrinted);
  EXPECT_GE(report.sheetsPrinted, 1);
}

TEST_F(PrintCancelTest, AQueueStoppedMidRunIsToldWithinSecondsAndNothingOfTheRunPrintsLater) {
  Random rng(3);
  Session session(ImageSet::builtIn(), rng);
  session.settings.SpinEdit1 = 8;
  PrintController controller(session, [] { return queueRun(QString::fromLatin1(kQueue)); });
  QElapsedTimer stopped;
  Watch watch;
  watch.when = [&stopped](int printed) {
    if (printed >= 1 && !stopped.isValid()) {
      run("cupsdisable", {kQueue}, 0);
      stopped.start();
    }
    return false;
  };
  const PrintReport report = controller.run(*findPreset("BitBtn1"), watch);
  ASSERT_TRUE(stopped.isValid()) << report.message.toStdString();
  EXPECT_LT(stopped.elapsed(), 10000);
  EXPECT_EQ(report.status, PrintReport::Status::Failed);
  EXPECT_THAT(report.message.toStdString(),
              HasSubstr("プリンタ「kirune-slow」が止まりました（一時停止されています）。"));
  const int printed = countOf(slowJobStates(), IPP_JSTATE_COMPLETED);
  EXPECT_EQ(report.documentsPrinted, printed);

  // Started again, the queue prints nothing more of the run.
  run("cupsenable", {kQueue}, 0);
  QThread::sleep(3);
  const QList<int> states = slowJobStates();
  EXPECT_EQ(countOf(states, IPP_JSTATE_COMPLETED), printed);
  EXPECT_EQ(countOf(states, IPP_JSTATE_COMPLETED) + countOf(states, IPP_JSTATE_CANCELED), states.size());
}

// A printer out of paper keeps its queue going and says so only in the queue's reasons: given a few
// seconds to get paper, the run stops with the reason in plain words, and its jobs are withdrawn, so
// none prints by surprise once paper is put in.
TEST_F(PrintCancelTest, APrinterOutOfPaperStopsTheRunWithItsReasonAndWithdrawsWhatWaits) {
  constexpr const char* kNoPaper = "kirune-nopaper";
  admin({"lpadmin", "-p", kNoPaper, "-E", "-v", "kirune-nopaper:/60", "-m",
         "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"});
  Random rng(3);
  Session session(ImageSet::builtIn(), rng);
  session.settings.SpinEdit1 = 6;
  PrintController controller(session, [] { return queueRun(QStringLiteral("kirune-nopaper")); });
  Watch watch;
  const PrintReport report = controller.run(*findPreset("BitBtn1"), watch);

  EXPECT_EQ(report.status, PrintReport::Status::Failed);
  EXPECT_THAT(report.message.toStdString(),
              HasSubstr("プリンタ「kirune-nopaper」が止まりました（用紙がありません）。"));
  EXPECT_THAT(report.message.toStdString(), HasSubstr("続きは1枚目からです。"));
  EXPECT_EQ(report.sheetsPrinted, 0);
  // The run did not wait for paper (the printer would have finished its job by then), and nothing of
  // it is left to print once paper is put in: the job the printer held went with the waiting ones.
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, kNoPaper, 0, CUPS_WHICHJOBS_ALL);
  int canceled = 0;
  int other = 0;
  for (int i = 0; i < count; ++i) (jobs[i].state == IPP_JSTATE_CANCELED ? canceled : other) += 1;
  cupsFreeJobs(count, jobs);
  EXPECT_GE(canceled, 1);
  EXPECT_EQ(other, 0);
  run("lpadmin", {"-x", kNoPaper}, 0);
}

TEST_F(PrintCancelTest, KirunePrintWithdrawsItsJobsOnSigintAndSigterm) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
    spool::run(QStringLiteral("cancel"), {"-a", "-x", kQueue}, test::Expect::oneOf({0, 1}));
    test::RunOptions options;
    options.timeout = std::chrono::seconds(90);
    test::Program print(
        test::argv(QStringLiteral(KIRUNE_PRINT), {"BitBtn1", "--set", "SpinEdit1=12", "--printer", kQueue}),
        options);
    // Signalled once the printer has finished a sheet, with more waiting behind it.
    bool oneDone = false;
    int mostAhead = 0;
    for (int i = 0; i < 300 && !oneDone; ++i) {
      mostAhead = std::max(mostAhead, jobsAhead());
      oneDone = countOf(slowJobStates(), IPP_JSTATE_COMPLETED) >= 1;
      QThread::msleep(50);
    }
    ASSERT_TRUE(oneDone);
    EXPECT_LE(mostAhead, static_cast<int>(PrintOutput::kJobWindow));
    QElapsedTimer clock;
    clock.start();
    print.kill(sig);
    const test::Ran ran = print.finish(128 + sig);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_THAT(ran.err, HasSubstr("の印刷を中止しました。12枚のうち"));
    EXPECT_THAT(ran.err, HasSubstr("は取り消しました。"));
    const QList<int> states = slowJobStates();
    EXPECT_EQ(countOf(states, IPP_JSTATE_PENDING) + countOf(states, IPP_JSTATE_HELD), 0);
    EXPECT_LT(states.size(), 12);
  }
}

}  // namespace
}  // namespace kirune
