#pragma once

#include <QDialog>
#include <QImage>
#include <QSize>

class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPrintPreviewWidget;
class QPrinter;
class QToolBar;
class QWidget;

namespace kirune {

class RecordedRun;

/// The text of the preview's print button.
inline constexpr const char* kPreviewPrintText = "この用紙を印刷";

/// Kirune's print preview: the pages on Qt's preview widget under a tool bar of its own (fit, zoom,
/// pages, view) and one print button, kPreviewPrintText, which accepts the dialog and prints nothing
/// itself. The paper and its orientation are not offered: they are chosen in "プリンタ設定".
class PreviewDialog final : public QDialog {
  Q_OBJECT

 public:
  PreviewDialog(QPrinter& printer, QWidget* parent);

  QPrintPreviewWidget& pages() const { return *preview_; }

 private:
  void addTools();
  // The tool bar's parts, left to right.
  void addFitTools(QToolBar& tools);
  void addZoomTools(QToolBar& tools);
  void addPageTools(QToolBar& tools);
  void addViewModes(QToolBar& tools);
  void setFitting(bool on);
  void zoomTyped();
  void showPage(int page);
  void previewChanged();

  QPrintPreviewWidget* preview_;
  QActionGroup* fitGroup_ = nullptr;
  QAction* fitWidth_ = nullptr;
  QAction* fitPage_ = nullptr;
  QComboBox* zoom_ = nullptr;
  QActionGroup* navigation_ = nullptr;
  QAction* first_ = nullptr;
  QAction* previous_ = nullptr;
  QAction* next_ = nullptr;
  QAction* last_ = nullptr;
  QLineEdit* pageNumber_ = nullptr;
  QLabel* pageCount_ = nullptr;
};

/// A page drawn at 600 dpi as it looks at `shown` pixels: every sample averaged in, so thin strokes
/// stay visible at any zoom instead of breaking up.
QImage shrinkPage(const QImage& page, QSize shown);

/// Shows `run` page by page in PreviewDialog on `printer`'s page, and returns true when the user
/// presses its print button. The preview itself prints nothing: the caller prints the run on its own
/// output, so the sheets go the way every click's do (one job per sheet, or files without a printer).
/// While the pages are made for the preview's zoom, a progress with 中止 shows after `progressDelayMs`;
/// 中止 closes the preview as if declined.
bool confirmInPreview(const RecordedRun& run, QPrinter& printer, QWidget* parent, int progressDelayMs = 500);

}  // namespace kirune
