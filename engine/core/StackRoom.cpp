#include "engine/core/StackRoom.h"

#include <exception>
#include <new>
#include <vector>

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

// Below each fresh stack a guard page, so that a level larger than promised faults at once
// instead of writing over other memory.
constexpr size_t kFreshStackSize = kFreshStackBytes;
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

// The thread's fresh stacks, kept once made: a deep recursion runs on the same ones load after
// load, so it neither maps memory nor faults its pages in again. Released when the thread ends.
class StackPool
{
public:
    StackPool() = default;
    StackPool(const StackPool&) = delete;
    StackPool& operator=(const StackPool&) = delete;
    ~StackPool()
    {
        for (char* memory : m_all)
            munmap(memory, kGuardSize + kFreshStackSize);
    }

    // A stack with its guard page below it; a kept one when there is one.
    char* Take()
    {
        if (!m_free.empty())
        {
            char* memory = m_free.back();
            m_free.pop_back();
            return memory;
        }
        void* memory = mmap(nullptr, kGuardSize + kFreshStackSize, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        mprotect(memory, kGuardSize, PROT_NONE);
        m_all.push_back(static_cast<char*>(memory));
        return static_cast<char*>(memory);
    }

    size_t Kept() const { return m_all.size(); }

    void GiveBack(char* memory)
    {
#ifdef KX_ANNOTATE_STACK_SWITCH
        // The frames left on it never returned; its next use must not look poisoned.
        __asan_unpoison_memory_region(memory + kGuardSize, kFreshStackSize);
#endif
        m_free.push_back(memory);
    }

private:
    std::vector<char*> m_all;
    std::vector<char*> m_free;
};

thread_local StackPool t_pool;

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

namespace
{

// The call on a stack of the pool. A function of its own, so that the calls that have room keep
// its frame (two saved contexts, some kilobytes) off the stack: a deep recursion pays for every
// byte of each level's frame.
[[gnu::noinline]] void CallOnFreshStack(const std::function<void()>& call)
{
    FreshStack stack;
    stack.call = &call;
    stack.callerLow = t_stackLow;
    stack.memory = t_pool.Take();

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
    t_pool.GiveBack(stack.memory);
    if (stack.thrown)
        std::rethrow_exception(stack.thrown);
}

} // namespace

size_t FreshStacksKept()
{
    return t_pool.Kept();
}

void CallWithStackRoom(const std::function<void()>& call)
{
    if (StackRoomLeft() >= kStackRoomNeeded)
        call();
    else
        CallOnFreshStack(call);
}
