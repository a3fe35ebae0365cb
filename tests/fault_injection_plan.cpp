// SPDX-License-Identifier: MIT
// The plan of fault_injection.hpp: which call fails, and what happened.
#include "fault_injection.hpp"

namespace quorvel::test {
namespace {

// Keeps one plan and its record in globals: StartPlan resets them, PlannedToFail counts and logs
// each call before judging it, and the accessors read them afterwards.
FaultPlan g_plan;
int g_calls = 0;
bool g_failed = false;
const char* g_first_failed = "";
std::vector<std::string> g_log;

}  // namespace

namespace detail {

void StartPlan(const FaultPlan& plan) {
    g_plan = plan;
    g_calls = 0;
    g_failed = false;
    g_first_failed = "";
    g_log.clear();
}

bool PlannedToFail(const char* call) {
    ++g_calls;
    g_log.push_back(call);
    // Needed for a persistent plan, where every count would exceed 0 and fail.
    if (g_plan.fail_at == 0) return false;
    // With fail_at 3, call 3 fails; a persistent plan also fails 4 onwards, but g_first_failed
    // keeps call 3's verb.
    if (g_calls == g_plan.fail_at || (g_plan.persistent && g_calls > g_plan.fail_at)) {
        if (!g_failed) g_first_failed = call;
        g_failed = true;
        return true;
    }
    return false;
}

int PlannedError() { return g_plan.error; }

}  // namespace detail

int CallsMade() { return g_calls; }
bool FaultHappened() { return g_failed; }
const char* FailedCall() { return g_first_failed; }
const std::vector<std::string>& CallsLogged() { return g_log; }

}  // namespace quorvel::test
