#include "sweep.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "engemu.h"
#include "vezaread.h"

namespace fs = std::filesystem;

const std::vector<FaultKind> &AllFaultKinds()
{
    static const std::vector<FaultKind> kinds = {
        {EMU_FAULT_LOCALALLOC, EMU_FAULTMODE_ERROR, "LocalAlloc", "Memory"},
        {EMU_FAULT_GLOBALALLOC, EMU_FAULTMODE_ERROR, "GlobalAlloc", "Memory"},
        {EMU_FAULT_ALLOCRBRUSH, EMU_FAULTMODE_ERROR, "BRUSHOBJ_pvAllocRbrush", "Memory"},
        {EMU_FAULT_GETGLYPHS, EMU_FAULTMODE_ERROR, "FONTOBJ_cGetGlyphs", "Memory"},
        {EMU_FAULT_LOADLIBRARY, EMU_FAULTMODE_ERROR, "LoadLibrary", "Memory"},
        {EMU_FAULT_TEMPFILENAME, EMU_FAULTMODE_ERROR, "GetTempFileName", "Memory"},
        {EMU_FAULT_REGCREATEKEY, EMU_FAULTMODE_ERROR, "RegCreateKey", "Memory"},
        {EMU_FAULT_REGSETVALUE, EMU_FAULTMODE_ERROR, "RegSetValue", "Memory"},
        {EMU_FAULT_LOPEN, EMU_FAULTMODE_ERROR, "_lopen", "Reads"},
        {EMU_FAULT_HREAD, EMU_FAULTMODE_ERROR, "_hread", "Reads"},
        {EMU_FAULT_HREAD, EMU_FAULTMODE_SHORT, "_hread short", "Reads"},
        {EMU_FAULT_READFILE, EMU_FAULTMODE_ERROR, "ReadFile", "Reads"},
        {EMU_FAULT_READFILE, EMU_FAULTMODE_SHORT, "ReadFile short", "Reads"},
        {EMU_FAULT_LCREAT, EMU_FAULTMODE_ERROR, "_lcreat", "Writes"},
        {EMU_FAULT_HWRITE, EMU_FAULTMODE_ERROR, "_hwrite", "Writes"},
        {EMU_FAULT_HWRITE, EMU_FAULTMODE_SHORT, "_hwrite short", "Writes"},
        {EMU_FAULT_WRITEPRINTER, EMU_FAULTMODE_ERROR, "WritePrinter", "Writes"},
        {EMU_FAULT_WRITEPRINTER, EMU_FAULTMODE_SHORT, "WritePrinter short", "Writes"},
    };
    return kinds;
}

std::vector<FaultKind> FaultFamily(const std::string &family)
{
    std::vector<FaultKind> kinds;
    for (const FaultKind &k : AllFaultKinds())
        if (family == k.family)
            kinds.push_back(k);
    return kinds;
}

bool IsFallbackDataFile(const std::string &path)
{
    std::string name = path.substr(path.find_last_of("\\/") + 1);
    for (char &c : name)
        c = (char)toupper((unsigned char)c);
    auto endsWith = [&](const char *suffix) {
        std::string s(suffix);
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    return name == "TQSET01.INI" || name == "TQ11PCT.BIN" || name == "TQ12PC.BIN" || name == "TQCMMN2.DLL" ||
           endsWith(".CMM");
}

bool FullSweep()
{
    const char *psz = getenv("FAULT_SWEEP");
    return psz != nullptr && std::string(psz) == "full";
}

namespace {

// What a run left on the machine.
struct Result {
    JobRun run;
    std::vector<std::vector<EmuCallRecord>> records; // per EmuFault, in the run without a fault
    bool delivered = false;
    std::vector<BYTE> port;
    bool overlayExists = false;
    std::vector<BYTE> overlay;
    std::vector<std::string> overlayDir; // files beside the recorded overlay
    std::vector<BYTE> read;              // the file the job reads
    std::vector<std::string> temp;
    std::set<std::string> spool;         // spooler job files
    std::vector<std::string> portDir;    // files beside the port's file
};

std::set<std::string> ListDir(const std::string &dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec))
        names.insert(entry.path().filename().string());
    return names;
}

std::string SpoolDir(const TestMachine &machine) { return machine.Root() + "/spooler/jobs"; }

// Runs the job once; with a kind, its call failAt fails, else every call is
// recorded.
Result RunOnce(TestMachine &machine, const SweepJob &job, const FaultKind *kind, int failAt)
{
    Result r;
    std::error_code ec;
    fs::remove(machine.HostPath(machine.Setup().portFile), ec);
    std::string overlayHost = job.recordsOverlay ? machine.HostPath(job.recordsOverlay) : std::string();
    if (!overlayHost.empty())
        fs::remove(overlayHost, ec);
    std::set<std::string> spoolBefore = ListDir(SpoolDir(machine));

    EmuClearFaults();
    EngEmu_ClearFaults();
    EmuRecordCalls(kind == nullptr);
    if (kind != nullptr) {
        EmuSetFaultMode(kind->fault, kind->mode);
        EmuFailAfter(kind->fault, failAt, 1);
    }
    job.run(machine, r.run);
    if (kind == nullptr) {
        r.records.resize(EMU_FAULT_COUNT_);
        for (int f = 0; f < EMU_FAULT_COUNT_; f++) {
            EmuCallRecord rec;
            for (int i = 0; EmuGetCallRecord((EmuFault)f, i, &rec); i++)
                r.records[(size_t)f].push_back(rec);
        }
    }
    EmuRecordCalls(FALSE);
    EmuClearFaults();

    std::string portHost = machine.HostPath(machine.Setup().portFile);
    r.delivered = fs::exists(portHost);
    r.port = TestMachine::ReadHostFile(portHost);
    if (!overlayHost.empty()) {
        r.overlayExists = fs::exists(overlayHost);
        r.overlay = TestMachine::ReadHostFile(overlayHost);
        for (const std::string &name : ListDir(fs::path(overlayHost).parent_path().string()))
            if (name != fs::path(overlayHost).filename().string())
                r.overlayDir.push_back(name);
    }
    if (job.readsFile)
        r.read = machine.ReadMachineFile(job.readsFile);
    r.temp = machine.ListTemp();
    for (const std::string &name : ListDir(fs::path(portHost).parent_path().string()))
        if (name != fs::path(portHost).filename().string())
            r.portDir.push_back(name);
    for (const std::string &name : ListDir(SpoolDir(machine)))
        if (!spoolBefore.count(name))
            r.spool.insert(name);
    return r;
}

// A stream that a fall-back may have changed: still whole, with the pages
// of the run without a fault.
bool SamePages(const std::vector<BYTE> &got, const std::vector<BYTE> &want)
{
    veza::Stream a, b;
    veza::Error err;
    if (!veza::ParseStream(got, a, err) || !veza::ParseStream(want, b, err) || a.jobs.size() != b.jobs.size())
        return false;
    for (size_t i = 0; i < a.jobs.size(); i++)
        if (a.jobs[i].pages.size() != b.jobs[i].pages.size())
            return false;
    return true;
}

std::string Describe(const FaultKind &kind, int index, const EmuCallRecord *rec, const Result &r)
{
    std::ostringstream s;
    s << kind.name << " call " << index;
    if (rec != nullptr) {
        s << " from " << rec->szSite;
        if (rec->szTarget[0])
            s << " on " << rec->szTarget;
    }
    s << "; the job " << (r.run.ok ? "reported success" : "reported failure at " + r.run.firstFailure);
    return s.str();
}

void CheckRun(const SweepJob &job, const Result &base, const Result &r, bool bFallback, const std::string &what)
{
    SCOPED_TRACE(what);
    // Nothing left behind.
    EXPECT_EQ(r.temp, std::vector<std::string>()) << "temporary files left";
    EXPECT_EQ(r.portDir, std::vector<std::string>()) << "spool files left beside the port's file";
    for (const std::string &name : r.spool) {
        bool bDeliveredCopy = r.delivered && name.size() > 4 && name.compare(name.size() - 4, 4, ".spl") == 0;
        EXPECT_TRUE(bDeliveredCopy) << "spooler file left: " << name;
    }
    if (job.readsFile) {
        EXPECT_TRUE(r.read == base.read) << job.readsFile << " was changed";
    }
    if (job.recordsOverlay) {
        EXPECT_EQ(r.overlayDir, std::vector<std::string>()) << "files left beside the overlay";
        if (r.run.ok) {
            EXPECT_TRUE(r.overlayExists) << "a recording reported as done left no overlay";
            if (!bFallback) {
                EXPECT_TRUE(r.overlay == base.overlay) << "a recording reported as done left another overlay ("
                                                       << r.overlay.size() << " bytes, not " << base.overlay.size()
                                                       << ")";
            }
        } else {
            EXPECT_FALSE(r.overlayExists) << "a failed recording left an overlay of " << r.overlay.size()
                                          << " bytes";
        }
    }
    // The one rule: success only with what the run without a fault printed;
    // after a failure the printer gets nothing, or still exactly that.
    if (r.run.ok) {
        EXPECT_EQ(r.delivered, base.delivered) << "a job reported as printed " << (r.delivered ? "was" : "was not")
                                               << " delivered";
        if (r.delivered && r.port != base.port) {
            if (bFallback) {
                EXPECT_TRUE(SamePages(r.port, base.port)) << "a fall-back left a broken stream";
            } else {
                ADD_FAILURE() << "a job reported as printed delivered " << r.port.size() << " bytes, not the "
                              << base.port.size() << " of the run without a fault";
            }
        }
    } else if (r.delivered && r.port != base.port) {
        ADD_FAILURE() << "a failed job delivered " << r.port.size() << " bytes to the printer";
    }
}

} // namespace

int SweepJobWithFaults(TestMachine &machine, const SweepJob &job, const std::vector<FaultKind> &kinds)
{
    Result base = RunOnce(machine, job, nullptr, -1);
    EXPECT_TRUE(base.run.ok) << "the job without a fault failed at " << base.run.firstFailure;
    EXPECT_EQ(base.temp, std::vector<std::string>());
    EXPECT_EQ(base.portDir, std::vector<std::string>());
    if (!base.run.ok)
        return 0;

    int runs = 0;
    for (const FaultKind &kind : kinds) {
        const std::vector<EmuCallRecord> &records = base.records[(size_t)kind.fault];
        int calls = (int)records.size();
        // The calls to fail: every one, or the first of each place and the last.
        std::vector<int> indexes;
        std::set<unsigned long long> seen;
        for (int i = 0; i < calls; i++)
            if (FullSweep() || seen.insert(records[(size_t)i].ullSite).second)
                indexes.push_back(i);
        if (calls > 0 && indexes.back() != calls - 1)
            indexes.push_back(calls - 1);
        for (int i : indexes) {
            const EmuCallRecord &rec = records[(size_t)i];
            Result r = RunOnce(machine, job, &kind, i);
            CheckRun(job, base, r, IsFallbackDataFile(rec.szTarget), Describe(kind, i, &rec, r));
            runs++;
            if (::testing::Test::HasFailure() && !FullSweep())
                return runs; // the first broken run tells enough
        }
    }
    return runs;
}
