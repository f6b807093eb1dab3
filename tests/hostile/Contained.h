#pragma once
// Running a piece of work in a child process under a memory limit and a time limit,
// and hearing what it said, how it ended, how long it took and its peak memory.
//
// The memory limit is twofold: on address space, what the test program holds when the
// child starts plus `memoryMb` (a sanitizer build reserves terabytes of address space
// for its shadow at start-up, so an absolute limit would stop it from running at all),
// which stops one huge allocation at once; and on resident memory, the test program's
// plus `memoryMb`, watched every few milliseconds, which stops many small ones (a
// sanitizer's allocator takes them from space it reserved at start-up, which the
// address space limit does not see).
//
// What a case takes is its peak resident memory over where it started: work in the
// child measures itself (the kernel's high-water mark against its size at the fork); a
// program is measured by its peak against the peak of the same program printing its
// version.

#include <functional>
#include <string>
#include <vector>

namespace tap::test {

struct Contained {
    bool exited = false;     // ended by itself (not killed by a signal or the time limit)
    int exitCode = -1;
    int signal = 0;
    bool timedOut = false;
    bool overMemory = false;  // killed at the resident memory limit
    std::string output;      // what it wrote (stdout and stderr of a program)
    double seconds = 0;
    double peakMb = 0;       // the child's peak resident memory
    double startMb = 0;      // where it started (a program: the peak of `program --version`)
    double grewMb() const { return peakMb > startMb ? peakMb - startMb : 0; }
    std::string describe() const;
};

struct Limits {
    double memoryMb = 1024;
    double seconds = 60;
};

/// `work` runs in a child; what it writes to the descriptor it is given is the output,
/// and what it returns the exit code.
Contained runContained(const std::function<int(int out)>& work, Limits limits = {});
/// A program run with `args` in a child (its stdout and stderr are the output).
Contained runProgram(const std::vector<std::string>& args, Limits limits = {});
/// `work` in a child without limits, waited for (making files without the memory they
/// take staying in the test program).
void runApart(const std::function<void()>& work);

}  // namespace tap::test
