#pragma once

// The answer to MsgEBF18: the supported devices, as a 1024-byte block of 32-bit
// little-endian integers (version 2, 3, 0, 2; the catalogue row count; then vendor ID,
// product ID and type code of each row; zeros after), sent as copy data of type 5 to
// the program that holds the window title "ZoreZezi". Nothing is sent when no program
// holds it.
//
// Copy data over the bus carries no sender window: the recipient that wants to answer
// reaches this program by its own title or by a broadcast.

#include <QByteArray>
#include <QString>

namespace zarvix::platform {
class IpcBus;
}

namespace zarvix::routing {

inline constexpr char kSupportedDeviceWindowTitle[] = "ZoreZezi";
inline constexpr quint32 kSupportedDeviceDataType = 5;
inline constexpr int kSupportedDeviceBlockBytes = 1024;

QByteArray supportedDeviceBlock();

class SupportedDeviceReport {
 public:
  explicit SupportedDeviceReport(platform::IpcBus& bus, QString title = QString::fromUtf8(kSupportedDeviceWindowTitle));

  // True when the window took the block. The call waits (up to the bus's time-out)
  // with the event loop running; a request that arrives meanwhile is dropped, since
  // the block on its way already answers it.
  bool send();

 private:
  platform::IpcBus& bus_;
  QString title_;
  bool sending_ = false;
};

}  // namespace zarvix::routing
