// The engine's side of a printer device: loading and enabling a driver,
// the order of the hooks it calls, resets, documents and escapes, driven
// against a fake driver that records every call.

#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "engemu.h"
#include "fake_driver.h"
#include "test_machine.h"
#include "winddi.h"
#include "winemu.h"
#include "winspool.h"

namespace {

using Log = std::vector<std::string>;

const char16_t kFakePath[] = u"C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\ENGFAKE.DLL";

// True only for a non-null pointer whose value fits in 32 bits: 0xFFFFFFFF passes, while
// 0x1'0000'0000 and null fail. The tests use it on the handles the engine gives the driver.
bool Fits32(const void *h)
{
    uintptr_t u = reinterpret_cast<uintptr_t>(h);
    return u != 0 && u <= 0xFFFFFFFFu;
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installs the printer with the fake as its driver and C:\OUTPUT\FAKE.PRN as its port
        // file. Every test's CreateDC reaches the fake through this printer.
        TestMachine::PrinterSetup setup;
        setup.printerName = "Fake Printer";
        setup.driverName = "Engine Test Driver";
        setup.driverSource = FAKE_DRIVER;
        setup.driverFile = "ENGFAKE.DLL";
        setup.portFile = "C:\\OUTPUT\\FAKE.PRN";
        ASSERT_TRUE(m_machine.AddPrinter(setup));
        // Holding the library keeps the fake's record alive across the
        // engine's own loads and unloads.
        m_hmod = LoadLibraryW(kFakePath);
        ASSERT_NE(m_hmod, nullptr);
        // FakeDrv_Control is looked up by name. Passing through void (*)(void) turns the FARPROC
        // into the control function's own type.
        auto pfn = reinterpret_cast<PFN_FakeDrv_Control>(
            reinterpret_cast<void (*)(void)>(GetProcAddress(m_hmod, "FakeDrv_Control")));
        ASSERT_NE(pfn, nullptr);
        // m_ctl points at the fake's shared record. Resetting it to a default-constructed record
        // gives each test an empty log, no failure flags and fresh counters.
        m_ctl = pfn();
        *m_ctl = FakeDriverControl();
    }

    void TearDown() override
    {
        // The DC must go before the counts are read, or its PDEV, surface and driver would still
        // be counted.
        if (m_hdc != nullptr)
            DeleteDC(m_hdc);
        // Injected engine faults are cleared so that one test's fault cannot fail the next test's
        // teardown.
        EngEmu_ClearFaults();
        // Every engine object count must be back to zero: any DC, PDEV, surface, palette or driver
        // left over is a leak in the engine.
        EngEmuCounts counts;
        EngEmu_GetCounts(&counts);
        EXPECT_EQ(counts.cDCs, 0u);
        EXPECT_EQ(counts.cPdevs, 0u);
        EXPECT_EQ(counts.cSurfaces, 0u);
        EXPECT_EQ(counts.cPalettes, 0u);
        EXPECT_EQ(counts.cDrivers, 0u);
        if (m_ctl != nullptr) {
            // The fake's own tally of PDEVs not yet disabled must also be zero. It is read before
            // FreeLibrary, while the record is still held.
            EXPECT_EQ(m_ctl->cLivePdevs, 0);
        }
        if (m_hmod != nullptr)
            FreeLibrary(m_hmod);
    }

    HDC Create(const void *pdm = nullptr, const char16_t *pwszPrinter = u"Fake Printer")
    {
        // The pointer is untyped so the tests can pass raw pattern buffers whose declared sizes
        // differ from sizeof(DEVMODEW). Null means no DEVMODE at all.
        return CreateDCW(u"WINSPOOL", pwszPrinter, nullptr, static_cast<const DEVMODEW *>(pdm));
    }

    Log TakeLog()
    {
        // Returns the hooks logged so far and empties the log, so the next comparison sees only
        // later calls. Calling it and ignoring the result discards setup noise.
        Log log = m_ctl->log;
        m_ctl->log.clear();
        return log;
    }

    // A DEVMODE of the given sizes whose bytes count up from 1.
    static std::vector<BYTE> PatternDevmode(WORD dmSize, WORD dmDriverExtra)
    {
        // The byte at index i holds i + 1 truncated to a byte, so index 254 holds 255 and index
        // 255 holds 0. A dropped, shifted or clipped byte then breaks an equality check.
        std::vector<BYTE> dm(static_cast<size_t>(dmSize) + dmDriverExtra);
        for (size_t i = 0; i < dm.size(); i++)
            dm[i] = static_cast<BYTE>(i + 1);
        DEVMODEW pub;
        // Only the first min(sizeof(DEVMODEW), total) bytes pass through the struct. For 188 + 30
        // that is 218 bytes, so nothing is written past the buffer.
        memcpy(&pub, dm.data(), std::min(sizeof(pub), dm.size()));
        // The size fields and the orientation are set over the pattern, so the engine sees a
        // well-formed header in portrait.
        pub.dmSize = dmSize;
        pub.dmDriverExtra = dmDriverExtra;
        pub.dmOrientation = DMORIENT_PORTRAIT;
        memcpy(dm.data(), &pub, std::min(sizeof(pub), dm.size()));
        return dm;
    }

    TestMachine m_machine;
    HMODULE m_hmod = nullptr;
    FakeDriverControl *m_ctl = nullptr;
    HDC m_hdc = nullptr;
};

TEST_F(EngineTest, EnablingAndDeletingCallTheHooksInOrder)
{
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr) << GetLastError();
    // Creation loads the driver once, enables it, then enables one PDEV, completes it and enables
    // its surface. The fake numbers each PDEV from 1, and that number is the #1 suffix.
    EXPECT_EQ(TakeLog(), (Log{"DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV#1", "DrvCompletePDEV#1",
                              "DrvEnableSurface#1"}));
    EXPECT_EQ(m_ctl->iEngineVersion, 0x20000u);

    HANDLE hPrinter = m_ctl->hPrinter;
    ASSERT_TRUE(DeleteDC(m_hdc));
    m_hdc = nullptr;
    // Teardown runs in the reverse order of creation, and the driver is disabled because this was
    // its only DC.
    EXPECT_EQ(TakeLog(), (Log{"DrvDisableSurface#1", "DrvDisablePDEV#1", "DrvDisableDriver"}));
    // The DC's printer handle went with it.
    EXPECT_FALSE(ClosePrinter(hPrinter));
    // m_hdc is null here, so this checks that DeleteDC refuses a null DC.
    EXPECT_FALSE(DeleteDC(m_hdc));
}

TEST_F(EngineTest, DriverIsLoadedOnceAndUnloadedWithItsLastDc)
{
    HDC hdc1 = Create();
    HDC hdc2 = Create();
    ASSERT_NE(hdc1, nullptr);
    ASSERT_NE(hdc2, nullptr);
    EXPECT_NE(hdc1, hdc2);
    // The second DC adds only a PDEV and a surface: DrvQueryDriverInfo and DrvEnableDriver appear
    // once.
    EXPECT_EQ(TakeLog(), (Log{"DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV#1", "DrvCompletePDEV#1",
                              "DrvEnableSurface#1", "DrvEnablePDEV#2", "DrvCompletePDEV#2", "DrvEnableSurface#2"}));
    // The two DCs share one driver load but each has its own device handle and its own printer
    // handle.
    EXPECT_NE(EngEmu_GetHdev(hdc1), EngEmu_GetHdev(hdc2));
    EXPECT_NE(EngEmu_GetPrinterHandle(hdc1), EngEmu_GetPrinterHandle(hdc2));

    DeleteDC(hdc1);
    // Deleting the first DC disables only its own PDEV; DrvDisableDriver waits for the last DC.
    EXPECT_EQ(TakeLog(), (Log{"DrvDisableSurface#1", "DrvDisablePDEV#1"}));
    DeleteDC(hdc2);
    EXPECT_EQ(TakeLog(), (Log{"DrvDisableSurface#2", "DrvDisablePDEV#2", "DrvDisableDriver"}));
}

TEST_F(EngineTest, DeviceDescriptionAndSurfaceComeFromTheDriver)
{
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);

    // What DrvEnablePDEV was given.
    EXPECT_TRUE(m_ctl->fDevmodeNull);
    // The engine gave HS_DDI_MAX pattern slots, and the fake reports them cleared.
    EXPECT_EQ(m_ctl->cPat, static_cast<ULONG>(HS_DDI_MAX));
    EXPECT_TRUE(m_ctl->fPatternsCleared);
    EXPECT_EQ(m_ctl->cjCaps, 304u);
    EXPECT_EQ(m_ctl->cjDevInfo, sizeof(DEVINFO));
    EXPECT_EQ(m_ctl->strDeviceName, u"Fake Printer");
    // The printer handle and device handle given to the driver must fit in 32 bits and match what
    // the engine keeps for this DC.
    EXPECT_TRUE(Fits32(m_ctl->hPrinter));
    EXPECT_EQ(m_ctl->hPrinter, EngEmu_GetPrinterHandle(m_hdc));
    EXPECT_TRUE(Fits32(m_ctl->hdevEnable));
    // DrvEnablePDEV and DrvCompletePDEV must receive the same device handle.
    EXPECT_EQ(m_ctl->hdevEnable, m_ctl->hdevComplete);
    EXPECT_EQ(m_ctl->hdevEnable, EngEmu_GetHdev(m_hdc));

    const struct {
        int index;
        int value;
    } caps[] = {
        {TECHNOLOGY, DT_RASPRINTER},      {HORZRES, FAKE_HORZRES},          {VERTRES, FAKE_VERTRES},
        {LOGPIXELSX, FAKE_LOGPIXELS},     {LOGPIXELSY, FAKE_LOGPIXELS},     {PHYSICALWIDTH, FAKE_PHYS_CX},
        {PHYSICALHEIGHT, FAKE_PHYS_CY},   {PHYSICALOFFSETX, FAKE_OFFSET_X}, {PHYSICALOFFSETY, FAKE_OFFSET_Y},
        {HORZSIZE, 85},                   {VERTSIZE, 119},                  {BITSPIXEL, 24},
        {PLANES, 1},                      {NUMCOLORS, 8},                   {DRIVERVERSION, 0x500},
    };
    // Each capability index is checked on its own, and a failure names the index.
    for (const auto &c : caps)
        EXPECT_EQ(GetDeviceCaps(m_hdc, c.index), c.value) << "index " << c.index;

    GDIINFO gi;
    DEVINFO di;
    SURFOBJ *pso = nullptr;
    // Returns the GDIINFO and DEVINFO the driver filled in and the surface it enabled.
    ASSERT_TRUE(EngEmu_GetDeviceInfo(m_hdc, &gi, &di, &pso));
    EXPECT_EQ(gi.ulHorzRes, static_cast<ULONG>(FAKE_HORZRES));
    EXPECT_EQ(di.flGraphicsCaps, static_cast<FLONG>(GCAPS_HALFTONE));
    ASSERT_NE(pso, nullptr);
    EXPECT_EQ(pso, EngEmu_GetSurface(m_hdc));
    EXPECT_EQ(pso->iType, STYPE_DEVICE);
    EXPECT_EQ(pso->iBitmapFormat, static_cast<ULONG>(BMF_24BPP));
    EXPECT_EQ(pso->sizlBitmap.cx, FAKE_HORZRES);
    EXPECT_EQ(pso->sizlBitmap.cy, FAKE_VERTRES);
    EXPECT_EQ(pso->dhpdev, EngEmu_GetDhpdev(m_hdc));
    // The test expects the surface's driver handle to equal the PDEV handle; the casts only make
    // the two comparable.
    EXPECT_EQ(reinterpret_cast<void *>(pso->dhsurf), reinterpret_cast<void *>(pso->dhpdev));
    EXPECT_EQ(pso->hdev, EngEmu_GetHdev(m_hdc));
    EXPECT_TRUE(Fits32(pso->hsurf));
    // Locking the surface's handle must give back the same SURFOBJ. The unlock pairs with that
    // lock.
    EXPECT_EQ(EngLockSurface(pso->hsurf), pso);
    EngUnlockSurface(pso);

    // A null DC is refused with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(EngEmu_GetDeviceInfo(nullptr, &gi, &di, &pso));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(EngineTest, RefusedDeviceLeavesNothingBehind)
{
    const struct {
        const char *name;
        // Each case sets one failure on a fresh control record and gives the exact hooks expected
        // before the engine gives up, plus the error it must leave.
        std::function<void(FakeDriverControl &)> arrange;
        Log log;
        DWORD dwError;
    } cases[] = {
        {"driver answers kernel mode", [](FakeDriverControl &c) { c.fQueryKernelMode = true; },
         {"DrvQueryDriverInfo"}, ERROR_BAD_DRIVER_LEVEL},
        {"DrvEnableDriver fails", [](FakeDriverControl &c) { c.fFailEnableDriver = true; },
         {"DrvQueryDriverInfo", "DrvEnableDriver"}, ERROR_BAD_DRIVER_LEVEL},
        {"table lacks a required hook", [](FakeDriverControl &c) { c.fOmitDisableSurface = true; },
         {"DrvQueryDriverInfo", "DrvEnableDriver", "DrvDisableDriver"}, ERROR_BAD_DRIVER_LEVEL},
        {"DrvEnablePDEV fails", [](FakeDriverControl &c) { c.fFailEnablePDEV = true; },
         {"DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV#0 refused", "DrvDisableDriver"},
         ERROR_NOT_ENOUGH_MEMORY},
        {"DrvEnableSurface fails", [](FakeDriverControl &c) { c.fFailEnableSurface = true; },
         {"DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV#1", "DrvCompletePDEV#1", "DrvEnableSurface#1",
          "DrvDisablePDEV#1", "DrvDisableDriver"},
         ERROR_NOT_SUPPORTED},
        {"no device surface", [](FakeDriverControl &) { EngEmu_FailAfter(ENGEMU_FAULT_CREATEDEVICESURFACE, 0, 1); },
         {"DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV#1", "DrvCompletePDEV#1", "DrvEnableSurface#1",
          "DrvDisablePDEV#1", "DrvDisableDriver"},
         ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        *m_ctl = FakeDriverControl();
        c.arrange(*m_ctl);
        // Clearing the error first means the checked code comes from this CreateDC alone.
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(Create(), nullptr);
        EXPECT_EQ(GetLastError(), c.dwError);
        EXPECT_EQ(TakeLog(), c.log);
        EngEmuCounts counts;
        EngEmu_GetCounts(&counts);
        EXPECT_EQ(counts.cDCs + counts.cPdevs + counts.cSurfaces + counts.cPalettes + counts.cDrivers, 0u);
        EXPECT_EQ(m_ctl->cLivePdevs, 0);
        // If the engine opened a printer handle before failing, it must have closed it again.
        if (m_ctl->hPrinter != nullptr) {
            EXPECT_FALSE(ClosePrinter(m_ctl->hPrinter)) << "printer handle left open";
        }
        // The device-surface fault must not reach the next case or TearDown.
        EngEmu_ClearFaults();
    }

    // No printer of that name, or none named at all: the driver is not touched.
    *m_ctl = FakeDriverControl();
    // An unknown printer fails before any hook. The exact error is not pinned, only that one is
    // set.
    EXPECT_EQ(Create(nullptr, u"No Such Printer"), nullptr);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // A null device name is refused with ERROR_INVALID_PARAMETER.
    EXPECT_EQ(CreateDCW(u"WINSPOOL", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(EngineTest, DriverGetsAWritableCopyOfEveryDeclaredDevmodeByte)
{
    const struct {
        WORD dmSize, dmDriverExtra;
    } sizes[] = {{220, 482}, {220, 0}, {188, 30}, {212, 2000}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << s.dmSize << " + " << s.dmDriverExtra);
        std::vector<BYTE> dm = PatternDevmode(s.dmSize, s.dmDriverExtra);
        const std::vector<BYTE> original = dm;
        HDC hdc = Create(dm.data());
        ASSERT_NE(hdc, nullptr);
        EXPECT_FALSE(m_ctl->fDevmodeNull);
        // The fake's copy must equal all dmSize + dmDriverExtra bytes, so the engine passed every
        // byte, including the driver-extra area.
        EXPECT_EQ(m_ctl->devmode, original);
        // The driver wrote into its copy, not into the application's DEVMODE.
        EXPECT_EQ(dm, original);
        DeleteDC(hdc);
    }

    // A DEVMODE too short to hold its own size fields is refused.
    std::vector<BYTE> tiny = PatternDevmode(220, 0);
    // dmSize is shrunk in place while the buffer stays 220 bytes, so only the declared size makes
    // it too short.
    reinterpret_cast<DEVMODEW *>(tiny.data())->dmSize = 40;
    m_ctl->log.clear();
    EXPECT_EQ(Create(tiny.data()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The refusal comes before the driver is loaded: the log stays empty.
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(EngineTest, PrintersStoredDevmodeStandsInWhenTheApplicationGivesNone)
{
    TestMachine::PrinterSetup setup = m_machine.Setup();
    setup.printerName = "Stored Printer";
    // The second printer is added without registering a driver, and its stored DEVMODE is a 220 +
    // 482 pattern.
    setup.registerDriver = false;
    setup.storedDevmode = PatternDevmode(220, 482);
    ASSERT_TRUE(m_machine.AddPrinter(setup));

    m_hdc = Create(nullptr, u"Stored Printer");
    ASSERT_NE(m_hdc, nullptr);
    EXPECT_FALSE(m_ctl->fDevmodeNull);
    // The stored DEVMODE reached DrvEnablePDEV byte for byte.
    EXPECT_EQ(m_ctl->devmode, setup.storedDevmode);
}

TEST_F(EngineTest, ResetEnablesTheNewPdevBeforeDisablingTheOld)
{
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);
    DHPDEV dhpdevOld = EngEmu_GetDhpdev(m_hdc);
    TakeLog();

    std::vector<BYTE> dm = PatternDevmode(220, 482);
    // Landscape makes the fake's new PDEV report different resolutions, so the switch shows in
    // GetDeviceCaps.
    reinterpret_cast<DEVMODEW *>(dm.data())->dmOrientation = DMORIENT_LANDSCAPE;
    EXPECT_EQ(ResetDCW(m_hdc, reinterpret_cast<DEVMODEW *>(dm.data())), m_hdc);
    // The new PDEV is fully enabled, then DrvResetPDEV carries state from #1 to #2, and only then
    // is #1 torn down. A failed step thus never leaves the DC without a device.
    EXPECT_EQ(TakeLog(), (Log{"DrvEnablePDEV#2", "DrvCompletePDEV#2", "DrvEnableSurface#2", "DrvResetPDEV#1->2",
                              "DrvDisableSurface#1", "DrvDisablePDEV#1"}));
    EXPECT_EQ(m_ctl->devmode, dm);
    EXPECT_NE(EngEmu_GetDhpdev(m_hdc), dhpdevOld);
    // In landscape the fake reports its vertical resolution as HORZRES.
    EXPECT_EQ(GetDeviceCaps(m_hdc, HORZRES), FAKE_VERTRES);
    // The DC's surface must now belong to the new PDEV.
    EXPECT_EQ(EngEmu_GetSurface(m_hdc)->dhpdev, EngEmu_GetDhpdev(m_hdc));
}

TEST_F(EngineTest, RefusedResetKeepsTheOldPdev)
{
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);
    DHPDEV dhpdevOld = EngEmu_GetDhpdev(m_hdc);
    TakeLog();
    std::vector<BYTE> dm = PatternDevmode(220, 482);
    reinterpret_cast<DEVMODEW *>(dm.data())->dmOrientation = DMORIENT_LANDSCAPE;

    m_ctl->fFailResetPDEV = true;
    EXPECT_EQ(ResetDCW(m_hdc, reinterpret_cast<DEVMODEW *>(dm.data())), nullptr);
    EXPECT_EQ(TakeLog(), (Log{"DrvEnablePDEV#2", "DrvCompletePDEV#2", "DrvEnableSurface#2", "DrvResetPDEV#1->2",
                              "DrvDisableSurface#2", "DrvDisablePDEV#2"}));
    EXPECT_EQ(EngEmu_GetDhpdev(m_hdc), dhpdevOld);
    EXPECT_EQ(GetDeviceCaps(m_hdc, HORZRES), FAKE_HORZRES);

    // A new PDEV the driver refuses to enable changes nothing either.
    m_ctl->fFailResetPDEV = false;
    m_ctl->fFailEnablePDEV = true;
    EXPECT_EQ(ResetDCW(m_hdc, reinterpret_cast<DEVMODEW *>(dm.data())), nullptr);
    // A refused enable stops the reset after one hook; nothing else is created or torn down.
    EXPECT_EQ(TakeLog(), (Log{"DrvEnablePDEV#0 refused"}));
    EXPECT_EQ(EngEmu_GetDhpdev(m_hdc), dhpdevOld);

    // Nor can a DC be reset inside a page.
    m_ctl->fFailEnablePDEV = false;
    DOCINFOW doc = {sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(m_hdc, &doc), 0);
    ASSERT_GT(StartPage(m_hdc), 0);
    TakeLog();
    EXPECT_EQ(ResetDCW(m_hdc, reinterpret_cast<DEVMODEW *>(dm.data())), nullptr);
    // Inside an open page the reset is refused with ERROR_INVALID_PARAMETER before any hook is
    // called.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(TakeLog().empty());
    EXPECT_GT(EndPage(m_hdc), 0);
    EXPECT_GT(EndDoc(m_hdc), 0);
}

// A reset inside a document starts the document again on the new PDEV, as
// Windows does, so that the driver can carry its job over or open the next
// one there; the later pages go to the new PDEV within the same spooler job.
// When the driver refuses the reset or that start, the document has failed,
// since its later pages would not print as asked: the reset fails, the
// driver's job is dropped, the page calls fail without reaching the driver,
// and the document's end (or abort) takes the job back from the spooler.
TEST_F(EngineTest, ResetInsideADocumentStartsItOnTheNewPdev)
{
    enum Refusal { None, Reset, Start };
    const struct {
        const char *name;
        Refusal refuse;
        bool fAbort; // the application ends with AbortDoc
    } cases[] = {
        {"started on the new PDEV", None, false},
        {"start refused, document ended", Start, false},
        {"start refused, document abandoned", Start, true},
        {"reset refused, document ended", Reset, false},
    };
    // One DC serves every case. Each case opens a document with one page printed, then resets it.
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);
    std::vector<BYTE> dm = PatternDevmode(220, 482);
    DOCINFOW doc = {sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Removing the port file first means ReadPortOutput shows only this case's output. A
        // missing file is ignored through ec.
        std::filesystem::remove(m_machine.HostPath("C:\\OUTPUT\\FAKE.PRN"), ec);
        int iJob = StartDocW(m_hdc, &doc);
        ASSERT_GT(iJob, 0);
        ASSERT_GT(StartPage(m_hdc), 0);
        ASSERT_GT(EndPage(m_hdc), 0);
        // The fake's next PDEV number is read here so the expected logs name the right PDEVs after
        // earlier cases' resets.
        std::string old = std::to_string(m_ctl->iNextPdev - 1), next = std::to_string(m_ctl->iNextPdev);
        TakeLog();

        m_ctl->fFailStartDoc = c.refuse == Start;
        m_ctl->fFailResetPDEV = c.refuse == Reset;
        HDC hdcReset = ResetDCW(m_hdc, reinterpret_cast<DEVMODEW *>(dm.data()));
        DWORD dwErr = GetLastError();
        // The flags are cleared right after the reset, so only the reset's own hooks can be
        // refused.
        m_ctl->fFailStartDoc = m_ctl->fFailResetPDEV = false;
        Log reset = {"DrvEnablePDEV#" + next, "DrvCompletePDEV#" + next, "DrvEnableSurface#" + next,
                     "DrvResetPDEV#" + old + "->" + next};
        if (c.refuse == Reset) {
            // On a refused reset the new PDEV is torn down, and the old PDEV's document is ended
            // with fl=1, the abort flag.
            reset.insert(reset.end(), {"DrvDisableSurface#" + next, "DrvDisablePDEV#" + next,
                                       "DrvEndDoc#" + old + " fl=1"});
        } else {
            // Otherwise the old PDEV goes, and the new PDEV gets DrvStartDoc with the same job id
            // and document name.
            reset.insert(reset.end(), {"DrvDisableSurface#" + old, "DrvDisablePDEV#" + old,
                                       "DrvStartDoc#" + next + " job=" + std::to_string(iJob) + " name=Report"});
        }
        EXPECT_EQ(TakeLog(), reset);
        // The spooler job stays the same in every case until the document ends.
        EXPECT_EQ(EngEmu_GetJobId(m_hdc), static_cast<DWORD>(iJob));
        if (c.refuse == None) {
            EXPECT_EQ(hdcReset, m_hdc);
            ASSERT_GT(StartPage(m_hdc), 0);
            ASSERT_GT(EndPage(m_hdc), 0);
            ASSERT_GT(EndDoc(m_hdc), 0);
            EXPECT_EQ(TakeLog(), (Log{"DrvStartPage#" + next, "DrvSendPage#" + next, "DrvEndDoc#" + next + " fl=0"}));
            std::vector<BYTE> out = m_machine.ReadPortOutput();
            // One page went out before the reset and one after, both in a single job.
            EXPECT_EQ(std::string(out.begin(), out.end()), "fake page\nfake page\n");
            continue;
        }
        // A refused start keeps the driver's ERROR_NOT_ENOUGH_MEMORY, while a refused reset
        // reports ERROR_INVALID_PARAMETER. Every later page and end call repeats that code.
        DWORD dwWant = c.refuse == Start ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER;
        EXPECT_EQ(hdcReset, nullptr);
        EXPECT_EQ(dwErr, dwWant);
        // The DC has the new device, or the old one when the reset was refused.
        EXPECT_EQ(EngEmu_GetSurface(m_hdc)->dhpdev, EngEmu_GetDhpdev(m_hdc));
        EXPECT_EQ(StartPage(m_hdc), SP_ERROR);
        EXPECT_EQ(GetLastError(), dwWant);
        // A further reset does not bring the document back.
        ASSERT_EQ(ResetDCW(m_hdc, reinterpret_cast<DEVMODEW *>(dm.data())), m_hdc);
        TakeLog();
        if (c.fAbort) {
            EXPECT_GT(AbortDoc(m_hdc), 0);
        } else {
            EXPECT_EQ(EndDoc(m_hdc), SP_ERROR);
            EXPECT_EQ(GetLastError(), dwWant);
        }
        // Ending or aborting a failed document reaches no hook, since the driver's job was already
        // dropped.
        EXPECT_TRUE(TakeLog().empty());
        EXPECT_EQ(EngEmu_GetJobId(m_hdc), 0u);
        EXPECT_TRUE(m_machine.ReadPortOutput().empty());
        // The job's spool file is gone and the port got nothing.
        EXPECT_FALSE(std::filesystem::exists(m_machine.Root() + "/spooler/jobs/" + std::to_string(iJob) + ".spl"));
    }
    // The device prints the next document.
    ASSERT_GT(StartDocW(m_hdc, &doc), 0);
    ASSERT_GT(StartPage(m_hdc), 0);
    ASSERT_GT(EndPage(m_hdc), 0);
    ASSERT_GT(EndDoc(m_hdc), 0);
    std::vector<BYTE> out = m_machine.ReadPortOutput();
    EXPECT_EQ(std::string(out.begin(), out.end()), "fake page\n");
}

TEST_F(EngineTest, DocumentReachesTheDriverAndTheSpoolerJob)
{
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);
    TakeLog();

    DOCINFOW doc = {sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
    int iJob = StartDocW(m_hdc, &doc);
    ASSERT_GT(iJob, 0);
    EXPECT_EQ(EngEmu_GetJobId(m_hdc), static_cast<DWORD>(iJob));
    // A second StartDoc while one is open is refused.
    EXPECT_EQ(StartDocW(m_hdc, &doc), SP_ERROR); // one document at a time
    EXPECT_GT(StartPage(m_hdc), 0);
    EXPECT_EQ(StartPage(m_hdc), SP_ERROR); // the page is open already
    EXPECT_GT(EndPage(m_hdc), 0);
    EXPECT_GT(StartPage(m_hdc), 0);
    // The second page is left open: EndDoc sends it.
    EXPECT_GT(EndDoc(m_hdc), 0);
    std::string job = std::to_string(iJob);
    // The page left open was sent before DrvEndDoc, whose fl=0 marks a normal end. Every call went
    // to PDEV #1 with the spooler's job id.
    EXPECT_EQ(TakeLog(), (Log{"DrvStartDoc#1 job=" + job + " name=Report", "DrvStartPage#1", "DrvSendPage#1",
                              "DrvStartPage#1", "DrvSendPage#1", "DrvEndDoc#1 fl=0"}));
    EXPECT_EQ(EngEmu_GetJobId(m_hdc), 0u);

    std::vector<BYTE> out = m_machine.ReadPortOutput();
    // Both pages arrive at the port file in order.
    EXPECT_EQ(std::string(out.begin(), out.end()), "fake page\nfake page\n");

    // Page calls outside a document, or out of turn, are refused without
    // reaching the driver.
    EXPECT_EQ(StartPage(m_hdc), SP_ERROR);
    EXPECT_EQ(EndPage(m_hdc), SP_ERROR);
    EXPECT_EQ(EndDoc(m_hdc), SP_ERROR);
    EXPECT_EQ(AbortDoc(m_hdc), SP_ERROR);
    // A null DOCINFO is refused as well.
    EXPECT_EQ(StartDocW(m_hdc, nullptr), SP_ERROR);
    EXPECT_TRUE(TakeLog().empty());
}

TEST_F(EngineTest, AbortDocAbandonsTheJob)
{
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);
    // The document has no name, so the driver is told name= with nothing after it.
    DOCINFOW doc = {sizeof(DOCINFOW), nullptr, nullptr, nullptr, 0};
    int iJob = StartDocW(m_hdc, &doc);
    ASSERT_GT(iJob, 0);
    ASSERT_GT(StartPage(m_hdc), 0);
    EXPECT_GT(AbortDoc(m_hdc), 0);
    // No earlier TakeLog was called, so the log also holds the creation hooks. AbortDoc reaches
    // the driver as DrvEndDoc with fl=1, and the open page is not sent.
    EXPECT_EQ(TakeLog(), (Log{"DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV#1", "DrvCompletePDEV#1",
                              "DrvEnableSurface#1", "DrvStartDoc#1 job=" + std::to_string(iJob) + " name=",
                              "DrvStartPage#1", "DrvEndDoc#1 fl=1"}));
    EXPECT_EQ(EngEmu_GetJobId(m_hdc), 0u);
    EXPECT_TRUE(m_machine.ReadPortOutput().empty());

    // A DC deleted with its document open abandons the document the same way.
    ASSERT_GT(StartDocW(m_hdc, &doc), 0);
    TakeLog();
    ASSERT_TRUE(DeleteDC(m_hdc));
    m_hdc = nullptr;
    // DeleteDC ends the open document with fl=1 before disabling the surface, PDEV and driver.
    EXPECT_EQ(TakeLog(), (Log{"DrvEndDoc#1 fl=1", "DrvDisableSurface#1", "DrvDisablePDEV#1", "DrvDisableDriver"}));
}

// A document whose driver reports its last page or its end as failed is
// taken back from the spooler: EndDoc fails and the port gets nothing, not
// even the pages that went out well.
TEST_F(EngineTest, FailedDocumentEndAbortsTheSpoolerJob)
{
    const struct {
        const char *name;
        bool fFailSendPage;
        bool fFailEndDoc;
    } cases[] = {
        {"driver's document end fails", false, true},
        {"page left open fails at the end", true, false},
    };
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);
    DOCINFOW doc = {sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A good job first, so that a delivered failure would replace it.
        m_ctl->fFailSendPage = m_ctl->fFailEndDoc = false;
        ASSERT_GT(StartDocW(m_hdc, &doc), 0);
        ASSERT_GT(StartPage(m_hdc), 0);
        ASSERT_GT(EndPage(m_hdc), 0);
        ASSERT_GT(EndDoc(m_hdc), 0);
        std::vector<BYTE> good = m_machine.ReadPortOutput();
        ASSERT_EQ(std::string(good.begin(), good.end()), "fake page\n");

        int iJob = StartDocW(m_hdc, &doc);
        ASSERT_GT(iJob, 0);
        ASSERT_GT(StartPage(m_hdc), 0);
        ASSERT_GT(EndPage(m_hdc), 0);
        ASSERT_GT(StartPage(m_hdc), 0);
        m_ctl->fFailSendPage = c.fFailSendPage;
        m_ctl->fFailEndDoc = c.fFailEndDoc;
        TakeLog();
        EXPECT_EQ(EndDoc(m_hdc), SP_ERROR);
        // DrvEndDoc is called with fl=0 even after DrvSendPage failed. Both failures then make
        // EndDoc fail.
        EXPECT_EQ(TakeLog(), (Log{"DrvSendPage#1", "DrvEndDoc#1 fl=0"}));
        EXPECT_EQ(EngEmu_GetJobId(m_hdc), 0u);
        // The port still holds the good job's bytes, not the failed job's pages.
        EXPECT_EQ(m_machine.ReadPortOutput(), good);
        // Nothing of the job stays in the spooler.
        EXPECT_FALSE(std::filesystem::exists(m_machine.Root() + "/spooler/jobs/" + std::to_string(iJob) + ".spl"));
    }
    // The flags are cleared so no later call in the test is refused.
    m_ctl->fFailSendPage = m_ctl->fFailEndDoc = false;
}

TEST_F(EngineTest, RefusedStartDocLeavesNoJob)
{
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);
    m_ctl->fFailStartDoc = true;
    DOCINFOW doc = {sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocW(m_hdc, &doc), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(EngEmu_GetJobId(m_hdc), 0u);
    // The refused StartDoc leaves no document, so StartPage has nothing to open a page in.
    EXPECT_EQ(StartPage(m_hdc), SP_ERROR);

    m_ctl->fFailStartDoc = false;
    m_ctl->fFailStartPage = true;
    ASSERT_GT(StartDocW(m_hdc, &doc), 0);
    // A refused page opens no page, so EndPage fails, yet the document itself can still end
    // successfully.
    EXPECT_EQ(StartPage(m_hdc), SP_ERROR);
    EXPECT_EQ(EndPage(m_hdc), SP_ERROR); // no page was opened
    EXPECT_GT(EndDoc(m_hdc), 0);
}

TEST_F(EngineTest, EscapesReachTheDriverWithCopiesOfTheInput)
{
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);
    TakeLog();

    const char szIn[] = "abc";
    char szOut[8] = {};
    // The fake copies the input into the output buffer and returns 1000 plus the escape code. The
    // engine handed it a copy, so szIn is unchanged.
    EXPECT_EQ(ExtEscape(m_hdc, GETTECHNOLOGY, 3, szIn, sizeof(szOut), szOut), 1000 + GETTECHNOLOGY);
    EXPECT_STREQ(szOut, "abc");
    EXPECT_STREQ(szIn, "abc");
    EXPECT_EQ(ExtEscape(m_hdc, QUERYESCSUPPORT, 0, nullptr, 0, nullptr), 1000 + QUERYESCSUPPORT);
    // An input size of -1 returns -1 without reaching the driver: only three escapes appear in the
    // log.
    EXPECT_EQ(ExtEscape(m_hdc, QUERYESCSUPPORT, -1, szIn, 0, nullptr), -1);
    EXPECT_EQ(DrawEscape(m_hdc, QUERYESCSUPPORT, 3, szIn), 7);
    EXPECT_EQ(TakeLog(), (Log{"DrvEscape#1 esc=20 in=3 out=8", "DrvEscape#1 esc=8 in=0 out=0",
                              "DrvDrawEscape#1 esc=8 in=3 rect=1000x1400"}));
}

TEST_F(EngineTest, CheckAbortReportsACancelledJob)
{
    m_hdc = Create();
    ASSERT_NE(m_hdc, nullptr);
    SURFOBJ *pso = EngEmu_GetSurface(m_hdc);
    // With no job there is nothing to cancel, and EngCheckAbort reports false.
    EXPECT_FALSE(EmuAbortJob(m_hdc)); // no job to cancel
    EXPECT_FALSE(EngCheckAbort(pso));

    DOCINFOW doc = {sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(m_hdc, &doc), 0);
    EXPECT_FALSE(EngCheckAbort(pso));
    // Once the job is aborted, EngCheckAbort on the DC's surface reports true until AbortDoc ends
    // the document.
    EXPECT_TRUE(EmuAbortJob(m_hdc));
    EXPECT_TRUE(EngCheckAbort(pso));
    EXPECT_GT(AbortDoc(m_hdc), 0);
    EXPECT_FALSE(EngCheckAbort(pso));

    // The next job starts afresh; a user cancelling it in the queue shows
    // the same way, and the job takes no more bytes.
    ASSERT_GT(StartDocW(m_hdc, &doc), 0);
    EXPECT_FALSE(EngCheckAbort(pso));
    // Cancelling through the printer's queue by name is seen the same way by EngCheckAbort.
    ASSERT_TRUE(EmuCancelJob("Fake Printer"));
    EXPECT_TRUE(EngCheckAbort(pso));
    ASSERT_GT(StartPage(m_hdc), 0);
    // The cancelled job refuses the page with ERROR_PRINT_CANCELLED.
    EXPECT_EQ(EndPage(m_hdc), SP_ERROR);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINT_CANCELLED));
    EXPECT_GT(AbortDoc(m_hdc), 0);
    EXPECT_FALSE(EngCheckAbort(pso));
    // A null surface reports false.
    EXPECT_FALSE(EngCheckAbort(nullptr));
}

} // namespace
