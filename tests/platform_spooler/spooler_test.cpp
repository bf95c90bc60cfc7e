// The print spooler of the emulated machine: registration, the driver's
// queries, enumerations, jobs and their delivery, handles, and state that a
// second process sees.
#include <gtest/gtest.h>

#include <windows.h>
#include <winemu.h>
#include <winspool.h>

#include "../../platform/spooler/spool_internal.h"
#include "emu_root.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char kDriver[] = "Quorvalen QR-T5072";

LPSTR S(const char *p) { return const_cast<LPSTR>(p); }
LPWSTR W(const char16_t *p) { return const_cast<LPWSTR>(p); }

class Spooler : public MachineTest {
protected:
    void TearDown() override {
        for (HANDLE h : m_open)
            ClosePrinter(h);
        MachineTest::TearDown();
    }

    static constexpr const char *kDriverFiles[] = {"Tqtavrn2.dll", "Tquin2.dll", "Tqhelpn1.hlp", "Tqset01.ini"};

    // The host path of a file in the driver directory of the environment.
    static std::string InDriverDirectory(const char *file, const char *env = "Windows NT x86") {
        char dir[260], host[1024];
        DWORD needed = 0;
        EXPECT_TRUE(GetPrinterDriverDirectoryA(nullptr, S(env), 1, (LPBYTE)dir, sizeof dir, &needed));
        EXPECT_TRUE(EmuMapPathA((std::string(dir) + "\\" + file).c_str(), host, sizeof host));
        return host;
    }

    // Files the setup program copied into the driver directory; those that
    // are there already stay as they are.
    static void PlaceFiles(std::initializer_list<const char *> files, const char *env = "Windows NT x86") {
        for (const char *f : files) {
            std::string host = InDriverDirectory(f, env);
            std::filesystem::create_directories(std::filesystem::path(host).parent_path());
            if (!std::filesystem::exists(host))
                std::ofstream(host) << "stand-in of " << f;
        }
    }

    // The description the installer gives for the Windows 2000 driver
    // (level 6, full paths in the "Windows NT x86" driver directory).
    struct Description {
        std::string drv, cfg, hlp;
        DRIVER_INFO_6A di = {};
        explicit Description(const char *name = kDriver) {
            char dir[260];
            DWORD needed = 0;
            EXPECT_TRUE(GetPrinterDriverDirectoryA(nullptr, S("Windows NT x86"), 1, (LPBYTE)dir, sizeof dir, &needed));
            std::string d(dir);
            drv = d + "\\Tqtavrn2.dll";
            cfg = d + "\\Tquin2.dll";
            hlp = d + "\\Tqhelpn1.hlp";
            static const char deps[] = "Tqtavrn2.dll\0Tquin2.dll\0Tqset01.ini\0";
            di.cVersion = 3;
            di.pName = S(name);
            di.pEnvironment = S("Windows NT x86");
            di.pDriverPath = drv.data();
            di.pDataFile = drv.data();
            di.pConfigFile = cfg.data();
            di.pHelpFile = hlp.data();
            di.pDependentFiles = S(deps);
            di.pDefaultDataType = S("RAW");
            di.pszMfgName = S("Quorvalen");
        }
    };

    // Registers the Windows 2000 driver with its files in place.
    void AddDriver(const char *name = kDriver) {
        PlaceFiles({kDriverFiles[0], kDriverFiles[1], kDriverFiles[2], kDriverFiles[3]});
        Description d(name);
        ASSERT_TRUE(AddPrinterDriverA(nullptr, 6, (LPBYTE)&d.di)) << GetLastError();
    }

    PRINTER_INFO_2A Queue(const char *name, const char *port, const char *driver = kDriver) {
        PRINTER_INFO_2A pi = {};
        pi.pPrinterName = S(name);
        pi.pPortName = S(port);
        pi.pDriverName = S(driver);
        pi.pPrintProcessor = S("WinPrint");
        pi.pDatatype = S("RAW");
        pi.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_DEFAULT;
        pi.Priority = pi.DefaultPriority = 1;
        return pi;
    }

    HANDLE AddPrinter(const char *name, const char *port = "LPT1:", DEVMODEW *dm = nullptr) {
        PRINTER_INFO_2A pi = Queue(name, port);
        pi.pDevMode = dm;
        HANDLE h = AddPrinterA(nullptr, 2, (LPBYTE)&pi);
        EXPECT_NE(h, nullptr) << GetLastError();
        if (h)
            m_open.push_back(h);
        return h;
    }

    HANDLE Open(const char *name) {
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterA(S(name), &h, nullptr)) << GetLastError();
        if (h)
            m_open.push_back(h);
        return h;
    }

    void Close(HANDLE h) {
        EXPECT_TRUE(ClosePrinter(h));
        m_open.erase(std::find(m_open.begin(), m_open.end(), h));
    }

    static std::string ReadHost(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string PortBytes(const char *port) {
        char host[1024];
        EXPECT_TRUE(EmuGetPortFile(port, host, sizeof host));
        return ReadHost(host);
    }

    // Files under the machine's root whose names end in .spl or .run: the
    // spooler's partial files and run markers.
    std::vector<std::string> SpoolLeftovers() const {
        std::vector<std::string> found;
        for (const auto &e : std::filesystem::recursive_directory_iterator(m_root)) {
            std::string ext = e.path().extension().string();
            if (ext == ".spl" || ext == ".run" || ext == ".cancel")
                found.push_back(e.path().string().substr(m_root.size()));
        }
        return found;
    }

    std::vector<HANDLE> m_open;
};

bool Inside(const void *p, const std::vector<BYTE> &buf) {
    return (const BYTE *)p >= buf.data() && (const BYTE *)p < buf.data() + buf.size();
}

TEST_F(Spooler, DriverRecordFollowsTheSizeProtocolWithStringsInsideTheBuffer) {
    // A driver file left bare in the driver directory lands in its version folder.
    char host[1024];
    ASSERT_TRUE(EmuMapPathA("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\Tqset01.ini", host, sizeof host));
    std::ofstream(host) << "[DRIVER]\n";
    AddDriver();
    HANDLE h = AddPrinter("Office");
    ASSERT_TRUE(EmuMapPathA("C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\TQSET01.INI", host, sizeof host));
    EXPECT_EQ(ReadHost(host), "[DRIVER]\n");

    HANDLE hw = nullptr;
    ASSERT_TRUE(OpenPrinterW(W(u"office"), &hw, nullptr));
    m_open.push_back(hw);
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterDriverW(hw, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(needed, sizeof(DRIVER_INFO_2W));

    std::vector<BYTE> shortBuf(needed - 1);
    DWORD needed2 = 0;
    EXPECT_FALSE(GetPrinterDriverW(hw, nullptr, 2, shortBuf.data(), needed - 1, &needed2));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed2, needed);

    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterDriverW(hw, nullptr, 2, buf.data(), needed, &needed));
    const DRIVER_INFO_2W *di = (const DRIVER_INFO_2W *)buf.data();
    EXPECT_EQ(di->cVersion, 3u);
    for (LPWSTR s : {di->pName, di->pEnvironment, di->pDriverPath, di->pDataFile, di->pConfigFile})
        EXPECT_TRUE(Inside(s, buf));
    EXPECT_EQ(std::u16string(di->pName), u"Quorvalen QR-T5072");
    EXPECT_EQ(std::u16string(di->pEnvironment), u"Windows NT x86");
    EXPECT_EQ(std::u16string(di->pDataFile), u"C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\Tqtavrn2.dll");
    EXPECT_EQ(std::u16string(di->pConfigFile), u"C:\\WINNT\\system32\\spool\\drivers\\w32x86\\3\\Tquin2.dll");

    // The handle AddPrinterA returned serves as well.
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, 2, nullptr, 0, &needed2));
    EXPECT_EQ(needed2, needed);

    HANDLE bad = nullptr;
    EXPECT_FALSE(OpenPrinterA(S("Nobody"), &bad, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(bad, nullptr);
}

TEST_F(Spooler, DriverDirectoryByEnvironmentWithSizeInBytes) {
    struct Case {
        const char *env; // nullptr: none
        const char *dir;
    } cases[] = {
        {nullptr, "C:\\WINNT\\system32\\spool\\drivers\\w32x86"},
        {"Windows NT x86", "C:\\WINNT\\system32\\spool\\drivers\\w32x86"},
        {"windows 4.0", "C:\\WINNT\\system32\\spool\\drivers\\win40"},
    };
    for (const Case &c : cases) {
        char a[260] = {};
        DWORD needed = 0;
        EXPECT_TRUE(GetPrinterDriverDirectoryA(nullptr, S(c.env), 1, (LPBYTE)a, sizeof a, &needed));
        EXPECT_STREQ(a, c.dir);
        EXPECT_EQ(needed, strlen(c.dir) + 1);

        std::u16string env = c.env ? std::u16string(c.env, c.env + strlen(c.env)) : u"";
        WCHAR w[64] = {};
        EXPECT_TRUE(GetPrinterDriverDirectoryW(nullptr, c.env ? env.data() : nullptr, 1, (LPBYTE)w, 128, &needed));
        EXPECT_EQ(std::u16string(w), std::u16string(c.dir, c.dir + strlen(c.dir)));
        EXPECT_EQ(needed, 2 * (strlen(c.dir) + 1));

        DWORD small = 0;
        EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, (LPBYTE)w, needed - 1, &small));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(small, 2 * (strlen(cases[0].dir) + 1));
    }
    char a[260];
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverDirectoryA(nullptr, S("Windows IA64"), 1, (LPBYTE)a, sizeof a, &needed));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ENVIRONMENT);
}

TEST_F(Spooler, PrinterDataRoundTripsExactly) {
    AddDriver();
    HANDLE h = AddPrinter("Office");
    BYTE ht[132];
    for (int i = 0; i < 132; i++)
        ht[i] = (BYTE)(i * 37 + 5); // includes 0, '\t', '\n', '%' and high bytes
    ASSERT_EQ(SetPrinterDataW(h, W(u"CurDevHTInfo"), REG_BINARY, ht, sizeof ht), (DWORD)ERROR_SUCCESS);

    HANDLE h2 = Open("Office");
    BYTE out[140] = {};
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataW(h2, W(u"curdevhtinfo"), &type, out, 132, &needed), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(needed, 132u);
    EXPECT_EQ(type, (DWORD)REG_BINARY);
    EXPECT_EQ(memcmp(out, ht, 132), 0);

    needed = 0;
    EXPECT_EQ(GetPrinterDataW(h2, W(u"CurDevHTInfo"), &type, out, 100, &needed), (DWORD)ERROR_MORE_DATA);
    EXPECT_EQ(needed, 132u);
    EXPECT_EQ(GetPrinterDataW(h2, W(u"Missing"), &type, out, sizeof out, &needed), (DWORD)ERROR_FILE_NOT_FOUND);

    // The installer's value: a profile name and two NULs, through the ANSI calls.
    static const char files[] = "tqsrgb.icm\0";
    EXPECT_EQ(SetPrinterDataA(h2, S("Files"), REG_BINARY, (LPBYTE)files, sizeof files), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(GetPrinterDataA(h, S("FILES"), &type, out, sizeof out, &needed), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(needed, 12u);
    EXPECT_EQ(memcmp(out, files, 12), 0);

    // Strings are kept wide: ANSI in, wide out.
    EXPECT_EQ(SetPrinterDataA(h, S("Note"), REG_SZ, (LPBYTE) "B\xFCro", 5), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(GetPrinterDataW(h, W(u"Note"), &type, out, sizeof out, &needed), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(needed, 10u);
    EXPECT_EQ(std::u16string((const char16_t *)out), u"B\u00FCro");

    EXPECT_EQ(GetPrinterDataW((HANDLE)(uintptr_t)0x7777, W(u"Files"), &type, out, sizeof out, &needed),
              (DWORD)ERROR_INVALID_HANDLE);
}

TEST_F(Spooler, EnumerationSizeProtocol) {
    DWORD needed = 1, returned = 1;
    // Nothing to list: the size query succeeds.
    EXPECT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 5, nullptr, 0, &needed, &returned));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);

    AddDriver();
    DEVMODEW dm = {};
    dm.dmSize = sizeof dm;
    dm.dmCopies = 3;
    AddPrinter("Zeta", "LPT2:", &dm);
    AddPrinter("B\xFCro");
    AddPrinter("Alpha", "file:");

    for (DWORD level : {1u, 2u, 5u}) {
        SCOPED_TRACE(level);
        EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, level, nullptr, 0,
                                   &needed, &returned));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
        EXPECT_EQ(returned, 0u);
        std::vector<BYTE> buf(needed);
        ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, level, buf.data(),
                                  needed, &needed, &returned));
        ASSERT_EQ(returned, 3u);
        const char *names[3];
        for (int i = 0; i < 3; i++) {
            if (level == 1)
                names[i] = ((PRINTER_INFO_1A *)buf.data())[i].pName;
            else if (level == 2)
                names[i] = ((PRINTER_INFO_2A *)buf.data())[i].pPrinterName;
            else
                names[i] = ((PRINTER_INFO_5A *)buf.data())[i].pPrinterName;
            EXPECT_TRUE(Inside(names[i], buf));
        }
        // Creation order.
        EXPECT_STREQ(names[0], "Zeta");
        EXPECT_STREQ(names[1], "B\xFCro");
        EXPECT_STREQ(names[2], "Alpha");
        if (level == 2) {
            const PRINTER_INFO_2A *p2 = (const PRINTER_INFO_2A *)buf.data();
            EXPECT_STREQ(p2[0].pPortName, "LPT2:");
            EXPECT_STREQ(p2[2].pPortName, "FILE:");
            EXPECT_STREQ(p2[1].pDriverName, kDriver);
            EXPECT_EQ(p2[1].Attributes, 0x44u);
            ASSERT_NE(p2[0].pDevMode, nullptr);
            EXPECT_TRUE(Inside(p2[0].pDevMode, buf));
            EXPECT_EQ(p2[0].pDevMode->dmCopies, 3);
            EXPECT_EQ(p2[1].pDevMode, nullptr);
        }
    }

    // Ports: the default list, then none at all.
    ASSERT_FALSE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(EnumPortsA(nullptr, 2, buf.data(), needed, &needed, &returned));
    ASSERT_EQ(returned, 8u);
    const PORT_INFO_2A *ports = (const PORT_INFO_2A *)buf.data();
    EXPECT_STREQ(ports[0].pPortName, "LPT1:");
    EXPECT_STREQ(ports[0].pDescription, "Local Port");
    EXPECT_STREQ(ports[0].pMonitorName, "Local Port");
    EXPECT_STREQ(ports[7].pPortName, "FILE:");
    ASSERT_TRUE(EmuRemovePort(nullptr));
    EXPECT_TRUE(EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned));
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(returned, 0u);
}

// The queue's DEVMODE, private part included, as SetPrinterW stores it and
// GetPrinterW hands it back inside the caller's buffer.
TEST_F(Spooler, QueueDevmodeThroughSetPrinterAndGetPrinter) {
    AddDriver();
    HANDLE h = AddPrinter("Office", "LPT1:");
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    PRINTER_INFO_2W pi = *(PRINTER_INFO_2W *)buf.data();
    EXPECT_EQ(pi.pDevMode, nullptr);

    std::vector<BYTE> dm(sizeof(DEVMODEW) + 482);
    for (size_t i = 0; i < dm.size(); i++)
        dm[i] = (BYTE)(i * 7);
    DEVMODEW *pdm = (DEVMODEW *)dm.data();
    pdm->dmSize = sizeof(DEVMODEW);
    pdm->dmDriverExtra = 482;
    pi.pDevMode = pdm;
    pi.pComment = W(u"second floor");
    ASSERT_TRUE(SetPrinterW(h, 2, (LPBYTE)&pi, 0));

    HANDLE h2 = Open("Office");
    ASSERT_FALSE(GetPrinterW(h2, 2, nullptr, 0, &needed));
    buf.assign(needed, 0);
    ASSERT_TRUE(GetPrinterW(h2, 2, buf.data(), needed, &needed));
    const PRINTER_INFO_2W *out = (const PRINTER_INFO_2W *)buf.data();
    ASSERT_NE(out->pDevMode, nullptr);
    EXPECT_TRUE(Inside(out->pDevMode, buf));
    EXPECT_EQ(memcmp(out->pDevMode, dm.data(), dm.size()), 0);
    EXPECT_EQ(std::u16string(out->pComment), u"second floor");
    EXPECT_EQ(std::u16string(out->pPortName), u"LPT1:");
}

TEST_F(Spooler, RegistrationRefusals) {
    AddDriver();
    AddPrinter("Office");
    struct Case {
        const char *name, *port, *driver;
        DWORD error;
    } cases[] = {
        {"OFFICE", "LPT1:", kDriver, ERROR_PRINTER_ALREADY_EXISTS},
        {"", "LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
        {"a,b", "LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
        {"a!b", "LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
        {"a\\b", "LPT1:", kDriver, ERROR_INVALID_PRINTER_NAME},
        {"New", "LPT1:", "Other Driver", ERROR_UNKNOWN_PRINTER_DRIVER},
        {"New", "LPT9:", kDriver, ERROR_UNKNOWN_PORT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PRINTER_INFO_2A pi = Queue(c.name, c.port, c.driver);
        SetLastError(0);
        EXPECT_EQ(AddPrinterA(nullptr, 2, (LPBYTE)&pi), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }

    // Monitors: an existing one reports 183.
    MONITOR_INFO_2A mi = {S("Local Port"), S("Windows NT x86"), S("localspl.dll")};
    EXPECT_FALSE(AddMonitorA(nullptr, 2, (LPBYTE)&mi));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    MONITOR_INFO_2A scsi = {S("QR-TS3000 on SCSI"), S("Windows 4.0"), S("tqscsi.dll")};
    EXPECT_TRUE(AddMonitorA(nullptr, 2, (LPBYTE)&scsi));
    EXPECT_FALSE(AddMonitorA(nullptr, 2, (LPBYTE)&scsi));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);

    // Drivers: registering again succeeds; an unknown environment does not.
    AddDriver();
    DRIVER_INFO_3A di = {};
    di.cVersion = 3;
    di.pName = S("X");
    di.pEnvironment = S("Windows IA64");
    di.pDriverPath = di.pDataFile = di.pConfigFile = S("x.dll");
    EXPECT_FALSE(AddPrinterDriverA(nullptr, 3, (LPBYTE)&di));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_ENVIRONMENT);
    // The Windows 9x set, bare names: its files are named in the win40 folder.
    di.cVersion = 0x400;
    di.pName = S("Nine");
    di.pEnvironment = S("Windows 4.0");
    di.pDriverPath = di.pConfigFile = S("Tqtavr01.drv");
    di.pDataFile = S("TQTAVR01.DRV");
    PlaceFiles({"Tqtavr01.drv"}, "Windows 4.0");
    ASSERT_TRUE(AddPrinterDriverA(nullptr, 3, (LPBYTE)&di));
    PRINTER_INFO_2A pi = Queue("Nine", "LPT1:", "Nine");
    HANDLE h = AddPrinterA(nullptr, 2, (LPBYTE)&pi);
    ASSERT_NE(h, nullptr);
    m_open.push_back(h);
    std::vector<BYTE> buf(1024);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterDriverW(h, nullptr, 2, buf.data(), (DWORD)buf.size(), &needed));
    EXPECT_EQ(std::u16string(((DRIVER_INFO_2W *)buf.data())->pDataFile),
              u"C:\\WINNT\\system32\\spool\\drivers\\win40\\TQTAVR01.DRV");
}

// A driver is registered only with every file it names in place: a file
// missing from the driver directory fails the call with "file not found",
// and neither the driver nor any of its files is taken.
TEST_F(Spooler, DriverIsRegisteredOnlyWithAllItsFiles) {
    const std::string versionFolder = InDriverDirectory("3");
    for (const char *missing : kDriverFiles) {
        SCOPED_TRACE(missing);
        for (const char *f : kDriverFiles) {
            std::filesystem::remove(InDriverDirectory(f));
            std::filesystem::remove(versionFolder + "/" + f);
        }
        for (const char *f : kDriverFiles)
            if (strcmp(f, missing) != 0)
                PlaceFiles({f});
        Description d;
        SetLastError(0);
        EXPECT_FALSE(AddPrinterDriverA(nullptr, 6, (LPBYTE)&d.di));
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
        PRINTER_INFO_2A pi = Queue("Office", "LPT1:");
        EXPECT_EQ(AddPrinterA(nullptr, 2, (LPBYTE)&pi), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_PRINTER_DRIVER);
        for (const char *f : kDriverFiles)
            EXPECT_FALSE(std::filesystem::exists(versionFolder + "/" + f)) << f;
    }
    // A file an earlier registration keeps in the version folder counts.
    AddDriver();
    std::filesystem::remove(InDriverDirectory("Tqset01.ini"));
    Description d;
    EXPECT_TRUE(AddPrinterDriverA(nullptr, 6, (LPBYTE)&d.di)) << GetLastError();
}

TEST_F(Spooler, JobBytesReachThePortFile) {
    AddDriver();
    ASSERT_TRUE(EmuAddFilePort("OUT:", "C:\\Output\\out.prn", nullptr));
    AddPrinter("Office", "out:");
    HANDLE h = Open("Office");
    DWORD written = 7;

    EXPECT_FALSE(WritePrinter(h, (LPVOID) "x", 1, &written));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SPL_NO_STARTDOC);
    EXPECT_EQ(written, 0u);

    DOC_INFO_1A doc = {S("report"), nullptr, nullptr};
    DWORD job = StartDocPrinterA(h, 1, (LPBYTE)&doc);
    ASSERT_NE(job, 0u);
    EXPECT_EQ(StartDocPrinterA(h, 1, (LPBYTE)&doc), 0u); // one document at a time
    EXPECT_TRUE(StartPagePrinter(h));
    std::string stream = "\x1b%-12345X@PJL\r\n";
    stream += std::string("\0\x01\xff\n\r\t%", 7);
    ASSERT_TRUE(WritePrinter(h, stream.data(), 10, &written));
    EXPECT_EQ(written, 10u);
    ASSERT_TRUE(WritePrinter(h, nullptr, 0, &written)); // the sorter's empty write
    EXPECT_EQ(written, 0u);
    ASSERT_TRUE(WritePrinter(h, stream.data() + 10, (DWORD)stream.size() - 10, &written));
    EXPECT_TRUE(EndPagePrinter(h));
    EXPECT_EQ(PortBytes("OUT:"), ""); // nothing delivered before the end
    ASSERT_TRUE(EndDocPrinter(h));

    char host[1024];
    ASSERT_TRUE(EmuMapPathA("C:\\Output\\out.prn", host, sizeof host));
    EXPECT_EQ(ReadHost(host), stream);
    char last[1024];
    ASSERT_TRUE(EmuGetLastJobFile("office", last, sizeof last));
    EXPECT_STREQ(last, host);
    EXPECT_EQ(SpoolLeftovers(), std::vector<std::string>()); // nothing kept of a delivered job

    // The next job replaces the port file; an aborted one leaves it alone.
    ASSERT_NE(StartDocPrinterA(h, 1, (LPBYTE)&doc), 0u);
    ASSERT_TRUE(WritePrinter(h, (LPVOID) "second", 6, &written));
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(PortBytes("OUT:"), "second");
    ASSERT_NE(StartDocPrinterA(h, 1, (LPBYTE)&doc), 0u);
    ASSERT_TRUE(WritePrinter(h, (LPVOID) "dropped", 7, &written));
    EXPECT_TRUE(AbortPrinter(h));
    EXPECT_EQ(PortBytes("OUT:"), "second");
    EXPECT_EQ(SpoolLeftovers(), std::vector<std::string>());
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SPL_NO_STARTDOC);

    // A document with an output file goes there instead of the port.
    DOC_INFO_1A toFile = {S("report"), S("C:\\Output\\copy.prn"), S("RAW")};
    ASSERT_NE(StartDocPrinterA(h, 1, (LPBYTE)&toFile), 0u);
    ASSERT_TRUE(WritePrinter(h, (LPVOID) "file", 4, &written));
    ASSERT_TRUE(EndDocPrinter(h));
    ASSERT_TRUE(EmuMapPathA("C:\\Output\\copy.prn", host, sizeof host));
    EXPECT_EQ(ReadHost(host), "file");
    EXPECT_EQ(PortBytes("OUT:"), "second");
    DOC_INFO_1A emf = {S("report"), nullptr, S("NT EMF 1.008")};
    EXPECT_EQ(StartDocPrinterA(h, 1, (LPBYTE)&emf), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATATYPE);

    // Default ports write to <root>/ports.
    AddPrinter("Desk", "LPT3:");
    HANDLE d = Open("Desk");
    ASSERT_NE(StartDocPrinterA(d, 1, (LPBYTE)&doc), 0u);
    ASSERT_TRUE(WritePrinter(d, (LPVOID) "lpt", 3, &written));
    Close(d); // ends the open document
    EXPECT_EQ(ReadHost(m_root + "/ports/LPT3.prn"), "lpt");
}

// The job's bytes are written once, into a file beside the port's file that
// the end of the job renames over it: the port's file never holds part of a
// job, and the delivered file is the one the bytes were written to.
TEST_F(Spooler, JobBytesAreWrittenOnceBesideThePortAndRenamedOverIt) {
    AddDriver();
    ASSERT_TRUE(EmuAddFilePort("OUT:", "C:\\Output\\out.prn", nullptr));
    AddPrinter("Office", "OUT:");
    HANDLE h = Open("Office");
    char port[1024];
    ASSERT_TRUE(EmuGetPortFile("OUT:", port, sizeof port));
    std::filesystem::create_directories(std::filesystem::path(port).parent_path());
    std::ofstream(port) << "old job";
    DOC_INFO_1A doc = {S("report"), nullptr, nullptr};
    DWORD job = StartDocPrinterA(h, 1, (LPBYTE)&doc);
    ASSERT_NE(job, 0u);
    DWORD written = 0;
    ASSERT_TRUE(WritePrinter(h, (LPVOID) "new job", 7, &written));

    std::string part = std::string(port) + "." + std::to_string(job) + ".spl";
    struct stat during;
    ASSERT_EQ(stat(part.c_str(), &during), 0) << part;
    EXPECT_EQ(during.st_size, 7);
    EXPECT_EQ(ReadHost(port), "old job");
    ASSERT_TRUE(EndDocPrinter(h));
    struct stat after;
    ASSERT_EQ(stat(port, &after), 0);
    EXPECT_EQ(after.st_ino, during.st_ino);
    EXPECT_EQ(ReadHost(port), "new job");
    EXPECT_EQ(SpoolLeftovers(), std::vector<std::string>());

    // A printer whose port is gone cannot start a document.
    AddPrinter("Gone", "OUT:");
    HANDLE g = Open("Gone");
    ASSERT_TRUE(EmuRemovePort("OUT:"));
    EXPECT_EQ(StartDocPrinterA(g, 1, (LPBYTE)&doc), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_UNKNOWN_PORT);
}

// A process killed inside a job leaves its run marker and partial file; the
// next document started on the machine removes them, but not those of a job
// that another live process is running.
TEST_F(Spooler, NextDocumentRemovesWhatAKilledJobLeftButNotALiveOne) {
    AddDriver();
    AddPrinter("Office", "LPT1:");
    std::string port = m_root + "/ports/LPT1.prn";
    std::filesystem::create_directories(m_root + "/ports");
    std::ofstream(port) << "delivered";
    int status = 0;

    // A child that runs a job until told to end it.
    int go[2], ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    pid_t runner = fork();
    ASSERT_GE(runner, 0);
    if (runner == 0) {
        HANDLE c = nullptr;
        DOC_INFO_1A d = {S("live"), nullptr, nullptr};
        DWORD w = 0;
        char b = 0;
        bool ok = OpenPrinterA(S("Office"), &c, nullptr) && StartDocPrinterA(c, 1, (LPBYTE)&d) &&
                  WritePrinter(c, (LPVOID) "live job", 8, &w);
        ok = write(ready[1], "r", 1) == 1 && ok;
        ok = read(go[0], &b, 1) == 1 && ok;
        ok = EndDocPrinter(c) && ok;
        _exit(ok ? 0 : 1);
    }
    char b = 0;
    ASSERT_EQ(read(ready[0], &b, 1), 1);
    std::vector<std::string> live = SpoolLeftovers();
    EXPECT_EQ(live.size(), 2u);

    // A child that starts a job, writes, then is killed before the end.
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) {
        HANDLE c = nullptr;
        DOC_INFO_1A d = {S("killed"), nullptr, nullptr};
        DWORD w = 0;
        if (!OpenPrinterA(S("Office"), &c, nullptr) || !StartDocPrinterA(c, 1, (LPBYTE)&d) ||
            !WritePrinter(c, (LPVOID) "half a job", 10, &w))
            _exit(1);
        raise(SIGKILL);
    }
    ASSERT_EQ(waitpid(dead, &status, 0), dead);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> withKilled = SpoolLeftovers();
    EXPECT_EQ(withKilled.size(), 4u); // and the killed job's marker and partial file

    HANDLE h = Open("Office");
    DOC_INFO_1A doc = {S("next"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterA(h, 1, (LPBYTE)&doc), 0u);
    std::vector<std::string> left = SpoolLeftovers();
    EXPECT_EQ(left.size(), 4u); // the live job's two files and this job's two
    for (const std::string &f : withKilled) {
        bool isLive = std::find(live.begin(), live.end(), f) != live.end();
        bool kept = std::find(left.begin(), left.end(), f) != left.end();
        EXPECT_EQ(isLive, kept) << f;
    }
    EXPECT_EQ(ReadHost(port), "delivered");
    ASSERT_TRUE(AbortPrinter(h));

    ASSERT_EQ(write(go[1], "g", 1), 1);
    ASSERT_EQ(waitpid(runner, &status, 0), runner);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadHost(port), "live job");
    EXPECT_EQ(SpoolLeftovers(), std::vector<std::string>());
    for (int fd : {go[0], go[1], ready[0], ready[1]})
        close(fd);
}

// The id of a process that has ended.
pid_t EndedProcess() {
    pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

// The names of the files in a host folder that are the temporaries of
// whole-file writes (".<name>.~...").
std::vector<std::string> WriteTemporaries(const std::string &dir) {
    std::vector<std::string> found;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name[0] == '.' && name.find(".~") != std::string::npos)
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The spooler writes its state files (the next job id, the lists of
// monitors and printers) into a temporary that it renames into place; a
// process killed between the two leaves the temporary. The next document
// started removes those of ended processes, and leaves the write a live
// process is making.
TEST_F(Spooler, NextDocumentRemovesTheTemporariesOfKilledStateWrites) {
    AddDriver();
    AddPrinter("Office", "LPT1:");
    const std::string spool = m_root + "/spooler/";
    const std::string dead = std::to_string(EndedProcess()), live = std::to_string(getpid());
    const std::string living = ".printers.txt.~" + live + ".G7h8I9";
    for (const std::string &name : {".nextjob.~" + dead + ".a1B2c3", ".monitors.txt.~" + dead + ".D4e5F6", living})
        std::ofstream(spool + name) << "half written";

    HANDLE h = Open("Office");
    DOC_INFO_1A doc = {S("next"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterA(h, 1, (LPBYTE)&doc), 0u);
    ASSERT_TRUE(AbortPrinter(h));
    EXPECT_EQ(WriteTemporaries(spool), std::vector<std::string>{living});
}

// A run marker of a dead job names the job's partial file, which the next
// document removes. A damaged marker can name anything; only a regular file
// of the machine named after the marker's own job ("<target>.<id>.spl"),
// whose folder lies in the machine where links lead, is taken for its
// partial file, and whatever else it names is left. A pipe in the place of
// a marker or of its partial file is left and holds nothing up.
TEST_F(Spooler, NextDocumentRemovesOnlyThePartialFileADeadMarkerNames) {
    namespace fs = std::filesystem;
    AddDriver();
    AddPrinter("Office", "LPT1:");
    HostTempDir outside("outside-the-machine");
    const std::string jobs = m_root + "/spooler/jobs/";
    fs::create_directories(jobs);
    fs::create_directories(m_root + "/ports");
    const std::string climbing =
        m_root + "/ports/../../" +
        fs::path(outside.File("climbed.903.spl")).lexically_relative(fs::path(m_root).parent_path()).string();
    // A folder of the machine that leads out of it.
    fs::create_directory_symlink(fs::path(outside.File("x")).parent_path(), m_root + "/c/lnk");
    enum Made { kFile, kPipe, kPipeMarker };
    struct Marker {
        const char *id;
        std::string names; // the host path the marker names
        bool removed;
        Made made;
        std::string kept; // where what it names is, when not at names
    } const markers[] = {
        {"901", outside.File("victim.901.spl"), false, kFile, ""},     // a host file outside the machine
        {"902", m_root + "/keep.txt", false, kFile, ""},                // a file of the machine, not a partial file
        {"903", climbing, false, kFile, ""},                            // out of the machine through ".."
        {"904", m_root + "/ports/LPT1.prn.905.spl", false, kFile, ""},  // another job's partial file
        {"906", m_root + "/ports/LPT1.prn.906.spl", true, kFile, ""},   // its own
        {"907", m_root + "/c/lnk/x.907.spl", false, kFile, outside.File("x.907.spl")}, // out through a link
        {"908", m_root + "/ports/LPT1.prn.908.spl", false, kPipe, ""},  // its own name, but a pipe
        {"909", m_root + "/ports/LPT1.prn.909.spl", false, kPipeMarker, ""}, // the marker is a pipe
    };
    for (const Marker &m : markers) {
        std::string run = jobs + m.id + ".run";
        if (m.made == kPipe)
            ASSERT_EQ(mkfifo(m.names.c_str(), 0600), 0);
        else
            std::ofstream(m.names) << "a file";
        if (m.made == kPipeMarker)
            ASSERT_EQ(mkfifo(run.c_str(), 0600), 0);
        else
            std::ofstream(run) << "1\tOffice\n" << m.names << "\n";
    }

    ASSERT_EQ(RunInChild([this] {
                  HANDLE h = Open("Office");
                  DOC_INFO_1A doc = {S("next"), nullptr, nullptr};
                  return StartDocPrinterA(h, 1, (LPBYTE)&doc) != 0 && AbortPrinter(h) ? 0 : 1;
              }, 10),
              0);
    for (const Marker &m : markers) {
        std::string named = m.kept.empty() ? m.names : m.kept;
        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::symlink_status(named, ec)), !m.removed) << named;
        EXPECT_EQ(fs::exists(fs::symlink_status(jobs + m.id + ".run", ec)), m.made == kPipeMarker) << m.id;
    }
}

TEST_F(Spooler, WritePrinterFaultsAndCancel) {
    AddDriver();
    AddPrinter("Office", "LPT2:");
    HANDLE h = Open("Office");
    DOC_INFO_1W doc = {W(u"doc"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(h, 1, (LPBYTE)&doc), 0u);
    DWORD written = 0;

    EmuFailAfter(EMU_FAULT_WRITEPRINTER, 1, 1);
    EXPECT_TRUE(WritePrinter(h, (LPVOID) "ab", 2, &written));
    written = 9;
    EXPECT_FALSE(WritePrinter(h, (LPVOID) "XX", 2, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
    EXPECT_TRUE(WritePrinter(h, (LPVOID) "cd", 2, &written));

    EmuSetFaultMode(EMU_FAULT_WRITEPRINTER, EMU_FAULTMODE_SHORT);
    EmuFailAfter(EMU_FAULT_WRITEPRINTER, 0, 1);
    EXPECT_TRUE(WritePrinter(h, (LPVOID) "efXY", 4, &written));
    EXPECT_EQ(written, 2u);
    EmuClearFaults();
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(PortBytes("LPT2:"), "abcdef");

    // Cancelled from outside: writes fail, nothing is delivered.
    ASSERT_NE(StartDocPrinterW(h, 1, (LPBYTE)&doc), 0u);
    ASSERT_TRUE(WritePrinter(h, (LPVOID) "gone", 4, &written));
    EXPECT_FALSE(Spool_IsJobCancelled(h));
    ASSERT_TRUE(EmuCancelJob("OFFICE"));
    EXPECT_TRUE(Spool_IsJobCancelled(h));
    EXPECT_FALSE(WritePrinter(h, (LPVOID) "more", 4, &written));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_CANCELLED);
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_CANCELLED);
    EXPECT_EQ(PortBytes("LPT2:"), "abcdef");
    EXPECT_EQ(SpoolLeftovers(), std::vector<std::string>());
    EXPECT_FALSE(Spool_IsJobCancelled(h));
    EXPECT_FALSE(EmuCancelJob("Office")); // no job runs

    // The next job is not affected.
    ASSERT_NE(StartDocPrinterW(h, 1, (LPBYTE)&doc), 0u);
    EXPECT_TRUE(WritePrinter(h, (LPVOID) "ok", 2, &written));
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(PortBytes("LPT2:"), "ok");
}

// A port bound to NUL takes every byte through WritePrinter and keeps none:
// no spool file, no file under the machine, and the job still ends, is
// cancelled and fails on an armed fault as on a file port. A sink set for
// the null device gets the bytes each WritePrinter took, and no others.
TEST_F(Spooler, NullPortTakesTheBytesAndKeepsNone) {
    std::string sunk;
    EmuSetNullDeviceSink(
        [](void *ctx, const void *p, DWORD cb) { static_cast<std::string *>(ctx)->append((const char *)p, cb); },
        &sunk);
    AddDriver();
    ASSERT_TRUE(EmuAddFilePort("SINK:", "nul", "Null device"));
    AddPrinter("Sink", "SINK:");
    HANDLE h = Open("Sink");
    char host[1024];
    ASSERT_TRUE(EmuGetPortFile("sink:", host, sizeof host));
    EXPECT_STREQ(host, "/dev/null");

    DOC_INFO_1A doc = {S("report"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterA(h, 1, (LPBYTE)&doc), 0u);
    std::string block(100000, 'x');
    DWORD written = 0;
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(WritePrinter(h, block.data(), (DWORD)block.size(), &written));
        EXPECT_EQ(written, block.size());
    }
    EmuFailAfter(EMU_FAULT_WRITEPRINTER, 0, 1);
    EXPECT_FALSE(WritePrinter(h, block.data(), 10, &written));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_WRITE_FAULT);
    EmuClearFaults();
    ASSERT_TRUE(EndDocPrinter(h));
    EXPECT_EQ(sunk, block + block + block);

    // Nothing of the job stays anywhere under the machine's root.
    std::vector<std::string> kept;
    for (const auto &e : std::filesystem::recursive_directory_iterator(m_root))
        if (e.is_regular_file() && e.file_size() >= block.size())
            kept.push_back(e.path().string());
    EXPECT_EQ(kept, std::vector<std::string>());
    EXPECT_FALSE(EmuGetLastJobFile("Sink", host, sizeof host));

    ASSERT_NE(StartDocPrinterA(h, 1, (LPBYTE)&doc), 0u);
    ASSERT_TRUE(WritePrinter(h, block.data(), 10, &written));
    ASSERT_TRUE(EmuCancelJob("Sink"));
    EXPECT_FALSE(WritePrinter(h, block.data(), 10, &written));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_CANCELLED);
    EXPECT_FALSE(EndDocPrinter(h));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_PRINT_CANCELLED);
    EXPECT_EQ(sunk.size(), 3 * block.size() + 10);
    EmuSetNullDeviceSink(nullptr, nullptr);
}

TEST_F(Spooler, HandlesAreNonzero32BitValuesThatSurviveManyOpens) {
    AddDriver();
    AddPrinter("Office", "LPT1:");
    std::vector<HANDLE> handles;
    std::set<uintptr_t> seen;
    for (int i = 0; i < 300; i++) {
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterA(S("Office"), &h, nullptr));
        uintptr_t v = (uintptr_t)h;
        EXPECT_NE(v, 0u);
        EXPECT_LE(v, 0xFFFFFFFFu);
        EXPECT_GT(v, 0xFFFFu); // a handle cut to 16 bits would not work
        EXPECT_TRUE(seen.insert(v).second);
        handles.push_back(h);
    }
    // Every one still answers, and a job runs through a handle kept as a u32.
    DWORD needed = 0;
    for (HANDLE h : handles)
        EXPECT_EQ(GetPrinterDataW(h, W(u"None"), nullptr, nullptr, 0, &needed), (DWORD)ERROR_FILE_NOT_FOUND);
    uint32_t stored = (uint32_t)(uintptr_t)handles.back();
    HANDLE back = (HANDLE)(uintptr_t)stored;
    DOC_INFO_1A doc = {S("doc"), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterA(back, 1, (LPBYTE)&doc), 0u);
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(back, (LPVOID) "u32", 3, &written));
    EXPECT_TRUE(EndDocPrinter(back));
    EXPECT_EQ(PortBytes("LPT1:"), "u32");

    for (HANDLE h : handles)
        EXPECT_TRUE(ClosePrinter(h));
    EXPECT_FALSE(ClosePrinter(handles[0]));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ClosePrinter(nullptr));
}

// A second process (fork) sees what the first registered, and the first
// sees what the second changed.
TEST_F(Spooler, StateIsSharedWithAnotherProcess) {
    AddDriver();
    HANDLE h = AddPrinter("Office", "LPT1:");
    BYTE ht[132];
    memset(ht, 0xA5, sizeof ht);
    ASSERT_EQ(SetPrinterDataW(h, W(u"CurDevHTInfo"), REG_BINARY, ht, sizeof ht), (DWORD)ERROR_SUCCESS);

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fails = 0;
        HANDLE c = nullptr;
        fails += !OpenPrinterW(W(u"Office"), &c, nullptr);
        BYTE out[132] = {};
        DWORD type = 0, needed = 0;
        fails += GetPrinterDataW(c, W(u"CurDevHTInfo"), &type, out, sizeof out, &needed) != ERROR_SUCCESS;
        fails += needed != 132 || memcmp(out, ht, 132) != 0;
        fails += GetPrinterDriverW(c, nullptr, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER;
        fails += SetPrinterDataA(c, S("Child"), REG_DWORD, (LPBYTE) "\x01\0\0\0", 4) != ERROR_SUCCESS;
        fails += !EmuAddFilePort("NEW:", nullptr, "Added");
        ClosePrinter(c);
        _exit(fails);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    BYTE out[4];
    DWORD type = 0, needed = 0;
    EXPECT_EQ(GetPrinterDataA(h, S("Child"), &type, out, sizeof out, &needed), (DWORD)ERROR_SUCCESS);
    EXPECT_EQ(type, (DWORD)REG_DWORD);
    PRINTER_INFO_2A pi = Queue("Second", "NEW:");
    HANDLE h2 = AddPrinterA(nullptr, 2, (LPBYTE)&pi);
    EXPECT_NE(h2, nullptr);
    if (h2)
        m_open.push_back(h2);
}

} // namespace
