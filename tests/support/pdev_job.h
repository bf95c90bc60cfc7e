// A test of the driver's front end on a PDEV of its own: set up as
// DrvEnablePDEV sets it up, without the engine, for the package's printer on
// a fresh machine, with a spooler job open for the sorter to write into.
// The PDEV's job is abandoned after the test, and no page file may outlive
// it. Tests that use it link the driver's objects.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bandstore.h"
#include "doc.h"
#include "pdev.h"
#include "test_machine.h"
#include "winemu.h"
#include "winspool.h"

// Little-endian words in the bytes of a page file.
inline unsigned U16At(const std::vector<BYTE> &v, size_t off) { return v[off] | (v[off + 1] << 8); }
inline unsigned long U32At(const std::vector<BYTE> &v, size_t off)
{
    return v[off] | (v[off + 1] << 8) | (v[off + 2] << 16) | ((unsigned long)v[off + 3] << 24);
}

class PdevJobTest : public ::testing::Test {
protected:
    TestMachine machine;
    HANDLE hPrinter = nullptr;
    bool docOpen = false;    // the spooler job is open
    PDEV *pdev = nullptr;
    SURFOBJ surf = {};       // a device surface whose dhpdev is the PDEV, for the hooks

    void SetUp() override
    {
        ASSERT_TRUE(machine.AddPrinter());
        std::u16string name = machine.PrinterW();
        ASSERT_TRUE(OpenPrinterW(name.data(), &hPrinter, nullptr));
        DOC_INFO_1W doc = {};
        char16_t szDoc[] = u"driver test";
        doc.pDocName = szDoc;
        ASSERT_NE(StartDocPrinterW(hPrinter, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
        docOpen = true;
        pdev = static_cast<PDEV *>(LocalAlloc(LPTR, sizeof(PDEV)));
        ASSERT_NE(pdev, nullptr);
        PDEV_Init(pdev, nullptr, u"QR-T5072");
        pdev->hPrinter = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(hPrinter));
        pdev->hdev = 0x2A;
        pdev->pSurfaceFormat = static_cast<SurfaceFormat *>(LocalAlloc(LPTR, sizeof(SurfaceFormat)));
        Page_SetupFromDevmode(pdev, &pdev->devmode);
        surf.dhpdev = reinterpret_cast<DHPDEV>(pdev);
        surf.iType = STYPE_DEVICE;
    }

    void TearDown() override
    {
        EmuClearFaults();
        if (pdev != nullptr) {
            Page_AbandonJob(pdev);
            PDEV_Release(pdev);
        }
        if (hPrinter != nullptr) {
            if (docOpen)
                EndDocPrinter(hPrinter);
            ClosePrinter(hPrinter);
        }
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    }

    DEVMODEW *Pub() { return DevMode_Public(&pdev->devmode); }
    DevModePrivate *Priv() { return &pdev->devmode.dmPrivate; }
    // Geometry from the PDEV's DEVMODE, after the test changed it.
    void Geometry() { Page_SetupFromDevmode(pdev, &pdev->devmode); }

    // Opens the job and the first logical page (and with it a sheet).
    void Begin()
    {
        ASSERT_EQ(DLCMF_OpenJob(pdev), DLCMF_OK);
        pdev->jobFlags |= JOBFLAG_INDOC;
        if (pdev->orientation == DMORIENT_LANDSCAPE)
            pdev->jobFlags |= JOBFLAG_LANDSCAPE;
        NextPage();
    }
    // The next logical page (a new sheet when the last one is full).
    void NextPage()
    {
        if (pdev->pageOpen) {
            // The logical page ends; its sheet stays open for the next one.
            Page_FlushAndDump(pdev);
            pdev->pageOpen = 0;
        }
        Draw_ResetPage(pdev);
        ASSERT_GT(Page_Start(pdev), 0);
    }
};
