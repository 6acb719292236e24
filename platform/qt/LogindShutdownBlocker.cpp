/*
 * Holds off sleep and shutdown by calling logind's Inhibit over D-Bus and keeping the file
 * descriptors it returns. Acquire drops what is held, then makes one or two Inhibit calls
 * depending on the policy; Impl sends each call and adds its descriptor to a list. That list is
 * the whole lock state: Held asks whether it is empty, Release empties it. Each call blocks the
 * caller for up to five seconds.
 */
#include "platform/qt/LogindShutdownBlocker.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include <atomic>
#include <vector>

namespace sv {
namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// Qt keeps bus connections by name for the whole process, so each private connection needs its
// own: sv-logind-0, sv-logind-1 and so on.
QString UniqueConnectionName() {
  static std::atomic<int> counter{0};
  return QStringLiteral("sv-logind-%1").arg(counter.fetch_add(1));
}

}  // namespace

struct LogindShutdownBlocker::Impl {
  QDBusConnection bus;
  // True only for a connection opened by address. The system bus connection is shared within the
  // process and must not be disconnected here.
  bool ownConnection;
  std::vector<QDBusUnixFileDescriptor> locks;

  explicit Impl(QDBusConnection c, bool own) : bus(std::move(c)), ownConnection(own) {}
  ~Impl() {
    locks.clear();
    if (ownConnection) QDBusConnection::disconnectFromBus(bus.name());
  }

  Status Inhibit(const QString& what, const QString& why, const QString& mode) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kManager), QStringLiteral("Inhibit"));
    call << what << QString::fromLatin1(kWho) << why << mode;
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, 5000);
    if (!reply.isValid())
      return Status::Fail("logind refused the " + what.toStdString() + " lock (" +
                          mode.toStdString() + "): " + reply.error().message().toStdString());
    // A valid reply can still carry an unusable descriptor; storing it would make Held report a
    // lock that does not exist.
    if (!reply.value().isValid())
      return Status::Fail("logind gave no file descriptor for the " + what.toStdString() +
                          " lock.");
    locks.push_back(reply.value());
    return Status();
  }
};

LogindShutdownBlocker::LogindShutdownBlocker()
    : impl_(std::make_unique<Impl>(QDBusConnection::systemBus(), false)) {}

LogindShutdownBlocker::LogindShutdownBlocker(const std::string& busAddress)
    : impl_(std::make_unique<Impl>(
          QDBusConnection::connectToBus(QString::fromStdString(busAddress), UniqueConnectionName()),
          true)) {}

LogindShutdownBlocker::~LogindShutdownBlocker() = default;

Status LogindShutdownBlocker::Acquire(const std::string& reason, ShutdownPolicy policy) {
  Release();
  if (!impl_->bus.isConnected())
    return Status::Fail("No system bus, so sleep and shutdown are not held off: " +
                        impl_->bus.lastError().message().toStdString());
  const QString why = QString::fromStdString(reason);
  Status s;
  if (policy == ShutdownPolicy::Block) {
    s = impl_->Inhibit(QStringLiteral("shutdown:sleep"), why, QStringLiteral("block"));
  } else {
    s = impl_->Inhibit(QStringLiteral("sleep"), why, QStringLiteral("block"));
    // Block refuses a shutdown, delay only postpones it for a limited time. This lock is asked for
    // only once the sleep lock is granted.
    if (s) s = impl_->Inhibit(QStringLiteral("shutdown"), why, QStringLiteral("delay"));
  }
  // If sleep was granted but the delay lock refused, one descriptor is already in the list;
  // without this Held would be true after a failed Acquire.
  if (!s) Release();  // all or nothing
  return s;
}

void LogindShutdownBlocker::Release() {
  impl_->locks.clear();
}

bool LogindShutdownBlocker::Held() const {
  return !impl_->locks.empty();
}

}  // namespace sv
