/*
 * Implements the helpers the tests share: scratch folders, byte-exact file access, child
 * processes, log capture, and shows to load and replay. A show usually starts in a dxShowBuilder,
 * is written into a TempDir or passed as bytes, is loaded into a dxShowFile and is then read back
 * through a channel walker. TempDir and LogCapture tie their effect to their lifetime, so the
 * scope of the object decides when the folder goes and when logging returns to its former target.
 * Several helpers report trouble as gtest failures and carry on, so a caller can still receive an
 * empty or partial result.
 */
#include "TestSupport.h"
#include "dxShowFileChannelWalker.h"

#include <dirent.h>
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>

namespace testing_support {

TempDir::TempDir() {
    wxString pattern = wxFileName::GetTempDir() + "/tavrin-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable copy, and the real path is
    // read back from that copy.
    std::string buffer(pattern.utf8_str());
    if (mkdtemp(&buffer[0]) == nullptr) {
        ADD_FAILURE() << "cannot create a temporary folder";
    }
    m_path = wxString::FromUTF8(buffer);
}

namespace {
// Returns 0 even when remove fails, because any other value would stop nftw and leave the rest of
// the tree behind.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
}
}  // namespace

// By bytes: the names tests make need not be UTF-8.
TempDir::~TempDir() {
    // FTW_DEPTH visits the contents before their folder, as remove refuses a folder that is not
    // empty. FTW_PHYS does not follow symbolic links, so a link is removed and its target stays.
    nftw(std::string(m_path.utf8_str()).c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

wxString TempDir::File(const wxString& name) const {
    return m_path + "/" + name;
}

std::vector<wxString> TempDir::Entries() const {
    return FolderEntries(m_path);
}

std::vector<wxString> FolderEntries(const wxString& folder) {
    std::vector<wxString> names;
    wxDir dir(folder);
    wxString name;
    for (bool more = dir.GetFirst(&name); more; more = dir.GetNext(&name)) {
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<uint8_t> ReadBytes(const wxString& path) {
    // Silences wxWidgets' own message for a file that cannot be opened; the caller just gets an
    // empty vector, the same as for an empty file.
    wxLogNull quiet;
    wxFile file;
    std::vector<uint8_t> bytes;
    if (!file.Open(path)) {
        return bytes;
    }
    bytes.resize(size_t(file.Length()));
    if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        ADD_FAILURE() << "short read of " << path;
    }
    return bytes;
}

std::string ReadText(const wxString& path) {
    std::ifstream in(path.fn_str(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> RawEntries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Utf8(const wxString& text) {
    return std::string(text.utf8_str());
}

// Nothing can be escaped inside single quotes, so a quote in the argument closes the string, adds
// an escaped quote and reopens it: it's becomes 'it'\''s'. An empty argument becomes '' and still
// counts as a word.
std::string ShellQuoted(const std::string& arg) {
    std::string quoted = "'";
    for (const char c : arg) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

ProcessRun RunProgram(const TempDir& dir, const std::string& program,
                      const std::vector<std::string>& args, const std::string& envPrefix) {
    // The prefix stays unquoted so that the shell splits it into words; the program and its
    // arguments are quoted and reach it unchanged.
    std::string command = envPrefix + " " + ShellQuoted(program);
    for (const std::string& arg : args) {
        command += " " + ShellQuoted(arg);
    }
    const wxString out = dir.File("stdout.txt"), err = dir.File("stderr.txt");
    command += " >" + ShellQuoted(Utf8(out)) + " 2>" + ShellQuoted(Utf8(err)) + " </dev/null";
    ProcessRun run;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status that has to be decoded first. A program the shell cannot
    // find shows up as exit status 127.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(out);
    run.err = ReadText(err);
    wxRemoveFile(out);
    wxRemoveFile(err);
    return run;
}

void ExpectNoSanitizerReport(const std::string& err) {
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    // UndefinedBehaviorSanitizer words its findings as "runtime error", hence the second search.
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
}

void WriteBytes(const wxString& path, const std::vector<uint8_t>& bytes) {
    wxFile file;
    // A fatal assertion leaves only this function; the calling test runs on unless it checks for
    // the failure.
    ASSERT_TRUE(file.Create(path, true)) << path;
    ASSERT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
}

LogCapture::LogCapture() {
    // Captures may nest, provided they end in reverse order, since each one puts back the target
    // it found.
    m_previous = wxLog::SetActiveTarget(this);
}

LogCapture::~LogCapture() {
    wxLog::SetActiveTarget(m_previous);
}

bool LogCapture::Has(wxLogLevel level) const {
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [level](const Entry& e) { return e.level == level; });
}

std::string LogCapture::Text() const {
    std::string text;
    for (const Entry& e : m_entries) {
        text += std::string(e.text.utf8_str()) + "\n";
    }
    return text;
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    m_entries.push_back({level, msg});
}

dxShowBuilder ExampleShow() {
    dxShowBuilder show;
    show.Compressed(0, 0, {{3, 128}, {4, 255}, {70, 64}})
        .Compressed(40, 1, {{2, 16}})
        .End()
        .ShowLength(100);
    return show;
}

int LoadShowBytes(dxShowFile& show, const std::vector<uint8_t>& bytes, const wxString& name) {
    return show.LoadShowFromMemory(bytes.data(), bytes.size(), name);
}

std::vector<int> LevelsAt(const dxShowFile& show, uint32_t time) {
    dxShowFileChannelWalker walker(&show, dxShowFile::kChannels);
    // This walker gets no index to fill, unlike the one in FillCheckpoints, so reading levels adds
    // no checkpoints to the show.
    walker.GetTime(time);
    std::vector<int> levels(dxShowFile::kChannels);
    for (uint32_t c = 0; c < dxShowFile::kChannels; ++c) {
        levels[c] = walker.GetValue(c);
    }
    return levels;
}

void FillCheckpoints(dxShowFile& show) {
    dxShowFileChannelWalker walker(&show, dxShowFile::kChannels, &show.Checkpoints());
    walker.GetTime(show.ShowLength());
}

// All randomness comes from rng, so a seed reproduces its show; adding or reordering a pick
// changes everything drawn after it.
dxShowBuilder RandomShortShow(std::mt19937& rng) {
    auto pick = [&rng](uint32_t lo, uint32_t hi) {
        return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
    };
    dxShowBuilder show;
    const uint32_t records = pick(0, 40);
    for (uint32_t i = 0; i < records; ++i) {
        uint32_t delta = pick(0, 3) == 0 ? 0 : pick(1, 120);
        if (i == 0 && pick(0, 2) == 0) {
            delta = pick(50, 400);  // a late first record
        }
        const uint8_t universe = uint8_t(pick(0, 9) == 0 ? pick(4, 255) : pick(0, 3));
        // Of six equally likely values, 0 gives a raw frame, 1 a record of another type, and the
        // other four a compressed frame.
        switch (pick(0, 5)) {
            case 0: {
                std::vector<uint8_t> levels(512);
                for (auto& level : levels) {
                    level = uint8_t(pick(0, 255));
                }
                show.Raw(delta, universe, levels);
                break;
            }
            case 1:
                show.Record(delta, uint16_t(pick(0x1300, 0xFFFF)), {1, 2, 3});
                break;
            default: {
                std::map<uint32_t, uint8_t> levels;
                for (uint32_t n = pick(1, 12); n > 0; --n) {
                    // Channels may repeat, in which case the later level wins and the frame has
                    // fewer entries than were drawn. Numbers from 512 to 600 lie beyond one
                    // universe.
                    levels[pick(0, 600)] = uint8_t(pick(0, 255));  // some spill over
                }
                show.Compressed(delta, universe, levels);
            }
        }
    }
    if (pick(0, 7) != 0) {
        // One show in eight has no end record; where there is one, a quarter of the time its delta
        // is drawn from 0 to 50.
        show.End(pick(0, 3) == 0 ? pick(0, 50) : 0);
    }
    // Usually a little past the last record, sometimes shorter than it.
    show.ShowLength(pick(0, 5) == 0 ? pick(0, show.LastTime() + 1)
                                    : show.LastTime() + pick(0, 200));
    return show;
}

std::vector<uint32_t> RecordTimes(const std::vector<uint8_t>& area) {
    std::vector<uint32_t> times;
    uint32_t time = 0;
    // A record is an 8-byte header, with the delta at 0 and the payload size at 4, followed by the
    // payload: a size of 6 moves the offset by 14. A last record whose payload is cut short still
    // counts, while a partial header ends the loop.
    for (size_t offset = 0; offset + 8 <= area.size(); offset += 8 + dxReadU16(&area[offset + 4])) {
        time += dxReadU32(&area[offset]);
        times.push_back(time);
    }
    return times;
}

LoadedShow::LoadedShow(const dxShowBuilder& builder) {
    // gtest's fatal assertions cannot be used in a constructor, so a failed write or load is
    // recorded and the object still comes into being.
    EXPECT_TRUE(builder.WriteTo(m_dir.File("show.show")));
    EXPECT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
}

LoadedShow::LoadedShow(const dxShowBuilder& builder, uint32_t checkpointSpacing) {
    EXPECT_TRUE(builder.WriteTo(m_dir.File("show.show")));
    // Set ahead of LoadShow so that the load already runs with this spacing.
    m_show.SetCheckpointSpacing(checkpointSpacing);
    EXPECT_EQ(m_show.LoadShow(m_dir.File("show.show")), 0);
}

}  // namespace testing_support
