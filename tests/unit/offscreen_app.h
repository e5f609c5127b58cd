// A QApplication on Qt's offscreen platform, for tests that need widgets.
#pragma once

#include <QApplication>

namespace miro {

class OffscreenApp {
 public:
  OffscreenApp() = default;
  OffscreenApp(const OffscreenApp&) = delete;
  OffscreenApp& operator=(const OffscreenApp&) = delete;

 private:
  // Runs before the application is made: the members are made in order.
  static int ChoosePlatform() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return 1;
  }
  int argc_ = ChoosePlatform();
  char name_[11] = "unit_tests";
  char* argv_[2] = {name_, nullptr};
  QApplication app_{argc_, argv_};
};

}  // namespace miro
