// Private to the spooler: packing of level structures into a caller's
// buffer. The fixed records come first, then their strings (and DEVMODEs),
// all inside the buffer, so the caller can keep the buffer as one block.
// Every answer is laid out twice: once to learn the size, once to write.
#pragma once

#include "spool_state.h"

#include <cstring>
#include <string>
#include <vector>

namespace spool {

template <class C> std::basic_string<C> Convert(const wstr &s);
template <> inline std::string Convert<char>(const wstr &s) { return WtoA(s); }
template <> inline wstr Convert<char16_t>(const wstr &s) { return s; }

class Packer {
public:
    Packer(BYTE *base, size_t start) : m_base(base), m_off(start) {}

    // Places a string; returns where it went (NULL while only sizing).
    template <class C> C *Put(const wstr &s) {
        std::basic_string<C> t = Convert<C>(s);
        Align(sizeof(C));
        size_t cb = (t.size() + 1) * sizeof(C);
        C *p = nullptr;
        if (m_base) {
            p = (C *)(m_base + m_off);
            memcpy(p, t.c_str(), cb);
        }
        m_off += cb;
        return p;
    }

    // Places a stored DEVMODE; NULL when there is none.
    DEVMODEW *PutDevmode(const std::vector<BYTE> &dm) {
        if (dm.empty())
            return nullptr;
        Align(8);
        DEVMODEW *p = nullptr;
        if (m_base) {
            p = (DEVMODEW *)(m_base + m_off);
            memcpy(p, dm.data(), dm.size());
        }
        m_off += dm.size();
        return p;
    }

    size_t Size() const { return m_off; }

private:
    void Align(size_t a) { m_off = (m_off + a - 1) / a * a; }
    BYTE *m_base;
    size_t m_off;
};

// Packs count records of type Rec, each filled by fill(index, record, packer).
// Size protocol: *pcbNeeded always set; a buffer that is absent or too small
// gives FALSE with ERROR_INSUFFICIENT_BUFFER; nothing to pack succeeds with
// 0 needed and 0 returned.
template <class Rec, class Fill>
BOOL PackRecords(size_t count, Fill fill, LPBYTE pBuf, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned) {
    if (pcReturned)
        *pcReturned = 0;
    size_t recBytes = count * sizeof(Rec);
    Packer sizing(nullptr, recBytes);
    for (size_t i = 0; i < count; i++) {
        Rec r{};
        fill(i, r, sizing);
    }
    size_t total = sizing.Size();
    if (total > 0xFFFFFFFFu) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (pcbNeeded)
        *pcbNeeded = (DWORD)total;
    if (total == 0)
        return TRUE;
    if (!pBuf || cbBuf < total) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    Packer writing(pBuf, recBytes);
    for (size_t i = 0; i < count; i++) {
        Rec r{};
        fill(i, r, writing);
        memcpy(pBuf + i * sizeof(Rec), &r, sizeof(Rec));
    }
    if (pcReturned)
        *pcReturned = (DWORD)count;
    return TRUE;
}

// Printers at level 1, 2 or 5 (spool_printer.cpp; char or char16_t text).
template <class C>
BOOL PackPrinters(const std::vector<const Printer *> &list, DWORD Level, LPBYTE pBuf, DWORD cbBuf,
                  LPDWORD pcbNeeded, LPDWORD pcReturned);

} // namespace spool
