// The Help menu's pages: the desktop's viewer shows them, or the window itself where the
// desktop has none.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTextBrowser>
#include <QTimer>
#include <filesystem>
#include <random>
#include <vector>

#include "app/dialogs.h"
#include "app/qt_operator_ui.h"
#include "common/test_run.h"
#include "wiring/help_files.h"

namespace dalmire {
namespace {

// Each test gets a new folder with a full set of help pages, and leaves no help window open for
// the next one.
class HelpOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is new, so every page has to be written and the count must equal the number of
    // names.
    ASSERT_EQ(InstallHelpPages(folder_ / "Help"), static_cast<int>(HelpPageNames().size()));
  }
  void TearDown() override {
    // Browsers() returns a list of its own, so deleting windows does not disturb the loop.
    for (HelpBrowser* b : Browsers()) delete b;
  }
  static std::vector<HelpBrowser*> Browsers() {
    std::vector<HelpBrowser*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* b = qobject_cast<HelpBrowser*>(w); b != nullptr && b->isVisible())
        found.push_back(b);
    return found;
  }

  // Declared before folder_, which is initialised from it; members are initialised in the order of
  // declaration.
  const test_files::TempFolder temp_{test_files::TestFolderPrefix()};
  const std::filesystem::path folder_ = temp_.path();
};

// The order of the cases matters: the last one deletes the page, and nothing puts it back.
TEST_F(HelpOpenTest, ShownByTheDesktopOrByTheWindowOrReportedMissing) {
  const struct {
    const char* what;
    bool desktopViewer;
    bool pagePresent;
    QString browserTitle;  // empty: no page shown by the window
    QString message;       // empty: no message box
  } cases[] = {
      {"a desktop viewer", true, true, {}, {}},
      {"no desktop viewer", false, true, QStringLiteral("DALMIRE v0.42 - VORQ introduction"), {}},
      {"no viewer and no page",
       false,
       false,
       {},
       QStringLiteral("The help page VORQhelp.htm is missing.")},
  };
  const std::filesystem::path page = folder_ / "Help" / "VORQhelp.htm";
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(page.string()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.pagePresent) std::filesystem::remove(page);
    QtOperatorUi ui;
    std::vector<QUrl> asked;
    ui.openUrl = [&](const QUrl& u) {
      asked.push_back(u);
      return c.desktopViewer;
    };
    // Reads and closes a message box as soon as one is open.
    QString message;
    // The message box blocks OpenDocument, so a repeating zero timer closes it from within the
    // box's own event loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        message = box->text();
        box->accept();
      }
    });
    closer.start(0);
    ui.OpenDocument(page);
    QApplication::processEvents();
    closer.stop();

    // The desktop is asked exactly once in every case, even when the page is missing.
    EXPECT_EQ(asked, std::vector<QUrl>{url});
    EXPECT_EQ(message, c.message);
    const std::vector<HelpBrowser*> browsers = Browsers();
    if (c.browserTitle.isEmpty()) {
      EXPECT_TRUE(browsers.empty());
    } else {
      ASSERT_EQ(browsers.size(), 1u);
      EXPECT_EQ(browsers[0]->windowTitle(), c.browserTitle);
      EXPECT_EQ(browsers[0]->View()->source(), url);
      // Left open, this window would be counted in the next case.
      delete browsers[0];
    }
  }
}

}  // namespace
}  // namespace dalmire
