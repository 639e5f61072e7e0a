#include "engine/core/StackRoom.h"

#include <exception>
#include <new>

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define KX_ANNOTATE_STACK_SWITCH 1
#endif

namespace
{

// Each fresh stack: room for kStackRoomNeeded many times over, so that a recursion moves to the
// next one rarely, and a guard page below it, so that a level larger than promised faults at once
// instead of writing over other memory.
constexpr size_t kFreshStackSize = 16 * kStackRoomNeeded;
constexpr size_t kGuardSize = 64 * 1024;

// The lowest address of the stack this thread runs on now (stacks grow down).
thread_local char* t_stackLow = nullptr;

char* ThreadStackLow()
{
    pthread_attr_t attributes;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0)
    {
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
    }
    return static_cast<char*>(low);
}

struct FreshStack
{
    const std::function<void()>* call = nullptr;
    char* memory = nullptr; // the guard page first, then the stack
    ucontext_t caller{};
    ucontext_t callee{};
    std::exception_ptr thrown;
    char* callerLow = nullptr;
#ifdef KX_ANNOTATE_STACK_SWITCH
    const void* callerBottom = nullptr;
    size_t callerSize = 0;
#endif
};

thread_local FreshStack* t_starting = nullptr;

void RunOnFreshStack()
{
    FreshStack& stack = *t_starting;
#ifdef KX_ANNOTATE_STACK_SWITCH
    __sanitizer_finish_switch_fiber(nullptr, &stack.callerBottom, &stack.callerSize);
#endif
    t_stackLow = stack.memory + kGuardSize;
    try
    {
        (*stack.call)();
    }
    catch (...)
    {
        stack.thrown = std::current_exception();
    }
    t_stackLow = stack.callerLow;
#ifdef KX_ANNOTATE_STACK_SWITCH
    // This stack is done with: its sanitiser records go with it.
    __sanitizer_start_switch_fiber(nullptr, stack.callerBottom, stack.callerSize);
#endif
    swapcontext(&stack.callee, &stack.caller);
}

} // namespace

size_t StackRoomLeft()
{
    if (t_stackLow == nullptr)
        t_stackLow = ThreadStackLow();
    char probe = 0;
    char* here = &probe;
    // An unknown stack (no low end reported) counts as having room.
    if (t_stackLow == nullptr || here < t_stackLow)
        return kStackRoomNeeded;
    return static_cast<size_t>(here - t_stackLow);
}

void CallWithStackRoom(const std::function<void()>& call)
{
    if (StackRoomLeft() >= kStackRoomNeeded)
    {
        call();
        return;
    }

    FreshStack stack;
    stack.call = &call;
    stack.callerLow = t_stackLow;
    void* memory = mmap(nullptr, kGuardSize + kFreshStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED)
        throw std::bad_alloc();
    stack.memory = static_cast<char*>(memory);
    mprotect(stack.memory, kGuardSize, PROT_NONE);

    getcontext(&stack.callee);
    stack.callee.uc_stack.ss_sp = stack.memory + kGuardSize;
    stack.callee.uc_stack.ss_size = kFreshStackSize;
    stack.callee.uc_link = nullptr;
    makecontext(&stack.callee, &RunOnFreshStack, 0);

    t_starting = &stack;
#ifdef KX_ANNOTATE_STACK_SWITCH
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, stack.memory + kGuardSize, kFreshStackSize);
#endif
    swapcontext(&stack.caller, &stack.callee);
#ifdef KX_ANNOTATE_STACK_SWITCH
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    t_stackLow = stack.callerLow;
#ifdef KX_ANNOTATE_STACK_SWITCH
    // The frames left on it never returned; memory mapped here later must not look poisoned.
    __asan_unpoison_memory_region(stack.memory + kGuardSize, kFreshStackSize);
#endif
    munmap(stack.memory, kGuardSize + kFreshStackSize);
    if (stack.thrown)
        std::rethrow_exception(stack.thrown);
}
