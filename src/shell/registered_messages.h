#pragma once

// The messages the program exchanges with other programs, registered by name.

#include <QString>

#include <optional>

namespace zarvix::platform {
class IpcBus;
}

namespace zarvix::shell {

// Window title, single-instance key, instance message name and settings group.
inline constexpr char kProgramKey[] = "TALMO RT510X keyboard";

inline constexpr char kMsgEBF15Name[] = "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";
inline constexpr char kMsgEBF16Name[] = "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}";
inline constexpr char kMsgEBF17Name[] = "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}";
inline constexpr char kMsgEBF18Name[] = "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
inline constexpr char kMsgEBE19Name[] = "{4695579F-999A-41d4-9FAF-EFFCE93EBE19}";

struct RegisteredMessages {
  uint instance = 0;  // a second start wakes the first with it (wParam 0, lParam 1)
  uint ebf15 = 0;
  uint ebf16 = 0;     // lighting control announcement
  uint ebf17 = 0;
  uint ebf18 = 0;
  uint ebe19 = 0;
};

// Registers the instance message first; nothing when its number falls outside the
// registered range, which ends the start-up.
std::optional<RegisteredMessages> registerInstanceMessage(platform::IpcBus& bus);
// The five GUID messages, in their fixed order.
void registerGuidMessages(platform::IpcBus& bus, RegisteredMessages& messages);

}  // namespace zarvix::shell
