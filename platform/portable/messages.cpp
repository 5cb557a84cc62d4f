// The window core's messages: the posted queue, WM_PAINT and the timers, in
// the retrieval order the saver's loops depend on, and the calls that send,
// post and dispatch them.
#include "platform/portable/windows.h"

#include "platform/portable/window_core.h"

namespace plat {

namespace portable {
namespace {

// A null w accepts messages for every window, and a 0, 0 range accepts every message. With w
// given, messages posted to no window do not match.
bool Matches(const Msg& m, Window w, Uint filterMin, Uint filterMax) {
    if (w && m.window != w) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return m.message >= filterMin && m.message <= filterMax;
}

// Index 0 is the oldest message; the modulo wraps the ring.
Msg& PostedAt(int i) { return windowCore.posted[(windowCore.postedHead + i) % MaxPostedMessages]; }

// Moves the older messages up one slot and then advances the head, so the order is kept. Taking C
// out of A B C D shifts B and A up, and the queue reads A B D. i must be below postedCount.
void RemovePosted(int i) {
    for (int k = i; k > 0; --k) PostedAt(k) = PostedAt(k - 1);
    windowCore.postedHead = (windowCore.postedHead + 1) % MaxPostedMessages;
    --windowCore.postedCount;
}

// Drops messages for windows that died while they waited. A full queue is
// long: it is looked through only after a window went.
void DropDeadMessages() {
    if (!windowCore.windowFreed) return;
    windowCore.windowFreed = false;
    for (int i = 0; i < windowCore.postedCount;) {
        // After a removal the next message has index i, so i does not advance. Messages posted to
        // no window stay.
        if (PostedAt(i).window && !RecordOf(PostedAt(i).window)) RemovePosted(i);
        else ++i;
    }
}

// The signed difference survives the wrap of the 32-bit clock: now 5 and due 0xFFFFFFFB differ by
// 10, so the timer is due. This holds while the two are less than 2^31 ms apart, about 24 days.
bool Due(const TimerRecord& t, uint32_t now) { return static_cast<int32_t>(now - t.due) >= 0; }

bool TimersHeld() { return windowCore.hooks.timersHeld && windowCore.hooks.timersHeld(); }

// One pass over what can be retrieved, in the core's order.
bool TakeMessage(Msg* out, Window w, Uint filterMin, Uint filterMax, bool remove) {
    DropDeadMessages();
    for (int i = 0; i < windowCore.postedCount; ++i) {
        if (!Matches(PostedAt(i), w, filterMin, filterMax)) continue;
        *out = PostedAt(i);
        if (remove) RemovePosted(i);
        return true;
    }
    // A quit is a flag, not a queue entry: it comes out only when no posted message matches, and a
    // full queue cannot refuse it. It is matched with a null window, so w does not hide it, though
    // the message range still can.
    if (windowCore.quitPending && Matches(Msg{nullptr, WM_QUIT, 0, 0, 0, {}}, nullptr, filterMin, filterMax)) {
        *out = Msg{nullptr, WM_QUIT, static_cast<WParam>(static_cast<intptr_t>(windowCore.quitCode)), 0, Now(), {}};
        if (remove) windowCore.quitPending = false;
        return true;
    }
    for (int i = 0; i < MaxWindows; ++i) {
        if (!windowCore.paintWanted[i] || !windowCore.windows[i].used) continue;   // the clock is read only for a message that may go out
        Msg m{HandleOf(i), WM_PAINT, 0, 0, Now(), {}};
        if (!Matches(m, w, filterMin, filterMax)) continue;
        *out = m;   // stays marked until DefWindowProcA validates it
        return true;
    }
    if (TimersHeld()) return false;
    uint32_t now = Now();
    // Due timers go out in table order, not by which was due first.
    for (TimerRecord& t : windowCore.timers) {
        Msg m{t.window, WM_TIMER, t.id, 0, now, {}};
        if (!t.used || !Due(t, now) || !Matches(m, w, filterMin, filterMax)) continue;
        *out = m;
        // The next period counts from now, so periods missed meanwhile collapse into one message.
        // A peek without removal leaves the timer due.
        if (remove) t.due = now + t.period;
        return true;
    }
    return false;
}

// Milliseconds until the nearest timer, 0 when one is already due, and -1 when there is none or
// they are held, meaning no timer will end the wait.
int32_t WaitTimeout() {
    if (TimersHeld()) return -1;
    uint32_t now = Now();
    int64_t best = -1;
    for (const TimerRecord& t : windowCore.timers) {
        if (!t.used) continue;
        // The unsigned difference stays right when due lies past the clock's wrap.
        int64_t left = Due(t, now) ? 0 : static_cast<int64_t>(static_cast<uint32_t>(t.due - now));
        if (best < 0 || left < best) best = left;
    }
    return static_cast<int32_t>(best);
}

void Pump(int32_t timeoutMs) {
    if (windowCore.hooks.waitEvents) windowCore.hooks.waitEvents(timeoutMs);
}

}  // namespace

int PostedMessageCount() {
    // Dead messages go first, so that the count and the indexes of PostedMessageAt cover only what
    // can still be delivered.
    DropDeadMessages();
    return windowCore.postedCount;
}

bool PostedMessageAt(int i, Msg* msg) {
    DropDeadMessages();
    if (i < 0 || i >= windowCore.postedCount || !msg) return false;
    *msg = PostedAt(i);
    return true;
}

bool QuitPending(int32_t* exitCode) {
    // The code is written whether or not a quit is pending; only the return value says whether it
    // counts.
    if (exitCode) *exitCode = windowCore.quitCode;
    return windowCore.quitPending;
}

}  // namespace portable

using portable::RecordOf;

Bool GetMessageA(Msg* msg, Window w, Uint filterMin, Uint filterMax) {
    if (!msg) return False;
    for (;;) {
        portable::Pump(0);
        if (portable::TakeMessage(msg, w, filterMin, filterMax, true)) return msg->message == WM_QUIT ? False : True;
        // Nothing matched, so wait no longer than the next timer allows, then look again. The wait
        // may end without a matching message, hence the loop.
        portable::Pump(portable::WaitTimeout());
        if (portable::TakeMessage(msg, w, filterMin, filterMax, true)) return msg->message == WM_QUIT ? False : True;
        // Without a wait hook and with no timer running, this loop would spin for ever.
        if (!portable::windowCore.hooks.waitEvents && portable::WaitTimeout() < 0) {
            // Nothing can ever arrive: answer as if the loop were told to end.
            *msg = Msg{nullptr, WM_QUIT, 0, 0, 0, {}};
            return False;
        }
    }
}

// Makes one pass and never waits for a timer. Unlike GetMessageA it returns True for WM_QUIT as
// well, so the caller has to check the message itself.
Bool PeekMessageA(Msg* msg, Window w, Uint filterMin, Uint filterMax, Uint removeFlags) {
    if (!msg) return False;
    portable::Pump(0);
    return portable::TakeMessage(msg, w, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? True : False;
}

Bool TranslateMessage(const Msg*) { return False; }

LResult DispatchMessageA(const Msg* msg) {
    if (!msg) return 0;
    portable::WindowRecord* r = RecordOf(msg->window);
    if (!r) return 0;
    if (!r->proc) {
        // No procedure will validate this window, and TakeMessage leaves the paint mark set, so
        // without this the same WM_PAINT would come back endlessly.
        if (msg->message == WM_PAINT) NeedsPaint(r) = false;
        return 0;
    }
    return r->proc(msg->window, msg->message, msg->wParam, msg->lParam);
}

Bool PostMessageA(Window w, Uint message, WParam wParam, LParam lParam) {
    // Noted before the checks, so refused posts are recorded too.
    portable::Note("PostMessageA", w, message, static_cast<intptr_t>(wParam));
    if (w && !RecordOf(w)) return False;
    if (portable::windowCore.postedCount == portable::MaxPostedMessages) return False;
    // The slot just past the newest message; the full-queue test above guarantees that it is free.
    Msg& m = portable::windowCore.posted[(portable::windowCore.postedHead + portable::windowCore.postedCount) % portable::MaxPostedMessages];
    m = Msg{w, message, wParam, lParam, portable::Now(), {}};
    ++portable::windowCore.postedCount;
    return True;
}

LResult SendMessageA(Window w, Uint message, WParam wParam, LParam lParam) {
    portable::WindowRecord* r = RecordOf(w);
    if (!r || !r->proc) return 0;
    // Calls the procedure directly, so a sent message overtakes everything in the queue.
    return r->proc(w, message, wParam, lParam);
}

LResult DefWindowProcA(Window w, Uint message, WParam wParam, LParam lParam) {
    portable::WindowRecord* r = RecordOf(w);
    if (!r) return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(w);
        return 0;
    case WM_PAINT:
        if (NeedsPaint(r)) {
            // Cleared before the erase message is sent, so a mark set again by its handler is
            // kept, and r is not used after a call that may destroy the window.
            NeedsPaint(r) = false;
            SendMessageA(w, WM_ERASEBKGND, 0, 0);
        }
        return 0;
    case WM_SETTEXT:
        portable::CopyText(r->title, sizeof r->title, reinterpret_cast<const char*>(lParam));
        return True;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are masked off before the comparison.
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(w, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

void PostQuitMessage(int32_t exitCode) {
    portable::Note("PostQuitMessage", nullptr, 0, exitCode);
    // Only sets the flag; TakeMessage builds the message later. A second call before then replaces
    // the exit code.
    portable::windowCore.quitPending = true;
    portable::windowCore.quitCode = exitCode;
}

uintptr_t SetTimer(Window w, uintptr_t id, Uint periodMs, void*) {
    portable::Note("SetTimer", w, id, periodMs);
    if (!RecordOf(w) || id == 0) return 0;
    if (periodMs < portable::MinTimerPeriodMs) periodMs = portable::MinTimerPeriodMs;
    portable::TimerRecord* slot = nullptr;
    for (portable::TimerRecord& t : portable::windowCore.timers) {
        // The same window and id restart the existing timer instead of adding another. The search
        // goes on past a free slot, because the existing timer may sit further along.
        if (t.used && t.window == w && t.id == id) { slot = &t; break; }
        if (!t.used && !slot) slot = &t;
    }
    // The table is full; 0 tells the caller that no timer was set.
    if (!slot) return 0;
    *slot = portable::TimerRecord{true, w, id, periodMs, portable::Now() + periodMs};
    return id;
}

Bool KillTimer(Window w, uintptr_t id) {
    portable::Note("KillTimer", w, id, 0);
    for (portable::TimerRecord& t : portable::windowCore.timers) {
        if (t.used && t.window == w && t.id == id) {
            t.used = false;
            return True;
        }
    }
    return False;
}

}  // namespace plat
