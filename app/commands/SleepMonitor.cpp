/*
 * With Qt D-Bus, a QObject receiver subscribes to logind's PrepareForSleep signal and forwards
 * each change to the window as a power message, dropping its delay inhibitor on the way to sleep
 * and taking a fresh one on resume. SleepMonitor keeps the receiver only when the subscription
 * succeeded, and Watching reports exactly that. Without Qt D-Bus the class holds an empty Impl and
 * watches nothing.
 */
#include "app/commands/SleepMonitor.h"

#include "app/MainWnd.h"
#include "platform/DebugSink.h"
#include "ui/WindowMessages.h"

#ifdef QUORIX_HAVE_QTDBUS
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#endif

namespace quorix {

#ifdef QUORIX_HAVE_QTDBUS

class SleepSignalReceiver : public QObject {
    Q_OBJECT
public:
    explicit SleepSignalReceiver(WindowHandle window) : window_(window) {}

    // Fails only when the bus is absent or the subscription is refused; a failed inhibitor request
    // still counts as connected.
    bool Connect() {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) return false;
        if (!bus.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         "PrepareForSleep", this, SLOT(OnPrepareForSleep(bool))))
            return false;
        TakeInhibitor();
        return true;
    }

public slots:
    // Replacing the held descriptor with an empty one closes it, which lets logind go ahead with
    // the sleep.
    void OnPrepareForSleep(bool sleeping) {
        // Sent, so the window has turned the lighting off before the inhibitor goes.
        SendMessage(window_, kMsgPowerBroadcast, sleeping ? kPowerSuspend : kPowerResumeAutomatic, 0);
        if (sleeping) inhibitor_ = QDBusUnixFileDescriptor();
        else TakeInhibitor();
    }

private:
    void TakeInhibitor() {
        QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                               QDBusConnection::systemBus());
        QDBusReply<QDBusUnixFileDescriptor> reply = manager.call(
            "Inhibit", "sleep", "Quorix", "turns the device lighting off before the system sleeps", "delay");
        // On failure inhibitor_ keeps its old value, which is empty after a suspend, so the next
        // sleep is not delayed.
        if (reply.isValid()) inhibitor_ = reply.value();
    }

    WindowHandle window_;
    QDBusUnixFileDescriptor inhibitor_;
};

struct SleepMonitor::Impl {
    std::unique_ptr<SleepSignalReceiver> receiver;
};

SleepMonitor::SleepMonitor(WindowHandle window) : impl_(std::make_unique<Impl>()) {
    auto receiver = std::make_unique<SleepSignalReceiver>(window);
    // A receiver that failed to connect is destroyed here, leaving impl_->receiver null.
    if (receiver->Connect()) impl_->receiver = std::move(receiver);
    else DebugOutput("sleep and resume are not watched: no system bus");
}

bool SleepMonitor::Watching() const { return impl_->receiver != nullptr; }

#else

struct SleepMonitor::Impl {};
SleepMonitor::SleepMonitor(WindowHandle) : impl_(std::make_unique<Impl>()) {}
bool SleepMonitor::Watching() const { return false; }

#endif

SleepMonitor::~SleepMonitor() = default;

}  // namespace quorix

#ifdef QUORIX_HAVE_QTDBUS
#include "SleepMonitor.moc"
#endif
