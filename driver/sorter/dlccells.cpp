// The halftone cells of downloaded patterns, built at compile time from the
// 8 x 8 threshold matrix: every threshold is 4k + 3, so each step of four
// levels adds one dot to the 8 x 8 tile.
#include "dlc.h"

static constexpr HalftoneCellTable Dlc_BuildHalftoneCells()
{
    constexpr BYTE abT[8][8] = {
        {207, 143, 63, 159, 215, 151, 71, 167},  {127, 15, 3, 79, 135, 23, 7, 87},
        {175, 47, 31, 95, 183, 55, 39, 103},     {239, 191, 111, 223, 247, 199, 119, 231},
        {219, 155, 75, 171, 211, 147, 67, 163},  {139, 27, 11, 91, 131, 19, 3, 83},
        {187, 59, 43, 107, 179, 51, 35, 99},     {251, 203, 123, 235, 243, 195, 115, 227},
    };
    HalftoneCellTable table = {};
    for (int iLevel = 0; iLevel < HALFTONE_CELL_LEVELS; iLevel++) {
        for (int y = 0; y < DLC_PATTERN_ROWS; y++) {
            for (int x = 0; x < DLC_PATTERN_ROW_BYTES * 8; x++) {
                if (iLevel >= abT[y % 8][x % 8])
                    table.abCell[iLevel][y * DLC_PATTERN_ROW_BYTES + x / 8] |= (BYTE)(0x80 >> (x % 8));
            }
        }
    }
    return table;
}

constinit const HalftoneCellTable HalftoneCells = Dlc_BuildHalftoneCells();
