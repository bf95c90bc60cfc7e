// A tiny printer driver for the engine's tests. It records every hook the
// engine calls, in order, answers with a fixed device description and can be
// told to refuse at any step. The test reaches the same loaded instance as
// the engine through the exported FakeDrv_Control.
#pragma once

#include <string>
#include <vector>

#include "winddi.h"

// Fixed device description of the fake driver.
#define FAKE_HORZRES 1000
#define FAKE_VERTRES 1400
#define FAKE_LOGPIXELS 300
#define FAKE_PHYS_CX 1100
#define FAKE_PHYS_CY 1500
#define FAKE_OFFSET_X 50
#define FAKE_OFFSET_Y 40

struct FakeDriverControl {
    // Refusals, set by the test before the step.
    bool fQueryKernelMode = false;   // DrvQueryDriverInfo answers "kernel mode"
    bool fFailEnableDriver = false;
    bool fOmitDisableSurface = false; // hook table without a required hook
    bool fFailEnablePDEV = false;
    bool fFailEnableSurface = false;
    bool fFailResetPDEV = false;
    bool fFailStartDoc = false;
    bool fFailStartPage = false;
    bool fFailSendPage = false;      // DrvSendPage writes its line, then reports failure
    bool fFailEndDoc = false;

    // The hooks in the order they were called, as "Name#pdev args".
    std::vector<std::string> log;

    // What the hooks were given.
    ULONG iEngineVersion = 0;
    std::vector<BYTE> devmode;       // every byte the received DEVMODE declares
    bool fDevmodeNull = false;
    ULONG cPat = 0;
    ULONG cjCaps = 0;
    ULONG cjDevInfo = 0;
    std::u16string strDeviceName;
    HANDLE hPrinter = nullptr;
    HDEV hdevEnable = nullptr;
    HDEV hdevComplete = nullptr;
    bool fPatternsCleared = false;
    int cLivePdevs = 0;
    int iNextPdev = 1;
};

extern "C" FakeDriverControl *FakeDrv_Control(void);
typedef FakeDriverControl *(*PFN_FakeDrv_Control)(void);
