// ThreadMessages.cpp — per-thread message queues in one process-wide table.
//
// Invariants:
//   1. The table maps a live thread's id to its queue; a thread's entry is removed by the
//      thread-local owner when the thread ends, so an id reused by a later thread never
//      reaches a queue nobody reads.
//   2. A queue is shared between the table and its thread; a poster that found it keeps it
//      alive while it appends, even when the thread is ending at that moment.
#include <platform/ThreadMessages.h>

#include "pages/ModelInternal.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

struct Queue {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<ThreadMessage> messages;
};

struct Table {
    std::mutex mutex;
    std::map<std::uint32_t, std::shared_ptr<Queue>> queues;
};

Table& table() {
    static Table instance;
    return instance;
}

// Owns the calling thread's entry in the table; removes it when the thread ends.
struct ThreadQueueOwner {
    std::shared_ptr<Queue> queue;
    std::uint32_t threadId = 0;
    ~ThreadQueueOwner() {
        if (!queue) return;
        {
            Table& t = table();
            std::lock_guard<std::mutex> lock(t.mutex);
            auto it = t.queues.find(threadId);
            if (it != t.queues.end() && it->second == queue) t.queues.erase(it);
        }
        // The page model's work for this thread will never run: release what it holds.
        ui::dropWorkOf(threadId);
    }
};

thread_local ThreadQueueOwner t_owner;

Queue& ownQueue() {
    if (!t_owner.queue) {
        auto queue = std::make_shared<Queue>();
        const std::uint32_t id = currentThreadId();
        {
            Table& t = table();
            std::lock_guard<std::mutex> lock(t.mutex);
            t.queues[id] = queue;
        }
        t_owner.threadId = id;
        t_owner.queue = std::move(queue);
    }
    return *t_owner.queue;
}

}  // namespace

namespace {

// The thread id is a system call away, and the page model asks for it on every change; a
// thread's id never changes, so each thread asks the system once. The one thread of a child
// made by fork carries its parent's copy under another id: fork's child handler makes every
// kept id stale.
std::atomic<unsigned> g_forkGeneration{0};
[[maybe_unused]] const int g_forkHandler =
    pthread_atfork(nullptr, nullptr, [] { g_forkGeneration.fetch_add(1, std::memory_order_relaxed); });

struct KeptThreadId {
    std::uint32_t id = 0;
    unsigned generation = 0;
};
thread_local KeptThreadId t_threadId;

}  // namespace

std::uint32_t currentThreadId() {
    const unsigned generation = g_forkGeneration.load(std::memory_order_relaxed);
    if (t_threadId.id == 0 || t_threadId.generation != generation)
        t_threadId = KeptThreadId{static_cast<std::uint32_t>(::syscall(SYS_gettid)), generation};
    return t_threadId.id;
}

void ensureThreadMessageQueue() { (void)ownQueue(); }

bool postThreadMessage(std::uint32_t threadId, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::shared_ptr<Queue> queue;
    {
        Table& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.queues.find(threadId);
        if (it == t.queues.end()) return false;
        queue = it->second;
    }
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->messages.push_back(ThreadMessage{message, wParam, lParam});
    }
    queue->posted.notify_one();
    return true;
}

std::size_t pendingThreadMessages(std::uint32_t threadId) {
    std::shared_ptr<Queue> queue;
    {
        Table& t = table();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.queues.find(threadId);
        if (it == t.queues.end()) return 0;
        queue = it->second;
    }
    std::lock_guard<std::mutex> lock(queue->mutex);
    return queue->messages.size();
}

int getThreadMessage(ThreadMessage& message) {
    Queue& queue = ownQueue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    queue.posted.wait(lock, [&] { return !queue.messages.empty(); });
    message = queue.messages.front();
    queue.messages.pop_front();
    return message.message == kQuitMessage ? 0 : 1;
}

}  // namespace platform
