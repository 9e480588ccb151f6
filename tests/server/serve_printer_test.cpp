// POST /print against the real spooler of the test fixture: the answer (202) comes once the spooler has
// the first job, and GET /print/status follows the print to its end; every document a confirmed job. A
// slow printer holds up neither drawing nor the answer, a repeated click prints once, and a queue that is
// not there is reported and nothing is made.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "tests/printing/spooler_helpers.h"
#include "tests/server/http_client.h"
#include "tests/server/serve_process.h"

namespace kirune {
namespace {

using namespace kirune::spool;
using kirune::test::HttpConnection;
using kirune::test::httpRequest;
using kirune::test::ServeProcess;

// A print request as the server's own page sends it.
std::string printRequest(const std::string& form, const std::string& key = {}) {
  return httpRequest("POST", "/print",
                     "Origin: http://127.0.0.1\r\nSec-Fetch-Site: same-origin\r\nX-Kirune-Page: 1\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\n" +
                         (key.empty() ? std::string() : "X-Kirune-Print-Key: " + key + "\r\n"),
                     form);
}

QJsonObject json(const std::string& body) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

// The print's status, asked until it is final (at most two minutes), as the page asks it.
QJsonObject finalStatus(int port, const QString& id, std::vector<QJsonObject>* seen = nullptr) {
  QJsonObject s;
  for (int i = 0; i < 1200; ++i) {
    const auto res = kirune::test::httpGet(port, "/print/status?id=" + id.toStdString());
    if (!res || res->result_int() != 200) return {};
    s = json(res->body());
    if (seen) seen->push_back(s);
    if (s["final"].toBool()) return s;
    QThread::msleep(100);
  }
  return s;
}

class ServePrinterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(useFixtureSpooler(home)); }
  QTemporaryDir home;
};

TEST_F(ServePrinterTest, EveryDocumentIsAConfirmedJobAndTheStatusNamesTheSheets) {
  const QString log = home.filePath("serve.log");
  auto server = std::make_unique<ServeProcess>(QStringList{"--printer", "kirune-pdf"}, log);
  ASSERT_GT(server->port(), 0);
  // The server looks at its queue once at start, and says so; the print's own questions come after.
  bool looked = false;
  for (int i = 0; i < 100 && !looked; ++i) {
    QFile file(log);
    looked = file.open(QIODevice::ReadOnly) &&
             QString::fromUtf8(file.readAll()).contains("kirune-serve: プリンタ kirune-pdf で印刷します");
    if (!looked) QThread::msleep(100);
  }
  ASSERT_TRUE(looked) << "the queue was not named at start";
  HttpConnection c(server->port(), nullptr, 120);
  const int mark = lastJob();
  const qint64 logMark = accessLogSize();
  const auto res = c.exchange(printRequest("preset=BitBtn13&sheets=3&answers=1"));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->result_int(), 202U) << res->body();
  const QJsonObject accepted = json(res->body());
  const QString id = accepted["id"].toString();
  ASSERT_FALSE(id.isEmpty()) << res->body();
  EXPECT_EQ((*res)["Location"], "/print/status?id=" + id.toStdString());
  EXPECT_GE(accepted["sent"].toInt(), 1) << "answered before the spooler had a job";
  EXPECT_EQ(accepted["documents"].toInt(), 6);

  const QJsonObject done = finalStatus(server->port(), id);
  EXPECT_EQ(done["state"].toString(), "printed");
  EXPECT_EQ(done["printed"].toInt(), 6);
  EXPECT_EQ(done["message"].toString(),
            "プリンタ kirune-pdf で 3 枚（答え 3 枚つき）を印刷しました（くりあがり ２０）");
  // The queue is asked about once before the first job: its state and paper in one question.
  EXPECT_EQ(queueQuestionsBeforeFirstJob(logMark), 1);
  const QList<int> jobs = jobsAfter(mark);
  ASSERT_EQ(jobs.size(), 6);
  for (const QString& file : spooledFiles(jobs)) EXPECT_EQ(pdfPages(file), 1) << file.toStdString();
  // The page offers printing on this server; an id it never gave is not found. New connections: the
  // one above has been idle for the whole print, longer than the server keeps an idle connection.
  const auto presets = kirune::test::httpGet(server->port(), "/api/presets");
  ASSERT_TRUE(presets);
  EXPECT_NE(presets->body().find("\"printing\":true"), std::string::npos);
  const auto unknown = kirune::test::httpGet(server->port(), "/print/status?id=0123abcd");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->result_int(), 404U);
  const auto malformed = kirune::test::httpGet(server->port(), "/print/status?id=../x");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->result_int(), 400U);
  EXPECT_FALSE(QDir(home.path() + "/Documents").exists());
  // The journal says what was asked where, and how the print ended.
  server.reset();
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(
      text.contains(QRegularExpression(R"(Z 127\.0\.0\.1 POST /print 202 \d+ B \d+ ms preset=BitBtn13 )"
                                       R"(sheets=3 queue=kirune-pdf id=[0-9a-f]{32} outcome=accepted\n)")))
      << text.toStdString();
  EXPECT_TRUE(
      text.contains(QRegularExpression(R"(Z - print id=[0-9a-f]{32} queue=kirune-pdf outcome=printed )"
                                       R"(sheets=3 documents=6 printed=6 reason="プリンタ kirune-pdf で)")))
      << text.toStdString();
}

// A printer that takes two seconds a sheet, one drawing worker, and two teachers printing: a PDF is drawn
// while both prints go on, the second print is answered at once as waiting, the prints do not mix, and a
// repeated request of the same click is the same print.
TEST_F(ServePrinterTest, ASlowPrinterHoldsUpNeitherDrawingNorTheAnswerAndAClickPrintsOnce) {
  admin({"lpadmin", "-p", "kirune-slow", "-E", "-v", "kirune-slow:/2", "-m",
         "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"});
  struct Remove {
    ~Remove() { run("lpadmin", {"-x", "kirune-slow"}, 0); }
  } remove;
  ServeProcess server({"--printer", "kirune-slow", "--workers", "1"});
  ASSERT_GT(server.port(), 0);
  HttpConnection first(server.port(), nullptr, 120);
  HttpConnection second(server.port(), nullptr, 120);
  HttpConnection drawing(server.port(), nullptr, 120);
  const auto a = first.exchange(printRequest("preset=BitBtn13&sheets=3", "click-1"));
  ASSERT_TRUE(a);
  ASSERT_EQ(a->result_int(), 202U) << a->body();
  const auto b = second.exchange(printRequest("preset=BitBtn1&sheets=2", "click-2"));
  ASSERT_TRUE(b);
  ASSERT_EQ(b->result_int(), 202U) << b->body();
  EXPECT_EQ(json(b->body())["state"].toString(), "waiting") << b->body();
  // The same click again (a retry): the same print, nothing printed twice.
  const auto again = second.exchange(printRequest("preset=BitBtn1&sheets=2", "click-2"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->result_int(), 202U);
  EXPECT_EQ(json(again->body())["id"], json(b->body())["id"]);

  const auto pdf = drawing.exchange(httpRequest("GET", "/sheets.pdf?preset=BitBtn1&seed=1"));
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->result_int(), 200U);
  const auto during = drawing.exchange(
      httpRequest("GET", "/print/status?id=" + json(b->body())["id"].toString().toStdString()));
  ASSERT_TRUE(during);
  EXPECT_FALSE(json(during->body())["final"].toBool()) << "the PDF waited for the prints";

  std::vector<QJsonObject> seen;
  const QJsonObject one = finalStatus(server.port(), json(a->body())["id"].toString(), &seen);
  const QJsonObject two = finalStatus(server.port(), json(b->body())["id"].toString());
  EXPECT_EQ(one["state"].toString(), "printed") << one["message"].toString().toStdString();
  EXPECT_EQ(two["state"].toString(), "printed") << two["message"].toString().toStdString();
  EXPECT_EQ(one["printed"].toInt(), 3);
  EXPECT_EQ(two["printed"].toInt(), 2);
  // The page saw the sheets go out one by one.
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const QJsonObject& s) {
    return s["state"] == "printing" && s["sent"].toInt() > 0 && s["sent"].toInt() < 3;
  }));
  // One print after the other: the first's three jobs, then the second's two.
  const QStringList titles = jobTitles(jobsAfter(0, "kirune-slow"), "kirune-slow");
  ASSERT_EQ(titles.size(), 5) << titles.join(", ").toStdString();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(titles[i].startsWith("くりあがり ２０")) << titles[i].toStdString();
}

// A queue that is not there: named at start, printing not offered on the page, a print reported and
// nothing made; once the queue is made, the page offers printing again.
TEST_F(ServePrinterTest, AMissingQueueIsNamedReportedAndOfferedOnceItExists) {
  const QString log = home.filePath("serve.log");
  ServeProcess server({"--printer", "kirune-later"}, log);
  ASSERT_GT(server.port(), 0);
  HttpConnection c(server.port(), nullptr, 120);
  const int mark = lastJob();
  const auto res = c.exchange(printRequest("preset=BitBtn13"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->result_int(), 503U);
  const QString message = json(res->body())["message"].toString();
  EXPECT_TRUE(message.startsWith("プリンタ kirune-later は使えません")) << res->body();
  EXPECT_TRUE(json(res->body())["final"].toBool());
  // Why, in the window's words, not the spooler's English.
  EXPECT_TRUE(message.contains("見つかりません")) << res->body();
  EXPECT_FALSE(QString(message).remove("kirune-later").contains(QRegularExpression("[A-Za-z]{3,}")))
      << res->body();
  EXPECT_TRUE(jobsAfter(mark).isEmpty());
  EXPECT_FALSE(QDir(home.path() + "/Documents").exists());
  // Bad input is refused before the printer is even asked.
  const auto bad = c.exchange(printRequest("preset=BitBtn13&sheets=500"));
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->result_int(), 400U);
  const auto printing = [&] {
    const auto table = kirune::test::httpGet(server.port(), "/api/presets");
    return table && table->body().find("\"printing\":true") != std::string::npos;
  };
  EXPECT_FALSE(printing()) << "the page offers a queue that is not there";

  admin({"lpadmin", "-p", "kirune-later", "-E", "-v", "file:/dev/null", "-m",
         "lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"});
  struct Remove {
    ~Remove() { run("lpadmin", {"-x", "kirune-later"}, 0); }
  } remove;
  bool offered = false;
  for (int i = 0; i < 40 && !offered; ++i) {
    QThread::msleep(250);
    offered = printing();
  }
  EXPECT_TRUE(offered) << "the page did not offer the queue once it was made";
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.contains(
      "kirune-serve: 警告: プリンタ kirune-later が見つかりません。作られるまで、ページからは印刷できません"))
      << text.toStdString();
  EXPECT_TRUE(text.contains("kirune-serve: プリンタ kirune-later が見つかりました")) << text.toStdString();
}

}  // namespace
}  // namespace kirune
