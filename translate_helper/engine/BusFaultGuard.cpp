// SPDX-License-Identifier: MIT
#include "BusFaultGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace qrv::mt {

namespace {

// One listed mapping; the handler reads the fields without a lock, so each
// is atomic and a slot's range is set before it counts (begin last).
struct GuardedMapping {
    std::atomic<bool> used{false};
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> cut{false};
};

constexpr std::size_t kGuardedMappings = 64;
GuardedMapping g_guarded[kGuardedMappings];
struct sigaction g_previousBusAction {};
std::uintptr_t g_pageSize = 4096;

// A SIGBUS that another process or thread sent: its si_code is SI_USER,
// SI_QUEUE, SI_TKILL or another value at or below zero, and it carries no
// fault address (si_addr then overlaps the sender's process id).
bool wasSent(const siginfo_t* info)
{
    return info == nullptr || info->si_code <= 0;
}

// Hands a SIGBUS that no guarded mapping explains to the action that was
// there before the guard.
void passOn(int signal, siginfo_t* info, void* context)
{
    if ((g_previousBusAction.sa_flags & SA_SIGINFO) != 0) {
        if (g_previousBusAction.sa_sigaction != nullptr) {
            g_previousBusAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (g_previousBusAction.sa_handler == SIG_IGN) {
        // A sent signal is dropped as it would have been. A fault cannot be
        // ignored: returning would only repeat it, so it ends the process.
        if (wasSent(info))
            return;
    } else if (g_previousBusAction.sa_handler != SIG_DFL) {
        g_previousBusAction.sa_handler(signal);
        return;
    }
    // The default action. A fault repeats as the handler returns and then
    // meets it; a sent signal is sent again, and arrives as soon as the
    // handler returns (it is blocked until then).
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGBUS, &fallback, nullptr);
    if (wasSent(info))
        raise(SIGBUS);
}

void onBusFault(int signal, siginfo_t* info, void* context)
{
    if (wasSent(info)) {
        passOn(signal, info, context);
        return;
    }
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedMapping& mapping : g_guarded) {
        const std::uintptr_t begin = mapping.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = mapping.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end)
            continue;
        const std::uintptr_t from = address & ~(g_pageSize - 1);
        mapping.cut.store(true, std::memory_order_seq_cst);
        if (mmap(reinterpret_cast<void*>(from), end - from, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0)
            != MAP_FAILED)
            return;
        break;
    }
    passOn(signal, info, context);
}

// Lists a mapping; returns its slot, or kGuardedMappings when every slot is
// taken (the mapping is then read unguarded).
std::size_t guardMapping(const void* data, std::uint64_t size)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusFault;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGBUS, &action, &g_previousBusAction);
    });
    for (std::size_t slot = 0; slot < kGuardedMappings; ++slot) {
        bool expected = false;
        if (!g_guarded[slot].used.compare_exchange_strong(expected, true))
            continue;
        g_guarded[slot].cut.store(false);
        const auto begin = reinterpret_cast<std::uintptr_t>(data);
        g_guarded[slot].end.store(begin + size, std::memory_order_release);
        g_guarded[slot].begin.store(begin, std::memory_order_release);
        return slot;
    }
    return kGuardedMappings;
}

void releaseMapping(std::size_t slot)
{
    if (slot >= kGuardedMappings)
        return;
    g_guarded[slot].begin.store(0, std::memory_order_release);
    g_guarded[slot].end.store(0, std::memory_order_release);
    g_guarded[slot].used.store(false, std::memory_order_release);
}

} // namespace

BusFaultGuard::BusFaultGuard(const void* data, std::uint64_t size) : m_slot(guardMapping(data, size)) {}

BusFaultGuard::~BusFaultGuard()
{
    releaseMapping(m_slot);
}

bool BusFaultGuard::cut() const
{
    return m_slot < kGuardedMappings && g_guarded[m_slot].cut.load(std::memory_order_seq_cst);
}

} // namespace qrv::mt
