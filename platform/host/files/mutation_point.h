// The virtual console's test hooks on every change it makes to a device.
#pragma once

namespace storage {
// Tests of what a killed program leaves: every change the virtual console
// makes to a device's files (a write, a file made or cut, a removal, a
// rename, a folder made or removed, one of its own files rewritten) passes
// here first. Started with `--test-kill-at N` the process kills itself at
// the N-th such point, as `kill -9` would; `--test-kill-at count` prints the
// number of points the run passed when it ends. Only that option arms it.
//
// Tests of what one failing call leaves: console.cfg's "fail_once" makes the
// N-th write, sync, rename or close (each kind counted on its own, or "any"
// of the four together) answer an error once while the run goes on:
// "fail_once = write 7 -28" fails the 7th write with -28 (no room).
// "fail_once = count" prints how many of each a run passed when it ends.
//
// The answer is 0, or the error the caller returns instead of making the
// change. The program never sees either hook but as a kill or a failing call.
enum class Change { Other, Write, Sync, Rename, Close };
int mutationPoint(Change kind = Change::Other);
// The kill point the command line asks for: a number, or "count".
void armKillPoint(const char* value);
// The kill points passed so far in this process (a kill point counts from
// the start of the run).
long long killPointsPassed();
// The one-shot fault's counts start again (at each console reset).
void resetFaultCounts();
}  // namespace storage
