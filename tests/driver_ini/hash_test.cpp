// Chained hash blocks: probe sequence, chaining, both caches, allocation failure.
#include <vector>

#include "emu_machine.h"
#include "hash.h"

namespace {

class HashTest : public EmuMachine {
protected:
    // The chain is freed before the base TearDown, while the emulated machine is still present;
    // blocks come from its LocalAlloc, which these tests can make fail.
    void TearDown() override
    {
        HashTable_Free(&m_pHead);
        EmuMachine::TearDown();
    }

    // Counts blocks by following pNext from m_pHead. A new block is added each time a key finds
    // all its probe positions in the existing blocks taken.
    int ChainLength() const
    {
        int n = 0;
        for (HashBlock *p = m_pHead; p != nullptr; p = p->pNext)
            n++;
        return n;
    }

    // Head of the block chain. The insert calls take its address so they can create the first
    // block.
    HashBlock *m_pHead = nullptr;
};

// Only the key's low byte chooses the home position, and the four further probes add 79, 116, 133
// and 140 modulo 256. Key 250 gives 250, then 329 - 256 = 73, then 110, 127 and 134; 0x12345641
// starts at 0x41.
TEST_F(HashTest, ProbePositions)
{
    struct {
        DWORD dwKey;
        int aiExpected[HASH_PROBES];
    } cases[] = {
        {0, {0, 79, 116, 133, 140}},
        {200, {200, 23, 60, 77, 84}},
        {250, {250, 73, 110, 127, 134}},
        {0x12345641, {0x41, 0x90, 0xB5, 0xC6, 0xCD}},
    };
    for (const auto &c : cases) {
        int aiPos[HASH_PROBES];
        Hash_ProbePositions(c.dwKey, aiPos);
        EXPECT_EQ(std::vector<int>(aiPos, aiPos + HASH_PROBES),
                  std::vector<int>(c.aiExpected, c.aiExpected + HASH_PROBES))
            << c.dwKey;
    }
}

TEST_F(HashTest, EmptyChain)
{
    WORD wRows = 7, wWidth = 8, wCode = 9;
    // Lookups on a null chain return 0 and write nothing to their outputs, which keep 7, 8 and 9.
    EXPECT_EQ(GlyphCache_Lookup(nullptr, 1, 0x41, &wRows, &wWidth), 0u);
    EXPECT_EQ(CharCache_Lookup(nullptr, 17, &wCode, 0), 0);
    EXPECT_EQ(wRows, 7);
    EXPECT_EQ(wWidth, 8);
    EXPECT_EQ(wCode, 9);
    HashTable_Free(&m_pHead);
    EXPECT_EQ(m_pHead, nullptr);
}

// Keys sharing their low byte fill the five probe positions of each block in
// order and then spill into new blocks; every entry stays findable.
TEST_F(HashTest, CollidingGlyphsChainBlocks)
{
    // Keys are wHome + 0x100 * n, so they all share one low byte and one probe sequence. 250 is
    // included because its probes wrap past 255.
    for (WORD wHome : {0x41, 250}) {
        SCOPED_TRACE(wHome);
        int aiPos[HASH_PROBES];
        Hash_ProbePositions(wHome, aiPos);
        const int nKeys = 3 * HASH_PROBES + 2;   // four blocks
        for (int n = 0; n < nKeys; n++)
            ASSERT_TRUE(GlyphCache_Insert(&m_pHead, 3, (WORD)(wHome + 0x100 * n), 17 + n, 10 + n, 20 + n));
        EXPECT_EQ(ChainLength(), 4);

        HashBlock *pBlock = m_pHead;
        // Entry n sits in block n / 5 at probe n % 5. The walk reaches it by stepping to the next
        // block each time n reaches a multiple of five.
        for (int n = 0; n < nKeys; n++) {
            if (n > 0 && n % HASH_PROBES == 0)
                pBlock = pBlock->pNext;
            const GlyphCacheSlot &slot = pBlock->aSlots[aiPos[n % HASH_PROBES]].glyph;
            EXPECT_EQ(slot.bUsed, 1);
            EXPECT_EQ((int)slot.wCode, wHome + 0x100 * n);
            EXPECT_EQ((int)slot.dwOffset, 17 + n);
        }
        // The last block holds only the two spilled entries at h and h+79.
        int nUsed = 0;
        for (const HashSlot &slot : pBlock->aSlots)
            nUsed += slot.glyph.bUsed;
        EXPECT_EQ(nUsed, 2);

        for (int n = 0; n < nKeys; n++) {
            WORD wRows = 0, wWidth = 0;
            EXPECT_EQ(GlyphCache_Lookup(m_pHead, 3, (WORD)(wHome + 0x100 * n), &wRows, &wWidth), (DWORD)(17 + n));
            EXPECT_EQ(wRows, 10 + n);
            EXPECT_EQ(wWidth, 20 + n);
        }
        HashTable_Free(&m_pHead);
        EXPECT_EQ(m_pHead, nullptr);
    }
}

// 0x0041 and 0x0141 share a home position yet both stay findable, so the lookup compares the whole
// 16-bit code and the font, not just the low byte. A miss leaves rows and width untouched.
TEST_F(HashTest, GlyphKeyIsFontAndFullCode)
{
    ASSERT_TRUE(GlyphCache_Insert(&m_pHead, 5, 0x0041, 100, 1, 2));
    ASSERT_TRUE(GlyphCache_Insert(&m_pHead, 5, 0x0141, 200, 3, 4));
    WORD wRows = 0xEEEE, wWidth = 0xEEEE;
    EXPECT_EQ(GlyphCache_Lookup(m_pHead, 5, 0x0041, &wRows, &wWidth), 100u);
    EXPECT_EQ(GlyphCache_Lookup(m_pHead, 5, 0x0141, &wRows, &wWidth), 200u);
    EXPECT_EQ(wRows, 3);
    EXPECT_EQ(wWidth, 4);
    wRows = wWidth = 0xEEEE;
    EXPECT_EQ(GlyphCache_Lookup(m_pHead, 6, 0x0041, &wRows, &wWidth), 0u);   // other font
    EXPECT_EQ(GlyphCache_Lookup(m_pHead, 5, 0x0241, &wRows, &wWidth), 0u);
    EXPECT_EQ(wRows, 0xEEEE);
    EXPECT_EQ(wWidth, 0xEEEE);
}

TEST_F(HashTest, CharCacheKeyIsOffsetAndSource)
{
    // Offset 0x1011 is stored twice, with source 0 and with source 1, and both are found, so the
    // source is part of the key.
    ASSERT_TRUE(CharCache_Insert(&m_pHead, 0x1011, 7, 0x0041, 0));
    ASSERT_TRUE(CharCache_Insert(&m_pHead, 0x1011, 9, 0x0042, 1));
    ASSERT_TRUE(CharCache_Insert(&m_pHead, 0x2011, 0, 0x0043, 0));
    WORD wCode = 0xEEEE;
    EXPECT_EQ(CharCache_Lookup(m_pHead, 0x1011, &wCode, 0), 7);
    EXPECT_EQ(wCode, 0x0041);
    EXPECT_EQ(CharCache_Lookup(m_pHead, 0x1011, &wCode, 1), 9);
    EXPECT_EQ(wCode, 0x0042);
    wCode = 0xEEEE;
    EXPECT_EQ(CharCache_Lookup(m_pHead, 0x1011, &wCode, 2), 0);
    EXPECT_EQ(CharCache_Lookup(m_pHead, 0x2011, &wCode, 0), 0);   // font number 0 reads as absent
    EXPECT_EQ(CharCache_Lookup(m_pHead, 0x2011, &wCode, 1), 0);
    EXPECT_EQ(wCode, 0xEEEE);
    // All three share the home position 0x11 and fill the first three probes.
    int aiPos[HASH_PROBES];
    Hash_ProbePositions(0x11, aiPos);
    EXPECT_EQ((DWORD)m_pHead->aSlots[aiPos[0]].chr.dwOffset, 0x1011u);
    EXPECT_EQ(m_pHead->aSlots[aiPos[1]].chr.bSource, 1);
    EXPECT_EQ((DWORD)m_pHead->aSlots[aiPos[2]].chr.dwOffset, 0x2011u);
    EXPECT_EQ(m_pHead->pNext, nullptr);
}

TEST_F(HashTest, InsertWithoutMemoryLosesOnlyThatEntry)
{
    // Empty chain: no first block, nothing stored, the head stays empty.
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    // With no calls allowed to succeed, the next LocalAlloc fails, so the first insert cannot get
    // a block and reports false.
    EXPECT_FALSE(GlyphCache_Insert(&m_pHead, 1, 0x41, 50, 1, 1));
    EXPECT_EQ(m_pHead, nullptr);
    EmuClearFaults();

    for (int n = 0; n < HASH_PROBES; n++)
        ASSERT_TRUE(GlyphCache_Insert(&m_pHead, 1, (WORD)(0x41 + 0x100 * n), 50 + n, 1, 1));
    // The sixth key needs a second block, which cannot be had.
    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    // The first block's five probe positions for low byte 0x41 are full, so 0x541 needs a second
    // block. With that allocation failing, the insert reports false and the chain keeps one block.
    EXPECT_FALSE(GlyphCache_Insert(&m_pHead, 1, 0x541, 55, 1, 1));
    EmuClearFaults();
    EXPECT_EQ(ChainLength(), 1);
    // The output pointers may be null when only the stored offset is wanted.
    EXPECT_EQ(GlyphCache_Lookup(m_pHead, 1, 0x541, nullptr, nullptr), 0u);
    for (int n = 0; n < HASH_PROBES; n++)
        EXPECT_EQ(GlyphCache_Lookup(m_pHead, 1, (WORD)(0x41 + 0x100 * n), nullptr, nullptr), (DWORD)(50 + n));
    // Stored again later, the entry lands in a new block.
    EXPECT_TRUE(GlyphCache_Insert(&m_pHead, 1, 0x541, 55, 1, 1));
    EXPECT_EQ(ChainLength(), 2);
    EXPECT_EQ(GlyphCache_Lookup(m_pHead, 1, 0x541, nullptr, nullptr), 55u);

    EmuFailAfter(EMU_FAULT_LOCALALLOC, 0, 1);
    // HashBlock_Alloc returns null when LocalAlloc fails. A block it does return starts unlinked,
    // and HashBlock_Free takes the address of the pointer.
    EXPECT_EQ(HashBlock_Alloc(), nullptr);
    EmuClearFaults();
    HashBlock *pBlock = HashBlock_Alloc();
    ASSERT_NE(pBlock, nullptr);
    EXPECT_EQ(pBlock->pNext, nullptr);
    HashBlock_Free(&pBlock);
}

}  // namespace
