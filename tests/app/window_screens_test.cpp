// The window on four real screens (a laptop, full HD, QHD, and 4K at a scale of 2: the offscreen platform's
// screens come from screens.json) at every size the size buttons can reach: what a teacher reads must fit.
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/window_layout.h"
#include "printing/print_run.h"
#include "render/presets.h"
#include "tests/support/offscreen_app.h"

namespace kirune {

namespace {
constexpr const char* kTimesBoxes[] = {"CheckBox5",  "CheckBox6",  "CheckBox7",  "CheckBox8",  "CheckBox9",
                                       "CheckBox10", "CheckBox11", "CheckBox12", "CheckBox13", "CheckBox14"};
constexpr const char* kTimesCaptions[] = {"Label44", "Label45", "Label46", "Label47", "Label48",
                                          "Label49", "Label50", "Label51", "Label52", "Label53"};
constexpr const char* kDecomposeBoxes[] = {"CheckBox17", "CheckBox18", "CheckBox19",
                                           "CheckBox20", "CheckBox21", "CheckBox22",
                                           "CheckBox23", "CheckBox24", "CheckBox25"};
constexpr const char* kDecomposeCaptions[] = {"Label35", "Label36", "Label37", "Label38", "Label39",
                                              "Label40", "Label41", "Label42", "Label43"};

// The next control Tab reaches from `from`, as Qt walks the focus chain.
QWidget* nextTabStop(QWidget* from) {
  QWidget* w = from->nextInFocusChain();
  while (w != from &&
         !((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy()))
    w = w->nextInFocusChain();
  return w;
}

int cursorX(QLineEdit* edit) { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(); }
}  // namespace

class WindowScreensTest : public QObject {
  Q_OBJECT

 private:
  QPrinter printer;
  std::unique_ptr<TForm1> window;

  template <typename W = QWidget>
  W* get(const char* name) {
    auto* w = qobject_cast<W*>(window->control(name));
    if (!w) qFatal("no control %s", name);
    return w;
  }

  // Every percentage the size buttons reach from the start on a screen that high, with the clicks that
  // reach it.
  static std::map<int, std::vector<const char*>> reachablePercents(int screenHeight) {
    std::map<int, std::vector<const char*>> paths{{kDefaultScalePercent, {}}};
    std::queue<int> next;
    next.push(kDefaultScalePercent);
    while (!next.empty()) {
      const int p = next.front();
      next.pop();
      const std::pair<const char*, int> steps[] = {{"BitBtn167", BitBtn167Percent(p)},
                                                   {"BitBtn168", BitBtn168Percent(p, screenHeight)}};
      for (auto [button, q] : steps) {
        if (paths.contains(q)) continue;
        paths[q] = paths[p];
        paths[q].push_back(button);
        next.push(q);
      }
    }
    return paths;
  }

  // Runs `check` on every screen at every reachable percentage.
  void onEveryScreenAndSize(const std::function<void(const QString& where)>& check) {
    for (QScreen* screen : QGuiApplication::screens()) {
      window->setScreen(screen);
      window->move(screen->geometry().topLeft());
      const auto paths = reachablePercents(screen->geometry().height());
      // "小" goes no further than the smallest size that reads; "大" still reaches 83.
      QCOMPARE(paths.begin()->first, smallestReadablePercent(screen->geometry().height()));
      QCOMPARE(paths.rbegin()->first, kMaxScalePercent);
      for (const auto& [percent, clicks] : paths) {
        QTest::mouseClick(get("BitBtn169"), Qt::LeftButton);
        for (const char* button : clicks) QTest::mouseClick(get(button), Qt::LeftButton);
        QCOMPARE(window->windowScalePercent(), percent);
        QCOMPARE(window->height(), computeWindowLayout(screen->geometry().height(), percent).clientHeight);
        check(QStringLiteral("%1x%2 at %3%")
                  .arg(screen->geometry().width())
                  .arg(screen->geometry().height())
                  .arg(percent));
      }
    }
  }

 private slots:
  void initTestCase() {
    // Height and scale: the 4K screen at a scale of 2 lays the window out on 1080 logical lines, drawn
    // at twice the pixels.
    QList<std::pair<int, qreal>> screens;
    for (const QScreen* screen : QGuiApplication::screens())
      screens.append({screen->geometry().height(), screen->devicePixelRatio()});
    std::sort(screens.begin(), screens.end());
    QCOMPARE(screens, (QList<std::pair<int, qreal>>{{768, 1}, {1080, 1}, {1080, 2}, {1440, 1}}));
  }

  void init() {
    window =
        std::make_unique<TForm1>(ImageSet::builtIn(), printer, [] { return std::unique_ptr<PrintRun>(); });
    window->showCentred();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }

  void cleanup() { window.reset(); }

  // "作成枚数" at 3000 and "カット番号" at 32 show every digit: the text fits the edit field that the
  // spin box draws beside its arrows, and the box stays inside the window, clear of the next row.
  void spinBoxesShowFourDigits() {
    struct Spin {
      const char* name;
      int value;
      const char* below;  ///< the control of the next row
    };
    const Spin spins[] = {{"SpinEdit1", 99999, "CheckBox1"}, {"SpinEdit4", 32, "Calendar1"}};
    onEveryScreenAndSize([&](const QString& where) {
      for (const Spin& s : spins) {
        auto* spin = get<QSpinBox>(s.name);
        spin->setValue(s.value);
        auto* edit = spin->findChild<QLineEdit*>();
        QVERIFY(edit);
        const QString text = edit->text();
        QCOMPARE(text, QString::number(s.value));
        const QString what = where + " " + s.name;
        // The line edit keeps two pixels each side of its text.
        const QFontMetrics metrics(edit->font());
        QVERIFY2(edit->contentsRect().width() - 4 >= metrics.horizontalAdvance(text), qPrintable(what));
        QVERIFY2(edit->height() >= metrics.height(), qPrintable(what));
        // Rendered: with the cursor at the end, the text was not scrolled to make room.
        edit->end(false);
        QVERIFY2(cursorX(edit) < edit->width(), qPrintable(what));
        edit->home(false);
        QVERIFY2(cursorX(edit) <= 4, qPrintable(what));
        // The arrows show: dark marks on the light buttons right of the edit field, inside their frame.
        const QImage image = spin->grab().toImage();
        QVERIFY2(!image.isNull(), qPrintable(what));
        const qreal ratio = image.devicePixelRatio();
        int dark = 0;
        for (int y = 3; y < spin->height() - 3; ++y) {
          for (int x = edit->geometry().right() + 4; x < spin->width() - 3; ++x)
            dark += qGray(image.pixel(QPoint(x, y) * ratio)) < 120 ? 1 : 0;
        }
        QVERIFY2(dark >= 4, qPrintable(what + QStringLiteral(": %1 dark pixels in the arrows").arg(dark)));
        // The spin box's font is the layout's, and its place did not move.
        const Placement* at = window->layout().find(s.name);
        QCOMPARE(spin->pos(), QPoint(at->left, at->top));
        QVERIFY2(spin->geometry().right() < window->width(), qPrintable(what));
        QVERIFY2(spin->geometry().bottom() < get(s.below)->y(), qPrintable(what));
      }
    });
  }

  // What a teacher reads reads at every size: no text under 10 pixels; each check box at least 60
  // percent of its caption's height, centred on its line, clear of its caption, its caption clear of
  // every other box and button; the groups' titles clear of their boxes; the zero choices' dots whole
  // inside their frames, clear of the buttons; the size and command buttons' text whole, and growing
  // with the window.
  void everythingReadsAtEverySize() {
    struct Pair {
      const char* box;
      const char* caption;
    };
    std::vector<Pair> pairs = {{"CheckBox1", "Label34"},      {"CheckBox2", "Label33"},
                               {"CheckBox3", "Label32"},      {"CheckBox4", "Label31"},
                               {"CheckBox15", "Label30"},     {"CheckBox16", "Label29"},
                               {"PreviewBox", "PreviewLabel"}};
    for (int i = 0; i < 10; ++i) pairs.push_back({kTimesBoxes[i], kTimesCaptions[i]});
    for (int i = 0; i < 9; ++i) pairs.push_back({kDecomposeBoxes[i], kDecomposeCaptions[i]});
    onEveryScreenAndSize([&](const QString& where) {
      const WindowLayout& l = window->layout();
      QVERIFY2(l.R >= kMinReadableRowUnit, qPrintable(where));
      for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window.get())) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
        if (auto* button = qobject_cast<QPushButton*>(w)) text = button->text();
        if (text.isEmpty()) continue;
        QVERIFY2(QFontMetrics(w->font()).height() >= 10,
                 qPrintable(where + " " + w->objectName() + " " + text));
      }
      std::vector<QRect> obstacles;
      for (const Pair& p : pairs) obstacles.push_back(get(p.box)->geometry());
      for (QPushButton* b : window->findChildren<QPushButton*>()) {
        if (b->isVisibleTo(window.get()) && b->parentWidget() == window.get())
          obstacles.push_back(b->geometry());
      }
      for (const Pair& p : pairs) {
        const QRect box = get(p.box)->geometry();
        const QRect caption = get(p.caption)->geometry();
        const QString what = where + " " + p.box;
        QVERIFY2(box.height() >= 12 && box.height() * 5 >= caption.height() * 3,
                 qPrintable(what +
                            QStringLiteral(": box %1, caption %2").arg(box.height()).arg(caption.height())));
        QVERIFY2(qAbs(box.center().y() - caption.center().y()) <= 2, qPrintable(what));
        QVERIFY2(box.right() < caption.left(), qPrintable(what));
        for (const QRect& other : obstacles)
          QVERIFY2(!caption.intersects(other), qPrintable(what + " caption"));
      }
      for (const char* title : {"Label24", "Label28"}) {
        const QRect at = get(title)->geometry();
        for (const QRect& other : obstacles) QVERIFY2(!at.intersects(other), qPrintable(where + " " + title));
        for (const Pair& p : pairs)
          QVERIFY2(!at.intersects(get(p.caption)->geometry()),
                   qPrintable(where + " " + title + " " + p.caption));
      }
      for (const char* frame : {"z1", "z2", "z3", "z4", "trg"}) {
        QWidget* group = get(frame);
        for (QRadioButton* dot : group->findChildren<QRadioButton*>()) {
          const QRect inFrame = dot->geometry();
          const QRect inWindow(dot->mapTo(window.get(), QPoint(0, 0)), dot->size());
          QVERIFY2(group->rect().contains(inFrame) && dot->height() >= 8, qPrintable(where + " " + frame));
          for (const Preset& p : presets())
            QVERIFY2(!inWindow.intersects(window->presetButton(p.button)->geometry()),
                     qPrintable(where + " " + frame));
        }
      }
      for (const char* name : {"BitBtn167", "BitBtn168", "BitBtn169", "BitBtn25", "BitBtn44"}) {
        auto* button = get<QPushButton>(name);
        const QFontMetrics metrics(button->font());
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width();
        const QString text = button->text().remove(QLatin1Char('&'));
        QVERIFY2(metrics.horizontalAdvance(text) + icon + 8 <= button->width(),
                 qPrintable(where + " " + text));
        QVERIFY2(metrics.height() >= l.R / 2 - 2, qPrintable(where + " " + text));
      }
    });
  }

  // Tab goes through each check-box group as it is read: the first line, the second, then "全check"
  // and "全uncheck"; and from the last preset of the row beside a group into the group.
  void tabReadsEachGroupInOrder() {
    onEveryScreenAndSize([&](const QString& where) {
      for (const WindowLayout::BoxGroupOrder& group : window->layout().boxGroups) {
        QWidget* at = window->control(group.members.front());
        for (std::size_t i = 1; i < group.members.size(); ++i) {
          at = nextTabStop(at);
          QVERIFY2(at == window->control(group.members[i]),
                   qPrintable(where + " " +
                              QString::fromUtf8(group.members[i].data(), int(group.members[i].size())) +
                              " <- " + at->objectName()));
        }
      }
      // 段の設定 comes after the last button of its row ("100" of かけ算九九(除0)), 分解する数の設定
      // after "20" of 10までの分解.
      QCOMPARE(nextTabStop(window->presetButton("BitBtn88")), window->control("CheckBox5"));
      QCOMPARE(nextTabStop(window->presetButton("BitBtn132")), window->control("CheckBox17"));
    });
  }

  // "印刷前に確認" sits between the time-field switch and "プリンタ設定", touching neither.
  void previewSwitchHasItsRoom() {
    onEveryScreenAndSize([&](const QString& where) {
      const QRect box = get("PreviewBox")->geometry();
      const QRect label = get("PreviewLabel")->geometry();
      const QRect button = get("BitBtn25")->geometry();
      for (const char* above : {"CheckBox16", "Label29"}) {
        QVERIFY2(!get(above)->geometry().intersects(box), qPrintable(where + " " + above));
        QVERIFY2(!get(above)->geometry().intersects(label), qPrintable(where + " " + above));
      }
      QVERIFY2(box.bottom() < button.top() && label.bottom() < button.top(), qPrintable(where));
      QVERIFY2(label.right() < window->width(), qPrintable(where));
    });
  }

  // The texts of the zero choices never run into the next item's dot or text.
  void radioTextsKeepClearOfTheNextItem() {
    onEveryScreenAndSize([&](const QString& where) {
      for (const char* frame : {"z1", "z2", "z3", "z4"}) {
        const QString name = QString::fromLatin1(frame);
        auto* second = get(frame)->findChild<QRadioButton*>(name + "1");
        const QRect dot(second->mapTo(window.get(), QPoint(0, 0)), second->size());
        const QRect texts[2] = {itemText(frame, 0)->geometry(), itemText(frame, 1)->geometry()};
        QVERIFY2(!texts[0].intersects(dot), qPrintable(where + " " + name));
        QVERIFY2(!texts[0].intersects(texts[1]), qPrintable(where + " " + name));
        QVERIFY2(texts[0].height() >= 8, qPrintable(where + " " + name));
        // Each dot lies left of its own text, on its line.
        QVERIFY2(dot.right() < texts[1].left(), qPrintable(where + " " + name));
        QVERIFY2(dot.center().y() >= texts[1].top() && dot.center().y() <= texts[1].bottom(),
                 qPrintable(where + " " + name));
      }
    });
  }

  // Every day of the month shows in the calendar's grid: the font shrinks from 16 pixels only where
  // "31" would not fit its cell, and stays as large as the box allows.
  void calendarShowsEveryDay() {
    onEveryScreenAndSize([&](const QString& where) {
      auto* calendar = get<QCalendarWidget>("Calendar1");
      auto* grid = calendar->findChild<QTableView*>();
      QVERIFY(grid);
      const QFontMetrics metrics(grid->font());
      const int cellWidth = grid->viewport()->width() / 7;
      const int cellHeight = grid->viewport()->height() / 7;  // the day names and six weeks
      const QString what =
          where +
          QStringLiteral(": cell %1x%2, font %3 px").arg(cellWidth).arg(cellHeight).arg(metrics.height());
      QVERIFY2(metrics.horizontalAdvance(QStringLiteral("31")) + 2 <= cellWidth, qPrintable(what));
      QVERIFY2(metrics.height() <= cellHeight + 1, qPrintable(what));
      QVERIFY2(metrics.height() >= 6, qPrintable(what));
      // All seven days of the week are in view, none scrolled off to the right.
      QVERIFY2(grid->columnViewportPosition(0) >= 0, qPrintable(what));
      QVERIFY2(grid->columnViewportPosition(6) + grid->columnWidth(6) <= grid->viewport()->width(),
               qPrintable(what));
      const bool large = calendar->width() >= 260 && calendar->height() >= 200;
      if (large) QVERIFY2(metrics.height() >= 14, qPrintable(what));
      // The header's month and year (children named as Qt's style sheet reference names them) show
      // whole, side by side, between the two arrows.
      auto* previous = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth"));
      auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
      auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"));
      auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"));
      QVERIFY(previous && month && year && next);
      for (QToolButton* button : {month, year}) {
        const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text()) + 2;
        const QString text =
            where +
            QStringLiteral(": %1 needs %2, has %3").arg(button->text()).arg(needed).arg(button->width());
        QVERIFY2(button->width() >= needed, qPrintable(text));
      }
      QVERIFY2(previous->geometry().right() < month->geometry().left(), qPrintable(where));
      QVERIFY2(month->geometry().right() < year->geometry().left(), qPrintable(where));
      QVERIFY2(year->geometry().right() < next->geometry().left(), qPrintable(where));
    });
  }

  // Preset captions show whole ("100" never "10("), clear of the button's edges; no row title is
  // covered by a button.
  void textsAreNeitherClippedNorCovered() {
    onEveryScreenAndSize([&](const QString& where) {
      std::vector<QPushButton*> buttons;
      for (const Preset& p : presets()) {
        QPushButton* button = window->presetButton(p.button);
        buttons.push_back(button);
        const int text = QFontMetrics(button->font()).horizontalAdvance(button->text());
        QVERIFY2(text + 4 <= button->width(),
                 qPrintable(where + " " + button->text() +
                            QStringLiteral(": %1 in %2").arg(text).arg(button->width())));
        QVERIFY2(QFontMetrics(button->font()).height() <= button->height(), qPrintable(where));
      }
      for (const Preset& p : presets()) {
        const QLabel* title = window->rowTitle(p.gridRow, p.half);
        for (const QPushButton* button : buttons) {
          QVERIFY2(!title->geometry().intersects(button->geometry()),
                   qPrintable(where + " " + title->text() + " / " + button->text()));
        }
      }
    });
  }

 private:
  QLabel* itemText(const char* frame, int item) {
    static const std::map<QString, std::pair<const char*, const char*>> labels = {
        {"z1", {"Label60", "Label61"}},
        {"z2", {"Label62", "Label63"}},
        {"z3", {"Label64", "Label65"}},
        {"z4", {"Label66", "Label67"}}};
    const auto& pair = labels.at(QString::fromLatin1(frame));
    return get<QLabel>(item == 0 ? pair.first : pair.second);
  }
};

}  // namespace kirune

KIRUNE_OFFSCREEN_QTEST_MAIN(kirune::WindowScreensTest)
#include "window_screens_test.moc"
