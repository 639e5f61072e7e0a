// CallWithStackRoom: deep recursion that the thread's own stack could not hold.
//
// Some readers and writers follow data as deep as it goes: a mission script nests every node
// inside the first node that links to it, so a long chain of links is a recursion as deep as the
// chain. Such code calls its next level through CallWithStackRoom. While the stack in use has
// room left the call runs there; when it is nearly used up, the call runs on a fresh stack of
// its own (heap memory, in the same thread, released when the call returns), whose calls in turn
// continue on further stacks as they need. Depth then costs heap memory only, so the caller
// decides how deep is too deep (by what its input can honestly hold), not the thread's stack.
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

// Bytes left on the stack in use, below the caller's frame.
size_t StackRoomLeft();
