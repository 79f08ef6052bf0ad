// QMXOpenDialogDXF: file dialog with the drawing preview pane.
#include "qmxlib/qt/qmx_open_dialog_dxf.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>
#include <filesystem>

#include "nesting/nest_geometry.h"
#include "qmxlib/app_services.h"
#include "qmxlib/locale_lib_util.h"
#include "qmxlib/qmx_files.h"

namespace {

// Message numbers of the pane's texts, with the texts used when the catalogue has none.
constexpr int kTitleMessage = 22;
constexpr int kTimeHintMessage = 23;
constexpr int kSizeHintMessage = 28;
// Pixels of margin around the fitted drawing.
constexpr double kFitMarginPixels = 5.0;

// An empty catalogue text counts as missing, so the pane never shows a blank label for it.
QString MessageOr(int number, const char* fallback) {
  const std::string text = LoadMessage(number);
  return QString::fromStdString(text.empty() ? std::string(fallback) : text);
}

QLabel* MakeInfoLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFixedHeight(18);
  label->setFrameShape(QFrame::Box);
  label->setFrameShadow(QFrame::Plain);
  label->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
  return label;
}

}  // namespace

QMXPreviewBox::QMXPreviewBox(QMXOpenDialogDXF& dialog, QWidget* parent)
    : QWidget(parent), dialog_(dialog) {
  setObjectName(QStringLiteral("previewBox"));
  // paintEvent covers the whole widget with the image, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(200, 160);
}

// Redraws all shapes into image_ through the dialog's view. The canvas is lent to the view only
// for the length of this call.
void QMXPreviewBox::Render() {
  // The image is at least 1 by 1 pixel, because a null image cannot be painted on.
  const QSize s = size().expandedTo(QSize(1, 1));
  if (image_.size() != s) image_ = QImage(s, QImage::Format_RGB32);
  QtView& v = dialog_.view.view;
  v.canvas = &image_;
  v.width = width();
  v.height = height();
  // Holds one painter for all shapes instead of one per primitive. The canvas must be set before
  // this, since Lock opens its painter on it.
  v.Lock();
  v.Clear();
  if (dialog_.reader.output) {
    for (const Shape* shape : *dialog_.reader.output) {
      if (!shape) continue;
      v.penColour = QColor::fromRgb(static_cast<QRgb>(LayerColour(shape->layer)));
      v.penStyle = static_cast<std::uint8_t>(LayerPenStyle(shape->layer));
      shape->Draw(v, false);
    }
  }
  v.penStyle = PenSolid;
  // Ends the painter before the canvas is detached and before paintEvent copies the finished image
  // to the screen.
  v.Unlock();
  v.canvas = nullptr;
}

void QMXPreviewBox::paintEvent(QPaintEvent*) {
  Render();
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

QMXOpenDialogDXF::QMXOpenDialogDXF(QWidget* parent) : QFileDialog(parent) {
  setObjectName(QStringLiteral("QMXOpenDialogDXF"));
  // BuildPanel needs the dialog's own layout and the code below its file-name field; a native
  // dialog offers neither.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilter(QStringLiteral("DXF Files(*.dxf)"));
  reader.showMessages = false;
  view.view.backgroundColour = Qt::black;
  view.view.penColour = Qt::white;
  BuildPanel();
  connect(this, &QFileDialog::currentChanged, this, &QMXOpenDialogDXF::SelectionChanged);
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    // Several files selected show up only in the file-name field.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
      // The sequence quote, space, quote separates two names, as in "a.dxf" "b.dxf", so it appears
      // only once at least two are listed.
      if (fileMode() == QFileDialog::ExistingFiles && text.contains(QStringLiteral("\" \"")))
        SelectionChanged(QString());
    });
  }
}

QMXOpenDialogDXF::~QMXOpenDialogDXF() { view.view.canvas = nullptr; }

void QMXOpenDialogDXF::BuildPanel() {
  previewPanel = new QFrame(this);
  previewPanel->setObjectName(QStringLiteral("previewPanel"));
  previewPanel->setFrameShape(QFrame::Box);
  previewPanel->setAutoFillBackground(true);
  QPalette pal = previewPanel->palette();
  pal.setColor(QPalette::Window, Qt::white);
  previewPanel->setPalette(pal);
  auto* column = new QVBoxLayout(previewPanel);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  titlePanel = new QLabel(previewPanel);
  titlePanel->setObjectName(QStringLiteral("titlePanel"));
  titlePanel->setFixedHeight(20);
  titlePanel->setAlignment(Qt::AlignCenter);
  titlePanel->setStyleSheet(QStringLiteral("color: black; font-weight: bold;"));
  // The box gets a reference to a dialog still under construction. That works because its
  // constructor only stores the reference, and the reader and view members already exist.
  previewBox = new QMXPreviewBox(*this, previewPanel);
  sizePanel = MakeInfoLabel("sizePanel", previewPanel);
  timePanel = MakeInfoLabel("timePanel", previewPanel);
  filePanel = MakeInfoLabel("filePanel", previewPanel);
  column->addWidget(titlePanel);
  // The stretch of 1 gives the picture all spare height; the labels have fixed heights.
  column->addWidget(previewBox, 1);
  column->addWidget(sizePanel);
  column->addWidget(timePanel);
  column->addWidget(filePanel);
  // The non-native dialog lays its controls out on a grid: the pane takes a column of its
  // own on the right.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(previewPanel, 0, grid->columnCount(), grid->rowCount(), 1);
  else if (layout())
    layout()->addWidget(previewPanel);
}

// Texts are looked up at every show rather than once in the constructor, and the view is reset
// before the dialog appears.
void QMXOpenDialogDXF::showEvent(QShowEvent* event) {
  titlePanel->setText(MessageOr(kTitleMessage, "Drawing Preview"));
  sizePanel->setToolTip(MessageOr(kSizeHintMessage, "Drawing size"));
  timePanel->setToolTip(MessageOr(kTimeHintMessage, "Last update time"));
  view.Reset();
  QFileDialog::showEvent(event);
}

bool QMXOpenDialogDXF::Execute() { return exec() == QDialog::Accepted; }

// For the field "a.dxf" "b.dxf" and the folder /d, the quotes at 0 and 6 enclose a.dxf, and the
// result is /d/a.dxf if that exists. In every other case the whole field is treated as one name.
QString QMXOpenDialogDXF::PreviewFile(const QString& field, const QString& folder,
                                      bool multiple) {
  const QDir dir(folder);
  auto inFolder = [&](const QString& name) {
    // An empty name stays empty instead of turning into the folder's path, so the caller sees that
    // nothing is selected.
    return name.isEmpty() || QFileInfo(name).isAbsolute() ? name : dir.filePath(name);
  };
  if (multiple && field.contains(QStringLiteral("\" \""))) {
    const qsizetype open = field.indexOf(QLatin1Char('"'));
    const qsizetype close = field.indexOf(QLatin1Char('"'), open + 1);
    if (open >= 0 && close > open) {
      const QString first = inFolder(field.mid(open + 1, close - open - 1));
      if (QFileInfo::exists(first)) return first;
    }
  }
  return inFolder(field);
}

// Drops the drawing and also the remembered name, so that going back to the earlier drawing reads
// it again instead of taking it as already loaded.
void QMXOpenDialogDXF::ClearPreview() {
  reader.ClearOutput();
  monitor.Remember(std::string());
}

void QMXOpenDialogDXF::SelectionChanged(const QString& path) {
  QString file = path;
  // When several files may be chosen, the file-name field decides if it lists several names or if
  // no path was passed; otherwise the given path is used.
  if (fileMode() == QFileDialog::ExistingFiles) {
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString field = edit ? edit->text() : QString();
    if (field.contains(QStringLiteral("\" \"")) || file.isEmpty())
      file = PreviewFile(field, directory().absolutePath(), true);
  }
  const std::string name = file.toStdString();
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  std::int64_t stamp = 0, bytes = 0;
  // The file's attributes are asked for only after the name and the status check have passed; the
  // call fills the time stamp and the size used below.
  const bool exists = !name.empty() && !ec && QMXFileMonitor::Attributes(name, stamp, bytes);
  const bool regular = exists && std::filesystem::is_regular_file(status);

  timePanel->setText(exists ? QString::fromStdString(FileTimeText(name)) : QString());
  QString fileText = QFileInfo(file).fileName();
  if (exists)
    fileText += QStringLiteral(" [%1 KB]").arg(QMXFiles::SizeInKB(static_cast<std::uint64_t>(bytes)));
  filePanel->setText(fileText);
  filePanel->setToolTip(fileText);
  // A name that is only partly typed ends here: the file label shows it without a size, the time
  // label is empty, and the size label keeps its old text.
  if (!exists) return;  // the preview keeps the last drawing

  // Only regular files of a size that reads quickly are read: a FIFO or a device would block
  // the dialog, a huge drawing would stall it.
  if (!regular || bytes > kPreviewSizeLimit) {
    ClearPreview();
    sizePanel->clear();
    previewBox->update();
    return;
  }
  // Override cursors form a stack, so this one must be matched by the restore below; a return
  // added in between would leave the wait cursor on.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Selecting the same unchanged file again skips the read and only fits the drawing anew.
  if (!monitor.valid || monitor.HasChanged() || monitor.path != name) {
    ++previewReads;
    // A result other than 0 means the read failed, and whatever was read up to then is dropped.
    if (reader.ReadDrawingNormalised(name, true) != 0) reader.ClearOutput();
  }
  // Also done after a failed read, so a broken file is not parsed again on each selection while it
  // stays unchanged.
  monitor.Remember(name);
  RealPointType min, max;
  if (reader.output) ShapeListBounds(*reader.output, min, max, true);
  sizePanel->setText(QString::fromStdString(
      FormatPattern("%.2lf * %.2lf (mm)", {max.x - min.x, max.y - min.y})));
  view.SetSize(previewBox->width(), previewBox->height());
  // Turns the margin into drawing units: at a scale of 2, five pixels are 2.5 units, added on all
  // four sides.
  const double m = view.view.PixelsToUnits(kFitMarginPixels);
  view.Fit(min.x - m, min.y - m, max.x + m, max.y + m);
  QApplication::restoreOverrideCursor();
  // Only schedules a repaint; the drawing itself is done by Render within paintEvent.
  previewBox->update();
}
