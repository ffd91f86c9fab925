// The transmit box on screen: a view of the station's TxBox model. The operator's edits go
// to the model as deltas; the widget refreshes itself from the model when the transmitter
// or the station changed it. Enter and Escape never reach the text: they become the TX
// and RX commands.
#pragma once

#include <QPlainTextEdit>
#include <cstdint>

#include "modem/modem_settings.h"
#include "station/tx_box.h"

namespace dalmire {

class TxBoxWidget : public QPlainTextEdit {
  Q_OBJECT

 public:
  TxBoxWidget(TxBox& model, const ModemFlags& flags, QWidget* parent);

  // The model changed; `version` is the version it reached.
  void ModelChanged(std::uint64_t version);
  // Takes the model's text and selection whatever the widget holds.
  void Refresh();

 signals:
  void enterPressed();
  void escapePressed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void OnContentsChanged();
  void OnCursorMoved();
  bool ImageOnAir() const { return flags_.imageOnAir.load(std::memory_order_relaxed); }

  TxBox& model_;
  const ModemFlags& flags_;
  QString shown_;  // the widget's text as the model last heard of it
  std::uint64_t takenSeen_ = 0;
  std::uint64_t ownVersion_ = 0;
  bool refreshing_ = false;
};

}  // namespace dalmire
