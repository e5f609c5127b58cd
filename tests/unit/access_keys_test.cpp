#include <gtest/gtest.h>

#include "offscreen_app.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <memory>
#include <set>

#include "gui/access_keys.h"

namespace miro {
namespace {

std::set<QWidget*> g_exempted;
void Record(QWidget* w) { g_exempted.insert(w); }

TEST(AccessKeys, EveryWindowAndMenuIsExemptedBeforeItShows) {
  OffscreenApp app;
  // No KDE library in this process: nothing to switch off.
  EXPECT_EQ(KdeAcceleratorSwitch(), nullptr);

  g_exempted.clear();
  auto early = std::make_unique<QMainWindow>();
  KeepOwnAccessKeys(Record);
  EXPECT_TRUE(g_exempted.count(early.get()));  // made before: handed over at once

  QMainWindow window;
  QMenu* file = window.menuBar()->addMenu(QStringLiteral("ファイル"));
  file->addAction(QStringLiteral("開く"));
  auto* button = new QPushButton(QStringLiteral("了解"), &window);
  QMenu popup;
  popup.addAction(QStringLiteral("切り取り"));
  QDialog dialog(&window);
  window.show();
  dialog.show();
  popup.popup(QPoint(10, 10));
  file->popup(QPoint(20, 20));
  QApplication::processEvents();
  for (QWidget* w : {static_cast<QWidget*>(&window), static_cast<QWidget*>(file), static_cast<QWidget*>(&popup),
                     static_cast<QWidget*>(&dialog)})
    EXPECT_TRUE(g_exempted.count(w)) << w->metaObject()->className();
  // Widgets inside a window go with it.
  EXPECT_FALSE(g_exempted.count(button));
  KeepOwnAccessKeys(nullptr);  // nothing happens
}

}  // namespace
}  // namespace miro
