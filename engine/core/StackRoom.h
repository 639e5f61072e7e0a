// CallWithStackRoom: deep recursion that the thread's own stack could not hold.
//
// Some readers and writers follow data as deep as it goes: a mission script nests every node
// inside the first node that links to it, so a long chain of links is a recursion as deep as the
// chain. Such code calls its next level through CallWithStackRoom. While the stack in use has
// room left the call runs there; when it is nearly used up, the call runs on a fresh stack of
// its own (mapped memory, in the same thread), whose calls in turn continue on further stacks as
// they need. Depth then costs that memory only, so the caller decides how deep is too deep (by
// what its input can honestly hold), not the thread's stack. The fresh stacks are kept for the
// thread once made and used again by the next deep recursion, so a deep load maps nothing and
// faults no page in that an earlier one did; they go when the thread ends (the memory a thread
// keeps is what its deepest recursion used).
//
// The one thing to know: the call runs in the same thread, and an exception it throws comes out
// of CallWithStackRoom as usual. Nothing may keep the address of a local of the call past its
// return (the stack it lived on goes). Any thread.
#pragma once

#include <cstddef>
#include <functional>

// Runs call on the stack in use when at least kStackRoomNeeded bytes of it are left, otherwise on
// a fresh stack.
void CallWithStackRoom(const std::function<void()>& call);

// What one level of a deep recursion may use before it calls on (sanitised builds take several
// times what an optimised one does).
constexpr size_t kStackRoomNeeded = 256 * 1024;

// Each fresh stack: room for kStackRoomNeeded many times over, so that a recursion moves to the
// next one rarely.
constexpr size_t kFreshStackBytes = 16 * kStackRoomNeeded;

// Bytes left on the stack in use, below the caller's frame.
size_t StackRoomLeft();

// The fresh stacks this thread keeps (each kFreshStackBytes of address space, resident as far as a
// recursion has used it).
size_t FreshStacksKept();
