// The job state that a device reset hands from the old PDEV to the new one,
// and the guard on band tables that would not fit their one-byte count.
#include "band_fixture.h"

namespace {

class ResetTest : public BandStoreTest {
protected:
    PDEV *pdevNew = nullptr;

    void SetUp() override
    {
        BandStoreTest::SetUp();
        pdevNew = static_cast<PDEV *>(LocalAlloc(LPTR, sizeof(PDEV)));
        ASSERT_NE(pdevNew, nullptr);
        PDEV_Init(pdevNew, nullptr, u"QR-T5072");
        pdevNew->hPrinter = pdev->hPrinter;
        DevMode_Public(&pdevNew->devmode)->dmOrientation = DMORIENT_LANDSCAPE;
        Page_SetupFromDevmode(pdevNew, &pdevNew->devmode);
    }
    void TearDown() override
    {
        Page_AbandonJob(pdevNew);
        PDEV_Release(pdevNew);
        BandStoreTest::TearDown();
    }

    void StartJobWithOnePage()
    {
        pdev->jobFlags = JOBFLAG_INDOC;
        Open();
        ASSERT_EQ(Page_Start(pdev), 1);
        ASSERT_EQ(Page_End(pdev, TRUE), 1);
    }
};

TEST_F(ResetTest, AKeptJobMovesWholeToTheNewDevice)
{
    StartJobWithOnePage();
    BandStore *lpStore = pdev->bandStore;
    ASSERT_TRUE(Page_CopyResetState(pdevNew, pdev));
    EXPECT_EQ(pdevNew->bandStore, lpStore);
    EXPECT_EQ(pdevNew->jobFlags, (ULONG)(JOBFLAG_INDOC | JOBFLAG_RESET));
    EXPECT_EQ(pdevNew->logicalPageCount, 1);
    EXPECT_EQ(pdevNew->sheetNumber, 1);
    // The new device keeps its own geometry; the old one holds nothing more.
    EXPECT_EQ(pdevNew->orientation, DMORIENT_LANDSCAPE);
    EXPECT_EQ(pdevNew->pageOriginX, 4927);
    EXPECT_EQ(pdev->bandStore, nullptr);
    EXPECT_EQ(pdev->jobFlags, 0u);
    EXPECT_TRUE(Page_EndDoc(pdev, TRUE));

    ASSERT_EQ(Page_Start(pdevNew), 1);
    EXPECT_EQ(pdevNew->sheetNumber, 2);
    EXPECT_TRUE(Page_EndDoc(pdevNew, TRUE));
    EXPECT_EQ(pdevNew->bandStore, nullptr);
}

TEST_F(ResetTest, SettingsThatEndTheJob)
{
    const struct {
        const char *name;
        void (*change)(DriverDevMode &);
        bool ends;
    } cases[] = {
        {"orientation only", [](DriverDevMode &) {}, false},
        {"resolution", [](DriverDevMode &dm) { dm.dmPublic.dmPrintQuality = 1200; }, false},
        {"copies", [](DriverDevMode &dm) { dm.dmPublic.dmCopies = 2; }, true},
        {"paper", [](DriverDevMode &dm) { dm.dmPublic.dmPaperSize = DMPAPER_A4; }, true},
        {"source", [](DriverDevMode &dm) { dm.dmPublic.dmDefaultSource = 1; }, true},
        {"collation", [](DriverDevMode &dm) { dm.dmPublic.dmCollate = 1; }, true},
        {"pages per sheet", [](DriverDevMode &dm) { dm.dmPrivate.pagesPerSheet = 4; }, true},
        {"N-up border", [](DriverDevMode &dm) { dm.dmPrivate.nupBorder = 0; }, true},
        {"N-up order", [](DriverDevMode &dm) { dm.dmPrivate.nupOrder = 1; }, true},
        {"private flags", [](DriverDevMode &dm) { dm.dmPrivate.privateFlags = PRIVFLAG_COLLATE; }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.change(pdevNew->devmode);
        StartJobWithOnePage();
        ASSERT_TRUE(Page_CopyResetState(pdevNew, pdev));
        EXPECT_EQ(pdevNew->bandStore != nullptr, !c.ends);
        EXPECT_EQ((pdevNew->jobFlags & JOBFLAG_INDOC) != 0, !c.ends);
        EXPECT_EQ(pdev->bandStore, nullptr);
        EXPECT_TRUE(Page_EndDoc(pdevNew, TRUE));
        // Back to the old device's settings for the next case.
        memcpy(&pdevNew->devmode, &pdev->devmode, sizeof(DriverDevMode));
        DevMode_Public(&pdevNew->devmode)->dmOrientation = DMORIENT_LANDSCAPE;
    }
    // A device that was never set up is not reset.
    pdev->orientation = 0;
    EXPECT_FALSE(Page_CopyResetState(pdevNew, pdev));
    EXPECT_FALSE(Page_CopyResetState(pdevNew, nullptr));
}

TEST_F(ResetTest, AResolutionChangeEndsThePartFilledSheet)
{
    // Two pages of a 4-up sheet at 600 dpi, then a device at 1200 dpi.
    Priv()->pagesPerSheet = 4;
    Geometry();
    memcpy(&pdevNew->devmode, &pdev->devmode, sizeof(DriverDevMode));
    DevMode_Public(&pdevNew->devmode)->dmPrintQuality = 1200;
    Page_SetupFromDevmode(pdevNew, &pdevNew->devmode);

    struct Case {
        const char *name;
        bool pageOpen;        // the reset comes inside the second page
        bool failSheet;       // the sorter cannot open the sheet's files
    } cases[] = {
        {"between pages", false, false},
        {"inside a page", true, false},
        {"a sheet that cannot be printed", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Begin();
        NextPage();
        if (!c.pageOpen) {
            ASSERT_EQ(Page_End(pdev, TRUE), 1);
        }
        BandStore *lpStore = pdev->bandStore;
        if (c.failSheet)
            EmuFailAfter(EMU_FAULT_LOPEN, 0, 1);
        BOOL bReset = Page_CopyResetState(pdevNew, pdev);
        EmuClearFaults();
        if (c.pageOpen) {
            // The page cannot go on in another geometry: the old device
            // keeps its job and its open page.
            EXPECT_FALSE(bReset);
            EXPECT_EQ(pdev->bandStore, lpStore);
            EXPECT_TRUE(DLCMF_IsPageOpen(pdev));
            EXPECT_EQ(pdevNew->bandStore, nullptr);
            ASSERT_EQ(Page_End(pdev, TRUE), 1);
            EXPECT_TRUE(Page_EndDoc(pdev, TRUE));
            continue;
        }
        ASSERT_TRUE(bReset);
        // The sheet went to the printer at the reset; the job goes on.
        EXPECT_EQ(pdevNew->bandStore, lpStore);
        EXPECT_FALSE(DLCMF_IsPageOpen(pdevNew));
        EXPECT_EQ(pdevNew->logicalPageCount, 4);
        if (c.failSheet) {
            // The pages of a sheet that could not be printed fail the job.
            EXPECT_EQ(Page_Start(pdevNew), DLCMF_ERR_FILE);
            EXPECT_FALSE(Page_EndDoc(pdevNew, TRUE));
            continue;
        }
        // The next page begins a sheet of the new geometry in its first cell.
        ASSERT_EQ(Page_Start(pdevNew), 1);
        EXPECT_EQ(pdevNew->sheetNumber, 2);
        EXPECT_EQ(pdevNew->bandStore->wBandCount, 99);
        EXPECT_EQ(pdevNew->pageOriginX, 0);
        EXPECT_EQ(pdevNew->pageOriginY, 0);
        ASSERT_EQ(Page_End(pdevNew, TRUE), 1);
        EXPECT_TRUE(Page_EndDoc(pdevNew, TRUE));
    }
}

TEST_F(BandStoreTest, BandTablesThatWouldNotFitAreRefused)
{
    Priv()->renderMode = RENDERMODE_HOST2BIT;
    pdev->sheetPaper.cyPrintable = 32767; // 128 bands, 256 table entries
    EXPECT_EQ(DLCMF_OpenJob(pdev), DLCMF_ERR_STATE);
    EXPECT_EQ(pdev->bandStore, nullptr);
    Priv()->renderMode = RENDERMODE_PRINTER;
    Open();
    EXPECT_EQ(pdev->bandStore->wBandCount, 128);
    // Switched to host rendering within the job: the sheet cannot be described.
    Priv()->renderMode = RENDERMODE_HOST2BIT;
    EXPECT_EQ(DLCMF_StartPage(pdev), DLCMF_ERR_FILE);
}

} // namespace
