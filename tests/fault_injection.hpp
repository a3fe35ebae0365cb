// SPDX-License-Identifier: MIT
// File verbs that fail on purpose: the N-th call (counting every verb of
// FileOps alike but remove and close_target, the clean-up after a failure)
// fails with a chosen code, once or from then on. One plan at a time, for the
// whole test binary; the same on every system.
#pragma once

#include <string>
#include <vector>

#include "files/file_io.hpp"

namespace quorvel::test {

struct FaultPlan {
    int fail_at = 0;          // 1-based number of the call that fails; 0: none
    int error = 0;            // the code it fails with: an errno value, or on Windows a system error code
    bool persistent = false;  // every later call fails too
};

// Starts counting afresh under plan and returns the calls that obey it.
const FileOps& FaultyFileOps(const FaultPlan& plan);
int CallsMade();           // calls since the last FaultyFileOps
bool FaultHappened();      // whether the planned failure was reached
const char* FailedCall();  // the verb that failed first ("open_input", "write", "replace", ...)
// Every counted call since the last FaultyFileOps, in order ("open_input", "read", ...).
const std::vector<std::string>& CallsLogged();

// The counting (fault_injection_plan.cpp): each call of a verb counts, and
// PlannedToFail says whether this one must fail.
namespace detail {
void StartPlan(const FaultPlan& plan);
bool PlannedToFail(const char* call);
int PlannedError();
}  // namespace detail

}  // namespace quorvel::test
