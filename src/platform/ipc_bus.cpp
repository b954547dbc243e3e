/*
 * Carries window-style messages between processes over the D-Bus session bus. MessageRegistry
 * gives each case-folded message name a process-wide number. IpcBus subscribes to numbers, sends
 * them as Broadcast signals carrying the name, and maps each incoming name back to a local number
 * only when it is subscribed to it. Because names travel instead of numbers, processes may number
 * the same message differently. Claiming a window title exports a WindowObject under a path and
 * bus name derived from the title; it answers SendMessage and CopyData calls. sendToWindow and
 * copyDataToWindow make those calls and wait for the reply while a local event loop keeps running.
 */
#include "platform/ipc_bus.h"

#include "core/debug_log.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>
#include <QDBusVirtualObject>
#include <QMutexLocker>

#include <exception>
#include <string>

namespace zarvix::platform {

namespace {

constexpr char kBroadcastMember[] = "Broadcast";
constexpr char kSendMember[] = "SendMessage";
constexpr char kCopyDataMember[] = "CopyData";
// D-Bus type codes: a string, an unsigned 64-bit and a signed 64-bit integer.
constexpr char kMessageSignature[] = "stx";  // name, wParam, lParam
constexpr char kCopyDataSignature[] = "uay";  // type, bytes
// Titles longer than this keep only their first 48 characters in readable form; the hash still
// covers the whole title.
constexpr int kReadableTitleChars = 48;

// Case folding makes message names and titles compare without regard to case.
QString folded(const QString& s) { return s.toCaseFolded(); }

// One bus-name element / object-path element: [A-Za-z0-9_], not starting with a digit.
QString titleElement(const QString& title) {
  // Example: "My Win!" folds to "my win!", and the element becomes "W_my_win_" plus "_" plus 16
  // hex digits of the hash; the "W_" prefix keeps a title that starts with a digit valid.
  const QString key = folded(title);
  QString element = QStringLiteral("W_");
  int kept = 0;
  for (QChar c : key) {
    // kept reaches 48 only on the 49th character, so exactly 48 characters are kept.
    if (kept++ == kReadableTitleChars) break;
    const char16_t u = c.unicode();
    const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
    element += plain ? c : QChar('_');
  }
  // The hash keeps titles apart that differ only in characters replaced above.
  const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return element + QLatin1Char('_') + QString::fromLatin1(hash);
}

std::string text(const QString& s) { return s.toStdString(); }

// The (name, wParam, lParam) of a message call or signal, if well formed.
struct WireMessage {
  QString name;
  quintptr wParam;
  qintptr lParam;
};

// Checks the signature first, then the argument count and types; empty names and names over
// kMaxNameLength are refused, so registry lookups only ever see names that registerName could
// accept.
std::optional<WireMessage> readWireMessage(const QDBusMessage& message) {
  if (message.signature() != QLatin1String(kMessageSignature)) return std::nullopt;
  const QVariantList args = message.arguments();
  if (args.size() != 3) return std::nullopt;
  if (args[0].typeId() != QMetaType::QString || args[1].typeId() != QMetaType::ULongLong ||
      args[2].typeId() != QMetaType::LongLong)
    return std::nullopt;
  WireMessage wire{args[0].toString(), static_cast<quintptr>(args[1].toULongLong()),
                   static_cast<qintptr>(args[2].toLongLong())};
  if (wire.name.isEmpty() || wire.name.size() > MessageRegistry::kMaxNameLength) return std::nullopt;
  return wire;
}

}  // namespace

// ---- MessageRegistry ----

uint MessageRegistry::registerName(const QString& name) {
  // 0 is the failure value for empty or over-long names and for a full registry.
  if (name.isEmpty() || name.size() > kMaxNameLength) return 0;
  QMutexLocker lock(&mutex_);
  const QString key = folded(name);
  // Names differing only in case share one number, and the first spelling is the one kept in
  // names_ and returned by name.
  if (auto it = numbers_.constFind(key); it != numbers_.constEnd()) return *it;
  // The registry is full once it holds kLast - kFirst + 1 names, so every number handed out stays
  // within [kFirst, kLast].
  if (names_.size() > static_cast<qsizetype>(kLast - kFirst)) return 0;
  // Numbers follow registration order: the nth new name gets kFirst + n - 1. Names are never
  // removed, so indices stay valid.
  const uint number = kFirst + static_cast<uint>(names_.size());
  names_.append(name);
  numbers_.insert(key, number);
  return number;
}

std::optional<QString> MessageRegistry::name(uint number) const {
  if (number < kFirst || number > kLast) return std::nullopt;
  QMutexLocker lock(&mutex_);
  // The inverse of registerName: the index is number - kFirst.
  const qsizetype index = static_cast<qsizetype>(number - kFirst);
  if (index >= names_.size()) return std::nullopt;
  return names_[index];
}

uint MessageRegistry::find(const QString& name) const {
  QMutexLocker lock(&mutex_);
  // Unknown names give 0.
  return numbers_.value(folded(name), 0);
}

// A single registry per process: a function-local static, initialised once, with its mutex
// guarding access from other threads.
MessageRegistry& MessageRegistry::process() {
  static MessageRegistry registry;
  return registry;
}

// ---- The object behind a claimed title ----

class IpcBus::WindowObject : public QDBusVirtualObject {
 public:
  explicit WindowObject(IpcBus* bus) : bus_(bus) {}

  // Gives the same description for any path: two methods, each answering with a bool named
  // "taken".
  QString introspect(const QString&) const override {
    return QStringLiteral(
               "<interface name=\"%1\">"
               "<method name=\"%2\"><arg name=\"name\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"wParam\" type=\"t\" direction=\"in\"/><arg name=\"lParam\" type=\"x\" direction=\"in\"/>"
               "<arg name=\"taken\" type=\"b\" direction=\"out\"/></method>"
               "<method name=\"%3\"><arg name=\"type\" type=\"u\" direction=\"in\"/>"
               "<arg name=\"bytes\" type=\"ay\" direction=\"in\"/>"
               "<arg name=\"taken\" type=\"b\" direction=\"out\"/></method>"
               "</interface>")
        .arg(QLatin1String(kWindowInterface), QLatin1String(kSendMember), QLatin1String(kCopyDataMember));
  }

  // Returning false leaves the message to Qt; true means this object replied, with an answer or an
  // error. A call with no interface is accepted when its member matches.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    const QString interface = message.interface();
    if (!interface.isEmpty() && interface != QLatin1String(kWindowInterface)) return false;
    try {
      const QString member = message.member();
      if (member == QLatin1String(kSendMember)) {
        takeMessage(message, connection);
      } else if (member == QLatin1String(kCopyDataMember)) {
        takeCopyData(message, connection);
      } else {
        if (interface.isEmpty()) return false;  // a standard D-Bus interface; Qt answers those
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
      }
    } catch (const std::exception& e) {
      ZARVIX_DEBUG_LOG(std::string("ipc: handler failed: ") + e.what());
      // Every exception becomes an error reply, so the caller gets an answer instead of waiting
      // for its timeout.
      connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("handler failed")));
    } catch (...) {
      ZARVIX_DEBUG_LOG("ipc: handler failed");
      connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("handler failed")));
    }
    return true;
  }

 private:
  void takeMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    const auto wire = readWireMessage(message);
    if (!wire) {
      ZARVIX_DEBUG_LOG("ipc: refused a malformed window message (" + text(message.signature()) + ")");
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (stx)")));
      return;
    }
    // The reply is true only when this bus subscribes to the name; an unsubscribed message is
    // answered false and emits nothing.
    const uint number = bus_->subscribed(wire->name);
    if (number != 0) emit bus_->messageReceived(number, wire->wParam, wire->lParam);
    connection.send(message.createReply(QVariant(number != 0)));
  }

  void takeCopyData(const QDBusMessage& message, const QDBusConnection& connection) {
    const QVariantList args = message.arguments();
    if (message.signature() != QLatin1String(kCopyDataSignature) || args.size() != 2 ||
        args[1].typeId() != QMetaType::QByteArray) {
      ZARVIX_DEBUG_LOG("ipc: refused malformed copy data (" + text(message.signature()) + ")");
      connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("expected (uay)")));
      return;
    }
    // The size limit is checked after the bytes arrive, and a payload that is too large is refused
    // with LimitsExceeded before any signal is emitted.
    const QByteArray bytes = args[1].toByteArray();
    if (bytes.size() > kMaxCopyDataBytes) {
      ZARVIX_DEBUG_LOG("ipc: refused " + std::to_string(bytes.size()) + " bytes of copy data");
      connection.send(message.createErrorReply(QDBusError::LimitsExceeded, QStringLiteral("payload too large")));
      return;
    }
    // The signature check ensures that the first argument is a uint, which is passed through as
    // the data type.
    emit bus_->copyDataReceived(args[0].toUInt(), bytes);
    connection.send(message.createReply(QVariant(true)));
  }

  IpcBus* bus_;
};

// ---- IpcBus ----

IpcBus::IpcBus(QObject* parent) : IpcBus(QDBusConnection::sessionBus(), parent) {}

IpcBus::IpcBus(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), connection_(connection), available_(connection.isConnected()) {
  if (!available_) {
    ZARVIX_DEBUG_LOG("ipc: no session bus, inter-process messages are off");
    return;
  }
  // Any sender, any path: other programs may emit from their own objects.
  if (!connection_.connect(QString(), QString(), QLatin1String(kMessagesInterface), QLatin1String(kBroadcastMember),
                           this, SLOT(onBroadcast(QDBusMessage)))) {
    ZARVIX_DEBUG_LOG("ipc: cannot listen for broadcasts: " + text(connection_.lastError().message()));
    return;
  }
  // The match rule goes out without waiting for an answer; one round trip makes sure the bus
  // has it, so a broadcast sent by anyone after this constructor returns does reach us.
  const QDBusMessage ping = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
  // The ping's reply is ignored; at worst the constructor blocks for kCallTimeoutMs.
  connection_.call(ping, QDBus::Block, kCallTimeoutMs);
}

// Nothing was set up when the bus was unavailable. Otherwise the title is released before the
// broadcast match is removed.
IpcBus::~IpcBus() {
  if (!available_) return;
  releaseTitle();
  connection_.disconnect(QString(), QString(), QLatin1String(kMessagesInterface), QLatin1String(kBroadcastMember),
                         this, SLOT(onBroadcast(QDBusMessage)));
}

// The number is process-wide but the subscription belongs to this IpcBus: another IpcBus in the
// same process gets the same number and receives that message only if it registers the name too.
uint IpcBus::registerMessage(const QString& name) {
  const uint number = MessageRegistry::process().registerName(name);
  if (number != 0) subscriptions_.insert(number);
  return number;
}

uint IpcBus::subscribed(const QString& name) const {
  const uint number = MessageRegistry::process().find(name);
  // An unknown name gives 0, and registerMessage never inserts 0, so the result is then 0.
  return subscriptions_.contains(number) ? number : 0;
}

bool IpcBus::broadcast(uint message, quintptr wParam, qintptr lParam) {
  if (!available_) return false;
  const auto name = MessageRegistry::process().name(message);
  if (!name) {
    ZARVIX_DEBUG_LOG("ipc: cannot broadcast unregistered message " + std::to_string(message));
    return false;
  }
  QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kMessagesPath), QLatin1String(kMessagesInterface),
                                                   QLatin1String(kBroadcastMember));
  // Widened to 64-bit to match the signature "stx" that readWireMessage checks on the receiving
  // side.
  signal << *name << static_cast<quint64>(wParam) << static_cast<qint64>(lParam);
  return connection_.send(signal);
}

void IpcBus::onBroadcast(const QDBusMessage& message) {
  try {
    const auto wire = readWireMessage(message);
    if (!wire) {
      ZARVIX_DEBUG_LOG("ipc: ignored a malformed broadcast (" + text(message.signature()) + ")");
      return;
    }
    // Broadcasts for names this bus never registered are dropped without a log.
    if (const uint number = subscribed(wire->name)) emit messageReceived(number, wire->wParam, wire->lParam);
  } catch (const std::exception& e) {
    ZARVIX_DEBUG_LOG(std::string("ipc: broadcast handler failed: ") + e.what());
  } catch (...) {
    ZARVIX_DEBUG_LOG("ipc: broadcast handler failed");
  }
}

QString IpcBus::busNameForTitle(const QString& title) {
  return QStringLiteral("org.zarvix.Center.Window.") + titleElement(title);
}

QString IpcBus::objectPathForTitle(const QString& title) {
  return QStringLiteral("/org/zarvix/Center/Window/") + titleElement(title);
}

bool IpcBus::claimWindowTitle(const QString& title) {
  if (!available_ || title.isEmpty()) return false;
  // Claiming the same title again, differing only in case, just updates the stored spelling; the
  // path and bus name come from the folded title, so they stay the same.
  if (window_ && folded(title) == folded(title_)) {
    title_ = title;
    return true;
  }
  const QString busName = busNameForTitle(title);
  const QString path = objectPathForTitle(title);
  // Refuses a path already exported on this connection, such as another IpcBus here holding the
  // same title.
  if (connection_.objectRegisteredAt(path)) {
    ZARVIX_DEBUG_LOG("ipc: window title \"" + text(title) + "\" is taken in this process");
    return false;
  }
  auto window = std::make_unique<WindowObject>(this);
  // SingleNode makes the object answer only at this exact path.
  if (!connection_.registerVirtualObject(path, window.get(), QDBusConnection::SingleNode)) {
    ZARVIX_DEBUG_LOG("ipc: cannot export " + text(path));
    return false;
  }
  // Object first, name second: the name never answers without something behind it.
  if (!connection_.registerService(busName)) {
    // Undoes the export when the name is taken, so a failed claim leaves nothing behind.
    connection_.unregisterObject(path);
    ZARVIX_DEBUG_LOG("ipc: window title \"" + text(title) + "\" is held by another program (" + text(busName) + ")");
    return false;
  }
  // The old title is released only after the new one is fully held, so a failed claim keeps the
  // previous title.
  releaseTitle();
  title_ = title;
  busName_ = busName;
  objectPath_ = path;
  window_ = std::move(window);
  ZARVIX_DEBUG_LOG("ipc: window title \"" + text(title) + "\" claimed as " + text(busName));
  return true;
}

// Releases the name first, then the object: the reverse of the claim order.
void IpcBus::releaseTitle() {
  if (!window_) return;
  connection_.unregisterService(busName_);
  connection_.unregisterObject(objectPath_);
  window_.reset();
  title_.clear();
  busName_.clear();
  objectPath_.clear();
}

// The receiver gets the name and maps it to its own number, so an unregistered number cannot be
// sent.
bool IpcBus::sendToWindow(const QString& title, uint message, quintptr wParam, qintptr lParam) {
  if (!available_ || title.isEmpty()) return false;
  const auto name = MessageRegistry::process().name(message);
  if (!name) {
    ZARVIX_DEBUG_LOG("ipc: cannot send unregistered message " + std::to_string(message));
    return false;
  }
  return callWindow(title, QLatin1String(kSendMember),
                    {*name, QVariant::fromValue(static_cast<quint64>(wParam)),
                     QVariant::fromValue(static_cast<qint64>(lParam))});
}

bool IpcBus::copyDataToWindow(const QString& title, quint32 dataType, const QByteArray& bytes) {
  if (!available_ || title.isEmpty()) return false;
  // Checked here before sending as well as by the receiver, which refuses larger payloads.
  if (bytes.size() > kMaxCopyDataBytes) {
    ZARVIX_DEBUG_LOG("ipc: copy data of " + std::to_string(bytes.size()) + " bytes is too large to send");
    return false;
  }
  return callWindow(title, QLatin1String(kCopyDataMember), {QVariant::fromValue(dataType), bytes});
}

bool IpcBus::callWindow(const QString& title, const QString& method, const QVariantList& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(busNameForTitle(title), objectPathForTitle(title),
                                                     QLatin1String(kWindowInterface), method);
  call.setArguments(arguments);
  // With auto-start off, a title that nobody holds fails instead of starting a service.
  call.setAutoStartService(false);
  QDBusPendingCall pending = connection_.asyncCall(call, kCallTimeoutMs);
  if (!pending.isFinished()) {
    // Our own event loop keeps running meanwhile, so a window of this very process can answer
    // too. The timer is ours: the wait ends in time even if the bus never reports back.
    QEventLoop loop;
    QDBusPendingCallWatcher watcher(pending);
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // Fires 250 ms after the call's own timeout, so normally the bus's timeout error arrives
    // first.
    QTimer::singleShot(kCallTimeoutMs + 250, &loop, &QEventLoop::quit);
    // isFinished is checked again in case the reply came while the watcher was set up. User input
    // is held back during the wait, while timers and D-Bus traffic still run.
    if (!pending.isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  }
  // Still unfinished here only when the backstop timer ended the loop.
  if (!pending.isFinished()) {
    ZARVIX_DEBUG_LOG("ipc: " + text(method) + " to \"" + text(title) + "\" got no answer");
    return false;
  }
  const QDBusMessage reply = pending.reply();
  if (reply.type() != QDBusMessage::ReplyMessage) {
    ZARVIX_DEBUG_LOG("ipc: " + text(method) + " to \"" + text(title) + "\" failed: " + text(reply.errorName()) +
                     " " + text(reply.errorMessage()));
    return false;
  }
  const QVariantList args = reply.arguments();
  // True only for a single bool true reply: the receiver was subscribed (SendMessage) or took the
  // bytes (CopyData).
  return args.size() == 1 && args[0].typeId() == QMetaType::Bool && args[0].toBool();
}

}  // namespace zarvix::platform
