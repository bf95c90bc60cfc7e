// Chained 256-slot hash blocks and the two caches built on them.
#include "hash.h"

// Probe steps, taken from the last entry to the first and added up modulo
// 256: positions h, h+79, h+116, h+133, h+140.
static const BYTE s_abProbeSteps[HASH_PROBES] = {7, 17, 37, 79, 0};

void Hash_ProbePositions(DWORD dwKey, int aiPos[HASH_PROBES])
{
    int iPos = (int)(dwKey & 0xFF);
    for (int i = 0; i < HASH_PROBES; i++) {
        iPos = (iPos + s_abProbeSteps[HASH_PROBES - 1 - i]) & 0xFF;
        aiPos[i] = iPos;
    }
}

HashBlock *HashBlock_Alloc(void)
{
    return (HashBlock *)LocalAlloc(LPTR, sizeof(HashBlock));
}

void HashBlock_Free(HashBlock **ppBlock)
{
    if (ppBlock != NULL && *ppBlock != NULL)
        LocalFree(*ppBlock);
}

void HashTable_Free(HashBlock **ppHead)
{
    if (ppHead == NULL)
        return;
    HashBlock *pBlock = *ppHead;
    while (pBlock != NULL) {
        HashBlock *pNext = pBlock->pNext;
        HashBlock_Free(&pBlock);
        pBlock = pNext;
    }
    *ppHead = NULL;
}

// The slot an insert of the key fills: the first free probe position of the
// first block that has one, appending a block when none has. NULL when a
// needed block cannot be allocated.
static HashSlot *Hash_FindFreeSlot(HashBlock **ppHead, DWORD dwKey)
{
    int aiPos[HASH_PROBES];
    Hash_ProbePositions(dwKey, aiPos);
    HashBlock **ppBlock = ppHead;
    for (;;) {
        if (*ppBlock == NULL) {
            *ppBlock = HashBlock_Alloc();
            if (*ppBlock == NULL)
                return NULL;
        }
        HashBlock *pBlock = *ppBlock;
        for (int i = 0; i < HASH_PROBES; i++) {
            HashSlot *pSlot = &pBlock->aSlots[aiPos[i]];
            if (pSlot->abRaw[0] == 0)
                return pSlot;
        }
        ppBlock = &pBlock->pNext;
    }
}

DWORD GlyphCache_Lookup(HashBlock *pHead, WORD wFontId, WORD wCode, WORD *pwRows, WORD *pwWidth)
{
    int aiPos[HASH_PROBES];
    Hash_ProbePositions(wCode, aiPos);
    for (HashBlock *pBlock = pHead; pBlock != NULL; pBlock = pBlock->pNext) {
        for (int i = 0; i < HASH_PROBES; i++) {
            const GlyphCacheSlot *pSlot = &pBlock->aSlots[aiPos[i]].glyph;
            if (pSlot->bUsed && pSlot->wFontId == wFontId && pSlot->wCode == wCode) {
                if (pwRows != NULL)
                    *pwRows = pSlot->wRows;
                if (pwWidth != NULL)
                    *pwWidth = pSlot->wWidth;
                return pSlot->dwOffset;
            }
        }
    }
    return 0;
}

BOOL GlyphCache_Insert(HashBlock **ppHead, WORD wFontId, WORD wCode, DWORD dwOffset, WORD wRows, WORD wWidth)
{
    if (ppHead == NULL)
        return FALSE;
    HashSlot *pSlot = Hash_FindFreeSlot(ppHead, wCode);
    if (pSlot == NULL)
        return FALSE;
    GlyphCacheSlot *pGlyph = &pSlot->glyph;
    pGlyph->bUsed = 1;
    pGlyph->wFontId = wFontId;
    pGlyph->wCode = wCode;
    pGlyph->dwOffset = dwOffset;
    pGlyph->wRows = wRows;
    pGlyph->wWidth = wWidth;
    return TRUE;
}

BOOL CharCache_Insert(HashBlock **ppHead, DWORD dwOffset, BYTE bFontNumber, WORD wCode, BYTE bSource)
{
    if (ppHead == NULL)
        return FALSE;
    HashSlot *pSlot = Hash_FindFreeSlot(ppHead, dwOffset);
    if (pSlot == NULL)
        return FALSE;
    CharCacheSlot *pChar = &pSlot->chr;
    pChar->bUsed = 1;
    pChar->wFontNumber = bFontNumber;
    pChar->wCode = wCode;
    pChar->dwOffset = dwOffset;
    pChar->bSource = bSource;
    return TRUE;
}

BYTE CharCache_Lookup(HashBlock *pHead, DWORD dwOffset, WORD *pwCode, BYTE bSource)
{
    int aiPos[HASH_PROBES];
    Hash_ProbePositions(dwOffset, aiPos);
    for (HashBlock *pBlock = pHead; pBlock != NULL; pBlock = pBlock->pNext) {
        for (int i = 0; i < HASH_PROBES; i++) {
            const CharCacheSlot *pSlot = &pBlock->aSlots[aiPos[i]].chr;
            if (pSlot->bUsed && pSlot->dwOffset == dwOffset && pSlot->bSource == bSource) {
                // A font number of 0 reads as absent.
                BYTE bFont = (BYTE)pSlot->wFontNumber;
                if (bFont != 0 && pwCode != NULL)
                    *pwCode = pSlot->wCode;
                return bFont;
            }
        }
    }
    return 0;
}
