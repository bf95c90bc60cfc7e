// Chained hash blocks of 256 slots, shared by the glyph cache of the front
// end and the character cache of the page-language back end. A key is probed
// at five fixed positions of every block, starting from its low 8 bits; when
// all five are taken in every block, a new block is appended to the chain.
// Entries are never removed one by one: a chain is released whole.
#pragma once

#include <windows.h>

#define HASH_SLOTS 256
#define HASH_PROBES 5
#define HASH_SLOT_BYTES 16

#pragma pack(push, 1)
// Slot of the glyph cache: where a glyph of a font lies in the page's font
// page file, with the size of its stored bitmap.
typedef struct GlyphCacheSlot {
    BYTE bUsed;       // 1 once the slot holds an entry
    WORD wFontId;     // low 16 bits of the font's iUniq
    WORD wCode;       // character code (the hash key)
    DWORD dwOffset;   // GlyphRecord offset in the font page file
    WORD wRows;       // stored bitmap rows
    WORD wWidth;      // stored bitmap width in pixels
} GlyphCacheSlot;

// Slot of the character cache: the printer's font number and character code
// of a GlyphRecord already sent.
typedef struct CharCacheSlot {
    BYTE bUsed;         // 1 once the slot holds an entry
    WORD wFontNumber;   // byte 0 of the GlyphRecord
    WORD wCode;         // bytes 1-2 of the GlyphRecord
    DWORD dwOffset;     // GlyphRecord offset (the hash key)
    BYTE bSource;       // 0 page font file, 1 overlay font file
} CharCacheSlot;
#pragma pack(pop)

static_assert(sizeof(GlyphCacheSlot) == 13, "GlyphCacheSlot layout");
static_assert(offsetof(GlyphCacheSlot, wFontId) == 1 && offsetof(GlyphCacheSlot, wCode) == 3 &&
                  offsetof(GlyphCacheSlot, dwOffset) == 5 && offsetof(GlyphCacheSlot, wRows) == 9 &&
                  offsetof(GlyphCacheSlot, wWidth) == 11,
              "GlyphCacheSlot offsets");
static_assert(sizeof(CharCacheSlot) == 10, "CharCacheSlot layout");
static_assert(offsetof(CharCacheSlot, wFontNumber) == 1 && offsetof(CharCacheSlot, wCode) == 3 &&
                  offsetof(CharCacheSlot, dwOffset) == 5 && offsetof(CharCacheSlot, bSource) == 9,
              "CharCacheSlot offsets");

// One slot of a block; each cache reads it through its own slot layout only.
// The first byte is the used flag in both layouts.
typedef union HashSlot {
    BYTE abRaw[HASH_SLOT_BYTES];
    GlyphCacheSlot glyph;
    CharCacheSlot chr;
} HashSlot;
static_assert(sizeof(HashSlot) == HASH_SLOT_BYTES, "HashSlot size");

typedef struct HashBlock {
    HashSlot aSlots[HASH_SLOTS];
    struct HashBlock *pNext;
} HashBlock;
static_assert(offsetof(HashBlock, pNext) == HASH_SLOTS * HASH_SLOT_BYTES, "HashBlock layout");

// Shared block handling.
HashBlock *HashBlock_Alloc(void);          // one zero-filled block, or NULL
void HashBlock_Free(HashBlock **ppBlock);  // frees *ppBlock if any; *ppBlock is not cleared
void HashTable_Free(HashBlock **ppHead);   // frees the whole chain and sets the head to NULL
// The five slot indexes probed for a key, in probe order: the home position
// key mod 256, then the cumulative steps 79, 37, 17, 7 (modulo 256).
void Hash_ProbePositions(DWORD dwKey, int aiPos[HASH_PROBES]);

// Glyph cache of the front end (key: font id and code).
// Returns the record offset of the entry and its rows and width, or 0 (the
// outputs untouched) when there is none.
DWORD GlyphCache_Lookup(HashBlock *pHead, WORD wFontId, WORD wCode, WORD *pwRows, WORD *pwWidth);
// Stores a new entry without looking for an existing one. FALSE when no
// block could be allocated for it: the entry is lost, the chain unchanged.
BOOL GlyphCache_Insert(HashBlock **ppHead, WORD wFontId, WORD wCode, DWORD dwOffset, WORD wRows, WORD wWidth);

// Character cache of the page-language back end (key: record offset and source).
BOOL CharCache_Insert(HashBlock **ppHead, DWORD dwOffset, BYTE bFontNumber, WORD wCode, BYTE bSource);
// Returns the font number of the entry and its code through pwCode, or 0
// (pwCode untouched) when there is none; an entry with font number 0 reads
// as absent.
BYTE CharCache_Lookup(HashBlock *pHead, DWORD dwOffset, WORD *pwCode, BYTE bSource);
