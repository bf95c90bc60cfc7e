#include "stream_check.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_machine.h"
#include "vezaread.h"
#include "winemu.h"

namespace streamcheck {

namespace {

// What the jobs wrote since the last look, and room to put a page behind its
// job's header; both keep their room between inputs, so that an input that
// writes no more than the last allocates nothing here.
std::vector<uint8_t> g_pending;
std::vector<uint8_t> g_joined;

void Sink(void *, const void *pData, DWORD cbData)
{
    const uint8_t *p = static_cast<const uint8_t *>(pData);
    g_pending.insert(g_pending.end(), p, p + cbData);
}

bool Ready()
{
    static const bool s_bOn = getenv("FUZZ_NO_STREAM_CHECK") == nullptr;
    static bool s_bSink = false;
    if (s_bOn && !s_bSink) {
        g_pending.reserve(1 << 20);
        g_joined.reserve(1 << 20);
        EmuSetNullDeviceSink(Sink, nullptr);
        s_bSink = true;
    }
    return s_bOn;
}

[[noreturn]] void Finding(const char *pszWhat, const veza::Error &err)
{
    char sz[1024];
    snprintf(sz, sizeof(sz), "%s, whose stream is malformed: offset %zu (0x%zx): expected %s", pszWhat, err.offset,
             err.offset, err.expected.c_str());
    fuzzmachine::Fail(sz);
}

[[noreturn]] void Finding(const char *pszWhat)
{
    fuzzmachine::Fail(pszWhat);
}

void DrawEvery(const veza::Job &job, const char *pszWhat)
{
    veza::Error err;
    for (const veza::Page &page : job.pages) {
        if (!veza::CheckDrawing(page, err))
            Finding(pszWhat, err);
    }
}

} // namespace

bool On() { return Ready(); }

void JobStream::Begin()
{
    if (!Ready())
        return;
    g_pending.clear();
    m_header.clear();
    m_headerSeen = false;
    m_headerLost = false;
}

void JobStream::Page(bool bPrinted)
{
    if (!Ready())
        return;
    // The job's first page that reached the output brings the job's header.
    const bool bLeads = !g_pending.empty() && g_pending[0] == 0x1B;
    veza::Stream stream;
    veza::Error err;
    if (bLeads && !m_headerSeen) {
        veza::ParseStreamSoFar(g_pending.data(), g_pending.size(), stream, err);
        if (!stream.jobs.empty() && !stream.jobs[0].pages.empty()) {
            m_header.assign(g_pending.begin(), g_pending.begin() + (ptrdiff_t)stream.jobs[0].pages[0].offset);
            m_headerSeen = true;
        } else {
            m_headerLost = true;
        }
    }
    // A page of a job whose header could not be read (a failed page
    // brought it) cannot be read on its own: the job has failed anyway.
    if (bPrinted && !bLeads && !m_headerSeen && !m_headerLost)
        Finding("a page reported as printed that the job's header did not go before");
    if (bPrinted && (bLeads || m_headerSeen)) {
        const std::vector<uint8_t> *lpData = &g_pending;
        if (!bLeads) {
            g_joined.assign(m_header.begin(), m_header.end());
            g_joined.insert(g_joined.end(), g_pending.begin(), g_pending.end());
            lpData = &g_joined;
        }
        if (!veza::ParseStreamSoFar(lpData->data(), lpData->size(), stream, err))
            Finding("a page reported as printed", err);
        if (stream.jobs.size() != 1 || stream.jobs[0].pages.size() != 1)
            Finding("a page reported as printed that did not send one page");
        DrawEvery(stream.jobs[0], "a page reported as printed");
    }
    g_pending.clear();
}

void JobStream::End(bool bPrinted)
{
    if (!Ready())
        return;
    if (bPrinted && !g_pending.empty()) {
        veza::Stream stream;
        veza::Error err;
        if (!veza::ParseStream(g_pending, stream, err))
            Finding("a job reported as printed", err);
        for (const veza::Job &job : stream.jobs)
            DrawEvery(job, "a job reported as printed");
    }
    g_pending.clear();
}

void JobStream::Drop()
{
    if (Ready())
        g_pending.clear();
}

void JobStream::Exact(bool bPrinted, const std::vector<uint8_t> &expected)
{
    if (!Ready())
        return;
    if (bPrinted && g_pending != expected) {
        char sz[512];
        snprintf(sz, sizeof(sz), "a job of test pages reported as printed sent %zu bytes, not the %zu of its files",
                 g_pending.size(), expected.size());
        fuzzmachine::Fail(sz);
    }
    g_pending.clear();
}

} // namespace streamcheck
