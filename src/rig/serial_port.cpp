/*
 * Opens serial ports through Qt and wraps each in the SerialLine interface that the keyer uses.
 * OpenComPort translates the plain settings into Qt's values, opens and sets up the port, then
 * hands it to a QtSerialLine, which owns it and closes it when destroyed. ListSerialPorts and
 * ResolvePortPath supply names as full paths, the form OpenComPort hands to Qt.
 */
#include "rig/serial_port.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <cctype>
#include <optional>

namespace dalmire {

namespace {

// The empty result for other letters, including the '\0' that stands for an empty parity setting,
// makes OpenComPort refuse the settings instead of guessing.
std::optional<QSerialPort::Parity> ParityOf(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'E':
      return QSerialPort::EvenParity;
    case 'N':
      return QSerialPort::NoParity;
    case 'O':
      return QSerialPort::OddParity;
    default:
      return std::nullopt;
  }
}

std::optional<QSerialPort::StopBits> StopBitsOf(int count) {
  if (count == 1) return QSerialPort::OneStop;
  if (count == 2) return QSerialPort::TwoStop;
  return std::nullopt;
}

std::optional<QSerialPort::DataBits> DataBitsOf(int count) {
  switch (count) {
    case 5:
      return QSerialPort::Data5;
    case 6:
      return QSerialPort::Data6;
    case 7:
      return QSerialPort::Data7;
    case 8:
      return QSerialPort::Data8;
    default:
      return std::nullopt;
  }
}

QSerialPort::FlowControl FlowOf(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'R':
      return QSerialPort::HardwareControl;
    case 'X':
      return QSerialPort::SoftwareControl;
    default:
      // Linux serial drivers have no DTR/DSR handshake; "D" runs without one.
      return QSerialPort::NoFlowControl;
  }
}

class QtSerialLine final : public SerialLine {
 public:
  QtSerialLine(std::unique_ptr<QSerialPort> port, int writeTimeoutMs)
      : port_(std::move(port)), writeTimeoutMs_(writeTimeoutMs) {}
  ~QtSerialLine() override { port_->close(); }

  bool SetDtr(bool on) override { return port_->setDataTerminalReady(on); }
  bool SetRts(bool on) override { return port_->setRequestToSend(on); }

  void Write(std::span<const std::uint8_t> bytes) override {
    port_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // QSerialPort only queues the bytes in write, and no event loop runs here to send them, so the
    // loop waits for them. One deadline covers the whole command: with 50 ms, a first wait of 30
    // ms leaves 20 ms for the next.
    const QDeadlineTimer deadline(writeTimeoutMs_);
    while (port_->bytesToWrite() > 0 && !deadline.hasExpired()) {
      port_->waitForBytesWritten(static_cast<int>(deadline.remainingTime()));
    }
    // A port that did not take its bytes in time never holds the caller up again: what is
    // left is dropped rather than queued behind the next command.
    if (port_->bytesToWrite() > 0) port_->clear(QSerialPort::Output);
    // A timed-out wait leaves an error set on the port; it is cleared so that it does not carry
    // over to later calls.
    port_->clearError();
  }

 private:
  std::unique_ptr<QSerialPort> port_;
  int writeTimeoutMs_;
};

}  // namespace

ComPortSettings DialogPortSettings(std::string path, int baudRate, int dataBits, int stopBits,
                                   char parity) {
  ComPortSettings s;
  s.path = std::move(path);
  s.baudRate = baudRate;
  s.dataBits = dataBits;
  s.stopBits = stopBits;
  s.parity = parity;
  s.handshake = 'N';
  s.readTimeoutMs = 50;
  s.writeTimeoutMs = 50;
  s.inputQueue = 512;
  s.outputQueue = 512;
  return s;
}

std::vector<std::string> ListSerialPorts() {
  std::vector<std::string> names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    // The full path, such as /dev/ttyUSB0, so that ResolvePortPath returns it unchanged.
    names.push_back(info.systemLocation().toStdString());
  }
  return names;
}

std::string ResolvePortPath(const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  return "/dev/" + name;
}

std::unique_ptr<SerialLine> OpenComPort(const ComPortSettings& settings) {
  const auto parity = ParityOf(settings.parity);
  const auto stopBits = StopBitsOf(settings.stopBits);
  const auto dataBits = DataBitsOf(settings.dataBits);
  // Checked before the device is touched, so unusable settings cannot open a port or disturb its
  // control lines.
  if (!parity || !stopBits || !dataBits || settings.baudRate <= 0) return nullptr;

  auto port = std::make_unique<QSerialPort>();
  // A full path keeps Qt from reading the name as one under /dev.
  port->setPortName(QString::fromStdString(settings.path));
  // Exclusive: Qt locks the port and asks the driver for sole use.
  if (!port->open(QIODevice::ReadWrite)) return nullptr;
  // Qt applies these to the open device, so a driver can refuse one here; returning then destroys
  // the port, which closes it.
  const bool ok = port->setBaudRate(settings.baudRate) && port->setDataBits(*dataBits) &&
                  port->setParity(*parity) && port->setStopBits(*stopBits) &&
                  port->setFlowControl(FlowOf(settings.handshake));
  if (!ok) return nullptr;
  if (settings.inputQueue > 0) port->setReadBufferSize(settings.inputQueue);
  return std::make_unique<QtSerialLine>(std::move(port), settings.writeTimeoutMs);
}

}  // namespace dalmire
