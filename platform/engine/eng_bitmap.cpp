// Engine bitmaps: surfaces whose rows the engine keeps in memory, in every
// format a driver meets, stored top-down or bottom-up.
//
// pvBits is always the lowest address of the rows, pvScan0 the top scan
// line, lDelta the signed distance from one scan line to the next (negative
// for bottom-up bitmaps), and BMF_TOPDOWN in fjBitmap says which. Rows are
// padded to 4 bytes and cjBits covers all of them.

#include <atomic>
#include <cstring>

#include "engemu.h"
#include "engine_draw.h"

namespace engine {

ULONG BitsPerPixel(ULONG iFormat)
{
    switch (iFormat) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
    }
}

LONG MinStride(ULONG iFormat, LONG cx)
{
    uint64_t bits = static_cast<uint64_t>(cx) * BitsPerPixel(iFormat);
    uint64_t cb = ((bits + 31) / 32) * 4;
    return cb > 0x7FFFFFFF ? -1 : static_cast<LONG>(cb);
}

namespace {

std::atomic<size_t> g_cbBitmapsLive{0}, g_cbBitmapsPeak{0};

} // namespace

void BitmapBitsDelete::operator()(BYTE *pb) const
{
    delete[] pb;
    g_cbBitmapsLive -= cb;
}

BitmapBits BitmapBitsNew(size_t cb)
{
    BitmapBits pb(new (std::nothrow) BYTE[cb], BitmapBitsDelete{cb});
    if (!pb)
        return BitmapBits(nullptr, BitmapBitsDelete{0});
    size_t cbLive = g_cbBitmapsLive += cb;
    size_t cbPeak = g_cbBitmapsPeak.load();
    while (cbLive > cbPeak && !g_cbBitmapsPeak.compare_exchange_weak(cbPeak, cbLive)) {
    }
    return pb;
}

namespace {

// Bitmaps above this many bytes are refused as the real engine runs out of memory.
constexpr uint64_t kMaxBitmapBytes = 1ull << 30;

bool SetUpBitmap(Surface *p, SIZEL sizl, ULONG iFormat, LONG lStride, FLONG fl, BYTE *pb)
{
    SURFOBJ &so = p->so;
    so.sizlBitmap = sizl;
    so.iBitmapFormat = iFormat;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = static_cast<USHORT>(fl & (BMF_TOPDOWN | BMF_NOZEROINIT | BMF_DONTCACHE | BMF_USERMEM));
    so.cjBits = static_cast<ULONG>(static_cast<uint64_t>(lStride) * sizl.cy);
    so.pvBits = pb;
    if (fl & BMF_TOPDOWN) {
        so.pvScan0 = pb;
        so.lDelta = lStride;
    } else {
        so.pvScan0 = pb + static_cast<size_t>(lStride) * (sizl.cy - 1);
        so.lDelta = -lStride;
    }
    return true;
}

} // namespace

Surface *BitmapCreate(SIZEL sizl, ULONG iFormat, bool fTopDown, HSURF *phsurf)
{
    HBITMAP hbm = EngCreateBitmap(sizl, 0, iFormat, fTopDown ? BMF_TOPDOWN : 0, nullptr);
    if (hbm == nullptr)
        return nullptr;
    HSURF hsurf = reinterpret_cast<HSURF>(hbm);
    if (phsurf)
        *phsurf = hsurf;
    return SurfaceFromHandle(hsurf);
}

ULONG PixelRead(const SURFOBJ *pso, LONG x, LONG y)
{
    const BYTE *row = static_cast<const BYTE *>(pso->pvScan0) + static_cast<ptrdiff_t>(y) * pso->lDelta;
    switch (pso->iBitmapFormat) {
    case BMF_1BPP: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case BMF_4BPP: return (x & 1) ? (row[x >> 1] & 0x0F) : (row[x >> 1] >> 4);
    case BMF_8BPP: return row[x];
    case BMF_16BPP: return row[2 * x] | (row[2 * x + 1] << 8);
    case BMF_24BPP: return row[3 * x] | (row[3 * x + 1] << 8) | (static_cast<ULONG>(row[3 * x + 2]) << 16);
    case BMF_32BPP:
        return row[4 * x] | (row[4 * x + 1] << 8) | (static_cast<ULONG>(row[4 * x + 2]) << 16);
    default: return 0;
    }
}

void PixelWrite(SURFOBJ *pso, LONG x, LONG y, ULONG ulColor)
{
    BYTE *row = static_cast<BYTE *>(pso->pvScan0) + static_cast<ptrdiff_t>(y) * pso->lDelta;
    switch (pso->iBitmapFormat) {
    case BMF_24BPP:
        row[3 * x] = static_cast<BYTE>(ulColor);
        row[3 * x + 1] = static_cast<BYTE>(ulColor >> 8);
        row[3 * x + 2] = static_cast<BYTE>(ulColor >> 16);
        break;
    case BMF_32BPP:
        row[4 * x] = static_cast<BYTE>(ulColor);
        row[4 * x + 1] = static_cast<BYTE>(ulColor >> 8);
        row[4 * x + 2] = static_cast<BYTE>(ulColor >> 16);
        row[4 * x + 3] = 0;
        break;
    default: break;
    }
}

} // namespace engine

using namespace engine;

extern "C" {

// pvBits NULL: the engine allocates the rows (zeroed unless BMF_NOZEROINIT),
// padded to 4 bytes. pvBits given: the caller's rows at lWidth bytes apart,
// which must hold a whole row; they stay the caller's.
HBITMAP APIENTRY EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits)
{
    LONG lMin = BitsPerPixel(iFormat) ? MinStride(iFormat, sizl.cx) : -1;
    if (sizl.cx <= 0 || sizl.cy <= 0 || lMin <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LONG lStride = lMin;
    if (pvBits != nullptr) {
        if (lWidth < lMin) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        lStride = lWidth;
    }
    uint64_t cb = static_cast<uint64_t>(lStride) * static_cast<uint64_t>(sizl.cy);
    if (cb > kMaxBitmapBytes) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    BitmapBits pb;
    if (pvBits == nullptr) {
        pb = BitmapBitsNew(cb);
        if (!pb) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        if (!(fl & BMF_NOZEROINIT))
            memset(pb.get(), 0, cb);
    }
    Surface *p = SurfaceAdd();
    BYTE *pbRows = pb ? pb.get() : static_cast<BYTE *>(pvBits);
    p->pbBits = std::move(pb);
    SetUpBitmap(p, sizl, iFormat, lStride, fl | (pvBits ? BMF_USERMEM : 0), pbRows);
    return reinterpret_cast<HBITMAP>(p->so.hsurf);
}

void EngEmu_GetBitmapBytes(SIZE_T *pcbLive, SIZE_T *pcbPeak)
{
    if (pcbLive)
        *pcbLive = g_cbBitmapsLive.load();
    if (pcbPeak)
        *pcbPeak = g_cbBitmapsPeak.load();
}

void EngEmu_ResetBitmapPeak(void) { g_cbBitmapsPeak = g_cbBitmapsLive.load(); }

} // extern "C"
