// The fault sweep: a small print job run again and again, each time with one
// platform call made to fail, at every place that kind of call is made from
// (or, for the full sweep, at every call). After each run the job must keep
// to one rule: it reports success only when the printer received exactly
// what the run without a fault delivered; otherwise some call of the job
// reported failure and nothing reached the printer. Nothing may be left
// behind: no temporary file, no spool file of a job that was not delivered,
// no half-written overlay.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "test_machine.h"
#include "winemu.h"

// What the application saw of one run: whether every call it made reported
// success, and the first one that did not.
struct JobRun {
    bool ok = true;
    std::string firstFailure;
    // Notes a call's result; the job goes on either way, as an application
    // that does not look at results would.
    bool Check(bool bSucceeded, const std::string &what)
    {
        if (!bSucceeded && ok) {
            ok = false;
            firstFailure = what;
        }
        return bSucceeded;
    }
};

// A job of the sweep. prepare runs once on the machine, without faults,
// before the sweep (files the job reads, an overlay it prints over); run
// prints the job. recordsOverlay names the overlay file (Windows path) that
// the job records, readsFile a file that the job must leave as it was.
struct SweepJob {
    const char *name;
    std::function<void(TestMachine &)> prepare;
    std::function<void(TestMachine &, JobRun &)> run;
    const char *recordsOverlay = nullptr;
    const char *readsFile = nullptr;
};

// One kind of fault: the platform call and how it fails. The kinds come in
// families (memory and services, reads, writes) that share a run without a
// fault.
struct FaultKind {
    EmuFault fault;
    int mode; // EMU_FAULTMODE_ERROR or EMU_FAULTMODE_SHORT
    const char *name;
    const char *family;
};
const std::vector<FaultKind> &AllFaultKinds();
std::vector<FaultKind> FaultFamily(const std::string &family);

// The data files of the driver directory whose absence or damage the
// driver answers with a documented fall-back (settings defaults, formula
// colour, solid ink): a fault on them may change what is printed, as long
// as the job stays whole.
bool IsFallbackDataFile(const std::string &path);

// True when the sweep is to fail every call (environment FAULT_SWEEP=full),
// not only the first call of each place.
bool FullSweep();

// Runs the job once without a fault, noting every call, and then once for
// each chosen call of each kind, checking every run. Reports test failures;
// returns the number of faulted runs.
int SweepJobWithFaults(TestMachine &machine, const SweepJob &job, const std::vector<FaultKind> &kinds);
