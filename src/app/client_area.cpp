/*
 * Builds the main window's child widgets, places them for the current window size and paints the
 * display behind them. The constructor makes the children at the creation layout; resizeEvent then
 * allocates the back buffer, lays the children out again and draws. RenderDisplay is the single
 * drawing step: timer ticks, resizes and repaints of the display go through it, and each pass also
 * feeds the waterfall. Nothing is drawn straight to the screen, since paintEvent copies from
 * backBuffer_. Display coordinates count from height() minus kDesignHeight, so the display keeps
 * its distance from the bottom edge.
 */
#include "app/client_area.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "station/control_ids.h"
#include "station/station.h"

namespace dalmire {

namespace {

struct ControlText {
  int id;
  const char* windowText;
};
constexpr ControlText kControlTexts[] = {
    {kIdTx, "Pass"},   {kIdRx, "RX"},       {kIdPause, "Pause"},
    {kIdQtc, "QTC"},   {kIdQth, "QTH"},     {kIdActive, "DALMIRE"},
    {kIdSave, "SAVE"}, {kIdSound, "SOUND"}, {kIdMsgRx, "MSG_RX"}};

// Base and Window get the same colour, so the widget looks alike whichever of the two roles its
// class paints with. An invalid text colour leaves the palette's own text colour in place.
void SetColours(QWidget* w, const QColor& base, const QColor& text) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::Window, base);
  if (text.isValid()) p.setColor(QPalette::Text, text);
  w->setPalette(p);
  w->setAutoFillBackground(true);
}

QTextEdit* MakeReceivePane(const char* name, const QFont& font, const QColor& background,
                           QWidget* parent) {
  auto* pane = new QTextEdit(parent);
  pane->setObjectName(QString::fromLatin1(name));
  pane->setFont(font);
  pane->document()->setDefaultFont(font);
  // Text inserted by the program would otherwise also be recorded in the document's undo history,
  // which grows with the pane.
  pane->setUndoRedoEnabled(false);
  pane->setAcceptRichText(false);
  // The operator reads, selects and copies here; the text itself belongs to the station.
  pane->setReadOnly(true);
  // Must follow setReadOnly, which resets the interaction flags; set earlier, selection by
  // keyboard would be lost.
  pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setContextMenuPolicy(Qt::CustomContextMenu);
  SetColours(pane, background, QColor());
  // The viewport is a separate widget covering the text area, so it needs the colours as well as
  // the frame around it.
  SetColours(pane->viewport(), background, QColor());
  return pane;
}

}  // namespace

QFont ReceiveFont() {
  QFont font(QStringList{"Arial", "Liberation Sans", "Arimo", "DejaVu Sans"});
  font.setPixelSize(14);
  font.setBold(true);
  return font;
}

QFont MonitorFont() {
  QFont font(QStringList{"Calibri", "Carlito", "Liberation Sans", "DejaVu Sans"});
  font.setPixelSize(13);
  font.setBold(true);
  return font;
}

QFont ListFont() {
  QFont font(QStringList{"Calibri", "Carlito", "Liberation Sans", "DejaVu Sans"});
  font.setPixelSize(13);
  return font;
}

ClientArea::ClientArea(Station& station, QWidget* parent)
    : QWidget(parent), station_(station), fonts_(DefaultDisplayFonts()) {
  setObjectName(QStringLiteral("ClientArea"));
  // Qt does not clear the background before painting. That is sound because paintEvent covers each
  // rectangle of the exposed region from the back buffer.
  setAttribute(Qt::WA_OpaquePaintEvent);
  QPalette grey = palette();
  grey.setColor(QPalette::Window, QColor::fromRgb(kDarkGrey));
  grey.setColor(QPalette::Button, QColor::fromRgb(kDarkGrey));
  setPalette(grey);

  const WindowLayout at = CreationLayout();
  rx_ = MakeReceivePane("RxScreen", ReceiveFont(), QColor(255, 250, 205), this);
  rx_->setGeometry(at.rxScreen);
  monitor_ = MakeReceivePane("MonitorScreen", MonitorFont(), QColor(255, 250, 221), this);
  monitor_->setFrameShape(QFrame::NoFrame);
  monitor_->setGeometry(at.monitorScreen);

  tx_ = new TxBoxWidget(station.Panes().Tx(), station.Flags(), this);
  SetColours(tx_, QColor(255, 228, 225), QColor(0, 0, 160));
  SetColours(tx_->viewport(), QColor(255, 228, 225), QColor(0, 0, 160));
  tx_->setGeometry(at.txBox);

  heard_ = new QListWidget(this);
  heard_->setObjectName(QStringLiteral("HeardList"));
  heard_->setFont(ListFont());
  heard_->setSelectionMode(QAbstractItemView::SingleSelection);
  heard_->setContextMenuPolicy(Qt::CustomContextMenu);
  heard_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  heard_->setGeometry(at.heardList);

  strip_ = new QWidget(this);
  strip_->setObjectName(QStringLiteral("WhiteStrip"));
  SetColours(strip_, Qt::white, QColor());
  strip_->setGeometry(at.whiteStrip);

  track_ = new QSlider(Qt::Horizontal, this);
  track_->setObjectName(QStringLiteral("TrackBar"));
  track_->setAccessibleName(QStringLiteral("Trackbar Control"));
  track_->setRange(0, 100);
  track_->setPageStep(1);
  track_->setTickPosition(QSlider::NoTicks);
  track_->setPalette(grey);
  track_->setGeometry(at.trackBar);

  for (std::size_t i = 0; i < kButtonRow.size(); ++i) {
    const int id = kButtonRow[i];
    // An id with no entry in kControlTexts keeps this empty text.
    const char* text = "";
    for (const auto& c : kControlTexts) {
      if (c.id == id) text = c.windowText;
    }
    auto* control = new PictureControl(id, QString::fromLatin1(text), this);
    control->setGeometry(at.buttons[i]);
    controls_[id] = control;
  }
  // While the widget is hidden Qt holds the resize event back until it is shown, so the back
  // buffer stays null until then.
  resize(kDesignWidth, kDesignHeight);
}

// Returns null for an id outside the button row, so callers must check the result.
PictureControl* ClientArea::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

void ClientArea::LayOut() {
  const WindowLayout l = ComputeLayout(size());
  rx_->setGeometry(l.rxScreen);
  heard_->setGeometry(l.heardList);
  strip_->setGeometry(l.whiteStrip);
  tx_->setGeometry(l.txBox);
  monitor_->setGeometry(l.monitorScreen);
  for (std::size_t i = 0; i < kButtonRow.size(); ++i) {
    // at() would throw for an unknown id, but the constructor has entered one control for each id
    // of kButtonRow.
    controls_.at(kButtonRow[i])->setGeometry(l.buttons[i]);
  }
  track_->setGeometry(l.trackBar);
  for (QTextEdit* pane : {rx_, monitor_}) {
    // Moves the pane one page down after its height changed. The scroll bar stops at its maximum,
    // so a pane less than a page from the end lands on the end.
    pane->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  }
}

void ClientArea::resizeEvent(QResizeEvent*) {
  // The new buffer starts with undefined pixels and must have the widget's size before
  // RenderDisplay fills it.
  backBuffer_ = QImage(size(), QImage::Format_RGB32);
  LayOut();
  RenderDisplay();
}

DisplayInputs ClientArea::Inputs() const {
  const Receiver& rx = station_.Rx();
  DisplayInputs in;
  in.smoothed = rx.FrontEnd().Smoothed();
  in.peakMarkers = rx.FrontEnd().PeakMarkers();
  in.signalLevel = rx.Decoder().SignalLevel();
  in.squelchLevel = rx.Decoder().SquelchLevel();
  in.symbolRunAverage = rx.FrontEnd().SymbolRunAverage();
  // An atomic read of one value: relaxed order gives a whole number but no ordering against the
  // other fields gathered here.
  in.centreOffset = station_.Modem().centreOffset.load(std::memory_order_relaxed);
  in.brightness = station_.Settings().waterfallBrightness;
  in.blue = station_.Opts().waterfallColour == WaterfallColour::kBlue;
  in.symbolMarker = station_.Opts().symbolMarker;
  return in;
}

void ClientArea::RenderDisplay() {
  // Before the first resize, or at zero size, there is no image. Such a call adds no waterfall
  // line and is not counted in draws_.
  if (backBuffer_.isNull()) return;
  DrawDisplay(backBuffer_, waterfall_, Inputs(), fonts_);
  ++draws_;
}

void ClientArea::DisplayTick() {
  RenderDisplay();
  const int e = height() - kDesignHeight;
  // update() only queues a repaint. The paintEvent that follows meets the display region and
  // renders again, so a visible tick advances the waterfall twice.
  update(WaterfallArea(e));
  update(SpeedBarArea(e));
}

void ClientArea::paintEvent(QPaintEvent* event) {
  // Only a repaint of the display itself draws (and so advances the waterfall); the
  // children's own repaints must not add lines.
  const int e = height() - kDesignHeight;
  // Two bands count as the display: 370 pixels wide for 160 rows from e + 362, and the full width
  // for 32 rows from e + 486.
  const QRegion display =
      QRegion(QRect(0, e + 362, 370, 160)) + QRegion(QRect(0, e + 486, width(), 32));
  if (event->region().intersects(display)) RenderDisplay();
  QPainter p(this);
  // Source and target are the same rectangle because the buffer has the widget's size.
  for (const QRect& r : event->region()) p.drawImage(r, backBuffer_, r);
}

void ClientArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const int origin = height() - kDesignHeight;
  // The signal carries the height without the window's extra rows: with origin 100, a click at y
  // 520 emits 420, the scale on which the meter is drawn.
  if (OnSquelchMeter(at.x(), at.y(), origin)) emit squelchClicked(at.y() - origin);
}

}  // namespace dalmire
