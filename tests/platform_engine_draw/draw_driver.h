// A fake printer driver for the engine's drawing tests. It hooks the
// drawing calls a printer driver hooks, reads every engine object it is
// given the way a driver does (enumerating clips one rectangle at a time,
// paths record by record, strings batch by batch, glyphs one by one,
// brushes through their realisation) and keeps copies of what it saw. The
// test reaches the loaded instance through the exported DrawDrv_Control.
#pragma once

#include <string>
#include <vector>

#include "winddi.h"

#define DRAW_CX 1000
#define DRAW_CY 1400

struct DrawClip {
    bool fPresent = false;
    BYTE iDComplexity = 0;
    RECTL rclBounds = {};
    std::vector<RECTL> rects; // CD_RIGHTDOWN, one rectangle a call
    int cFalseBatches = 0;    // calls that returned FALSE (must be 1: the last)
};

struct DrawRecord {
    FLONG flags;
    std::vector<POINTFIX> pts;
};

struct DrawBitmap {
    bool fPresent = false;
    ULONG iFormat = 0;
    SIZEL sizl = {};
    USHORT fjBitmap = 0;
    USHORT iType = 0;
    LONG lDelta = 0;
    ULONG cjBits = 0;
    bool fScan0IsBits = false;  // pvScan0 == pvBits
    bool fScan0IsLastRow = false; // pvScan0 == pvBits + cjBits - |lDelta|
    std::vector<BYTE> bits;     // cjBits bytes from pvBits
    const void *pvBits = nullptr; // where the rows lay
};

struct DrawXlate {
    bool fPresent = false;
    FLONG flXlate = 0;
    std::vector<ULONG> table;
    ULONG aulProbe[4] = {}; // iXlate of 0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000
};

struct DrawBrush {
    bool fPresent = false;
    ULONG iSolidColor = 0;
    int iRealisation = 0;  // serial of the realisation BRUSHOBJ_pvGetRbrush gave (0: none)
};

struct DrawGlyph {
    HGLYPH hg = 0;
    POINTL ptl = {};
    bool fBits = false;
    POINTL ptlOrigin = {};
    SIZEL sizl = {};
    std::vector<BYTE> bits; // rows of (cx + 7) / 8 bytes
};

struct DrawCall {
    std::string name;
    DrawClip clip;
    std::vector<DrawRecord> path;
    bool fPathRepeats = false; // a second enumeration gave the same records
    FLONG flPath = 0;
    DrawBrush brush, brush2;   // fill or stroke / fore, and fill or opaque brush
    MIX mix = 0;
    FLONG flOptions = 0;
    ROP4 rop4 = 0;
    RECTL rclTrg = {};
    RECTL rclSrc = {};
    POINTL ptlSrc = {};
    bool fSrcPoint = false;
    POINTL ptlBrush = {};
    DrawBitmap src;
    DrawXlate xlate;
    ULONG iMode = 0;
    bool fColorAdjust = false;
    LINEATTRS la = {};
    std::vector<FLOAT_LONG> style;
    // text
    ULONG cGlyphs = 0;
    ULONG ulCharInc = 0;
    FLONG flAccel = 0;
    RECTL rclBkGround = {};
    bool fPgp = false;
    std::u16string chars;
    bool fChars = false;
    std::vector<ULONG> batches;
    std::vector<DrawGlyph> glyphs;
    ULONG iFontUniq = 0;
    bool fOpaqueRect = false;
};

struct DrawRealisation {
    int iSerial = 0;
    ULONG iHatch = 0;
    DrawBitmap pattern;
    DrawXlate xlate;
};

struct DrawDriverControl {
    FLONG flHooks = 0x4FB;          // what the surface hooks
    bool fOpaqueRectCaps = false;   // GCAPS_OPAQUERECT
    bool fRefuseFillPath = false;
    bool fRefuseStrokePath = false;
    bool fRefuseStrokeAndFillPath = true; // as the printer's driver does
    bool fRefuseRealize = false;
    bool fBitBltToEngine = false;   // DrvBitBlt hands every call to EngBitBlt
    bool fCopyBitsToEngine = false; // DrvCopyBits hands its call to EngBitBlt again
    bool fKeepGlyphBits = true;

    std::vector<DrawCall> calls;
    std::vector<DrawRealisation> realisations;
    int cLivePdevs = 0;
};

extern "C" DrawDriverControl *DrawDrv_Control(void);
typedef DrawDriverControl *(*PFN_DrawDrv_Control)(void);
