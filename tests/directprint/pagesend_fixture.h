// A test machine for pagesend: the program placed in its own directory of
// the machine (where pagesend.ini and the print files lie), queues of this
// and other drivers on ports that write into files of the machine, and the
// dialog SAMPLER driven through the window system.
#pragma once

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pagesend.h"
#include "spool_hooks.h"
#include "test_machine.h"
#include "uiemu.h"
#include "winemu.h"

inline const char kProgramDir[] = "C:\\Program Files\\Quorvalen\\pagesend\\";
inline const char kDriverName[] = "Quorvalen QR-T5072";

struct Box {
    std::string text;
    std::string caption;
    UINT type;
};

class PagesendTest : public ::testing::Test {
protected:
    TestMachine machine;
    HWND hDlg = nullptr;

    void SetUp() override
    {
        EmuUiReset();
        EmuClearFaults();
        SpoolHooksReset();
        EmuSetModulePath((std::string(kProgramDir) + "pagesend.exe").c_str());
        std::filesystem::create_directories(machine.HostPath(kProgramDir));
        std::ofstream(machine.Root() + "/driver-source.dll") << "driver";
        g_hPagesendInstance = nullptr;
        std::memset(&g_DirectPrintSettings, 0, sizeof(g_DirectPrintSettings));
    }

    void TearDown() override
    {
        if (hDlg && IsWindow(hDlg))
            DestroyWindow(hDlg);
        EmuUiReset();
        EmuClearFaults();
        SpoolHooksReset();
        EmuSetModulePath(nullptr);
    }

    // A queue on its own port "<name>:" writing to C:\OUTPUT\<name>.PRN.
    void AddQueue(const std::string &name, const std::string &driver = kDriverName)
    {
        TestMachine::PrinterSetup s;
        s.printerName = name;
        s.driverName = driver;
        s.driverSource = machine.Root() + "/driver-source.dll";
        s.registerDriver = m_drivers.insert(driver).second;
        s.portName = PortOf(name);
        s.portFile = "C:\\OUTPUT\\" + name + ".PRN";
        ASSERT_TRUE(machine.AddPrinter(s));
    }
    static std::string PortOf(const std::string &name) { return name + ":"; }

    // What the queue's port received from the last job; `delivered` tells
    // whether a job reached it at all.
    std::vector<BYTE> PortBytes(const std::string &name, bool *delivered = nullptr)
    {
        char szHost[4096];
        EXPECT_TRUE(EmuGetPortFile(PortOf(name).c_str(), szHost, sizeof(szHost)));
        if (delivered)
            *delivered = std::filesystem::exists(szHost);
        return TestMachine::ReadHostFile(szHost);
    }

    std::string ProgramHostPath(const std::string &name) { return machine.HostPath(kProgramDir + name); }

    void WriteIni(const std::string &text) { std::ofstream(ProgramHostPath("pagesend.ini"), std::ios::binary) << text; }
    std::string ReadIni()
    {
        std::vector<BYTE> b = TestMachine::ReadHostFile(ProgramHostPath("pagesend.ini"));
        return std::string(b.begin(), b.end());
    }
    void WriteProgramFile(const std::string &name, const std::vector<BYTE> &bytes)
    {
        std::ofstream out(ProgramHostPath(name), std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::vector<BYTE> Pattern(size_t n, unsigned seed = 1)
    {
        std::vector<BYTE> v(n);
        unsigned x = seed * 2654435761u + 12345;
        for (auto &b : v) {
            x = x * 1103515245u + 12345;
            b = BYTE(x >> 16);
        }
        return v;
    }

    // The dialog as the program creates and shows it.
    void Open()
    {
        hDlg = CreateDialogParamA(GetModuleHandleA(nullptr), IDD_SAMPLER, nullptr, MainDlgProc, 0);
        ASSERT_NE(hDlg, nullptr);
        ShowWindow(hDlg, SW_SHOWNORMAL);
    }

    // Runs the queued input through the dialog as the program's loop does,
    // up to a quit message, which stays in the queue.
    void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && msg.message != WM_QUIT) {
            PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
            if (!IsDialogMessageA(hDlg, &msg))
                DispatchMessageA(&msg);
        }
    }

    void Click(int id) { SendDlgItemMessageA(hDlg, id, BM_CLICK, 0, 0); }
    bool Checked(int id) { return IsDlgButtonChecked(hDlg, id) == BST_CHECKED; }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(hDlg, id)) != FALSE; }
    bool Visible(int id) { return IsWindowVisible(GetDlgItem(hDlg, id)) != FALSE; }
    std::string Text(int id)
    {
        char sz[1024];
        GetDlgItemTextA(hDlg, id, sz, sizeof(sz));
        return sz;
    }

    std::vector<std::string> ListItems()
    {
        std::vector<std::string> items;
        LRESULT n = SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char sz[512];
            SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(sz));
            items.push_back(sz);
        }
        return items;
    }
    int Selection() { return int(SendDlgItemMessageA(hDlg, IDC_PRINTERLIST, LB_GETCURSEL, 0, 0)); }

    static std::vector<Box> Boxes()
    {
        std::vector<Box> boxes;
        EMU_MESSAGEBOX b;
        for (UINT i = 0; EmuGetMessageBox(i, &b); ++i)
            boxes.push_back(Box{b.pszText, b.pszCaption, b.uType});
        return boxes;
    }

private:
    std::set<std::string> m_drivers;
};
