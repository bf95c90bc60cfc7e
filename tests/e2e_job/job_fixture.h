// Fixture of the end-to-end job tests: an installed printer, documents
// printed through the engine's application calls, and the printer stream
// read back with the stream reader. No temporary file may outlive a test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bandstore.h"
#include "engemu.h"
#include "engine_print.h"
#include "pdev.h"
#include "test_machine.h"
#include "vezaread.h"
#include "winemu.h"

#define DRIVER_INI "C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQSET01.INI"

class JobTest : public ::testing::Test {
protected:
    TestMachine machine;

    void SetUp() override { ASSERT_TRUE(machine.AddPrinter()); }

    void TearDown() override
    {
        EmuClearFaults();
        EXPECT_EQ(machine.ListTemp(), std::vector<std::string>());
    }

    void SetIni(const std::string &text)
    {
        FILE *f = fopen(machine.HostPath(DRIVER_INI).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }

    static DriverDevMode Devmode() { return TestMachine::DefaultDevmode(); }

    HDC Dc(const DriverDevMode &dm, const std::u16string &printer = u"QR-T5072")
    {
        HDC hdc = CreateDCW(u"WINSPOOL", printer.c_str(), nullptr, &dm.dmPublic);
        EXPECT_NE(hdc, nullptr) << GetLastError();
        return hdc;
    }

    static int Doc(HDC hdc, const char16_t *pszName = u"Report")
    {
        DOCINFOW di = {};
        di.cbSize = sizeof(di);
        di.lpszDocName = pszName;
        return StartDocW(hdc, &di);
    }

    static int BlankPage(HDC hdc)
    {
        if (StartPage(hdc) <= 0)
            return SP_ERROR;
        return EndPage(hdc);
    }

    // A document of n blank pages on a DC of its own; returns the stream.
    std::vector<uint8_t> PrintBlank(const DriverDevMode &dm, int pages, const char16_t *pszName = u"Report")
    {
        HDC hdc = Dc(dm);
        EXPECT_GT(Doc(hdc, pszName), 0);
        for (int i = 0; i < pages; i++)
            EXPECT_EQ(BlankPage(hdc), 1) << "page " << i + 1;
        EXPECT_EQ(EndDoc(hdc), 1);
        EXPECT_TRUE(DeleteDC(hdc));
        return machine.ReadPortOutput();
    }

    static veza::Stream Parse(const std::vector<uint8_t> &bytes) { return ParseOrFail(bytes); }

    // The driver's PDEV of a DC.
    static PDEV *PdevOf(HDC hdc) { return reinterpret_cast<PDEV *>(EngEmu_GetDhpdev(hdc)); }
};
