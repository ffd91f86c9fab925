// dalmire-api-load: the network interface under load, measured on a real station.
//
// Starts dalmire-station on the practice band with --api in a folder of its own, has an
// operating client ask the robot Q0BOT again and again (each query after the answer to the
// one before), first with no watching client and then with fifty, and prints:
// - the station's CPU time (utime + stime of the whole process) over each run of queries,
//   as a share of one core;
// - whether every client got every rx and frame event, in the order the operating client
//   (the reference) got them;
// - how late: from the moment the station wrote the text to its standard output to the
//   moment each client had the event, and the spread between the first and the last client.
//
// The station writes the receive screen's text to standard output at the end of the same
// turn of its loop that publishes it to the interface, just after: the time the pipe hands
// it over is the time the interface was given it, late by that gap (well under a
// millisecond; a client ahead of the output is noted). Both times are CLOCK_MONOTONIC read
// here: the pipe's on a thread that only reads it, a client's when its socket hands over the
// message. Not measured: the hop before, from the receiver's thread to the station's loop,
// which takes decoded text at least every 10 ms (its poll period), for the terminal and the
// interface alike.
//
// Usage: dalmire-api-load DALMIRE_STATION [--queries N] [--clients N] [--rounds N] [--keep]
// More rounds alternate the two runs, so that a machine whose load drifts weighs on both.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A query and its answer take about 18 s at 6 baud; this is ample for a clear channel.
constexpr int kAnswerMs = 60000;

// steady_clock is CLOCK_MONOTONIC on Linux: one clock for the pipe and the sockets.
double NowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "dalmire-api-load: %s\n", why.c_str());
  std::exit(1);
}

// A child with its standard streams on pipes; ended with SIGTERM if this program dies first,
// so that no station is left running on its own.
struct Child {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  int err = -1;
};

Child Spawn(const std::vector<std::string>& argv, const fs::path& folder) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    Fail("no pipes");
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) Fail("cannot start " + argv[0]);
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(folder.c_str()) != 0) _exit(127);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

// Everything a short-lived child writes on standard output.
std::string RunForOutput(const std::vector<std::string>& argv, const fs::path& folder) {
  Child child = Spawn(argv, folder);
  close(child.in);
  std::thread drainErr([fd = child.err] {
    char buffer[4096];
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
  });
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(child.out, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  drainErr.join();
  close(child.out);
  close(child.err);
  int status = 0;
  waitpid(child.pid, &status, 0);
  return text;
}

// What the station wrote on standard output, in the pieces the pipe gave, each with the
// time it was read.
struct OutChunk {
  double ms;
  std::string bytes;
};

class Station {
 public:
  Station(const std::string& program, const fs::path& folder) {
    child_ = Spawn({program, "--speed", "6", "--api", "127.0.0.1:0"}, folder);
    outReader_ = std::thread([this] {
      // On a busy machine a reader waiting for a core would stamp the output late and make
      // every latency look shorter: it runs ahead of ordinary threads where that is allowed.
      sched_param priority{};
      priority.sched_priority = 1;
      promptReader_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
      char buffer[65536];
      for (ssize_t n; (n = read(child_.out, buffer, sizeof buffer)) > 0;) {
        const double ms = NowMs();
        std::lock_guard lock(mutex_);
        out_.push_back({ms, std::string(buffer, static_cast<std::size_t>(n))});
      }
    });
    errReader_ = std::thread([this] {
      char buffer[4096];
      for (ssize_t n; (n = read(child_.err, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(mutex_);
        err_.append(buffer, static_cast<std::size_t>(n));
        changed_.notify_all();
      }
      std::lock_guard lock(mutex_);
      errClosed_ = true;
      changed_.notify_all();
    });
  }

  ~Station() {
    Stop();
    outReader_.join();
    errReader_.join();
    close(child_.out);
    close(child_.err);
  }

  // Whether the output's reader ran ahead of ordinary threads.
  bool PromptReader() const { return promptReader_; }

  // The first match of `pattern` on standard error, waiting up to `ms` for it.
  std::optional<std::smatch> WaitForError(const std::regex& pattern, int ms) {
    std::unique_lock lock(mutex_);
    std::smatch match;
    const bool found = changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      return std::regex_search(err_, match, pattern) || errClosed_;
    });
    if (!found || match.empty()) return std::nullopt;
    return match;
  }

  std::string ErrorText() {
    std::lock_guard lock(mutex_);
    return err_;
  }

  std::vector<OutChunk> Output() {
    std::lock_guard lock(mutex_);
    return out_;
  }

  // utime + stime of every thread, in seconds.
  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(child_.pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces: the fields are counted after its end.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) Fail("the station has gone");
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int n = 3; fields >> field; ++n) {
      if (n == 14) utime = std::stoull(field);
      if (n == 15) {
        stime = std::stoull(field);
        break;
      }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

  // /quit as the operator types it; SIGTERM if the station is still there 20 s later.
  int Stop() {
    if (stopped_) return status_;
    stopped_ = true;
    signal(SIGPIPE, SIG_IGN);
    const char quit[] = "/quit\n";
    (void)!write(child_.in, quit, sizeof quit - 1);
    close(child_.in);
    for (int waited = 0; waited < 20000; waited += 50) {
      if (waitpid(child_.pid, &status_, WNOHANG) == child_.pid) return status_;
      usleep(50000);
    }
    kill(child_.pid, SIGTERM);
    waitpid(child_.pid, &status_, 0);
    return status_;
  }

 private:
  Child child_;
  std::thread outReader_;
  std::thread errReader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<OutChunk> out_;
  std::string err_;
  bool errClosed_ = false;
  std::atomic<bool> promptReader_{false};
  bool stopped_ = false;
  int status_ = 0;
};

// Runs this thread's events until `done` or `ms` have passed; false on the latter.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  const QDeadlineTimer deadline(ms);
  QEventLoop loop;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  tick.start(20);
  if (!done()) loop.exec();
  return done();
}

struct Message {
  double ms;
  QString text;
};

struct Event {
  double ms;
  QJsonObject body;
  std::size_t index;  // among the client's kept messages
};

// One WebSocket client. It keeps every message but the levels and waterfall rows (counted
// only), with the time it had it; they are read as JSON afterwards, so that taking one costs
// the fifty others as little as can be.
class Client {
 public:
  explicit Client(const QUrl& url) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
      const double ms = NowMs();
      if (text.contains(QLatin1String("\"type\":\"spectrum\"")) ||
          text.contains(QLatin1String("\"type\":\"level\""))) {
        ++frequent_;
        return;
      }
      kept_.push_back({ms, text});
    });
    QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed_ = true; });
    socket_.open(url);
  }
  // Qt 6.4 leaks the close message of a QWebSocket destroyed while open: cut instead.
  ~Client() { socket_.abort(); }

  void Send(const QJsonObject& message) {
    socket_.sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
  }

  bool closed() const { return closed_; }
  const std::vector<Message>& kept() const { return kept_; }
  std::size_t frequent() const { return frequent_; }

  // The index of the result with this id among the kept messages.
  std::optional<std::size_t> ResultAt(int id, std::size_t from = 0) const {
    for (std::size_t i = from; i < kept_.size(); ++i) {
      const QJsonObject body = QJsonDocument::fromJson(kept_[i].text.toUtf8()).object();
      if (body.value("type") == QLatin1String("result") && body.value("id").toInt(-1) == id)
        return i;
    }
    return std::nullopt;
  }

  bool Greeted() const {
    return !kept_.empty() && kept_.front().text.contains(QLatin1String("\"type\":\"hello\""));
  }

 private:
  QWebSocket socket_;
  std::vector<Message> kept_;
  std::size_t frequent_ = 0;
  bool closed_ = false;
};

// The rx and frame events among a client's kept messages [from, to).
std::vector<Event> TextEvents(const Client& client, std::size_t from, std::size_t to) {
  std::vector<Event> events;
  for (std::size_t i = from; i < to; ++i) {
    const QJsonObject body = QJsonDocument::fromJson(client.kept()[i].text.toUtf8()).object();
    const QString type = body.value("type").toString();
    if (type == QLatin1String("rx") || type == QLatin1String("frame")) {
      events.push_back({client.kept()[i].ms, body, i});
    }
  }
  return events;
}

bool IsFrame(const Event& e) { return e.body.value("type") == QLatin1String("frame"); }

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[200];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

struct Stats {
  std::size_t count = 0;
  double median = 0, p95 = 0, max = 0, min = 0;
};

Stats Summary(std::vector<double> values) {
  Stats s;
  s.count = values.size();
  if (values.empty()) return s;
  std::sort(values.begin(), values.end());
  const auto at = [&](double q) {
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
  };
  s.median = at(0.5);
  s.p95 = at(0.95);
  s.max = values.back();
  s.min = values.front();
  return s;
}

// An rx event's text as the terminal output shows it, line breaks left out: the other
// control characters are U+FFFD there, but backspace and carriage return nothing.
std::string AsPrinted(const QString& text) {
  std::string printed;
  for (const char c : text.toStdString()) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n' || c == '\b' || c == '\r') continue;
    if ((u < 0x20 && c != '\t') || u == 0x7f) {
      printed += "\xEF\xBF\xBD";
    } else {
      printed += c;
    }
  }
  return printed;
}

struct OutputMatch {
  std::vector<std::optional<double>> times;  // one for each event; none when not found
  std::size_t skipped = 0;                   // found, but not as the very next text of the output
  std::size_t missing = 0;                   // not found at all
};

// The time the station's standard output carried each rx event of `events`, by its text.
// Line breaks are left out on both sides (the output holds one back until the next text,
// in the same turn of the loop); the rest of the output is the received text itself, so
// each event's text is the next thing in it. A frame event goes out in the same turn as
// the frame's text, the rx event just before it: it takes that one's time.
OutputMatch MatchOutput(const std::vector<Event>& events, const std::vector<OutChunk>& output) {
  std::string stream;
  std::vector<double> times;
  for (const OutChunk& chunk : output) {
    for (const char c : chunk.bytes) {
      if (c == '\n') continue;
      stream.push_back(c);
      times.push_back(chunk.ms);
    }
  }
  OutputMatch match;
  match.times.resize(events.size());
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (IsFrame(events[i])) {
      if (i > 0 && !IsFrame(events[i - 1])) match.times[i] = match.times[i - 1];
      continue;
    }
    const std::string text = AsPrinted(events[i].body.value("text").toString());
    if (text.empty()) continue;
    const std::size_t at = stream.find(text, cursor);
    if (at == std::string::npos) {
      ++match.missing;
      continue;
    }
    if (at != cursor) ++match.skipped;
    cursor = at + text.size();
    match.times[i] = times[cursor - 1];
  }
  return match;
}

struct Phase {
  int watchers = 0;
  double cpuPercent = 0;
  double seconds = 0;
  int answered = 0;
  int asked = 0;
  double frequentPerSecond = 0;
  std::vector<Event> reference;
  std::vector<std::optional<double>> outputMs;
  // For each watcher: the events it got in the same span.
  std::vector<std::vector<Event>> watched;
};

class Bench {
 public:
  Bench(const std::string& program, int queries, int watchers, int rounds, bool keep)
      : program_(program), queries_(queries), watchers_(watchers), rounds_(rounds), keep_(keep) {}

  int Run() {
    char folderTemplate[] = "/tmp/dalmire-api-load.XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) Fail("no temporary folder");
    folder_ = folderTemplate;
    // The practice band needs no sound server; one that is not there is not waited for.
    setenv("PULSE_SERVER", ("unix:" + (folder_ / "no-such-server").string()).c_str(), 1);
    Setup();

    station_ = std::make_unique<Station>(program_, folder_);
    const auto listening = station_->WaitForError(
        std::regex(R"(network interface on http://127\.0\.0\.1:([0-9]+)/)"), 60000);
    if (!listening) Fail("the station did not serve the interface:\n" + station_->ErrorText());
    port_ = std::stoi((*listening)[1].str());
    if (!station_->WaitForError(std::regex("receiving as Q1AAA"), 60000)) {
      Fail("the station did not start receiving:\n" + station_->ErrorText());
    }

    reference_ = std::make_unique<Client>(Url("operate"));
    if (!WaitUntil([&] { return reference_->Greeted(); }, 10000))
      Fail("the operating client was not greeted");
    // One query first: what is done once (the first transmission, the heard list's first
    // entry) is not in either run.
    Ask(0);

    std::vector<Phase> phases;
    for (int round = 0; round < rounds_; ++round) {
      phases.push_back(Measure());
      for (int i = 0; i < watchers_; ++i) {
        watching_.push_back(std::make_unique<Client>(Url("watch")));
      }
      if (!WaitUntil(
              [&] {
                return std::all_of(watching_.begin(), watching_.end(),
                                   [](const auto& c) { return c->Greeted() || c->closed(); });
              },
              30000)) {
        Fail("not every watching client was greeted");
      }
      phases.push_back(Measure());
      watching_.clear();
    }

    const std::vector<OutChunk> output = station_->Output();
    const int status = station_->Stop();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "dalmire-api-load: the station ended with status %d\n", status);
    }

    // The output times of every rx event the reference got since it connected, in one pass
    // over the output.
    const std::vector<Event> all = TextEvents(*reference_, 0, reference_->kept().size());
    const OutputMatch match = MatchOutput(all, output);
    for (Phase& p : phases) {
      for (const Event& e : p.reference) {
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&](const Event& a) { return a.index == e.index; });
        p.outputMs.push_back(match.times[static_cast<std::size_t>(it - all.begin())]);
      }
    }
    const bool complete = Report(phases, match);
    if (keep_ || trouble_ || !complete) {
      // What the station printed, beside its logs, to see what went wrong.
      std::ofstream(folder_ / "station.err") << station_->ErrorText();
      std::ofstream out(folder_ / "station.out");
      for (const OutChunk& chunk : output) out << chunk.bytes;
      std::printf("the station's folder: %s\n", folder_.c_str());
    } else {
      station_.reset();
      fs::remove_all(folder_);
    }
    return complete ? 0 : 1;
  }

 private:
  QUrl Url(const char* access) const {
    std::ifstream file(folder_ / (std::string("api-") + access + ".token"));
    std::string token;
    file >> token;
    return QUrl(
        QString("ws://127.0.0.1:%1/api?token=%2").arg(port_).arg(QString::fromStdString(token)));
  }

  // The twenty values of a setup file, on the practice band (the last device listed).
  void Setup() {
    const std::string devices = RunForOutput({program_, "--list-devices"}, folder_);
    std::string last;
    std::istringstream lines(devices);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) last = line;
    }
    if (last.find("Practice band") == std::string::npos) Fail("no practice band in:\n" + devices);
    const std::string practice = last.substr(0, last.find('\t'));
    const char* const values[] = {"COM0",
                                  "9600",
                                  "N",
                                  "8",
                                  "1",
                                  "0",
                                  "30",
                                  "Q1AAA",
                                  practice.c_str(),
                                  practice.c_str(),
                                  "CQ CQ CQ de Q1AAA",
                                  "noplace",
                                  "FEFE76E01C0001FD",
                                  "FEFE76E01C0000FD",
                                  "0",
                                  "0",
                                  "943",
                                  "575",
                                  "AA99zz30",
                                  "No message"};
    std::ofstream setup(folder_ / "DALMIREv042_setup.txt");
    for (const char* value : values) setup << value << '\n';
  }

  // Q0BOT? through the interface; true when its answer came.
  bool Ask(int n) {
    const int id = 100 + n;
    const std::size_t from = reference_->kept().size();
    reference_->Send({{"type", "send"}, {"id", id}, {"text", "Q0BOT?"}});
    std::size_t scanned = from;
    bool answered = false;
    WaitUntil(
        [&] {
          for (; scanned < reference_->kept().size(); ++scanned) {
            const QJsonObject body =
                QJsonDocument::fromJson(reference_->kept()[scanned].text.toUtf8()).object();
            if (body.value("type") == QLatin1String("result") && body.value("id").toInt() == id &&
                !body.value("ok").toBool()) {
              Fail("the station refused the query: " +
                   body.value("error").toString().toStdString());
            }
            if (body.value("type") == QLatin1String("frame") &&
                body.value("from") == QLatin1String("Q0BOT")) {
              answered = true;
            }
          }
          return answered;
        },
        kAnswerMs);
    if (!answered) {
      std::fprintf(stderr, "dalmire-api-load: query %d had no answer in %d s\n", n,
                   kAnswerMs / 1000);
      trouble_ = true;
    }
    return answered;
  }

  // Every client pings; once each has its result, it has every event published before the
  // station answered its ping. The index of each client's result, the reference's first.
  std::vector<std::size_t> Barrier() {
    const int id = 1000 + barriers_++;
    std::vector<Client*> clients{reference_.get()};
    for (const auto& c : watching_) clients.push_back(c.get());
    std::vector<std::size_t> from;
    for (Client* c : clients) {
      from.push_back(c->kept().size());
      c->Send({{"type", "ping"}, {"id", id}});
    }
    std::vector<std::size_t> at(clients.size());
    const bool all = WaitUntil(
        [&] {
          for (std::size_t i = 0; i < clients.size(); ++i) {
            if (auto found = clients[i]->ResultAt(id, from[i])) {
              at[i] = *found;
            } else if (!clients[i]->closed()) {
              return false;
            }
          }
          return true;
        },
        30000);
    if (!all) Fail("the station did not answer every ping");
    return at;
  }

  Phase Measure() {
    Phase phase;
    phase.watchers = static_cast<int>(watching_.size());
    const std::vector<std::size_t> start = Barrier();
    const std::size_t frequent0 = reference_->frequent();
    const double cpu0 = station_->CpuSeconds();
    const double t0 = NowMs();
    for (int n = 1; n <= queries_; ++n) {
      ++phase.asked;
      if (Ask(n)) ++phase.answered;
    }
    const double cpu1 = station_->CpuSeconds();
    const double t1 = NowMs();
    const std::vector<std::size_t> end = Barrier();
    phase.seconds = (t1 - t0) / 1000;
    phase.cpuPercent = 100 * (cpu1 - cpu0) / phase.seconds;
    phase.frequentPerSecond =
        static_cast<double>(reference_->frequent() - frequent0) / phase.seconds;
    phase.reference = TextEvents(*reference_, start[0], end[0]);
    for (std::size_t i = 0; i < watching_.size(); ++i) {
      phase.watched.push_back(TextEvents(*watching_[i], start[i + 1], end[i + 1]));
    }
    return phase;
  }

  // Prints the table; false when a client missed an event or got one out of order.
  bool Report(const std::vector<Phase>& phases, const OutputMatch& match) const {
    bool complete = true;
    std::printf("dalmire-api-load: %d queries (Q0BOT?) a run, 6 baud, %s\n\n", queries_,
                program_.c_str());
    std::printf("%3s %8s %6s %9s %7s %22s %22s %10s %8s\n", "run", "watching", "s", "CPU %",
                "growth", "latency med/95th/max", "fan-out med/95th/max", "rx", "frames");
    // Each run with watching clients against the run without just before it.
    double base = 0;
    double worstGrowth = -100;
    double worstLatency = 0;
    std::vector<std::string> notes;
    for (const Phase& p : phases) {
      const int run = static_cast<int>(&p - phases.data()) + 1;
      std::vector<double> latency, fanOut;
      std::size_t rxRef = 0, framesRef = 0;
      for (std::size_t i = 0; i < p.reference.size(); ++i) {
        (IsFrame(p.reference[i]) ? framesRef : rxRef)++;
        double first = p.reference[i].ms, last = first;
        if (p.outputMs[i]) latency.push_back(p.reference[i].ms - *p.outputMs[i]);
        for (const std::vector<Event>& w : p.watched) {
          if (i >= w.size() || w[i].body != p.reference[i].body) continue;
          first = std::min(first, w[i].ms);
          last = std::max(last, w[i].ms);
          if (p.outputMs[i]) latency.push_back(w[i].ms - *p.outputMs[i]);
        }
        if (!p.watched.empty()) fanOut.push_back(last - first);
      }
      // The fewest events any watching client got as the reference got them.
      std::size_t rxLeast = rxRef, framesLeast = framesRef;
      for (std::size_t c = 0; c < p.watched.size(); ++c) {
        const std::vector<Event>& w = p.watched[c];
        std::size_t same = 0;
        while (same < w.size() && same < p.reference.size() &&
               w[same].body == p.reference[same].body) {
          ++same;
        }
        const auto frames = static_cast<std::size_t>(
            std::count_if(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(same), IsFrame));
        rxLeast = std::min(rxLeast, same - frames);
        framesLeast = std::min(framesLeast, frames);
        if (same != p.reference.size() || w.size() != p.reference.size()) {
          complete = false;
          notes.push_back("watching client " + std::to_string(c + 1) + " got " +
                          std::to_string(w.size()) + " events, the first " + std::to_string(same) +
                          " of the reference's " + std::to_string(p.reference.size()) +
                          " in order");
        }
      }
      const Stats l = Summary(latency);
      const Stats f = Summary(fanOut);
      worstLatency = std::max(worstLatency, l.max);
      if (p.watchers == 0) {
        base = p.cpuPercent;
      } else {
        worstGrowth = std::max(worstGrowth, p.cpuPercent - base);
      }
      std::printf(
          "%3d %8d %6.1f %9.2f %7s %22s %22s %10s %8s\n", run, p.watchers, p.seconds, p.cpuPercent,
          p.watchers == 0 ? "" : Format("%+.2f", p.cpuPercent - base).c_str(),
          Format("%.2f / %.2f / %.2f", l.median, l.p95, l.max).c_str(),
          p.watched.empty() ? "" : Format("%.2f / %.2f / %.2f", f.median, f.p95, f.max).c_str(),
          Format("%zu/%zu", rxLeast, rxRef).c_str(),
          Format("%zu/%zu", framesLeast, framesRef).c_str());
      if (p.answered != p.asked) {
        notes.push_back(Format("run %d: %d of %d queries answered", run, p.answered, p.asked));
      }
      if (l.count > 0 && l.min < 0) {
        notes.push_back(Format(
            "run %d: a client had an event %.2f ms before the station's output did", run, -l.min));
      }
      notes.push_back(
          Format("run %d: %zu latency samples from %zu clients; each client also had "
                 "%.1f level and waterfall events a second",
                 run, l.count, p.watched.size() + 1, p.frequentPerSecond));
    }
    if (!station_->PromptReader()) {
      notes.push_back(
          "the station's output was read at ordinary priority: on a busy machine its time may be "
          "late, and the latency understated");
    }
    if (match.skipped > 0) {
      notes.push_back(std::to_string(match.skipped) +
                      " rx events were found further on in the station's output than expected");
    }
    if (match.missing > 0) {
      notes.push_back(std::to_string(match.missing) +
                      " rx events were not found in the station's output: no latency for them");
    }
    std::printf(
        "\nCPU: the station's utime+stime over the run, %% of one core. Latency (ms): from the\n"
        "station's standard output carrying the text to each client having the rx or frame event.\n"
        "Fan-out (ms): first client to last. rx, frames: the fewest any watching client got in "
        "the\n"
        "reference's order / the reference's (the operating client, always connected).\n");
    for (const std::string& note : notes) std::printf("  %s\n", note.c_str());
    std::printf("\nCPU growth with %d watching clients under 5 %% of a core: %s (%s%+.2f)\n",
                watchers_, worstGrowth < 5 ? "met" : "NOT met", rounds_ > 1 ? "at most " : "",
                worstGrowth);
    std::printf("latency to every client under 100 ms: %s (max %.2f ms)\n",
                worstLatency < 100 ? "met" : "NOT met", worstLatency);
    std::printf("every client got every rx and frame event in order: %s\n",
                complete ? "yes" : "NO");
    return complete;
  }

  std::string program_;
  int queries_;
  int watchers_;
  int rounds_;
  bool keep_;
  bool trouble_ = false;  // a query went unanswered
  fs::path folder_;
  int port_ = 0;
  int barriers_ = 0;
  std::unique_ptr<Station> station_;
  std::unique_ptr<Client> reference_;
  std::vector<std::unique_ptr<Client>> watching_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::string program;
  int queries = 4;
  int clients = 50;
  int rounds = 1;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--queries" && i + 1 < argc) {
      queries = std::atoi(argv[++i]);
    } else if (arg == "--clients" && i + 1 < argc) {
      clients = std::atoi(argv[++i]);
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (arg == "--keep") {
      keep = true;
    } else if (program.empty() && arg[0] != '-') {
      program = fs::absolute(arg).string();
    } else {
      program.clear();
      break;
    }
  }
  // The interface takes 64 clients; one is the operating client.
  if (program.empty() || queries < 1 || clients < 1 || clients > 63 || rounds < 1) {
    std::fprintf(stderr,
                 "Usage: dalmire-api-load DALMIRE_STATION [--queries N] [--clients 1..63] "
                 "[--rounds N] [--keep]\n"
                 "Measures the station's network interface with no watching client and with "
                 "N (default 50),\neach run N queries (default 4) asking the practice band's "
                 "robot Q0BOT, the two runs\nN times (default 1) in turn.\n");
    return 2;
  }
  return Bench(program, queries, clients, rounds, keep).Run();
}
