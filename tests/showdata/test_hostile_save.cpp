// Saves that the disk or the file system refuses, in every save mode and
// over the very file that is loaded: false, an error naming the target,
// whatever was at the target byte-identical, no temporary file left beside
// it, and the show in memory exactly as before.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filename.h>

#include "TestSupport.h"

using namespace testing_support;

namespace {

struct SaveMode {
    const char* name;
    uint32_t start, end;
};
// Whole show, an excerpt of 2119 bytes, and the mode that writes no bytes.
const SaveMode kModes[] = {{"whole", 0, 0}, {"excerpt", 30, 100}, {"empty", 100, 100}};

// Everything a save could disturb in a loaded show.
struct ShowState {
    std::vector<uint32_t> words;
    std::vector<uint8_t> area;
    std::vector<int> levels;
    bool operator==(const ShowState& o) const {
        return words == o.words && area == o.area && levels == o.levels;
    }
};

ShowState Capture(const dxShowFile& show) {
    const dxShowHeader& h = show.Header();
    return {{h.word0, h.dataEnd, h.dataOffset, h.showLength, h.word4},
            std::vector<uint8_t>(show.Records(), show.Records() + show.RecordAreaSize()),
            LevelsAt(show, 41)};
}

class HostileSave : public ::testing::Test {
protected:
    void SetUp() override {
        ExampleShow().WriteTo(Loaded());
        ASSERT_EQ(m_show.LoadShow(Loaded()), 0);
        m_loadedState = Capture(m_show);
    }
    wxString Loaded() const { return m_dir.File("example.show"); }

    // The checks every refused save must pass; `before` is what was at the
    // target (empty for no file), compared only with a regular file (reading
    // a pipe would wait for a writer).
    void ExpectRefused(bool saved, const LogCapture& log, const wxString& target,
                       const std::vector<uint8_t>& before,
                       const std::vector<wxString>& entriesBefore) {
        EXPECT_FALSE(saved);
        EXPECT_TRUE(log.HasError());
        EXPECT_NE(log.Text().find(std::string(wxFileName(target).GetFullName().utf8_str())),
                  std::string::npos)
            << log.Text();
        if (!before.empty() || wxFileExists(target)) {
            EXPECT_EQ(ReadBytes(target), before);
        }
        EXPECT_EQ(m_dir.Entries(), entriesBefore) << "a temporary file was left behind";
        EXPECT_TRUE(Capture(m_show) == m_loadedState) << "the show in memory changed";
    }

    TempDir m_dir;
    dxShowFile m_show;
    ShowState m_loadedState;
};

// Runs a save with writes limited to `limit` bytes per file, as a disk that
// fills part way does (EFBIG rather than ENOSPC: both are a failed write).
bool SaveWithFileSizeLimit(const dxShowFile& show, const wxString& path, const SaveMode& mode,
                           rlim_t limit) {
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit limited = old;
    limited.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &limited);
    const bool saved = show.SaveShow(path, mode.start, mode.end);
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    return saved;
}

}  // namespace

// The limit falls inside the header, a snapshot frame, the copied records
// and the end record in turn, both for another file and for the file that
// is loaded.
TEST_F(HostileSave, DiskFillsAtEveryStageOfTheFile) {
    WriteBytes(m_dir.File("other.show"), std::vector<uint8_t>(3000, 0x5A));
    const std::vector<std::pair<const SaveMode*, std::vector<rlim_t>>> cases = {
        {&kModes[0], {0, 1, 19, 20, 53}},
        {&kModes[1], {0, 19, 20, 539, 540, 1100, 2099, 2100, 2110, 2118}},
    };
    for (const wxString& target : {m_dir.File("other.show"), Loaded()}) {
        const std::vector<uint8_t> before = ReadBytes(target);
        const std::vector<wxString> entries = m_dir.Entries();
        for (const auto& [mode, limits] : cases) {
            for (rlim_t limit : limits) {
                SCOPED_TRACE(testing::Message() << wxFileName(target).GetFullName() << " "
                                                << mode->name << " limited to " << limit);
                LogCapture log;
                const bool saved = SaveWithFileSizeLimit(m_show, target, *mode, limit);
                ExpectRefused(saved, log, target, before, entries);
            }
        }
    }
    // Nothing of the failures lingers: the same saves now succeed.
    ASSERT_TRUE(m_show.SaveShow(Loaded(), 30, 100));
    EXPECT_EQ(ReadBytes(Loaded()).size(), 2119u);
    dxShowFile excerpt;
    ASSERT_EQ(excerpt.LoadShow(Loaded()), 0);
    EXPECT_EQ(excerpt.ShowLength(), 70u);
}

TEST_F(HostileSave, PathsTheFileSystemRefusesInEveryMode) {
    ASSERT_TRUE(wxFileName::Mkdir(m_dir.File("folder.show")));
    ASSERT_EQ(symlink(m_dir.File("folder.show").fn_str(), m_dir.File("link.show").fn_str()), 0);
    ASSERT_EQ(mkfifo(m_dir.File("pipe.show").fn_str(), 0666), 0);
    // Refused for root too: replacing it by a rename would bypass the mode.
    WriteBytes(m_dir.File("read-only.show"), {7, 7, 7});
    ASSERT_EQ(chmod(m_dir.File("read-only.show").fn_str(), 0444), 0);
    const std::vector<uint8_t> loadedBytes = ReadBytes(Loaded());
    const std::pair<const char*, wxString> targets[] = {
        {"folder missing", m_dir.File("no-such-folder/out.show")},
        {"folder is a file", Loaded() + "/out.show"},
        {"target is a folder", m_dir.File("folder.show")},
        {"target links to a folder", m_dir.File("link.show")},
        {"target is a pipe", m_dir.File("pipe.show")},
        {"target is read-only", m_dir.File("read-only.show")},
    };
    const std::vector<wxString> entries = m_dir.Entries();
    for (const auto& [what, target] : targets) {
        const std::vector<uint8_t> before =
            wxFileExists(target) ? ReadBytes(target) : std::vector<uint8_t>();
        for (const SaveMode& mode : kModes) {
            SCOPED_TRACE(testing::Message() << what << ", " << mode.name);
            LogCapture log;
            const bool saved = m_show.SaveShow(target, mode.start, mode.end);
            ExpectRefused(saved, log, target, before, entries);
            EXPECT_EQ(ReadBytes(Loaded()), loadedBytes);
            EXPECT_TRUE(wxDirExists(m_dir.File("folder.show")));
        }
    }
    struct stat pipe;
    ASSERT_EQ(lstat(m_dir.File("pipe.show").fn_str(), &pipe), 0);
    EXPECT_TRUE(S_ISFIFO(pipe.st_mode));
}

// Saving over the loaded file in a folder the user may not write to. Root
// may write anywhere, so the saves run in a child that gives up root first
// and reports through its exit status.
TEST_F(HostileSave, LoadedFileInAFolderWithoutWritePermission) {
    ASSERT_TRUE(wxFileName::Mkdir(m_dir.File("locked")));
    const wxString target = m_dir.File("locked/show.show");
    ExampleShow().WriteTo(target);
    ASSERT_EQ(m_show.LoadShow(target), 0);
    m_loadedState = Capture(m_show);
    const std::vector<uint8_t> before = ReadBytes(target);
    ASSERT_EQ(chmod(m_dir.Path().fn_str(), 0755), 0);
    ASSERT_EQ(chmod(target.fn_str(), 0666), 0);
    ASSERT_EQ(chmod(m_dir.File("locked").fn_str(), 0555), 0);

    enum : int { kRefused = 0, kSaved = 1, kSilent = 2, kShowChanged = 4, kStillRoot = 64 };
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(kStillRoot);
        }
        int status = kRefused;
        for (const SaveMode& mode : kModes) {
            LogCapture log;
            if (m_show.SaveShow(target, mode.start, mode.end)) {
                status |= kSaved;
            } else if (!log.HasError()) {
                status |= kSilent;
            }
            if (!(Capture(m_show) == m_loadedState)) {
                status |= kShowChanged;
            }
        }
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(m_dir.File("locked").fn_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kRefused)
        << "bits: 1 a save succeeded, 2 refused without an error, 4 the show changed, "
           "64 could not give up root";
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(FolderEntries(m_dir.File("locked")), std::vector<wxString>({"show.show"}));
}
