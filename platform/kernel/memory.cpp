// Local and global memory. Fixed and moveable blocks are both plain heap
// blocks behind a small header; the handle of a block is the address of its
// data, and locking a moveable block gives that same address. The bytes of
// the live blocks and their most since a reset are counted for benchmarks.

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define EMU_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define EMU_ASAN 1
#endif
#endif
#if defined(EMU_ASAN)
#include <sanitizer/asan_interface.h>
#define EMU_POISON(p, n) __asan_poison_memory_region((p), (n))
#define EMU_UNPOISON(p, n) __asan_unpoison_memory_region((p), (n))
#else
#define EMU_POISON(p, n) ((void)(p), (void)(n))
#define EMU_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

#include "emu_internal.h"

namespace {

const uint32_t kMagicLive = 0x4B4C4D45;   // "EMLK"
const uint32_t kMagicFreed = 0x44454546;
// The 32-bit system could not hand out more than this in one block.
const SIZE_T kMaxBlock = 0x7FFFFFF0;

struct BlockHeader {
    uint32_t magic;
    uint16_t flags;
    uint16_t lockCount;
    uint64_t size;
};
static_assert(sizeof(BlockHeader) == 16, "the data keeps the heap's 16-byte alignment");

std::atomic<uint64_t> g_cbLive{0}, g_cbPeak{0};

void CountBlock(uint64_t cb, bool fAllocated)
{
    if (!fAllocated) {
        g_cbLive -= cb;
        return;
    }
    uint64_t cbNow = g_cbLive += cb;
    uint64_t cbPeak = g_cbPeak.load();
    while (cbNow > cbPeak && !g_cbPeak.compare_exchange_weak(cbPeak, cbNow)) {
    }
}

// Large blocks that wait, freed, to serve a later block of their size (off
// until EmuKeepFreedBlocks turns it on). Each waits poisoned, so that the
// sanitizer reports any use of it as of a freed block, until a number of
// blocks of its size have been freed after it; the oldest go back to the
// heap when the store is full.
const SIZE_T kKeptMinBytes = 64 * 1024;
const SIZE_T kKeptMostBytes = (SIZE_T)128 << 20;
const int kKeptSlots = 32;
struct KeptBlock {
    BlockHeader *h;
    SIZE_T cb;   // the whole allocation, header and data
};
std::mutex g_keptLock;
KeptBlock g_aKept[kKeptSlots];   // oldest first
int g_cKept = 0;
SIZE_T g_cbKept = 0;
std::atomic<unsigned> g_cKeptWait{0};

void DropKept(int i)
{
    KeptBlock k = g_aKept[i];
    memmove(g_aKept + i, g_aKept + i + 1, sizeof(KeptBlock) * (size_t)(g_cKept - i - 1));
    g_cKept--;
    g_cbKept -= k.cb;
    EMU_UNPOISON(k.h, k.cb);
}

// The oldest kept block of cb bytes, unpoisoned, once enough blocks of its
// size have been freed after it; NULL when there is none.
BlockHeader *TakeKept(SIZE_T cb)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    int iOldest = -1;
    unsigned cSame = 0;
    for (int i = 0; i < g_cKept; i++) {
        if (g_aKept[i].cb != cb)
            continue;
        if (iOldest < 0)
            iOldest = i;
        cSame++;
    }
    if (iOldest < 0 || cSame <= g_cKeptWait)
        return nullptr;
    BlockHeader *h = g_aKept[iOldest].h;
    DropKept(iOldest);
    return h;
}

// Whether the store took the block.
bool Keep(BlockHeader *h, SIZE_T cb)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    if (g_cKeptWait == 0 || cb < kKeptMinBytes || cb > kKeptMostBytes)
        return false;
    while (g_cKept > 0 && (g_cKept == kKeptSlots || g_cbKept + cb > kKeptMostBytes)) {
        BlockHeader *hOld = g_aKept[0].h;
        DropKept(0);
        free(hOld);
    }
    EMU_POISON(h, cb);
    g_aKept[g_cKept++] = KeptBlock{h, cb};
    g_cbKept += cb;
    return true;
}

BlockHeader *HeaderOf(HANDLE hMem)
{
    if (hMem == nullptr)
        return nullptr;
    BlockHeader *h = reinterpret_cast<BlockHeader *>(static_cast<char *>(hMem) - sizeof(BlockHeader));
    return h->magic == kMagicLive ? h : nullptr;
}

HANDLE Allocate(EmuFault fault, UINT uFlags, SIZE_T uBytes)
{
    if (Emu_ShouldFail(fault) || uBytes > kMaxBlock) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A zeroed block comes zeroed from the C library: a large one is then
    // fresh pages that are not touched until they are used.
    const bool fZero = (uFlags & LMEM_ZEROINIT) != 0;
    const SIZE_T cb = sizeof(BlockHeader) + uBytes;
    const bool fKept = cb >= kKeptMinBytes && g_cKeptWait.load(std::memory_order_relaxed) != 0;
    BlockHeader *h = fKept ? TakeKept(cb) : nullptr;
    if (h != nullptr) {
        // As the heap gives it: zeroed, or its first bytes filled as the
        // sanitizer fills a new block's.
        if (fZero)
            memset(h, 0, cb);
        else
            memset(h, 0xBE, cb < 4096 ? cb : 4096);
    } else {
        h = static_cast<BlockHeader *>(fZero ? calloc(1, cb) : malloc(cb));
    }
    if (h == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    h->magic = kMagicLive;
    h->flags = (uint16_t)(uFlags & 0xFFFF);
    h->lockCount = 0;
    h->size = uBytes;
    CountBlock(uBytes, true);
    return h + 1;
}

HANDLE Release(HANDLE hMem)
{
    if (hMem == nullptr)
        return nullptr;
    BlockHeader *h = HeaderOf(hMem);
    if (h == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    h->magic = kMagicFreed;
    CountBlock(h->size, false);
    if (!Keep(h, sizeof(BlockHeader) + h->size))
        free(h);
    return nullptr;
}

SIZE_T SizeOf(HANDLE hMem)
{
    BlockHeader *h = HeaderOf(hMem);
    if (h == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return h->size;
}

LPVOID Lock(HANDLE hMem)
{
    BlockHeader *h = HeaderOf(hMem);
    if (h == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if ((h->flags & LMEM_MOVEABLE) != 0 && h->lockCount < 0xFFFF)
        ++h->lockCount;
    return hMem;
}

// Nonzero while the block stays locked; 0 with NO_ERROR once it is unlocked
// (a fixed block is never locked); 0 with an error for a bad handle.
BOOL Unlock(HANDLE hMem)
{
    BlockHeader *h = HeaderOf(hMem);
    if (h == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if ((h->flags & LMEM_MOVEABLE) == 0 || h->lockCount == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--h->lockCount != 0)
        return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

} // namespace

extern "C" HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    return Allocate(EMU_FAULT_LOCALALLOC, uFlags, uBytes);
}

// NULL on success; the handle itself when it is not a live block.
extern "C" HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    return Release(hMem);
}

extern "C" SIZE_T WINAPI LocalSize(HLOCAL hMem)
{
    return SizeOf(hMem);
}

extern "C" LPVOID WINAPI LocalLock(HLOCAL hMem)
{
    return Lock(hMem);
}

extern "C" BOOL WINAPI LocalUnlock(HLOCAL hMem)
{
    return Unlock(hMem);
}

extern "C" void EmuGetMemoryUse(SIZE_T *pcbLive, SIZE_T *pcbPeak)
{
    if (pcbLive != nullptr)
        *pcbLive = (SIZE_T)g_cbLive.load();
    if (pcbPeak != nullptr)
        *pcbPeak = (SIZE_T)g_cbPeak.load();
}

extern "C" void EmuResetMemoryPeak(void)
{
    g_cbPeak = g_cbLive.load();
}

extern "C" void EmuKeepFreedBlocks(UINT cWait)
{
    std::lock_guard<std::mutex> lock(g_keptLock);
    g_cKeptWait = cWait;
    while (cWait == 0 && g_cKept > 0) {
        BlockHeader *h = g_aKept[0].h;
        DropKept(0);
        free(h);
    }
}

extern "C" HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    return Allocate(EMU_FAULT_GLOBALALLOC, uFlags, dwBytes);
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL hMem)
{
    return Lock(hMem);
}

extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL hMem)
{
    return Unlock(hMem);
}

extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL hMem)
{
    return Release(hMem);
}

extern "C" SIZE_T WINAPI GlobalSize(HGLOBAL hMem)
{
    return SizeOf(hMem);
}
