// Plane compression: the delta-row run-length code in which the printer
// receives 1-bit colour planes (image records and host-rendered bands).
//
// A compressed plane is one row record per row, in row order:
//   u16 length (the record's bytes, these two included; 2 = row unchanged)
//   tokens, left to right
// Each row is coded against the seed row: all zero before the first row,
// afterwards the row before. A token's first byte T:
//   bit 7     1 = repeat, 0 = literal
//   bits 6-3  skip S (15: a skip extension follows)
//   bits 2-0  count C (7: a count extension follows)
// then the skip extension, the count extension, and the value byte (repeat)
// or the count data bytes (literal). An extension is any number of 0xFF
// bytes and one byte 0x00-0xFE; its value is their sum. Repeat counts are
// C + 2 (9 + extension when C = 7), literal counts C + 1 (8 + extension).
// A token leaves `skip` bytes of the seed row as they are and replaces the
// next `count` bytes; bytes behind the last token keep the seed row's values.
#pragma once

#include <windows.h>

#define COMP_RECORD_LENGTH_SIZE 2      // the u16 length of a row record
#define COMP_TOKEN_REPEAT 0x80
#define COMP_FIELD_MAX 15              // skip field value that takes an extension
#define COMP_COUNT_FIELD_MAX 7         // count field value that takes an extension
#define COMP_CHAIN_LINK 0xFF

// A bound on the row record of a row of R bytes: no record the encoder
// writes is longer (its longest is about one literal over the whole row).
#define COMP_ROW_RECORD_MAX(R) ((DWORD)COMP_RECORD_LENGTH_SIZE + (DWORD)(R) + ((DWORD)(R) + 2) / 3)

// Rows up to this many bytes (every plane row the driver makes: 2464 bytes
// for a 2-bit row at 1200 dpi) are coded without allocating memory.
#define COMP_STACK_SEED 4096

// Compresses the wRows rows of wRowBytes bytes at lpPlane into lpOut and
// returns the bytes written, or 0 when the plane does not fit in dwCap bytes
// or cannot be coded (no rows, rows of no bytes, no memory for the zero row
// of a row longer than COMP_STACK_SEED, a row record longer than its u16
// length can tell). It gives up once the plane is out of reach: while the
// rows coded so far, at their rate, stay within dwCap, every row left is
// taken to need its length field; from the row on which they do not, the
// least the rows left can take is added up (a row takes at least its length
// field, a token when anything in it changed, and a literal byte for each
// changed byte equal to neither neighbour), and the plane is given up when
// that and the bytes so far exceed dwCap. lpOut
// must have room for dwCap bytes plus one COMP_ROW_RECORD_MAX(wRowBytes);
// after a 0 what it holds is of no use.
DWORD Comp_CompressPlane(const BYTE *lpPlane, BYTE *lpOut, WORD wRowBytes, WORD wRows, DWORD dwCap);
// The same at an instruction-set level of color_simd.h (every level gives
// the same bytes).
DWORD Comp_CompressPlaneAt(DWORD dwLevel, const BYTE *lpPlane, BYTE *lpOut, WORD wRowBytes, WORD wRows,
                           DWORD dwCap);

// Writes the tokens of one row record for lpRow against lpSeed at lpOut +
// COMP_RECORD_LENGTH_SIZE (the length field is left to the caller) and
// updates lpSeed to the row. Returns the end of the record; the record's
// length is the end minus lpOut. lpOut needs room for
// COMP_ROW_RECORD_MAX(wRowBytes) bytes.
BYTE *Comp_DeltaRow(BYTE *lpOut, const BYTE *lpRow, WORD wRowBytes, BYTE *lpSeed);

// One token each (wCount >= 2 for a repeat, >= 1 for a literal).
BYTE *Comp_PutRepeat(BYTE *lpOut, WORD wCount, BYTE bValue, WORD wSkip);
BYTE *Comp_PutLiteral(BYTE *lpOut, WORD wCount, const BYTE *lpBytes, WORD wSkip);
