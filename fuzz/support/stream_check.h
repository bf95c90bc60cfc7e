// The stream check of the fuzz targets whose input reaches the printer: the
// bytes their jobs write to the null device are taken as they are written
// (EmuSetNullDeviceSink) and read back with the stream reader of
// tools/vezadump. A page or a job reported as printed whose stream does not
// read, or whose pages do not draw, is a finding (fuzzmachine::Fail); a
// failed job is aborted by the spooler, so its stream is not looked at.
//
// With FUZZ_NO_STREAM_CHECK set in the environment nothing is taken or
// checked (to measure what the check costs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace streamcheck {

// Whether the check is on (FUZZ_NO_STREAM_CHECK not set).
bool On();

// The bytes of one job, for a target that runs one job at a time or keeps
// several: each page's or job's bytes are the ones written since the last
// call of any JobStream. A job is checked either page by page (Page, for
// jobs that take many inputs; not for a synchronised stream, whose block
// numbers run through the job) or whole (End).
class JobStream {
public:
    // Before the job opens: forgets what an earlier job wrote.
    void Begin();
    // After a page of a job that keeps going for many pages (the spool
    // writer holds nothing back after a page): a page reported as printed
    // must read as one whole page, behind the job's header, and draw. Only
    // the job's header is kept.
    void Page(bool bPrinted);
    // After the job's close: a job reported as printed must read whole
    // (one job, or one for each collated copy) and every page of it draw.
    void End(bool bPrinted);
    // After the close of a job checked page by page: its trailer is not
    // looked at.
    void Drop();
    // After the close of a job of test pages, which go to the printer as
    // they stand: a job reported as printed must have sent exactly these
    // bytes.
    void Exact(bool bPrinted, const std::vector<uint8_t> &expected);

private:
    std::vector<uint8_t> m_header; // the job's header and job records (Page)
    bool m_headerSeen = false;
    bool m_headerLost = false; // a failed page brought it, unreadable
};

} // namespace streamcheck
