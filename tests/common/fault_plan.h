// Runs of an operation with the file services failing on cue. A plan counts the
// write-side operations of a run (writes, truncates, creates, renames, deletes and
// syncs) and fails the Nth of them with one fault; WALKFAULTS runs an operation once
// to count them and then once for every operation and every fault. Over TCP the
// in-process server's threads meet the fault points of the server's files, so the
// plan's counts are atomic.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/dos/dos_faults.h"

inline const char* FAULTNAME(DosFault fault) {
    switch (fault) {
    case DosFault::None: return "no fault";
    case DosFault::ShortWrite: return "a short write";
    case DosFault::DiskFull: return "a full disk";
    case DosFault::IoError: return "an I/O error";
    }
    return "?";
}

inline const char* FAULTOPNAME(DosFaultOp op) {
    switch (op) {
    case DosFaultOp::Write: return "write";
    case DosFaultOp::Truncate: return "truncate";
    case DosFaultOp::Create: return "create";
    case DosFaultOp::Rename: return "rename";
    case DosFaultOp::Delete: return "delete";
    case DosFaultOp::Sync: return "sync";
    }
    return "?";
}

class FaultPlan {
public:
    // Counts the operations and fails none.
    FaultPlan() : FaultPlan(0, DosFault::None) {}
    // Fails operation number `at` (counted from 1) with `fault`.
    FaultPlan(int at, DosFault fault) : at_(at), fault_(fault) {
        previous_ = DOSSETFAULTHOOK([this](DosFaultOp op) {
            if (++count_ != at_) return DosFault::None;
            fired_ = true;
            firedOp_ = op;
            return fault_;
        });
    }
    ~FaultPlan() { stop(); }
    FaultPlan(const FaultPlan&) = delete;
    FaultPlan& operator=(const FaultPlan&) = delete;

    // Ends the plan early: what follows runs without faults and is not counted.
    void stop() {
        if (armed_) DOSSETFAULTHOOK(std::move(previous_));
        armed_ = false;
    }

    int operations() const { return count_; }
    bool fired() const { return fired_; }
    DosFaultOp firedOp() const { return firedOp_; }
    DosFault fault() const { return fired_ ? fault_ : DosFault::None; }
    int at() const { return at_; }

private:
    int at_;
    DosFault fault_;
    std::atomic<int> count_{0};
    std::atomic<bool> fired_{false};
    bool armed_ = true;
    std::atomic<DosFaultOp> firedOp_{DosFaultOp::Write};
    DosFaultHook previous_;
};

inline constexpr DosFault WALK_FAULTS[] = {DosFault::ShortWrite, DosFault::DiskFull, DosFault::IoError};

// Walks an operation through every fault it can meet: fresh() sets the scene, run()
// performs the operation and returns its result, check(result, plan) judges what it
// left (plan.fired() is false for the counting run, which goes first). Each run is
// a case of its own in the failure messages ("fault 3 of 7: ..."). Returns the
// number of fault points, also printed under the walk's name.
template <class Fresh, class Run, class Check>
int WALKFAULTS(const char* name, Fresh&& fresh, Run&& run, Check&& check) {
    fresh();
    int points = 0;
    int result = 0;
    {
        FaultPlan counting;
        result = run();
        counting.stop();
        points = counting.operations();
    }
    {
        SCOPED_TRACE(std::string(name) + ", without a fault");
        FaultPlan none;
        none.stop();
        check(result, none);
    }
    for (DosFault fault : WALK_FAULTS) {
        for (int n = 1; n <= points; ++n) {
            fresh();
            FaultPlan plan(n, fault);
            result = run();
            plan.stop();
            SCOPED_TRACE(std::string(name) + ": fault " + std::to_string(n) + " of " + std::to_string(points) +
                         ", " + FAULTNAME(fault) + " at a " + FAULTOPNAME(plan.firedOp()));
            EXPECT_TRUE(plan.fired()) << "the run stopped before operation " << n;
            check(result, plan);
            if (::testing::Test::HasFatalFailure()) return points;
        }
    }
    std::printf("[ faults   ] %s: %d fault points\n", name, points);
    return points;
}
