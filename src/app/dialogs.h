// The station's small dialogs: the identity dialogs, the sound-card choice, the PTT/CAT
// settings, the alert window and the plain-text viewer.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBrowser>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rig/keying_setup.h"
#include "station/environment.h"

class QVBoxLayout;

namespace dalmire {

// One of the five identity dialogs: a prompt, an edit control, OK and Cancel, and for the
// sounding message the "PROP" box, which takes effect as soon as it is clicked.
class IdentityDialog : public QDialog {
  Q_OBJECT

 public:
  IdentityDialog(const OperatorUi::FieldDialog& field, std::function<void(bool)> onProp);
  QString Text() const;
  void SetText(const QString& text);
  QCheckBox* Prop() const { return prop_; }

 private:
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* lines_ = nullptr;
  QCheckBox* prop_ = nullptr;
};

// "SELECT SOUNDCARD": every device the audio library lists, for input and output.
class SoundcardDialog : public QDialog {
  Q_OBJECT

 public:
  // One entry of a list: the device's index in the station's list, and its name.
  struct Entry {
    int device = 0;
    std::string name;
  };
  // The Input list offers `inputs` (sources), the Output list `outputs` (sinks): a sink's
  // monitor is never offered as an output. `input` and `output` are device indices.
  SoundcardDialog(const std::vector<Entry>& inputs, const std::vector<Entry>& outputs, int input,
                  int output, QWidget* parent);
  // The chosen devices' indices in the station's list; -1 when none is chosen.
  int Input() const;
  int Output() const;
  QComboBox* InputList() const { return input_; }
  QComboBox* OutputList() const { return output_; }

 private:
  QComboBox* input_;
  QComboBox* output_;
};

// "PTT/CAT settings": the serial port, the rig and how to key it. The rules are the
// keying logic's; this only shows them.
class PttCatDialog : public QDialog {
  Q_OBJECT

 public:
  // With `keying` and `rig`, also "Use Hamlib" (the rig model searchable by maker and
  // model, its port and speed), "No keying (VOX)" and "Test PTT".
  PttCatDialog(KeyingSetup& logic, QWidget* parent, RadioKeying* keying = nullptr,
               RigSettings* rig = nullptr);
  // A serial test still keying when the dialog goes is ended here: never left keyed.
  ~PttCatDialog() override;
  QComboBox* Ports() const { return ports_; }
  QComboBox* Rigs() const { return rigs_; }
  QComboBox* HamlibModelList() const { return models_; }

 private:
  void MakePortLists();
  // PTT, CAT, CAT from file, Hamlib and VOX, the current one checked.
  std::array<QRadioButton*, 5> MakeKeyingWays();
  void AddHamlibGroup(QVBoxLayout* layout);
  void AddTestPtt(QVBoxLayout* layout);
  void AddApplyCancel(QVBoxLayout* layout);
  void Apply();
  void FillModels(const QString& search);
  void TakeHamlibFields();
  void TestPtt();

  KeyingSetup& logic_;
  RadioKeying* keying_;
  RigSettings* rig_;
  QComboBox* ports_;
  QComboBox* rigs_;
  QComboBox* models_ = nullptr;
  QComboBox* rigPort_ = nullptr;
  QComboBox* rigSpeed_ = nullptr;
  QLabel* testResult_ = nullptr;
  QPushButton* testButton_ = nullptr;
  std::vector<HamlibModel> allModels_;
  bool serialTestKeyed_ = false;
};

// A received message or a log, as plain text that cannot be edited.
class TextViewer : public QDialog {
  Q_OBJECT

 public:
  TextViewer(const QString& title, const QString& text, QWidget* parent);
  QPlainTextEdit* View() const { return view_; }

 private:
  QPlainTextEdit* view_;
};

// One of the program's own Help pages, with its links, for a desktop without a viewer.
class HelpBrowser : public QDialog {
  Q_OBJECT

 public:
  HelpBrowser(const std::filesystem::path& page, QWidget* parent);
  QTextBrowser* View() const { return view_; }

 private:
  QTextBrowser* view_;
};

// Reads at most `limit` bytes of a file as Windows-1252 text; nothing when it cannot be read.
std::optional<QString> ReadTextFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace dalmire
