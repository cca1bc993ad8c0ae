#include "platform/ipinfo/LookupRunner.h"

#include <QMetaObject>

#include <mutex>
#include <system_error>
#include <thread>

namespace ipinfo {

// The worker threads outlive nothing they should not: they reach the runner only through this box, and
// the runner empties it (under the lock) before it goes away, so a late answer finds nobody to tell.
struct LookupRunner::Mailbox
{
    std::mutex mutex;
    LookupRunner* runner = nullptr;
};

LookupRunner::LookupRunner(QObject* parent)
    : QObject(parent), m_resolver(defaultResolver()), m_mailbox(std::make_shared<Mailbox>())
{
    m_mailbox->runner = this;
    m_deadlineTimer.setSingleShot(true);
    QObject::connect(&m_deadlineTimer, &QTimer::timeout, this, [this] {
        finish(m_generation, LookupResult{kTryAgain, lookupErrorText(kTryAgain), {}});
    });
}

LookupRunner::~LookupRunner()
{
    std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->runner = nullptr;
}

void LookupRunner::setResolver(std::shared_ptr<Resolver> resolver)
{
    m_resolver = resolver ? std::move(resolver) : defaultResolver();
}

void LookupRunner::start(const std::string& host)
{
    cancel();
    const std::uint64_t generation = ++m_generation;
    m_pending = true;
    m_deadlineTimer.start(m_deadline);
    try {
        std::thread([mailbox = m_mailbox, resolver = m_resolver, host, generation] {
            const LookupResult result = resolver->resolve(host);
            std::lock_guard lock(mailbox->mutex);
            if (LookupRunner* runner = mailbox->runner) {
                // Posted while the lock keeps the runner alive; Qt drops the event if the runner is
                // deleted before it is delivered.
                QMetaObject::invokeMethod(
                    runner, [runner, generation, result] { runner->finish(generation, result); },
                    Qt::QueuedConnection);
            }
        }).detach();
    } catch (const std::system_error&) {
        const LookupResult result{kNoBuffers, lookupErrorText(kNoBuffers), {}};
        QMetaObject::invokeMethod(
            this, [this, generation, result] { finish(generation, result); }, Qt::QueuedConnection);
    }
}

void LookupRunner::cancel()
{
    if (m_pending) {
        ++m_generation;
    }
    m_pending = false;
    m_deadlineTimer.stop();
}

void LookupRunner::finish(std::uint64_t generation, const LookupResult& result)
{
    if (!m_pending || generation != m_generation) {
        return;
    }
    m_pending = false;
    m_deadlineTimer.stop();
    if (m_callback) {
        m_callback(result);
    }
}

} // namespace ipinfo
