// A fresh emulated machine for each test, removed again at the end, and a
// few helpers for driver DEVMODEs.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include <windows.h>
#include <winemu.h>

#include "devmode.h"
#include "emu_root.h"

class DeviceTest : public MachineTest {};

// Little-endian reads at a byte offset, independent of any structure.
inline unsigned ReadU16(const void *p, size_t offset)
{
    const unsigned char *b = static_cast<const unsigned char *>(p) + offset;
    return b[0] | (b[1] << 8);
}
inline unsigned long ReadU32(const void *p, size_t offset)
{
    const unsigned char *b = static_cast<const unsigned char *>(p) + offset;
    return b[0] | (b[1] << 8) | (b[2] << 16) | ((unsigned long)b[3] << 24);
}
inline void WriteU16(void *p, size_t offset, unsigned v)
{
    unsigned char *b = static_cast<unsigned char *>(p) + offset;
    b[0] = (unsigned char)v;
    b[1] = (unsigned char)(v >> 8);
}

// An application's DEVMODE in a heap block of exactly dmSize + dmDriverExtra
// bytes, so that the sanitizer sees any access beyond it. It starts as a copy
// of the driver's defaults, cut to the declared sizes.
class AppDevMode {
public:
    AppDevMode(WORD dmSize, WORD dmDriverExtra, DWORD dmFields = DEVMODE_DEFAULT_FIELDS)
        : m_cb((size_t)dmSize + dmDriverExtra), m_buf(new BYTE[m_cb])
    {
        alignas(8) DriverDevMode def;
        DevMode_SetDefaults(&def, u"App Printer");
        memset(m_buf.get(), 0, m_cb);
        const BYTE *pDef = reinterpret_cast<const BYTE *>(&def);
        memcpy(m_buf.get(), pDef, dmSize < DEVMODE_PUBLIC_SIZE ? dmSize : DEVMODE_PUBLIC_SIZE);
        memcpy(m_buf.get() + dmSize, pDef + DEVMODE_PUBLIC_SIZE,
               dmDriverExtra < DEVMODE_PRIVATE_SIZE ? dmDriverExtra : DEVMODE_PRIVATE_SIZE);
        WriteU16(m_buf.get(), 0x44, dmSize);
        WriteU16(m_buf.get(), 0x46, dmDriverExtra);
        if (dmSize >= 0x4C)
            Public()->dmFields = dmFields;
    }
    DEVMODEW *Public() { return reinterpret_cast<DEVMODEW *>(m_buf.get()); }
    BYTE *Private() { return m_buf.get() + Public()->dmSize; }
    // A word of the private part at its DEVMODE offset (0xDC and up).
    void SetPrivateWord(size_t dmOffset, unsigned v) { WriteU16(Private(), dmOffset - 0xDC, v); }
    unsigned PrivateWord(size_t dmOffset) { return ReadU16(Private(), dmOffset - 0xDC); }
    size_t Size() const { return m_cb; }

private:
    size_t m_cb;
    std::unique_ptr<BYTE[]> m_buf;
};

#include "pdev.h"

// Settings of a device for the geometry tests.
struct DeviceSettings {
    int paper = DMPAPER_LETTER;
    int dpi = 600;
    int scale = 100;
    int nup = 1;
    int orientation = DMORIENT_PORTRAIT;
    int color = DMCOLOR_COLOR;
    int nupOrder = 0;
};

// A PDEV set up directly from the driver's defaults and the settings, as
// DrvEnablePDEV sets it up, without the spooler or the engine.
class TestPdev {
public:
    explicit TestPdev(const DeviceSettings &s)
    {
        m_pdev = static_cast<PDEV *>(LocalAlloc(LPTR, sizeof(PDEV)));
        m_pdev->pSurfaceFormat = static_cast<SurfaceFormat *>(LocalAlloc(LPTR, sizeof(SurfaceFormat)));
        PDEV_Init(m_pdev, nullptr, u"Test printer");
        DEVMODEW *p = DevMode_Public(&m_pdev->devmode);
        p->dmPaperSize = (SHORT)s.paper;
        p->dmPrintQuality = (SHORT)s.dpi;
        p->dmYResolution = (SHORT)s.dpi;
        p->dmScale = (SHORT)s.scale;
        p->dmOrientation = (SHORT)s.orientation;
        p->dmColor = (SHORT)s.color;
        m_pdev->devmode.dmPrivate.pagesPerSheet = (WORD)s.nup;
        m_pdev->devmode.dmPrivate.nupOrder = (WORD)s.nupOrder;
        Page_SetupFromDevmode(m_pdev, &m_pdev->devmode);
    }
    ~TestPdev()
    {
        if (m_pdev->hpalDefault)
            EngDeletePalette(m_pdev->hpalDefault);
        PDEV_Release(m_pdev);
    }
    TestPdev(const TestPdev &) = delete;
    TestPdev &operator=(const TestPdev &) = delete;
    PDEV *operator->() { return m_pdev; }
    PDEV *get() { return m_pdev; }

private:
    PDEV *m_pdev;
};
