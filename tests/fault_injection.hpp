// SPDX-License-Identifier: MIT
// File calls that fail on purpose: the N-th call (counting every call of
// FileOps alike but unlink, the clean-up after a failure) fails with a chosen
// error, once or from then on. One plan at a time, for the whole test binary.
#pragma once

#include "files/file_io.hpp"

namespace quorvel::test {

struct FaultPlan {
    int fail_at = 0;          // 1-based number of the call that fails; 0: none
    int error = 0;            // the errno it fails with (on Windows: the system error code)
    bool persistent = false;  // every later call fails too
};

// Starts counting afresh under plan and returns the calls that obey it.
const FileOps& FaultyFileOps(const FaultPlan& plan);
int CallsMade();           // calls since the last FaultyFileOps
bool FaultHappened();      // whether the planned failure was reached
const char* FailedCall();  // the kind of call that failed first ("open", "lstat", "fsync", ...)

// The counting both systems' tables share (fault_injection_plan.cpp): each
// call of a kind counts, and PlannedToFail says whether this one must fail;
// the caller then sets the planned error in its system's way.
namespace detail {
void StartPlan(const FaultPlan& plan);
bool PlannedToFail(const char* call);
int PlannedError();
}  // namespace detail

}  // namespace quorvel::test
