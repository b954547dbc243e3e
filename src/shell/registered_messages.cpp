/*
 * Registers the program's named bus messages in two steps. registerInstanceMessage comes first and
 * returns nothing when the bus gives a number outside 0xC000..0xFFFF, which lets the caller stop.
 * registerGuidMessages then fills the other five fields of the same RegisteredMessages.
 */
#include "shell/registered_messages.h"

#include "core/debug_log.h"
#include "platform/ipc_bus.h"

namespace zarvix::shell {

std::optional<RegisteredMessages> registerInstanceMessage(platform::IpcBus& bus) {
  RegisteredMessages messages;
  messages.instance = bus.registerMessage(QString::fromLatin1(kProgramKey));
  ZARVIX_DEBUG_LOG(QStringLiteral("软件标示：%1").arg(messages.instance).toStdString());
  // The number is logged before this check, so a rejected value still shows in the debug log.
  if (messages.instance < 0xC000 || messages.instance > 0xFFFF) return std::nullopt;
  return messages;
}

void registerGuidMessages(platform::IpcBus& bus, RegisteredMessages& messages) {
  messages.ebf15 = bus.registerMessage(QString::fromLatin1(kMsgEBF15Name));
  messages.ebf16 = bus.registerMessage(QString::fromLatin1(kMsgEBF16Name));
  messages.ebf17 = bus.registerMessage(QString::fromLatin1(kMsgEBF17Name));
  messages.ebf18 = bus.registerMessage(QString::fromLatin1(kMsgEBF18Name));
  messages.ebe19 = bus.registerMessage(QString::fromLatin1(kMsgEBE19Name));
}

}  // namespace zarvix::shell
