// Reader of the printer stream. See vezaread.h.
#include "vezaread.h"
#include "vezabytes.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace veza {

namespace {

// The universal exit that opens a job header, and the shorter one that closes a trailer. ReadLine
// lets ESC stand only as a line's first byte.
const char kUel[] = "\x1B%-12345X@PJL\r\n";
const char kUel2[] = "\x1B%-12345X\r\n";
const char kEnterLanguage[] = "@PJL ENTER LANGUAGE = VEZA\r\n";
const char kJobName[] = "@PJL JOB NAME = ";
const char kEojName[] = "@PJL EOJ NAME = ";
// Longest PJL line that ReadLine scans before failing.
const size_t kMaxPjlLine = 1024;
// Block header: '#', a 32-bit length, then a 32-bit block number.
const size_t kBlockHeaderSize = 9;
// The printer's block buffer: a longer block holds one record alone.
const size_t kBlockBuffer = 0x43000;
// RecordLength counts this many bytes for a raw plane slot. It equals DecodeHostPage's rawSize in
// every band shape, e.g. 616-byte rows x 256 rows.
const size_t kHostPlaneBytes = 157696; // raw plane of a host sub-band

std::string Hex(uint8_t b)
{
    char sz[8];
    snprintf(sz, sizeof(sz), "0x%02X", b);
    return sz;
}

// Fixed fields of the drawing records of a page; false with the offset of
// the field and what it should hold.
bool CheckDrawingRecord(const std::vector<uint8_t> &rec, size_t &at, std::string &expected)
{
    const uint8_t *b = rec.data();
    auto fail = [&](size_t offset, const std::string &text) {
        at = offset;
        expected = text;
        return false;
    };
    // Pattern ids lie in 0x808 to 0x1803 with the low three bits below 4, so 0x80A passes and
    // 0x80C fails.
    auto patternId = [](uint32_t id) { return id >= 0x808 && id <= 0x1803 && (id & 7) < 4; };
    // RecordLength gives each opcode checked here at least the bytes read, e.g. 138 for 08 and 15
    // for 04, so these fixed offsets stay inside the record.
    switch (b[0]) {
    case 0xF8:
        if (b[1] != 0xFF)
            return fail(1, "0xFF of a device colour F8 FF");
        return true;
    case 0x09:
        if (b[1] != 0x00 || b[2] != 0x60)
            return fail(1, "the pattern reset 09 00 60");
        return true;
    case 0x08:
        if (!patternId(U16(b + 1)))
            return fail(1, "a pattern id 0x808 + 8 slot + plane (slots 1-512, planes 0-3)");
        if (b[3] != 0 || U16(b + 4) != 32 || U16(b + 6) != 32 || U16(b + 8) != 128)
            return fail(3, "the pattern shape 00, 32, 32, 128");
        return true;
    case 0x38:
        if (b[1] != 0xFF)
            return fail(1, "0xFF of a pattern select 38 FF");
        if (!patternId(U16(b + 2)) || (U16(b + 2) & 7) != 0)
            return fail(2, "the plane-0 id of a pattern slot");
        for (int k = 1; k < 4; k++) {
            // The four ids of a select run on from a plane-0 id, e.g. 0x810, 0x811, 0x812, 0x813.
            if (U16(b + 2 + 2 * k) != U16(b + 2) + k)
                return fail(2 + 2 * k, "the plane ids of one slot in order");
        }
        return true;
    case 0x04:
        if (U16(b + 1) > 0xFF)
            return fail(1, "a glyph set 0-255");
        if (U16(b + 3) != 0xFFFF)
            return fail(3, "0xFFFF of a glyph-set declaration");
        for (int i = 5; i < 15; i++) {
            if (b[i] != 0)
                return fail(i, "the ten zero bytes of a glyph-set declaration");
        }
        return true;
    case 0x02: {
        if (U16(b + 14) != 0)
            return fail(14, "the zero word of a glyph head");
        // need is word 12 times word 10 rounded up to whole bytes: 10 and 12 need 12 x 2 = 24
        // bytes.
        uint32_t need = U16(b + 12) * ((U16(b + 10) + 7) / 8);
        if (U24(b + 3) < need)
            return fail(3, "a glyph bitmap of at least " + std::to_string(need) + " bytes (rows x row bytes)");
        return true;
    }
    case 0x73:
        if (b[1] != 1)
            return fail(1, "1 of a column-run record 73 01");
        if (U16(b + 2) < 4)
            return fail(2, "column runs of at least 4 bytes");
        return true;
    default:
        return true;
    }
}

class Parser {
public:
    Parser(const uint8_t *p, size_t n, Stream &out, Error &err, bool openEnd = false)
        : m_p(p), m_n(n), m_out(out), m_err(err), m_openEnd(openEnd)
    {
    }

    // Jobs follow back to back, and each ParseJob consumes one whole job, or stops at the end in
    // open-end mode, so the loop ends at the stream's end.
    bool Run()
    {
        if (m_n == 0)
            return Fail(0, "a PJL universal exit (the stream is empty)");
        while (m_pos < m_n) {
            if (!ParseJob())
                return false;
        }
        return true;
    }

private:
    const uint8_t *m_p;
    size_t m_n;
    size_t m_pos = 0;
    Stream &m_out;
    Error &m_err;
    // The stream is still being written: its last job may stop between
    // two of its pages, without its trailer.
    bool m_openEnd;

    // Only a job paused between pages, with all data used, counts as stopping open. A page cut off
    // in its middle still fails.
    bool StopsOpen() const { return m_openEnd && m_pos >= m_n && m_state == JobRecords; }

    // Record state of the current job.
    enum State { JobRecords, InPage, JobEnded };
    State m_state = JobRecords;
    Job *m_job = nullptr;
    // Number of the block whose records are being read, or -1 outside blocks. Each record read
    // stores it.
    int m_block = -1;

    bool Fail(size_t offset, const std::string &expected)
    {
        m_err.offset = offset;
        // The message names the byte at offset, or the end of the stream when offset lies past the
        // data.
        if (offset < m_n)
            m_err.expected = expected + ", found " + Hex(m_p[offset]);
        else
            m_err.expected = expected + ", found the end of the stream";
        return false;
    }

    bool StartsWith(size_t pos, const char *psz) const
    {
        size_t cch = strlen(psz);
        // pos + cch is compared with m_n first, so memcmp reads only inside the data.
        return pos + cch <= m_n && memcmp(m_p + pos, psz, cch) == 0;
    }

    // A PJL line: from pos up to and including its CR LF.
    bool ReadLine(std::string &line)
    {
        size_t start = m_pos;
        size_t i = m_pos;
        // The universal exit begins with ESC; any other control byte is not PJL text.
        if (i < m_n && m_p[i] == 0x1B)
            i++;
        // The line fails once it reaches kMaxPjlLine bytes from its start. A tab is the only
        // control byte allowed in its text.
        while (i < m_n && i - start < kMaxPjlLine) {
            uint8_t b = m_p[i];
            if (b == '\r') {
                // A CR must be followed at once by LF, or the line fails at the byte after the CR.
                if (i + 1 < m_n && m_p[i + 1] == '\n') {
                    line.assign((const char *)m_p + start, i + 2 - start);
                    m_pos = i + 2;
                    return true;
                }
                return Fail(i + 1, "LF after CR ending a PJL line");
            }
            if (b < 0x20 && b != '\t')
                return Fail(i, "PJL text or CR LF");
            i++;
        }
        return Fail(i, "CR LF ending a PJL line");
    }

    void AddItem(const Item &item) { m_out.items.push_back(item); }

    void AddPjl(size_t offset, const std::string &line)
    {
        Item item;
        item.kind = Item::Pjl;
        item.offset = offset;
        item.bytes.assign(line.begin(), line.end());
        AddItem(item);
    }

    bool ParseHeader()
    {
        Job &job = *m_job;
        // The first line read is the universal exit itself, so the second header line must be the
        // COMMENT HEADER line.
        if (!StartsWith(m_pos, kUel))
            return Fail(m_pos, "the PJL universal exit ESC %-12345X@PJL CR LF");
        std::string nameLine;
        size_t nameOffset = 0;
        for (;;) {
            size_t lineStart = m_pos;
            std::string line;
            if (!ReadLine(line))
                return false;
            // Each line is either a universal exit or starts with "@PJL ", and every line is kept
            // both as an item and in the job header.
            if (line != kUel && line.compare(0, 5, "@PJL ") != 0)
                return Fail(lineStart, "a line beginning with @PJL or a universal exit");
            AddPjl(lineStart, line);
            job.header.push_back(line);
            if (job.header.size() == 2) {
                int n = -1;
                char szTail[32] = {};
                // The tail is read up to the CR and must match exactly, trailing space included.
                if (sscanf(line.c_str(), "@PJL COMMENT HEADER %d %31[^\r]", &n, szTail) != 2 ||
                    strcmp(szTail, "DLC0091 ") != 0)
                    return Fail(lineStart, "@PJL COMMENT HEADER N DLC0091 CR LF");
                job.commentNumber = n;
            }
            // A later JOB NAME line replaces an earlier one, so only the last one before ENTER
            // LANGUAGE is used.
            if (line.compare(0, strlen(kJobName), kJobName) == 0) {
                nameLine = line.substr(strlen(kJobName));
                nameOffset = lineStart;
            }
            if (line == kEnterLanguage)
                break;
        }
        if (nameLine.empty())
            return Fail(m_pos, "an @PJL JOB NAME line before @PJL ENTER LANGUAGE");
        // nameLine keeps the line's CR LF, so two quotes plus CR LF need at least 4 bytes, and the
        // name is what lies between the quotes.
        if (nameLine.size() < 4 || nameLine.front() != '"' || nameLine.compare(nameLine.size() - 3, 3, "\"\r\n") != 0)
            return Fail(nameOffset + strlen(kJobName), "the job name in double quotes");
        job.name = nameLine.substr(1, nameLine.size() - 4);
        if (job.name.find('"') != std::string::npos)
            return Fail(nameOffset + strlen(kJobName), "a job name without double quotes inside");
        // The comment number must equal the name line's length plus 186: the name A gives a 5-byte
        // name line and needs 191.
        if (job.commentNumber != (int)nameLine.size() + 186)
            return Fail(job.offset, "COMMENT HEADER " + std::to_string(nameLine.size() + 186) +
                                        " (name line length + 186), not " + std::to_string(job.commentNumber));
        return true;
    }

    // A line of the job trailer that begins with pszStart.
    bool TrailerLine(const char *pszStart, const std::string &expected)
    {
        size_t start = m_pos;
        std::string line;
        if (!StartsWith(m_pos, pszStart))
            return Fail(m_pos, expected);
        if (!ReadLine(line))
            return false;
        AddPjl(start, line);
        m_job->trailer.push_back(line);
        return true;
    }

    bool ParseTrailer()
    {
        // [UEL2] UEL "@PJL EOJ NAME = name line" UEL2
        if (StartsWith(m_pos, kUel2) && !TrailerLine(kUel2, ""))
            return false;
        // The EOJ line must repeat the job name exactly as the header gave it.
        std::string eoj = std::string(kEojName) + "\"" + m_job->name + "\"\r\n";
        // Each TrailerLine first checks the line's start and then reads to CR LF, so the expected
        // text names the line that failed.
        return TrailerLine(kUel, "the universal exit of the job trailer") &&
               TrailerLine(eoj.c_str(), "the line @PJL EOJ NAME = \"" + m_job->name + "\"") &&
               TrailerLine(kUel2, "the closing universal exit ESC %-12345X CR LF");
    }

    // Reads one record at m_pos that must end by limit.
    bool ReadRecord(size_t limit, Item &rec)
    {
        bool bKnown = false;
        // The length is worked out only from the bytes up to limit, so a variable record cut short
        // reports its head size and fails below.
        size_t len = RecordLength(m_p + m_pos, limit - m_pos, &bKnown);
        if (!bKnown)
            return Fail(m_pos, "a record opcode");
        if (len > limit - m_pos) {
            // Inside a block the record must fit the block. At the stream's end the error points
            // at the end of the data.
            if (limit < m_n)
                return Fail(m_pos, "a record of " + std::to_string(len) + " bytes inside its block (ends at " +
                                       std::to_string(limit) + ")");
            return Fail(m_n, "the rest of a record of " + std::to_string(len) + " bytes at " + std::to_string(m_pos));
        }
        // An ESC record must spell out the whole 8-byte PageEnd; any other ESC fails at its second
        // byte.
        if (m_p[m_pos] == 0x1B && memcmp(m_p + m_pos, "\x1BPageEnd", 8) != 0)
            return Fail(m_pos + 1, "PageEnd behind ESC");
        rec = Item();
        rec.kind = Item::Record;
        rec.offset = m_pos;
        rec.bytes.assign(m_p + m_pos, m_p + m_pos + len);
        rec.block = m_block;
        m_pos += len;
        return true;
    }

    bool TakeRecord(const Item &rec)
    {
        Job &job = *m_job;
        uint8_t op = rec.opcode();
        AddItem(rec);
        switch (m_state) {
        case JobRecords:
            // 19 opens a page and becomes its first record.
            if (op == 0x19) {
                Page page;
                page.offset = rec.offset;
                page.records.push_back(rec);
                job.pages.push_back(page);
                m_state = InPage;
                return true;
            }
            // In a job sent in blocks the job end comes after the trailer's block header, so a 12
            // among the block records fails.
            if (op == 0x12 && !job.synchronized) {
                m_state = JobEnded;
                return true;
            }
            // Job records are taken only before the first page.
            if (op == 0x13 || op == 0x25 || op == 0x26 || op == 0x1A) {
                if (!job.pages.empty())
                    return Fail(rec.offset, "a page header 19 or the job end 12 between pages");
                job.jobRecords.push_back(rec);
                return true;
            }
            return Fail(rec.offset, job.pages.empty() ? "a job record (13, 25, 26, 1A) or a page header 19"
                                                      : "a page header 19 or the job end 12");
        case InPage: {
            Page &page = job.pages.back();
            if (op == 0x1B) {
                // PageEnd must come right behind the copies record 17, and at most once.
                if (page.records.back().opcode() != 0x17 || page.pageEnd)
                    return Fail(rec.offset, "PageEnd only behind the copies record 17");
                page.pageEnd = true;
                page.records.push_back(rec);
                m_state = JobRecords;
                return true;
            }
            // A job-level record inside a page means the page never closed with 17.
            if (op == 0x12 || op == 0x13 || op == 0x19 || op == 0x25 || op == 0x26 || op == 0x1A)
                return Fail(rec.offset, "a page record or the page's copies record 17");
            std::string expected;
            size_t at = 0;
            if (!CheckDrawingRecord(rec.bytes, at, expected))
                return Fail(rec.offset + at, expected);
            page.records.push_back(rec);
            const uint8_t *b = rec.bytes.data();
            switch (op) {
            case 0x21: page.mirror = b[1]; break;
            case 0x22: page.face = b[1]; break;
            case 0x14: memcpy(page.paper, b + 1, 6); break;
            case 0x16: page.orientation = b[1]; break;
            case 0x3B: page.colorByte = b[1]; break;
            case 0x1E:
            case 0x1F: page.bandEnds.push_back(op); break;
            case 0x20:
                page.hasBandTable = true;
                // The entry count is byte 1 and each entry is 12 bytes, the same sizes
                // RecordLength used, so these reads stay in the record.
                for (size_t i = 0; i < b[1]; i++) {
                    BandTableEntry e;
                    e.commands = U32(b + 2 + 12 * i);
                    e.dataBytes = U32(b + 6 + 12 * i);
                    e.weight = U32(b + 10 + 12 * i);
                    page.bandTable.push_back(e);
                }
                break;
            case 0x17:
                page.copies = (uint16_t)U16(b + 1);
                // The page ends here unless PageEnd follows at once.
                if (!(m_pos < m_n && m_p[m_pos] == 0x1B))
                    m_state = JobRecords;
                break;
            default: break;
            }
            return true;
        }
        case JobEnded:
            // After the job end, any further record is an error that asks for the trailer.
            break;
        }
        return Fail(rec.offset, "the PJL job trailer");
    }

    bool ParseUnsynchronized()
    {
        while (m_state != JobEnded) {
            // In open-end mode the job may stop here, between pages with all data read, without
            // its job end or trailer.
            if (StopsOpen())
                return true;
            if (m_pos >= m_n)
                return Fail(m_n, m_state == InPage ? "the rest of the page" : "a page or the job end 12 00");
            Item rec;
            if (!ReadRecord(m_n, rec) || !TakeRecord(rec))
                return false;
        }
        return true;
    }

    bool ParseSynchronized()
    {
        Job &job = *m_job;
        uint32_t next = 0;
        for (;;) {
            if (StopsOpen())
                return true;
            // Blocks are numbered from 0, and each header must carry the next number. A short or
            // missing header fails, naming that number.
            if (m_pos + kBlockHeaderSize > m_n || m_p[m_pos] != 0x23)
                return Fail(m_pos, "a block header # (length, number " + std::to_string(next) + ")");
            Item hdr;
            hdr.kind = Item::Block;
            hdr.offset = m_pos;
            hdr.bytes.assign(m_p + m_pos, m_p + m_pos + kBlockHeaderSize);
            hdr.blockLength = U32(m_p + m_pos + 1);
            hdr.blockNumber = U32(m_p + m_pos + 5);
            if (hdr.blockNumber != next)
                return Fail(m_pos + 5, "block number " + std::to_string(next));
            m_pos += kBlockHeaderSize;
            // An empty header that raw bytes follow opens the job trailer.
            if (hdr.blockLength == 0 && m_pos < m_n && m_p[m_pos] != 0x23) {
                // The trailer may follow only after at least one finished page. A zero-length
                // header followed by '#' is just an empty block.
                if (m_state != JobRecords || job.pages.empty())
                    return Fail(hdr.offset, m_state == InPage ? "the rest of the page in blocks"
                                                              : "a page before the job trailer");
                hdr.trailer = true;
                job.blocks.push_back(hdr);
                AddItem(hdr);
                m_block = -1;
                Item rec;
                // The job end behind the trailer header is bounded by no block and goes straight
                // to the items, not through TakeRecord.
                if (!StartsWith(m_pos, "\x12"))
                    return Fail(m_pos, "the job end 12 00");
                if (!ReadRecord(m_n, rec))
                    return false;
                AddItem(rec);
                m_state = JobEnded;
                return true;
            }
            // This is checked before any record, so a block longer than the data fails at the
            // stream's end.
            if (hdr.blockLength > m_n - m_pos)
                return Fail(m_n, "the rest of block " + std::to_string(next) + " of " +
                                     std::to_string(hdr.blockLength) + " bytes");
            job.blocks.push_back(hdr);
            AddItem(hdr);
            m_block = (int)next;
            size_t limit = m_pos + hdr.blockLength;
            size_t records = 0;
            while (m_pos < limit) {
                Item rec;
                // A block longer than kBlockBuffer may hold only one record, so a second record
                // fails at its start.
                if (records == 1 && hdr.blockLength > kBlockBuffer)
                    return Fail(m_pos, "the end of a block of " + std::to_string(hdr.blockLength) +
                                           " bytes (longer than " + std::to_string(kBlockBuffer) +
                                           " bytes: one record alone)");
                // Records are read up to the block's end and never across it, because ReadRecord
                // fails a record longer than the room left.
                if (!ReadRecord(limit, rec) || !TakeRecord(rec))
                    return false;
                records++;
            }
            next++;
            // Data that ends after a full block still needs the trailer header, unless the job may
            // stop open.
            if (m_pos >= m_n && !StopsOpen())
                return Fail(m_n, "the header of the job trailer (length 0, number " + std::to_string(next) + ")");
        }
    }

    bool ParseJob()
    {
        // m_job points into jobs. jobs grows only here, at the start of the next job, where the
        // pointer is set again.
        m_out.jobs.emplace_back();
        m_job = &m_out.jobs.back();
        m_job->offset = m_pos;
        m_state = JobRecords;
        m_block = -1;
        if (!ParseHeader())
            return false;
        if (!StartsWith(m_pos, "\x12"))
            return Fail(m_pos, "the job start 12 00");
        Item rec;
        if (!ReadRecord(m_n, rec))
            return false;
        // ReadRecord gave the 12 its two bytes, so byte 1 sits at m_pos - 1.
        if (rec.bytes[1] != 0)
            return Fail(m_pos - 1, "0x00 of the job start 12 00");
        AddItem(rec);
        // A block header right after the job start makes the job synchronized, and its records
        // then come in numbered blocks.
        if (m_pos < m_n && m_p[m_pos] == 0x23) {
            m_job->synchronized = true;
            if (!ParseSynchronized())
                return false;
        } else if (!ParseUnsynchronized()) {
            return false;
        }
        // A job that stopped open has no trailer to read and no end offset.
        if (StopsOpen())
            return true;
        if (!ParseTrailer())
            return false;
        m_job->end = m_pos;
        return true;
    }
};

} // namespace

size_t RecordLength(const uint8_t *p, size_t avail, bool *pbKnown)
{
    *pbKnown = true;
    if (avail == 0) {
        *pbKnown = false;
        return 0;
    }
    // Variable records: the length needs their head; a head that is cut
    // short reports the head's size, which exceeds what is there.
    auto need = [&](size_t head) { return avail < head; };
    switch (p[0]) {
    case 0x1E: case 0x1F: return 1;
    case 0x11: case 0x12: case 0x16: case 0x19: case 0x1A: case 0x21: case 0x22:
    case 0x32: case 0x33: case 0x3B: return 2;
    case 0x09: case 0x13: case 0x17: case 0x31: return 3;
    case 0x05: return 4;
    case 0xF8: return 6;
    case 0x06: case 0x14: case 0x74: return 7;
    case 0x1B: return 8;
    case 0x38: return 10;
    case 0x04: return 15;
    case 0x08: return 138;
    // A glyph record is its 16-byte head plus the 24-bit bitmap size at byte 3.
    case 0x02: return need(6) ? 6 : 16 + U24(p + 3);
    case 0x20: return need(2) ? 2 : 2 + 12 * (size_t)p[1];
    case 0x25: case 0x26: return need(3) ? 3 : 3 + U16(p + 1);
    case 0x70: case 0x71: case 0x73: return need(4) ? 4 : 4 + U16(p + 2);
    // The product is kept to 16 bits: bytes 2 and 3 of 1 and 3 give 2 x 4 x 4 = 32, a length of
    // 36, while 255 and 255 give 262144, masked to 0, a length of 4.
    case 0x72: return need(4) ? 4 : 4 + ((((size_t)p[2] + 1) * ((size_t)p[3] + 1) * 4) & 0xFFFF);
    case 0xBC:
        // An image record is its 22-byte header plus its four 24-bit plane sizes.
        return need(22) ? 22 : 22 + (size_t)U24(p + 10) + U24(p + 13) + U24(p + 16) + U24(p + 19);
    case 0xBF: {
        if (need(13))
            return 13;
        size_t len = 13;
        for (int i = 0; i < 4; i++) {
            uint32_t size = U24(p + 1 + 3 * i);
            // A raw slot counts a whole raw plane, and any other slot counts its stated size.
            len += size == 0xFFFFFF ? kHostPlaneBytes : size;
        }
        return len;
    }
    default:
        *pbKnown = false;
        return 0;
    }
}

bool ParseStream(const uint8_t *pData, size_t cbData, Stream &out, Error &err)
{
    // Both outputs are reset first, so after a failure out holds only what was parsed before the
    // error.
    out = Stream();
    err = Error();
    Parser parser(pData, cbData, out, err);
    return parser.Run();
}

bool ParseStream(const std::vector<uint8_t> &data, Stream &out, Error &err)
{
    return ParseStream(data.data(), data.size(), out, err);
}

bool ParseStreamSoFar(const uint8_t *pData, size_t cbData, Stream &out, Error &err)
{
    out = Stream();
    err = Error();
    // Open-end mode: a last job that has stopped between pages, without its trailer, still
    // succeeds.
    Parser parser(pData, cbData, out, err, true);
    return parser.Run();
}

std::string FormatItem(const Item &item)
{
    char szHead[64];
    std::string text;
    // The offset is shown as at least eight hex digits.
    snprintf(szHead, sizeof(szHead), "%08zx ", item.offset);
    text = szHead;
    switch (item.kind) {
    case Item::Pjl:
        text += "PJL   ";
        for (uint8_t b : item.bytes) {
            // ESC is shown as <ESC> and CR LF is dropped, so each PJL line stays on one line of
            // output.
            if (b == 0x1B)
                text += "<ESC>";
            else if (b != '\r' && b != '\n')
                text += (char)b;
        }
        return text;
    case Item::Block:
        snprintf(szHead, sizeof(szHead), "BLOCK %s length %u number %u", item.trailer ? "(trailer)" : "#",
                 item.blockLength, item.blockNumber);
        return text + szHead;
    case Item::Record:
        break;
    }
    text += "REC  ";
    // Records under 24 bytes are shown whole. A longer one shows 16 bytes and its total, e.g. a
    // 30-byte record as 16 bytes then "... (30 bytes)".
    size_t shown = item.bytes.size() < 24 ? item.bytes.size() : 16;
    for (size_t i = 0; i < shown; i++) {
        snprintf(szHead, sizeof(szHead), " %02X", item.bytes[i]);
        text += szHead;
    }
    if (shown < item.bytes.size()) {
        snprintf(szHead, sizeof(szHead), " ... (%zu bytes)", item.bytes.size());
        text += szHead;
    }
    return text;
}

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> &data, std::string *pWhy)
{
    data.clear();
    auto fail = [pWhy](int err) {
        if (pWhy != nullptr)
            *pWhy = strerror(err);
        return false;
    };
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return fail(errno);
    struct stat st;
    // fstat tells a directory apart, and a directory is refused with EISDIR before any read.
    int statErr = fstat(fileno(f), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (statErr != 0) {
        fclose(f);
        return fail(statErr);
    }
    uint8_t buf[65536];
    size_t n;
    // The file is read in 64 KiB pieces until fread returns 0, at end of file or on an error.
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        data.insert(data.end(), buf, buf + n);
    bool bBad = ferror(f) != 0;
    // errno is saved before fclose can change it. A read error clears data and falls back to EIO
    // when errno is 0.
    int err = errno;
    fclose(f);
    if (bBad) {
        data.clear();
        return fail(err != 0 ? err : EIO);
    }
    return true;
}

} // namespace veza
