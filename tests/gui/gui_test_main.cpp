// The window's tests run on Qt's offscreen platform unless told otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

// Font and platform libraries keep caches for the life of the process; the leak checker of
// the sanitizer builds is told so, and still sees everything of ours. The coastline reader
// (netCDF) starts curl and OpenSSL on a pool thread, and OpenSSL leaves a block of that
// thread's state behind at exit in about one run in four.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libQt6Core.so\nleak:libQt6Gui.so\nleak:libQt6Widgets.so\n"
         "leak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libcrypto.so\n";
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
