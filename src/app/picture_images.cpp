/*
 * Draws button faces and menu icons with QPainter instead of loading image files. For a button,
 * LookOf turns control and state into a label and two colours, and ControlPicture paints them as a
 * shaded, rounded face. InitialPicture must agree with LookOf on which states a control has.
 * CommandIcon works on its own, from a name that selects the colour and a character that is drawn
 * in white.
 */
#include "app/picture_images.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstring>

#include "station/control_ids.h"

namespace dalmire {

namespace {

// What differs between the button pictures; size, shading and font are shared and live in
// ControlPicture.
struct Look {
  const char* label;
  QColor face;
  QColor text;
};

const QColor kOffFace(72, 72, 80);
const QColor kOffText(170, 170, 170);

// Only kIdActive tests for kGreen. For the other controls that state is simply not kOn, so they
// fall back to the grey off look. An unknown control gets a grey face without a label.
Look LookOf(int control, PictureState state) {
  const bool on = state == PictureState::kOn;
  switch (control) {
    case kIdTx:
      return on ? Look{"TX", QColor(220, 30, 30), Qt::white} : Look{"TX", kOffFace, kOffText};
    case kIdRx:
      return on ? Look{"RX", QColor(40, 170, 60), Qt::white} : Look{"RX", kOffFace, kOffText};
    case kIdPause:
      return on ? Look{"PAUSE", QColor(240, 190, 40), Qt::black}
                : Look{"PAUSE", kOffFace, kOffText};
    case kIdQtc:
      return on ? Look{"QTC", QColor(255, 230, 90), Qt::black} : Look{"QTC", kOffFace, kOffText};
    case kIdQth:
      return on ? Look{"QTH", QColor(255, 230, 90), Qt::black} : Look{"QTH", kOffFace, kOffText};
    case kIdActive:
      if (state == PictureState::kGreen) return {"ACTIVE", QColor(40, 200, 70), Qt::black};
      return on ? Look{"ACTIVE", QColor(120, 200, 255), Qt::black}
                : Look{"ACTIVE", kOffFace, kOffText};
    case kIdSave:
      return on ? Look{"SAVE", QColor(255, 120, 0), Qt::black} : Look{"SAVE", kOffFace, kOffText};
    case kIdSound:
      return on ? Look{"SOUND", QColor(170, 120, 255), Qt::white}
                : Look{"SOUND", kOffFace, kOffText};
    case kIdMsgRx:
      return on ? Look{"MSG", QColor(230, 20, 20), Qt::white} : Look{"MSG", kOffFace, kOffText};
    default:
      return {"", kOffFace, kOffText};
  }
}

}  // namespace

// The receive and activity controls start lit, every other one dark.
PictureState InitialPicture(int control) {
  switch (control) {
    case kIdRx:
    case kIdActive:
      return PictureState::kOn;
    default:
      return PictureState::kOff;
  }
}

QPixmap ControlPicture(int control, PictureState state) {
  const Look look = LookOf(control, state);
  QPixmap pixmap(kButtonPictureWidth, kButtonPictureHeight);
  pixmap.fill(QColor(64, 64, 64));
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient face(0, 0, 0, kButtonPictureHeight);
  face.setColorAt(0.0, look.face.lighter(135));
  face.setColorAt(1.0, look.face.darker(115));
  p.setBrush(face);
  p.setPen(QPen(look.face.darker(180), 1));
  // The half-pixel offset puts the one-pixel outline on pixel centres, which keeps it sharp under
  // antialiasing: the frame runs from 0.5 to 57.5 across and from 0.5 to 23.5 down.
  p.drawRoundedRect(QRectF(0.5, 0.5, kButtonPictureWidth - 1, kButtonPictureHeight - 1), 4, 4);
  QFont font(QStringList{"Arial", "Liberation Sans", "DejaVu Sans"});
  // Labels of five or more characters, such as "PAUSE" and "ACTIVE", take the smaller size to fit
  // the width; "SAVE" has exactly four and keeps 13 pixels.
  font.setPixelSize(std::strlen(look.label) > 4 ? 11 : 13);
  font.setBold(true);
  p.setFont(font);
  p.setPen(look.text);
  p.drawText(QRect(0, 0, kButtonPictureWidth, kButtonPictureHeight), Qt::AlignCenter,
             QString::fromLatin1(look.label));
  return pixmap;
}

// The name must not be null, since a std::string is built from it. A name that none of the tests
// below match keeps the blue.
QIcon CommandIcon(const char* picture, char character) {
  // Queries blue, speed and activation orange, files green, alerts and relays red,
  // pictures purple.
  const std::string name = picture;
  QColor colour(40, 90, 200);
  if (name == "SLOW_DOWN" || name == "SPEED_UP" || name == "ACTIVE") colour = QColor(220, 130, 20);
  if (name == "PUT_FILE" || name == "GET_FILE") colour = QColor(30, 150, 60);
  if (name == "SEND_ALERT" || name == "RELAY" || name == "RELAY_LATER")
    colour = QColor(200, 40, 40);
  if (name == "SEND_IMAGE") colour = QColor(140, 60, 190);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(colour);
  p.setPen(colour.darker(150));
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
  QFont font(QStringList{"DejaVu Sans Mono", "Liberation Mono", "Courier New"});
  font.setPixelSize(13);
  font.setBold(true);
  // Centred by the character's own outline, not by the line box: "_" lies below the
  // baseline and would fall out of the picture.
  QPainterPath glyph;
  glyph.addText(0, 0, font, QString(QChar::fromLatin1(character)));
  const QRectF bounds = glyph.boundingRect();
  // Moves the centre of the outline to (8, 8), the middle of the 16-pixel icon: an outline centred
  // on (4, -5) is shifted by (4, 13).
  p.translate(8 - bounds.center().x(), 8 - bounds.center().y());
  // Without a pen only the inside is filled; an outline stroke would thicken the small character.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(glyph);
  return QIcon(pixmap);
}

}  // namespace dalmire
