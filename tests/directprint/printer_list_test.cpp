// The printer list: which queues are offered and selected, the port shown,
// the Print button, and what happens when the enumeration fails.
#include "pagesend_fixture.h"

namespace {

struct ListCase {
    const char *name;
    const char *ini;                      // nullptr: no settings file
    std::vector<const char *> mine;       // queues that use the package's driver (in creation order below)
    std::vector<std::string> items;
    int selection;
    std::string port;
    bool printEnabled;
};

// Queues A, B, C are created in this order; the ones in `mine` use the
// package's driver, the others another driver.
class PrinterListTest : public PagesendTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PrinterListTest, OffersAndSelectsTheDriversQueues)
{
    const ListCase &c = GetParam();
    for (const char *q : {"A", "B", "C"}) {
        bool mine = false;
        for (const char *m : c.mine)
            mine = mine || std::string(m) == q;
        AddQueue(q, mine ? kDriverName : "Other Printer Driver");
    }
    if (c.ini)
        WriteIni(c.ini);
    Open();
    EXPECT_EQ(ListItems(), c.items);
    EXPECT_EQ(Selection(), c.selection);
    EXPECT_EQ(Text(IDC_PORT), c.port);
    EXPECT_EQ(Enabled(IDC_PRINT), c.printEnabled);
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

const char kMine[] = "[Default]\nPrinter=Quorvalen QR-T5072\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, PrinterListTest,
    ::testing::Values(
        ListCase{"OnlyMineLastMatchSelected", kMine, {"B", "C"}, {"B", "C"}, 1, "C:", true},
        ListCase{"AllQueuesLastMatchSelected", "[Default]\nPrinter=Quorvalen QR-T5072\nOnlyMyPrinter=0\n", {"B", "C"},
                 {"A", "B", "C"}, 2, "C:", true},
        ListCase{"AllQueuesNoneMine", "[Default]\nPrinter=Quorvalen QR-T5072\nOnlyMyPrinter=0\n", {},
                 {"A", "B", "C"}, 0, "A:", true},
        ListCase{"OnlyMineNoneMine", kMine, {}, {}, -1, "", false},
        ListCase{"DriverNameWithoutRegardToCase", "[default]\nprinter=QUORVALEN qr-t5072\n", {"A"}, {"A"}, 0, "A:",
                 true},
        ListCase{"NoSettingsFile", nullptr, {"A", "B", "C"}, {}, -1, "", false},
        ListCase{"NoSettingsFileAllQueues", "[Default]\nOnlyMyPrinter=0\n", {"A"}, {"A", "B", "C"}, 0, "A:", true}),
    [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

TEST_F(PagesendTest, NoPrinterAtAll)
{
    WriteIni(kMine);
    Open();
    EXPECT_TRUE(ListItems().empty());
    EXPECT_FALSE(Enabled(IDC_PRINT));
    std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No Printer in this system");
    EXPECT_EQ(boxes[0].caption, "Error"); // none given: the system's
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR));
}

TEST_F(PagesendTest, SelectionShowsTheQueuesPort)
{
    AddQueue("A");
    AddQueue("B");
    WriteIni(kMine);
    Open();
    ASSERT_EQ(Text(IDC_PORT), "B:");
    ASSERT_TRUE(EmuSelectListItem(GetDlgItem(hDlg, IDC_PRINTERLIST), 0));
    EXPECT_EQ(Text(IDC_PORT), "A:");

    // The enumeration fails on the next selection: the port stays.
    g_spoolHooks.failEnumAt[2] = g_spoolHooks.enumBufferCalls[2];
    ASSERT_TRUE(EmuSelectListItem(GetDlgItem(hDlg, IDC_PRINTERLIST), 1));
    EXPECT_EQ(Text(IDC_PORT), "A:");
    std::vector<Box> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No Printer in this system");
    EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR));
}

// A failed enumeration at either level empties the list and disables Print,
// also when the list is rebuilt after a settings change.
TEST_F(PagesendTest, EnumerationFailures)
{
    AddQueue("A");
    WriteIni(kMine);
    for (int level : {1, 2}) {
        SCOPED_TRACE(level);
        EmuClearMessageBoxes();
        Open();
        ASSERT_EQ(ListItems().size(), 1u);
        ASSERT_TRUE(Enabled(IDC_PRINT));
        g_spoolHooks.failEnumAt[level] = g_spoolHooks.enumBufferCalls[level];
        SendMessageA(hDlg, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("windows"));
        EXPECT_TRUE(ListItems().empty());
        EXPECT_FALSE(Enabled(IDC_PRINT));
        std::vector<Box> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Error in getting printer driver information");
        EXPECT_EQ(boxes[0].type, UINT(MB_ICONERROR));
        DestroyWindow(hDlg);
        SpoolHooksReset();
    }
}

// A queue added or removed between the level-1 and the level-2 call leaves
// one list shorter; only the positions both lists hold are offered.
TEST_F(PagesendTest, QueueAddedBetweenTheTwoLevels)
{
    AddQueue("A");
    AddQueue("B");
    WriteIni("[Default]\nPrinter=Quorvalen QR-T5072\nOnlyMyPrinter=0\n");
    g_spoolHooks.afterLevel1 = [this] {
        g_spoolHooks.afterLevel1 = nullptr;
        AddQueue("C");
    };
    Open();
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(Text(IDC_PORT), "B:");
}

TEST_F(PagesendTest, QueueRemovedBetweenTheTwoLevels)
{
    AddQueue("A");
    AddQueue("B");
    AddQueue("C");
    WriteIni("[Default]\nPrinter=Quorvalen QR-T5072\nOnlyMyPrinter=0\n");
    g_spoolHooks.dropLastAtLevel = 2;
    Open();
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(Text(IDC_PORT), "B:");
}

// Printers that come or go are seen when the system announces a change.
TEST_F(PagesendTest, SettingsChangeRebuildsTheList)
{
    AddQueue("A");
    WriteIni(kMine);
    Open();
    ASSERT_EQ(ListItems(), std::vector<std::string>{"A"});
    AddQueue("B");
    SendNotifyMessageA(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("windows"));
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(Text(IDC_PORT), "B:");
    EXPECT_EQ(EmuMessageBoxCount(), 0u);
}

} // namespace
