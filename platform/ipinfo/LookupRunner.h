// One name lookup at a time, off the main thread, with a deadline of its own.
//
// start() hands the name to a Resolver on a worker thread and returns at once. The callback runs later on
// the thread that owns the runner (the main thread's event loop), never inside start(), and exactly once
// per started lookup: with the resolver's answer, or with 11002 "no answer in time" when the deadline
// passes first. A lookup that cancel(), a new start() or the runner's destruction abandons never calls
// back. A resolver that never returns costs one parked worker thread, never a stopped program.
//
//     ipinfo::LookupRunner runner;
//     runner.setCallback([](const ipinfo::LookupResult& r) { use(r.code, r.text, r.address); });
//     runner.start("localhost");
#pragma once

#include "platform/ipinfo/Resolver.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ipinfo {

class LookupRunner : public QObject
{
public:
    using Callback = std::function<void(const LookupResult&)>;
    static constexpr std::chrono::milliseconds kDefaultDeadline{20000};

    explicit LookupRunner(QObject* parent = nullptr);
    ~LookupRunner() override;

    void setCallback(Callback callback) { m_callback = std::move(callback); }
    void setResolver(std::shared_ptr<Resolver> resolver);
    std::shared_ptr<Resolver> resolver() const { return m_resolver; }
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    std::chrono::milliseconds deadline() const { return m_deadline; }

    // Abandons any pending lookup and starts one for host.
    void start(const std::string& host);
    // Abandons the pending lookup, if any: no callback for it.
    void cancel();
    bool pending() const { return m_pending; }

private:
    struct Mailbox;
    void finish(std::uint64_t generation, const LookupResult& result);

    Callback m_callback;
    std::shared_ptr<Resolver> m_resolver;
    std::shared_ptr<Mailbox> m_mailbox;
    std::chrono::milliseconds m_deadline = kDefaultDeadline;
    QTimer m_deadlineTimer;
    std::uint64_t m_generation = 0;
    bool m_pending = false;
};

} // namespace ipinfo
