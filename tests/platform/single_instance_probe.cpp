// single_instance_probe <runtime dir> <key> <wait ms>
// Prints "first" or "second" after acquire(). A first instance then waits to be
// woken, prints "woken" and exits 0, or exits 3 when nobody comes in time.

#include "platform/single_instance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: single_instance_probe <runtime dir> <key> <wait ms>\n");
    return 2;
  }
  zarvix::platform::SingleInstance instance(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[1]));
  if (!instance.acquire()) {
    std::printf("second\n");
    return 0;
  }
  std::printf("first\n");
  std::fflush(stdout);
  QObject::connect(&instance, &zarvix::platform::SingleInstance::woken, &app, [] {
    std::printf("woken\n");
    std::fflush(stdout);
    QCoreApplication::exit(0);
  });
  QTimer::singleShot(QString::fromLatin1(argv[3]).toInt(), &app, [] { QCoreApplication::exit(3); });
  return app.exec();
}
