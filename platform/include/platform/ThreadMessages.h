// ThreadMessages.h — per-thread message queues, standing in for the system's thread messages
// (PostThreadMessage, GetMessage): any thread posts a message to a thread by its id; the
// thread takes its messages in order, waiting while its queue is empty.
//
// A thread has a queue once it has called ensureThreadMessageQueue (or getThreadMessage);
// posting to a thread without one fails, as it does for a thread that never looked at its
// messages. The queue goes with its thread.
//
// Error contract: postThreadMessage answers false (with kErrorInvalidThreadId as the reason)
// when the thread has no queue; nothing here throws for that.
#pragma once

#include <platform/PlatformExport.h>

#include <cstdint>

namespace platform {

/// The message that ends a message loop (WM_QUIT).
inline constexpr std::uint32_t kQuitMessage = 0x0012;
/// The first message number free for a program's own use (WM_USER).
inline constexpr std::uint32_t kFirstUserMessage = 0x0400;
/// The Windows error of a post to a thread without a queue (ERROR_INVALID_THREAD_ID).
inline constexpr std::uint32_t kErrorInvalidThreadId = 1444;

struct ThreadMessage {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

/// The calling thread's id (the host's thread id, unique among live threads of the system).
PLATFORM_API std::uint32_t currentThreadId();

/// Gives the calling thread its queue, if it has none yet.
PLATFORM_API void ensureThreadMessageQueue();

/// Appends a message to the queue of the thread `threadId`; false when it has no queue.
[[nodiscard]] PLATFORM_API bool postThreadMessage(std::uint32_t threadId, std::uint32_t message,
                                                  std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

/// Takes the calling thread's next message, waiting while there is none: 0 when it is the
/// quit message, else a positive value (GetMessage's results).
PLATFORM_API int getThreadMessage(ThreadMessage& message);

}  // namespace platform
