/*
 * Mirrors one text model in a plain-text editor, with edits flowing both ways. Refresh takes a
 * snapshot of the model and patches the document, while OnContentsChanged and OnCursorMoved send
 * the operator's changes back. Both text directions go through Difference, so just the stretch
 * that differs is replaced. The flag refreshing_ keeps the signals raised by a refresh from
 * returning to the model as edits. The version each call returns lets ModelChanged recognise the
 * widget's own change and skip the refresh.
 */
#include "app/tx_box_widget.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "app/cp1252_text.h"

namespace dalmire {

namespace {

struct Delta {
  qsizetype position = 0;
  qsizetype removed = 0;
  QString inserted;
};

// The one edit that turns `before` into `after`: their common start and end stay.
Delta Difference(const QString& before, const QString& after) {
  const qsizetype shorter = std::min(before.size(), after.size());
  qsizetype head = 0;
  while (head < shorter && before[head] == after[head]) ++head;
  qsizetype tail = 0;
  // The tail may not reach into the head, or repeated characters would count twice. From "aa" to
  // "aaa" the head takes 2, leaving no room for a tail: position 2, nothing removed, "a" inserted.
  while (tail < shorter - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
    ++tail;
  }
  return {head, before.size() - head - tail, after.mid(head, after.size() - head - tail)};
}

}  // namespace

TxBoxWidget::TxBoxWidget(TxBox& model, const ModemFlags& flags, QWidget* parent)
    : QPlainTextEdit(parent), model_(model), flags_(flags) {
  setObjectName(QStringLiteral("TxBox"));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setTabChangesFocus(false);
  // With undo on, the editor would also record the changes Refresh makes, and an undo could bring
  // back text the model has already dropped.
  document()->setUndoRedoEnabled(false);
  connect(document(), &QTextDocument::contentsChanged, this, &TxBoxWidget::OnContentsChanged);
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, &TxBoxWidget::OnCursorMoved);
  connect(this, &QPlainTextEdit::selectionChanged, this, &TxBoxWidget::OnCursorMoved);
  Refresh();
}

void TxBoxWidget::ModelChanged(std::uint64_t version) {
  // Our own last edit may already carry bytes the transmitter took before it; those still
  // show here until a refresh.
  if (version != ownVersion_ || model_.Taken() != takenSeen_) Refresh();
}

void TxBoxWidget::Refresh() {
  // Text, selection, taken count and version come from one snapshot, so they describe the same
  // state of the model.
  const TxBox::Snapshot snapshot = model_.GetSnapshot();
  const QString text = PaneToQt(snapshot.text);
  refreshing_ = true;
  QTextCursor cursor(document());
  const QString current = document()->toRawText();
  if (current != text) {
    // Raw text holds one character per cursor position, so these offsets serve directly as
    // document positions.
    const Delta d = Difference(current, text);
    cursor.setPosition(static_cast<int>(d.position));
    cursor.setPosition(static_cast<int>(d.position + d.removed), QTextCursor::KeepAnchor);
    cursor.insertText(d.inserted);
  }
  const int length = static_cast<int>(text.size());
  // Positions are held to the text's length because QTextCursor refuses one outside the document.
  // The anchor goes to `from` and the caret to `to`.
  cursor.setPosition(std::min(static_cast<int>(snapshot.selection.from), length));
  cursor.setPosition(std::min(static_cast<int>(snapshot.selection.to), length),
                     QTextCursor::KeepAnchor);
  setTextCursor(cursor);
  refreshing_ = false;
  shown_ = text;
  takenSeen_ = snapshot.taken;
  ownVersion_ = snapshot.version;
}

void TxBoxWidget::OnContentsChanged() {
  if (refreshing_) return;
  const QString now = document()->toRawText();
  // Qt also signals contentsChanged for changes of format alone; these leave the text equal and
  // send no edit.
  if (now == shown_) return;
  const Delta d = Difference(shown_, now);
  shown_ = now;
  // The offsets count in the text shown here, which can still hold characters the transmitter has
  // since taken; takenSeen_ tells the model which state they refer to.
  ownVersion_ =
      model_.ApplyEdit(static_cast<std::size_t>(d.position), static_cast<std::size_t>(d.removed),
                       QtToPane(d.inserted), takenSeen_);
}

void TxBoxWidget::OnCursorMoved() {
  if (refreshing_) return;
  const QTextCursor cursor = textCursor();
  // Anchor and caret go over unsorted, so after a backward selection the first value is the
  // larger.
  ownVersion_ = model_.SetSelection(static_cast<std::size_t>(cursor.anchor()),
                                    static_cast<std::size_t>(cursor.position()), takenSeen_);
}

void TxBoxWidget::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit enterPressed();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    emit escapePressed();
    return;
  }
  // While a picture is on the air nothing may be typed into the box, since any text
  // would go out in its place; moving and deleting stay possible.
  const bool deletion = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
  if (ImageOnAir() && !deletion && !text.isEmpty() && !event->matches(QKeySequence::Copy)) {
    bool printable = false;
    for (const QChar c : text) printable = printable || c.isPrint() || c == u'\t';
    // Ctrl+V arrives as a control character, which isn't printable, so paste needs its own test. A
    // paste key with empty text passes here and is stopped in insertFromMimeData.
    if (printable || event->matches(QKeySequence::Paste)) return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TxBoxWidget::insertFromMimeData(const QMimeData* source) {
  if (ImageOnAir()) return;
  QPlainTextEdit::insertFromMimeData(source);
}

void TxBoxWidget::dropEvent(QDropEvent* event) {
  if (ImageOnAir()) return;
  QPlainTextEdit::dropEvent(event);
}

}  // namespace dalmire
