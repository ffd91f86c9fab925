/*
 * Builds the station's dialogs in code and carries their values between the widgets and the
 * station's data. The identity and sound-card dialogs just hold a choice that the caller reads
 * back afterwards. The PTT/CAT dialog works on live objects: it hands choices to KeyingSetup,
 * writes the Hamlib fields into the caller's RigSettings, and can key the radio for a timed test
 * that must be ended even if the dialog goes first. The two viewers share FrameViewer for their
 * window, and ReadTextFile turns a file's bytes into text fit for one.
 */
#include "app/dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <array>
#include <fstream>
#include <iterator>

#include "app/cp1252_text.h"
#include "rig/cat_commands.h"

namespace dalmire {

namespace {

// Dialog units of an 8-point Tahoma dialog, in pixels.
QRect Units(int x, int y, int w, int h) {
  // Integer arithmetic drops the fraction: 200 by 60 units become 300 by 97 pixels, since 60 * 13
  // / 8 is 97.5.
  return QRect(x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8);
}

QFont DialogFont() {
  QFont font(QStringList{"Tahoma", "DejaVu Sans", "Liberation Sans"});
  font.setPointSize(8);
  return font;
}

// One row for each keying radio button. MakeKeyingWays keeps the order of the table, so a row's
// index is also its index in the array the PttCatDialog constructor lays out.
struct KeyingWayButton {
  KeyingChoice choice;
  const char* text;
  const char* name;
};
// In the order shown; the last two only when the dialog has a rig to set.
constexpr KeyingWayButton kKeyingWays[] = {
    {KeyingChoice::kPtt, "Use PTT", "radio4007"},
    {KeyingChoice::kCat, "Use CAT", "radio4006"},
    {KeyingChoice::kCatFromFile, "Use CAT commands from file", "radio4008"},
    {KeyingChoice::kHamlib, "Use Hamlib", "radioHamlib"},
    {KeyingChoice::kVox, "No keying (VOX)", "radioVox"},
};

}  // namespace

// Places its controls at fixed positions instead of through a layout. Exactly one of line_ and
// lines_ is created, depending on field.multiLine, and the other stays null; Text and SetText rely
// on that to pick the edit control.
IdentityDialog::IdentityDialog(const OperatorUi::FieldDialog& field,
                               std::function<void(bool)> onProp) {
  setWindowTitle(QString::fromStdString(field.caption));
  setObjectName(QStringLiteral("dialog%1").arg(field.resource));
  setFont(DialogFont());
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
  setFixedSize(Units(0, 0, 200, 60).size());

  auto* prompt = new QLabel(QString::fromStdString(field.prompt), this);
  prompt->setWordWrap(true);
  // This resource gets a prompt box 21 units high instead of 11, and its multi-line edit starts at
  // 26 instead of 16 to make room.
  if (field.resource == 1012) {
    prompt->setGeometry(Units(10, 5, 130, 21));
  } else {
    prompt->setGeometry(Units(10, 5, 130, 11));
  }
  const QString value = PaneToQt(field.value);
  if (field.multiLine) {
    lines_ = new QPlainTextEdit(this);
    lines_->setObjectName(QStringLiteral("edit%1").arg(field.resource));
    lines_->setGeometry(field.resource == 1012 ? Units(12, 26, 120, 20) : Units(12, 16, 120, 32));
    lines_->setPlainText(value);
    // Tab moves on to the buttons instead of putting a tab character in the text.
    lines_->setTabChangesFocus(true);
    lines_->setFocus();
  } else {
    line_ = new QLineEdit(this);
    line_->setObjectName(QStringLiteral("edit%1").arg(field.resource));
    line_->setGeometry(Units(10, 25, 100, 11));
    line_->setText(value);
    line_->setFocus();
  }
  // The prompt wraps in the font actually used: its last line must not hide under the
  // edit box, which moves down (and the dialog grows) as far as needed.
  const int needed = prompt->heightForWidth(prompt->width());
  QWidget* edit = field.multiLine ? static_cast<QWidget*>(lines_) : line_;
  // How far the edit must drop to leave 2 pixels under the prompt. In the single-line form the
  // prompt starts at pixel 8 and the edit at 40, so a wrapped prompt 39 pixels high gives 8 + 39 +
  // 2 - 40 = 9: the edit moves down 9 and the dialog grows from 97 to 106. Zero or less means the
  // edit already clears the prompt.
  const int below = prompt->y() + needed + 2 - edit->y();
  if (needed > prompt->height()) prompt->resize(prompt->width(), needed);
  if (below > 0) {
    edit->move(edit->x(), edit->y() + below);
    setFixedHeight(height() + below);
  }
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setGeometry(Units(150, 18, 40, 14));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setGeometry(Units(150, 34, 40, 14));
  // In the multi-line form Return belongs to the text, so OK is made the default button only for a
  // single line.
  ok->setDefault(!field.multiLine);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  if (field.hasProp) {
    prop_ = new QCheckBox(QStringLiteral("PROP"), this);
    prop_->setGeometry(Units(150, 5, 52, 10));
    prop_->setChecked(field.prop);
    // clicked fires for the operator's click and not for setChecked, so showing the stored state
    // does not call onProp. An empty onProp is allowed.
    connect(prop_, &QCheckBox::clicked, this, [onProp = std::move(onProp)](bool on) {
      if (onProp) onProp(on);
    });
  }
}

QString IdentityDialog::Text() const {
  return lines_ != nullptr ? lines_->toPlainText() : line_->text();
}

void IdentityDialog::SetText(const QString& text) {
  if (lines_ != nullptr) {
    lines_->setPlainText(text);
  } else {
    line_->setText(text);
  }
}

// Each item carries its device index as data, because a position in one of these lists need not
// equal the index in the station's list.
SoundcardDialog::SoundcardDialog(const std::vector<Entry>& inputs,
                                 const std::vector<Entry>& outputs, int input, int output,
                                 QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("SELECT SOUNDCARD"));
  setObjectName(QStringLiteral("dialog1005"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  input_ = new QComboBox(this);
  input_->setObjectName(QStringLiteral("list4011"));
  output_ = new QComboBox(this);
  output_->setObjectName(QStringLiteral("list4012"));
  for (const Entry& e : inputs) input_->addItem(QString::fromStdString(e.name), e.device);
  for (const Entry& e : outputs) output_->addItem(QString::fromStdString(e.name), e.device);
  // findData returns -1 for a device that is not offered; the list then shows no selection and
  // Input() reports -1. The items must be in place before this search.
  input_->setCurrentIndex(input_->findData(input));
  output_->setCurrentIndex(output_->findData(output));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Input"), input_);
  form->addRow(QStringLiteral("Output"), output_);
  auto* ok = new QPushButton(QStringLiteral("OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  setMinimumWidth(420);
}

// With both keying and rig given, the dialog also gets the last two keying ways, the Hamlib group
// and the test button. Otherwise models_ and the other Hamlib pointers stay null, which
// TakeHamlibFields checks.
PttCatDialog::PttCatDialog(KeyingSetup& logic, QWidget* parent, RadioKeying* keying,
                           RigSettings* rig)
    : QDialog(parent), logic_(logic), keying_(keying), rig_(rig) {
  setWindowTitle(QStringLiteral("PTT/CAT settings"));
  setObjectName(QStringLiteral("dialog1004"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);

  // Creates ports_ and rigs_, which have no initial value and are put in the form just below.
  MakePortLists();
  const std::array<QRadioButton*, 5> ways = MakeKeyingWays();
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Comport"), ports_);
  form->addRow(QStringLiteral("Rig address (ICOM radios)"), rigs_);
  auto* choices = new QVBoxLayout;
  choices->addWidget(ways[0]);
  choices->addWidget(ways[1]);
  choices->addWidget(ways[2]);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(choices);

  if (keying_ != nullptr && rig_ != nullptr) {
    choices->addWidget(ways[3]);
    choices->addWidget(ways[4]);
    AddHamlibGroup(layout);
    AddTestPtt(layout);
  }
  AddApplyCancel(layout);
  setMinimumWidth(380);
}

void PttCatDialog::MakePortLists() {
  ports_ = new QComboBox(this);
  ports_->setObjectName(QStringLiteral("list4004"));
  for (const auto& name : logic_.PortNames()) ports_->addItem(QString::fromStdString(name));
  // Set after the names are added, since an index into an empty list selects nothing.
  ports_->setCurrentIndex(logic_.InitialPort());
  rigs_ = new QComboBox(this);
  rigs_->setObjectName(QStringLiteral("list4005"));
  for (const char* rig : kRigList) rigs_->addItem(QString::fromLatin1(rig));
  rigs_->setCurrentIndex(logic_.InitialRig());
}

std::array<QRadioButton*, 5> PttCatDialog::MakeKeyingWays() {
  const KeyingChoice current = logic_.Choice();
  std::array<QRadioButton*, std::size(kKeyingWays)> buttons{};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const KeyingWayButton& way = kKeyingWays[i];
    buttons[i] = new QRadioButton(QString::fromLatin1(way.text));
    buttons[i]->setObjectName(QString::fromLatin1(way.name));
    // Setting the check mark does not emit clicked, so opening the dialog never calls Choose by
    // itself.
    buttons[i]->setChecked(way.choice == current);
    // A choice takes effect at once, whether or not Apply follows.
    connect(buttons[i], &QRadioButton::clicked, this,
            [this, choice = way.choice] { logic_.Choose(choice); });
  }
  return buttons;
}

void PttCatDialog::AddHamlibGroup(QVBoxLayout* layout) {
  allModels_ = HamlibModels();
  auto* search = new QLineEdit(this);
  search->setObjectName(QStringLiteral("hamlibSearch"));
  search->setPlaceholderText(QStringLiteral("maker or model, e.g. icom 7300"));
  search->setClearButtonEnabled(true);
  models_ = new QComboBox(this);
  models_->setObjectName(QStringLiteral("hamlibModel"));
  // Needs allModels_ and models_ in place. With nothing selected yet, this first fill looks for
  // rig_->model and shows the whole list.
  FillModels({});
  connect(search, &QLineEdit::textChanged, this, &PttCatDialog::FillModels);
  rigPort_ = new QComboBox(this);
  rigPort_->setObjectName(QStringLiteral("hamlibPort"));
  rigPort_->setEditable(true);
  for (const auto& name : logic_.PortNames()) rigPort_->addItem(QString::fromStdString(name));
  rigPort_->addItem(QStringLiteral("localhost:4532"));
  // The list is editable, so a stored port that is not among the entries still appears as typed
  // text.
  rigPort_->setCurrentText(QString::fromStdString(rig_->port));
  rigPort_->setToolTip(QStringLiteral("A serial device, or host:port of rigctld (model 2)"));
  rigSpeed_ = new QComboBox(this);
  rigSpeed_->setObjectName(QStringLiteral("hamlibSpeed"));
  rigSpeed_->addItem(QStringLiteral("Rig default"), 0);
  for (const int baud : {4800, 9600, 19200, 38400, 57600, 115200}) {
    rigSpeed_->addItem(QString::number(baud), baud);
  }
  // A speed that is not listed makes findData return -1, which is raised to 0, the "Rig default"
  // entry.
  rigSpeed_->setCurrentIndex(std::max(0, rigSpeed_->findData(rig_->speed)));
  auto* group = new QGroupBox(QStringLiteral("Hamlib"), this);
  auto* hamlibForm = new QFormLayout(group);
  hamlibForm->addRow(QStringLiteral("Search"), search);
  hamlibForm->addRow(QStringLiteral("Rig model"), models_);
  hamlibForm->addRow(QStringLiteral("Port"), rigPort_);
  hamlibForm->addRow(QStringLiteral("Serial speed"), rigSpeed_);
  layout->addWidget(group);
}

void PttCatDialog::AddTestPtt(QVBoxLayout* layout) {
  testButton_ = new QPushButton(QStringLiteral("&Test PTT"), this);
  testButton_->setObjectName(QStringLiteral("testPtt"));
  testResult_ = new QLabel(this);
  testResult_->setObjectName(QStringLiteral("testPttResult"));
  testResult_->setWordWrap(true);
  connect(testButton_, &QPushButton::clicked, this, &PttCatDialog::TestPtt);
  auto* test = new QHBoxLayout;
  test->addWidget(testButton_);
  // The stretch factor gives the result text the width left beside the button, and long answers
  // wrap there.
  test->addWidget(testResult_, 1);
  layout->addLayout(test);
}

void PttCatDialog::AddApplyCancel(QVBoxLayout* layout) {
  auto* apply = new QPushButton(QStringLiteral("Apply"));
  apply->setObjectName(QStringLiteral("button1"));
  apply->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("button342"));
  // Goes to this class's Apply rather than straight to accept, so the dialog closes only when the
  // settings were taken.
  connect(apply, &QPushButton::clicked, this, &PttCatDialog::Apply);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(apply);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
}

PttCatDialog::~PttCatDialog() {
  // The flag is set only between the start of a serial test and its timer. That timer is bound to
  // this dialog and dies with it, so the radio has to be unkeyed here. A Hamlib test needs
  // nothing, as its worker unkeys.
  if (serialTestKeyed_) logic_.TestEnd();
}

int SoundcardDialog::Input() const {
  // Without the index test, an empty selection would convert to 0, which could be taken for a real
  // device.
  return input_->currentIndex() >= 0 ? input_->currentData().toInt() : -1;
}

int SoundcardDialog::Output() const {
  return output_->currentIndex() >= 0 ? output_->currentData().toInt() : -1;
}

// Rebuilds the model list for the search text and tries to keep the current selection. Runs once
// while the group is built and then at each change of the search field.
void PttCatDialog::FillModels(const QString& search) {
  // Every word typed must appear in "maker model number", letter case ignored.
  const QStringList words = search.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Read before clear(), which would lose it. When the last search matched nothing there is no
  // selection, and the model in the settings is looked for instead.
  const int wanted = models_->currentIndex() >= 0 ? models_->currentData().toInt() : rig_->model;
  // Stops the list from reporting every clear, insertion and selection of the rebuild to its
  // listeners.
  const QSignalBlocker block(models_);
  models_->clear();
  for (const auto& m : allModels_) {
    const QString text =
        QString::fromStdString(m.maker + " " + m.name) + QStringLiteral(" (%1)").arg(m.model);
    // An empty search has no words, so this stays true and all models are listed. For "icom 7300"
    // both words must occur, in any order, so "Icom IC-7300" matches.
    bool all = true;
    for (const auto& w : words) all = all && text.contains(w, Qt::CaseInsensitive);
    if (all) models_->addItem(text, m.model);
  }
  const int at = models_->findData(wanted);
  // If the wanted model was filtered out, the first match is selected; with no match at all the
  // list has no selection.
  models_->setCurrentIndex(at >= 0 ? at : (models_->count() > 0 ? 0 : -1));
}

// Copies the Hamlib fields straight into the caller's settings. Does nothing in a dialog without
// that group, and keeps the old model when the search leaves nothing selected.
void PttCatDialog::TakeHamlibFields() {
  if (models_ == nullptr) return;
  if (models_->currentIndex() >= 0) rig_->model = models_->currentData().toInt();
  rig_->port = rigPort_->currentText().trimmed().toStdString();
  rig_->speed = rigSpeed_->currentData().toInt();
}

void PttCatDialog::Apply() {
  // Done before the logic runs, so the rig settings keep the new values even when Apply fails and
  // the dialog stays open.
  TakeHamlibFields();
  const int port = ports_->currentIndex();
  const std::string name =
      port >= 0 ? logic_.PortNames()[static_cast<std::size_t>(port)] : std::string();
  // On failure the operator has been told and the dialog stays open.
  if (logic_.Apply(name, rigs_->currentIndex())) accept();
}

// Runs a keying test with the values now shown, without needing Apply first. It ends in one of
// three ways: an immediate answer, a polled Hamlib result, or a serial test closed by a timer.
void PttCatDialog::TestPtt() {
  TakeHamlibFields();
  const int port = ports_->currentIndex();
  const std::string name =
      port >= 0 ? logic_.PortNames()[static_cast<std::size_t>(port)] : std::string();
  testResult_->setText(QStringLiteral("Keying for %1 s…").arg(kTestPttSeconds));
  // A returned text means the test is already over and is its outcome, so the button stays
  // enabled. No value means the test is under way.
  if (const auto now = logic_.TestBegin(name, rigs_->currentIndex())) {
    testResult_->setText(QString::fromStdString(*now));
    return;
  }
  // Keeps a second test from starting over this one; both paths below enable the button again once
  // the result is in.
  testButton_->setEnabled(false);
  if (logic_.Choice() == KeyingChoice::kHamlib) {
    // The worker keys, waits and unkeys; the answer is polled for here.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll] {
      const auto result = keying_->hamlib.TakeTestResult();
      if (!result) return;
      // The timer is inside its own timeout signal here, so it is deleted later, from the event
      // loop, rather than at once.
      poll->deleteLater();
      testResult_->setText(QString::fromStdString(result->second));
      testButton_->setEnabled(true);
    });
    poll->start(100);
    return;
  }
  // From here until the timer fires, the destructor is responsible for ending the test.
  serialTestKeyed_ = true;
  QTimer::singleShot(kTestPttSeconds * 1000, this, [this] {
    // Cleared as the test is ended, so the destructor will not call TestEnd a second time. With
    // the dialog as context, this callback cannot run after the dialog is gone.
    serialTestKeyed_ = false;
    testResult_->setText(QString::fromStdString(logic_.TestEnd()));
    testButton_->setEnabled(true);
  });
}

namespace {

// A viewer window: its view above a Close button; it goes away when closed.
void FrameViewer(QDialog& dialog, QWidget* view, QSize size) {
  // Qt deletes the dialog when it closes, so a viewer has to be created with new and its pointer
  // not used afterwards.
  dialog.setAttribute(Qt::WA_DeleteOnClose);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  // The Close button has the reject role, so the box announces it through rejected.
  QObject::connect(close, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(view);
  layout->addWidget(close);
  dialog.resize(size);
}

}  // namespace

TextViewer::TextViewer(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(title);
  setObjectName(QStringLiteral("TextViewer"));
  view_ = new QPlainTextEdit(this);
  view_->setReadOnly(true);
  // Taken literally: any markup in a message or log shows as ordinary characters.
  view_->setPlainText(text);
  view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  FrameViewer(*this, view_, QSize(560, 420));
}

HelpBrowser::HelpBrowser(const std::filesystem::path& page, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("HelpBrowser"));
  view_ = new QTextBrowser(this);
  // Links between the pages stay here; a web address goes to the desktop, if it can.
  view_->setOpenExternalLinks(true);
  view_->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
  // setSource has loaded the page before sourceChanged is connected, so the first title is set by
  // hand. A page without a title shows its file name.
  const QString title = view_->documentTitle();
  setWindowTitle(title.isEmpty() ? QString::fromStdString(page.filename().string()) : title);
  connect(view_, &QTextBrowser::sourceChanged, this, [this] {
    // A later page without a title leaves the previous window title standing.
    if (!view_->documentTitle().isEmpty()) setWindowTitle(view_->documentTitle());
  });
  FrameViewer(*this, view_, QSize(720, 560));
}

// A longer file is cut at the limit without notice. An empty file gives an empty string, not the
// missing value that stands for failure.
std::optional<QString> ReadTextFile(const std::filesystem::path& file, std::size_t limit) {
  std::error_code ec;
  // Only plain files: a pipe or device left at the name would hang the window.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes(limit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(limit));
  // A file shorter than the limit ends the read early with the stream in a failed state; gcount
  // still tells how many bytes arrived, and the buffer shrinks to that.
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  QString text = PaneToQt(bytes);
  // A viewer shows line ends, not the zero-width marks the panes keep for them.
  text.remove(QChar(0x200B));
  return text;
}

}  // namespace dalmire
