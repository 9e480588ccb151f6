#include "app/print_preview.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleValidator>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProgressDialog>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/recorded_run.h"
#include "printing/document_sinks.h"
#include "printing/qt_page_canvas.h"

namespace kirune {

namespace {

// Every document of the run as one page of the preview, drawn at the sheets' 600 dpi.
class PreviewSink final : public DocumentSink {
 public:
  explicit PreviewSink(QPrinter& printer) : printer_(printer) {}

  void beginDocument(QPainter& painter, int /*number*/, const DocumentInfo& /*info*/) override {
    if (painter.isActive()) {
      printer_.newPage();
    } else {
      painter.begin(&printer_);
      const qreal scale = static_cast<qreal>(printer_.resolution()) / kDotsPerInch;
      painter.scale(scale, scale);
    }
  }
  void endDocument(QPainter& /*painter*/, int /*number*/) override {}
  void finish(QPainter& painter) override {
    if (painter.isActive()) painter.end();
  }
  void abandon(QPainter& painter) noexcept override {
    if (painter.isActive()) painter.end();
  }

 private:
  QPrinter& printer_;
};

// Every document drawn at the sheets' 600 dpi into one white grey page that is reused, shrunk to the
// zoom as soon as it ends and put on the preview's page at once: a long run holds one full-size page
// and the preview's own pages, nothing more. (Drawn scaled down instead, Qt's raster painter puts some
// of the text under the glyphs in the wrong place.)
class ShrinkingSink final : public DocumentSink {
 public:
  ShrinkingSink(QPrinter& onto, QSize page, QSize shown)
      : onto_(onto), page_(page.expandedTo(QSize(1, 1)), QImage::Format_Grayscale8), shown_(shown) {
    const qreal scale = static_cast<qreal>(onto.resolution()) / kDotsPerInch;
    target_ = QRectF(QPointF(0, 0), QSizeF(page) * scale);
  }

  void beginDocument(QPainter& painter, int /*number*/, const DocumentInfo& /*info*/) override {
    if (painter.isActive()) painter.end();
    page_.fill(Qt::white);
    painter.begin(&page_);
  }
  void endDocument(QPainter& painter, int /*number*/) override {
    if (painter.isActive()) painter.end();
    if (preview_.isActive()) {
      onto_.newPage();
    } else {
      preview_.begin(&onto_);
    }
    preview_.drawImage(target_, shrinkPage(page_, shown_));
  }
  void finish(QPainter& painter) override {
    if (painter.isActive()) painter.end();
    if (preview_.isActive()) preview_.end();
  }
  void abandon(QPainter& painter) noexcept override {
    if (painter.isActive()) painter.end();
    if (preview_.isActive()) preview_.end();
  }

 private:
  QPrinter& onto_;
  QPainter preview_;
  QImage page_;
  QSize shown_;
  QRectF target_;
};

// Every document drawn at 600 dpi into one reused page and kept shrunk to the zoom, for the preview's
// request to put on its pages at once. `ended` is told each page kept; it returns false to stop.
class KeepingSink final : public DocumentSink {
 public:
  struct Stopped {};

  KeepingSink(QSize page, QSize shown, std::vector<QImage>& kept, std::function<bool(int)> ended)
      : page_(page.expandedTo(QSize(1, 1)), QImage::Format_Grayscale8),
        shown_(shown),
        kept_(kept),
        ended_(std::move(ended)) {}

  void beginDocument(QPainter& painter, int /*number*/, const DocumentInfo& /*info*/) override {
    if (painter.isActive()) painter.end();
    page_.fill(Qt::white);
    painter.begin(&page_);
  }
  void endDocument(QPainter& painter, int number) override {
    if (painter.isActive()) painter.end();
    kept_.push_back(shrinkPage(page_, shown_));
    if (!ended_(number)) throw Stopped{};
  }
  void finish(QPainter& painter) override {
    if (painter.isActive()) painter.end();
  }
  void abandon(QPainter& painter) noexcept override {
    if (painter.isActive()) painter.end();
  }

 private:
  QImage page_;
  QSize shown_;
  std::vector<QImage>& kept_;
  std::function<bool(int)> ended_;
};

// Below this many screen pixels per inch of paper, the pages are shown as pictures made for the
// zoom: Qt scales its preview pages down without averaging, so thin strokes break up ("＝" reads as
// "－"); drawn at the sheets' 600 dpi and averaged down, every stroke stays on screen.
constexpr qreal kSmoothBelowDpi = 200;

// Paints `run` onto the preview's printer, a page per document, as they will print.
void paintPreview(const RecordedRun& run, QPrinter& onto, qreal screenDpi) {
  const QSize page(run.pageWidth(), run.pageHeight());
  if (screenDpi >= kSmoothBelowDpi) {
    PreviewSink sink(onto);
    QtPageCanvas canvas(sink, page.width(), page.height());
    run.replay(canvas);
    canvas.finish();
    return;
  }
  const QSize shown = (QSizeF(page) * (screenDpi / kDotsPerInch)).toSize().expandedTo(QSize(1, 1));
  ShrinkingSink sink(onto, page, shown);
  QtPageCanvas canvas(sink, page.width(), page.height());
  run.replay(canvas);
  canvas.finish();
}

QSize shownSize(const RecordedRun& run, qreal screenDpi) {
  const QSize page(run.pageWidth(), run.pageHeight());
  return (QSizeF(page) * (screenDpi / kDotsPerInch)).toSize().expandedTo(QSize(1, 1));
}

// Draws the pages of `run` for `screenDpi` ahead of the preview's request, outside it, so that the
// window stays painted and answers meanwhile: after `delayMs` a progress with 中止 shows, and a stop
// returns false with nothing kept.
bool preparePages(const RecordedRun& run, qreal screenDpi, int delayMs, QWidget* near,
                  std::vector<QImage>& kept) {
  kept.clear();
  kept.reserve(static_cast<std::size_t>(run.documents()));
  QProgressDialog progress(near);
  progress.setWindowTitle(QStringLiteral("印刷前に確認"));
  progress.setCancelButtonText(QStringLiteral("中止"));
  progress.setWindowModality(Qt::WindowModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(std::max(0, delayMs));
  progress.setRange(0, run.documents());
  const auto label = [&run](int done) {
    return QStringLiteral("画面に並べています… %1 / %2 ページ").arg(done).arg(run.documents());
  };
  progress.setLabelText(label(0));
  progress.setValue(0);  // starts the clock of the delay
  const QSize page(run.pageWidth(), run.pageHeight());
  KeepingSink sink(page, shownSize(run, screenDpi), kept, [&](int done) {
    progress.setLabelText(label(done));
    progress.setValue(done);  // shows the dialog once the delay has passed; a modal one processes events
    QCoreApplication::processEvents();
    return !progress.wasCanceled();
  });
  try {
    QtPageCanvas canvas(sink, page.width(), page.height());
    run.replay(canvas);
    canvas.finish();
  } catch (const KeepingSink::Stopped&) {
    kept.clear();
    return false;
  }
  return true;
}

// Puts pages made by preparePages on the preview's printer, one a page, as ShrinkingSink would.
void paintKept(const std::vector<QImage>& kept, const RecordedRun& run, QPrinter& onto) {
  const qreal scale = static_cast<qreal>(onto.resolution()) / kDotsPerInch;
  const QRectF target(QPointF(0, 0), QSizeF(run.pageWidth(), run.pageHeight()) * scale);
  QPainter painter(&onto);
  for (std::size_t n = 0; n < kept.size(); ++n) {
    if (n > 0) onto.newPage();
    painter.drawImage(target, kept[n]);
  }
}

// The tool bar's pictures, drawn here so that they look the same on every desktop (the desktop's icon
// theme may have none of them).
enum class Tool {
  FitWidth,
  FitPage,
  ZoomOut,
  ZoomIn,
  First,
  Previous,
  Next,
  Last,
  Single,
  Facing,
  Overview,
  Print
};

void drawTool(QPainter& p, Tool tool) {
  const QColor ink(64, 64, 64);
  const QPen pen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::white);
  const auto triangle = [&p, &ink](qreal tipX, qreal baseX) {
    QPainterPath path;
    path.moveTo(tipX, 12);
    path.lineTo(baseX, 6);
    path.lineTo(baseX, 18);
    path.closeSubpath();
    p.fillPath(path, ink);
  };
  const auto page = [&p](qreal x, qreal y, qreal w, qreal h) { p.drawRect(QRectF(x, y, w, h)); };
  switch (tool) {
    case Tool::FitWidth:
      page(5.5, 3.5, 13, 17);
      p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
      p.drawPolyline(QPolygonF({QPointF(10, 9.5), QPointF(7.5, 12), QPointF(10, 14.5)}));
      p.drawPolyline(QPolygonF({QPointF(14, 9.5), QPointF(16.5, 12), QPointF(14, 14.5)}));
      break;
    case Tool::FitPage:
      page(5.5, 3.5, 13, 17);
      p.drawLine(QPointF(12, 6), QPointF(12, 18));
      p.drawPolyline(QPolygonF({QPointF(9.5, 8.5), QPointF(12, 6), QPointF(14.5, 8.5)}));
      p.drawPolyline(QPolygonF({QPointF(9.5, 15.5), QPointF(12, 18), QPointF(14.5, 15.5)}));
      break;
    case Tool::ZoomOut:
    case Tool::ZoomIn:
      p.drawEllipse(QPointF(10, 10), 6, 6);
      p.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
      p.setPen(pen);
      p.drawLine(QPointF(7, 10), QPointF(13, 10));
      if (tool == Tool::ZoomIn) p.drawLine(QPointF(10, 7), QPointF(10, 13));
      break;
    case Tool::First:
      p.fillRect(QRectF(5, 6, 2, 12), ink);
      triangle(8, 18);
      break;
    case Tool::Previous:
      triangle(7, 17);
      break;
    case Tool::Next:
      triangle(17, 7);
      break;
    case Tool::Last:
      triangle(16, 6);
      p.fillRect(QRectF(17, 6, 2, 12), ink);
      break;
    case Tool::Single:
      page(6.5, 3.5, 11, 17);
      break;
    case Tool::Facing:
      page(2.5, 4.5, 9, 15);
      page(12.5, 4.5, 9, 15);
      break;
    case Tool::Overview:
      for (const QPointF corner :
           {QPointF(3.5, 3.5), QPointF(13.5, 3.5), QPointF(3.5, 13.5), QPointF(13.5, 13.5)})
        page(corner.x(), corner.y(), 7, 7);
      break;
    case Tool::Print:
      page(7.5, 2.5, 9, 7);                              // the paper going in
      p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);  // the printer
      page(6.5, 14.5, 11, 7);                            // the sheet coming out
      p.drawLine(QPointF(8.5, 17), QPointF(15.5, 17));
      p.drawLine(QPointF(8.5, 19), QPointF(13.5, 19));
      break;
  }
}

QIcon toolIcon(Tool tool) {
  QIcon icon;
  for (const int size : {24, 48}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    drawTool(p, tool);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// A tool of the tool bar, in `group`.
QAction* addTool(QActionGroup* group, Tool tool, const char* text) {
  return group->addAction(toolIcon(tool), QString::fromUtf8(text));
}

// The zoom as typed: a number from 1 to 1000, with or without "%".
class ZoomValidator final : public QDoubleValidator {
 public:
  explicit ZoomValidator(QObject* parent) : QDoubleValidator(1, 1000, 1, parent) {}
  State validate(QString& input, int& pos) const override {
    const bool percent = input.endsWith(QLatin1Char('%'));
    QString number = percent ? input.chopped(1) : input;
    const State state = QDoubleValidator::validate(number, pos);
    input = percent ? number + QLatin1Char('%') : number;
    return state;
  }
};

}  // namespace

QImage shrinkPage(const QImage& page, QSize shown) {
  const QImage grey =
      page.format() == QImage::Format_Grayscale8 ? page : page.convertToFormat(QImage::Format_Grayscale8);
  shown = shown.expandedTo(QSize(1, 1));
  // Whole blocks of k x k samples averaged first (Qt's smooth scaling of a 600-dpi page takes about
  // ten times as long), then the small remainder of the ratio scaled smoothly.
  const int k = std::max(1, std::min(grey.width() / shown.width(), grey.height() / shown.height()));
  if (k == 1) return grey.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const int width = grey.width() / k;
  const int height = grey.height() / k;
  QImage averaged(width, height, QImage::Format_Grayscale8);
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(width));
  const std::uint32_t area = static_cast<std::uint32_t>(k) * static_cast<std::uint32_t>(k);
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0U);
    for (int row = y * k; row < (y + 1) * k; ++row) {
      const uchar* in = grey.constScanLine(row);
      for (int x = 0; x < width; ++x) {
        std::uint32_t sum = 0;
        for (int i = 0; i < k; ++i) sum += in[x * k + i];
        sums[static_cast<std::size_t>(x)] += sum;
      }
    }
    uchar* out = averaged.scanLine(y);
    for (int x = 0; x < width; ++x)
      out[x] = static_cast<uchar>((sums[static_cast<std::size_t>(x)] + area / 2) / area);
  }
  return averaged.size() == shown ? averaged
                                  : averaged.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

PreviewDialog::PreviewDialog(QPrinter& printer, QWidget* parent)
    : QDialog(parent), preview_(new QPrintPreviewWidget(&printer, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  addTools();
  layout->addWidget(preview_, 1);
  connect(preview_, &QPrintPreviewWidget::previewChanged, this, &PreviewDialog::previewChanged);
  // A page number or zoom left half typed shows the preview's own again.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* /*to*/) {
    auto* edit = qobject_cast<QLineEdit*>(from);
    if ((edit == pageNumber_ || edit == zoom_->lineEdit()) && !edit->hasAcceptableInput()) previewChanged();
  });
  preview_->setFocus();
}

void PreviewDialog::addTools() {
  auto* tools = new QToolBar(this);
  tools->setIconSize(QSize(24, 24));
  static_cast<QVBoxLayout*>(layout())->addWidget(tools);
  addFitTools(*tools);
  tools->addSeparator();
  addZoomTools(*tools);
  tools->addSeparator();
  addPageTools(*tools);
  tools->addSeparator();
  addViewModes(*tools);
  tools->addSeparator();
  // The one button that prints, said in words beside its picture.
  QAction* print = tools->addAction(toolIcon(Tool::Print), QString::fromUtf8(kPreviewPrintText));
  qobject_cast<QToolButton*>(tools->widgetForAction(print))->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(print, &QAction::triggered, this, &QDialog::accept);
}

void PreviewDialog::addFitTools(QToolBar& tools) {
  // Fitting: the page's width or the whole page, until a zoom is chosen.
  fitGroup_ = new QActionGroup(this);
  fitWidth_ = addTool(fitGroup_, Tool::FitWidth, "幅をあわせる");
  fitPage_ = addTool(fitGroup_, Tool::FitPage, "ページ全体を表示");
  for (QAction* fit : {fitWidth_, fitPage_}) fit->setCheckable(true);
  fitPage_->setChecked(true);
  connect(fitGroup_, &QActionGroup::triggered, this, [this](QAction* fit) {
    setFitting(true);
    if (fit == fitPage_) {
      preview_->fitInView();
    } else {
      preview_->fitToWidth();
    }
  });
  tools.addActions(fitGroup_->actions());
}

void PreviewDialog::addZoomTools(QToolBar& tools) {
  zoom_ = new QComboBox(&tools);
  zoom_->setEditable(true);
  zoom_->setMinimumContentsLength(7);
  zoom_->setInsertPolicy(QComboBox::NoInsert);
  zoom_->lineEdit()->setValidator(new ZoomValidator(zoom_));
  zoom_->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
  for (const double percent : {12.5, 25.0, 50.0, 100.0, 125.0, 150.0, 200.0, 400.0, 800.0})
    zoom_->addItem(QStringLiteral("%1%").arg(percent));
  connect(zoom_->lineEdit(), &QLineEdit::editingFinished, this, &PreviewDialog::zoomTyped);
  connect(zoom_, &QComboBox::currentIndexChanged, this, &PreviewDialog::zoomTyped);
  tools.addWidget(zoom_);
  QAction* zoomOut = tools.addAction(toolIcon(Tool::ZoomOut), QStringLiteral("縮小"));
  QAction* zoomIn = tools.addAction(toolIcon(Tool::ZoomIn), QStringLiteral("拡大"));
  // Held down, the zoom buttons go on zooming; an action's own signal would not repeat.
  for (QAction* a : {zoomOut, zoomIn}) {
    auto* button = qobject_cast<QToolButton*>(tools.widgetForAction(a));
    button->setAutoRepeat(true);
    button->setAutoRepeatDelay(200);
    button->setAutoRepeatInterval(200);
    connect(button, &QToolButton::clicked, this, [this, in = a == zoomIn] {
      setFitting(false);
      if (in) {
        preview_->zoomIn();
      } else {
        preview_->zoomOut();
      }
      previewChanged();
    });
  }
}

void PreviewDialog::addPageTools(QToolBar& tools) {
  navigation_ = new QActionGroup(this);
  navigation_->setExclusive(false);
  first_ = addTool(navigation_, Tool::First, "最初のページ");
  previous_ = addTool(navigation_, Tool::Previous, "前のページ");
  tools.addAction(first_);
  tools.addAction(previous_);
  pageNumber_ = new QLineEdit(&tools);
  pageNumber_->setObjectName(QStringLiteral("pageNumber"));
  pageNumber_->setAlignment(Qt::AlignRight);
  pageNumber_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  pageNumber_->setContextMenuPolicy(Qt::NoContextMenu);
  pageCount_ = new QLabel(&tools);
  auto* pageBox = new QWidget(&tools);
  auto* pageRow = new QHBoxLayout(pageBox);
  pageRow->setContentsMargins(0, 0, 0, 0);
  pageRow->addWidget(pageNumber_);
  pageRow->addWidget(pageCount_);
  tools.addWidget(pageBox);
  connect(pageNumber_, &QLineEdit::editingFinished, this, [this] {
    bool ok = false;
    const int page = pageNumber_->text().toInt(&ok);
    if (ok) showPage(page);
  });
  next_ = addTool(navigation_, Tool::Next, "次のページ");
  last_ = addTool(navigation_, Tool::Last, "最後のページ");
  tools.addAction(next_);
  tools.addAction(last_);
  connect(navigation_, &QActionGroup::triggered, this, [this](QAction* to) {
    const int page = preview_->currentPage();
    if (to == first_) showPage(1);
    if (to == previous_) showPage(page - 1);
    if (to == next_) showPage(page + 1);
    if (to == last_) showPage(preview_->pageCount());
  });
}

void PreviewDialog::addViewModes(QToolBar& tools) {
  auto* modes = new QActionGroup(this);
  QAction* single = addTool(modes, Tool::Single, "単一ページで表示する");
  QAction* facing = addTool(modes, Tool::Facing, "見開きページで表示する");
  addTool(modes, Tool::Overview, "すべてのページの概要を表示する");
  for (QAction* mode : modes->actions()) mode->setCheckable(true);
  single->setChecked(true);
  connect(modes, &QActionGroup::triggered, this, [this, single, facing](QAction* mode) {
    const bool paged = mode == single || mode == facing;
    preview_->setViewMode(mode == single   ? QPrintPreviewWidget::SinglePageView
                          : mode == facing ? QPrintPreviewWidget::FacingPagesView
                                           : QPrintPreviewWidget::AllPagesView);
    // The overview shows every page at once: no fitting and no page to go to.
    pageNumber_->setEnabled(paged);
    pageCount_->setEnabled(paged);
    fitGroup_->setEnabled(paged);
    navigation_->setEnabled(paged);
    setFitting(paged);
  });
  tools.addActions(modes->actions());
}

void PreviewDialog::setFitting(bool on) {
  if (on) {
    // A fit chosen before a zoom comes back when the zoom is left.
    fitGroup_->setExclusive(true);
    (fitWidth_->isChecked() ? fitWidth_ : fitPage_)->setChecked(true);
    return;
  }
  fitGroup_->setExclusive(false);
  fitWidth_->setChecked(false);
  fitPage_->setChecked(false);
}

void PreviewDialog::zoomTyped() {
  QString text = zoom_->lineEdit()->text();
  bool ok = false;
  const qreal percent =
      std::clamp(static_cast<qreal>(text.remove(QLatin1Char('%')).toFloat(&ok)), 1.0, 1000.0);
  if (!ok) return;
  preview_->setZoomFactor(percent / 100);
  zoom_->setEditText(QStringLiteral("%1%").arg(percent));
  setFitting(false);
}

void PreviewDialog::showPage(int page) {
  preview_->setCurrentPage(page);
  previewChanged();
}

void PreviewDialog::previewChanged() {
  const int page = preview_->currentPage();
  const int pages = preview_->pageCount();
  next_->setEnabled(page < pages);
  last_->setEnabled(page < pages);
  previous_->setEnabled(page > 1);
  first_->setEnabled(page > 1);
  pageNumber_->setText(QString::number(page));
  pageCount_->setText(QStringLiteral("/ %1").arg(pages));
  // Wide enough for the largest page number, and no wider.
  const int digits = static_cast<int>(QString::number(pages).size());
  const int width = pageNumber_->minimumSizeHint().width() +
                    fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('8')));
  pageNumber_->setFixedWidth(width);
  delete pageNumber_->validator();
  pageNumber_->setValidator(new QIntValidator(1, std::max(1, pages), pageNumber_));
  zoom_->lineEdit()->setText(QString::asprintf("%.1f%%", preview_->zoomFactor() * 100));
}

bool confirmInPreview(const RecordedRun& run, QPrinter& printer, QWidget* parent, int progressDelayMs) {
  PreviewDialog dialog(printer, parent);
  dialog.setWindowTitle(QStringLiteral("印刷前に確認（%1ページ）").arg(run.documents()));
  QPrintPreviewWidget* preview = &dialog.pages();
  // The pages are made for the zoom they are shown at, and made again when it changes. They are made
  // before the preview asks for them, with a progress that can stop: inside its request nothing could
  // be shown, and a long run took seconds there.
  qreal paintedZoom = -1;
  bool shown = false;
  bool preparing = false;
  std::vector<QImage> kept;  // made for the next request, for keptZoom
  qreal keptZoom = -1;
  const auto prepareAndShow = [&] {
    if (preparing) return;  // the zoom is looked at again once the pages are shown
    const qreal zoom = preview->zoomFactor();
    const qreal dpi = zoom * preview->logicalDpiX();
    if (dpi < kSmoothBelowDpi) {
      preparing = true;
      const bool made = preparePages(run, dpi, progressDelayMs, &dialog, kept);
      preparing = false;
      if (!made) {
        dialog.reject();
        return;
      }
      keptZoom = zoom;
    }
    preview->updatePreview();
  };
  QObject::connect(preview, &QPrintPreviewWidget::paintRequested, &dialog, [&](QPrinter* onto) {
    if (!shown) {
      // The first request comes while the dialog is being shown, before its page has found the zoom
      // that fits: empty pages until then, so the sheets are drawn once, for that zoom.
      shown = true;
      QPainter blank(onto);
      for (int n = 1; n < run.documents(); ++n) onto->newPage();
      QMetaObject::invokeMethod(&dialog, prepareAndShow, Qt::QueuedConnection);
      return;
    }
    if (!kept.empty()) {
      paintedZoom = keptZoom;
      paintKept(kept, run, *onto);
      kept.clear();  // the preview's pages share the images
      return;
    }
    paintedZoom = preview->zoomFactor();
    const qreal dpi = paintedZoom * preview->logicalDpiX();
    // Drawn here (zoomed in far, or asked by the preview itself), the pointer says to wait.
    struct WaitCursor {
      WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
      ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
      WaitCursor(const WaitCursor&) = delete;
      WaitCursor& operator=(const WaitCursor&) = delete;
    } waiting;
    paintPreview(run, *onto, dpi);
  });
  QObject::connect(preview, &QPrintPreviewWidget::previewChanged, &dialog, [&] {
    const qreal zoom = preview->zoomFactor();
    if (paintedZoom > 0 && qAbs(zoom - paintedZoom) > 0.01 &&
        std::min(zoom, paintedZoom) * preview->logicalDpiX() < kSmoothBelowDpi) {
      paintedZoom = zoom;
      QMetaObject::invokeMethod(&dialog, prepareAndShow, Qt::QueuedConnection);
    }
  });
  // A sheet's height fits the screen it is shown on.
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    const QSize size(std::min(900, area.width() * 9 / 10), std::min(1000, area.height() * 9 / 10));
    dialog.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
  }
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kirune
