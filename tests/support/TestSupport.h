// Shared test helpers: a temporary folder per test, captured wxLog output,
// and small file utilities.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <wx/log.h>
#include <wx/string.h>

#include "dxShowBuilder.h"
#include "dxShowFile.h"

namespace testing_support {

// A fresh folder that is removed with everything in it when the object ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const wxString& Path() const { return m_path; }
    wxString File(const wxString& name) const;
    // Names of the entries in the folder, sorted.
    std::vector<wxString> Entries() const;

private:
    wxString m_path;
};

std::vector<uint8_t> ReadBytes(const wxString& path);
void WriteBytes(const wxString& path, const std::vector<uint8_t>& bytes);
// The whole file as it is, byte for byte; empty when it cannot be read.
std::string ReadText(const wxString& path);

// Names in `folder` as raw bytes (they need not be UTF-8), sorted, without
// "." and "..".
std::vector<std::string> RawEntries(const std::string& folder);
// Names of the entries of `folder`, sorted.
std::vector<wxString> FolderEntries(const wxString& folder);

std::string Utf8(const wxString& text);
// `arg` as one word of a POSIX shell line.
std::string ShellQuoted(const std::string& arg);

struct ProcessRun {
    int status = -1;  // exit status, -1 when killed by a signal
    std::string out;
    std::string err;
};
// Runs `program` with `args` through the shell, input from /dev/null, both
// outputs captured through files in `dir` that are removed again;
// `envPrefix` goes before it on the line (e.g. "env -u DISPLAY").
ProcessRun RunProgram(const TempDir& dir, const std::string& program,
                      const std::vector<std::string>& args, const std::string& envPrefix = "");
// The tool is built with the sanitizers too; their reports end in exit
// status 1, which must not pass for one of the tool's own.
void ExpectNoSanitizerReport(const std::string& err);

// Collects every message logged while it is alive, instead of showing it.
class LogCapture : public wxLog {
public:
    LogCapture();
    ~LogCapture() override;

    struct Entry {
        wxLogLevel level;
        wxString text;
    };
    const std::vector<Entry>& Entries() const { return m_entries; }
    bool HasError() const { return Has(wxLOG_Error); }
    bool HasWarning() const { return Has(wxLOG_Warning); }
    bool Has(wxLogLevel level) const;
    // All messages, one per line, for assertion output.
    std::string Text() const;
    void Clear() { m_entries.clear(); }

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    std::vector<Entry> m_entries;
    wxLog* m_previous = nullptr;
};

// The 54-byte example show: a compressed frame of universe 0 at 0 ms setting
// channels 3, 4 and 70 to 128, 255 and 64, one of universe 1 at 40 ms setting
// channel 2 to 16, the end record; show length 100.
dxShowBuilder ExampleShow();

// Loads `bytes` as a show file held in memory, named `name` in messages.
int LoadShowBytes(dxShowFile& show, const std::vector<uint8_t>& bytes,
                  const wxString& name = "test.show");

// Levels of all 2048 channels as a fresh walker reports them at `time`.
std::vector<int> LevelsAt(const dxShowFile& show, uint32_t time);

// Replays the whole show with a walker that fills the show's checkpoint
// index, as the panel's paints do.
void FillCheckpoints(dxShowFile& show);

// A show for property tests: up to 40 records of every kind, deltas of 0,
// universes 0 to 3 and now and then beyond, some first records late, some
// compressed runs spilling into the next universe, usually an end record;
// the show length usually a little past the last record, sometimes short
// of it.
dxShowBuilder RandomShortShow(std::mt19937& rng);

// Absolute times of the records of a record area, as far as whole record
// headers go.
std::vector<uint32_t> RecordTimes(const std::vector<uint8_t>& area);

// A show loaded from builder bytes written to a temporary folder of its own,
// with the default checkpoint spacing or one of `checkpointSpacing` bytes
// (kCheckpointsOff: none).
constexpr uint32_t kCheckpointsOff = 0;

class LoadedShow {
public:
    explicit LoadedShow(const dxShowBuilder& builder);
    LoadedShow(const dxShowBuilder& builder, uint32_t checkpointSpacing);
    const dxShowFile& Show() const { return m_show; }
    dxShowFile& Show() { return m_show; }

private:
    TempDir m_dir;
    dxShowFile m_show;
};

}  // namespace testing_support
