// tavrin-show cut where the file system refuses the output: a disk that
// fills part way, a folder without write permission, a folder as the target,
// a missing folder, each also over the very file being cut. Every refusal
// must give an error naming the target and exit status 1, leave whatever was
// at the target byte-identical and leave no temporary file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>
#include <wx/filename.h>

#include "TestSupport.h"
#include "dxShowSynth.h"

namespace {

using testing_support::FolderEntries;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::Utf8;
using testing_support::WriteBytes;

struct CutRun {
    int status = -1;  // exit status, -1 when killed by a signal
    std::string err;
};

struct Limits {
    // Bytes a file may grow to (RLIMIT_FSIZE, SIGXFSZ ignored); 0 for none.
    rlim_t fileSize = 0;
    // Run as nobody, for whom a folder's permission bits count.
    bool unprivileged = false;
};

// Copies `from` to `to` with `mode`.
bool CopyFile(const std::string& from, const std::string& to, mode_t mode) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    return in && out && chmod(to.c_str(), mode) == 0;
}

// The checkout may lie in a folder nobody may enter (a home folder of mode
// 0700): the tool, and the sanitizers' suppression file it reads, are run
// from copies in a folder everyone may read. Returns the tool's copy; the
// environment for it goes into `env`.
std::string ReachableTool(const TempDir& scratch, std::vector<std::string>& env) {
    const std::string tool = Utf8(scratch.File("tavrin-show"));
    if (access(tool.c_str(), X_OK) != 0) {
        EXPECT_TRUE(CopyFile(TAVRIN_SHOW_PATH, tool, 0755));
    }
    const std::string suppressions = Utf8(scratch.File("lsan.supp"));
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        const size_t at = variable.find("suppressions=");
        if (variable.rfind("LSAN_OPTIONS=", 0) == 0 && at != std::string::npos) {
            // The value may be quoted, as a path with spaces must be.
            size_t begin = at + 13;
            size_t end = std::min(variable.find(':', begin), variable.size());
            const char quote = begin < variable.size() ? variable[begin] : '\0';
            if (quote == '\'' || quote == '"') {
                end = std::min(variable.find(quote, begin + 1), variable.size());
                CopyFile(variable.substr(begin + 1, end - begin - 1), suppressions, 0644);
                end = std::min(end + 1, variable.size());
            } else {
                CopyFile(variable.substr(begin, end - begin), suppressions, 0644);
            }
            variable.replace(begin, end - begin, "'" + suppressions + "'");
        }
        env.push_back(variable);
    }
    return tool;
}

// Runs the tool in a child that takes on `limits` before exec; its standard
// output and error go to files in `logDir`, apart from the folders checked.
CutRun RunTool(const std::vector<std::string>& args, const Limits& limits, const TempDir& logDir) {
    const std::string outPath = Utf8(logDir.File("stdout.txt"));
    const std::string errPath = Utf8(logDir.File("stderr.txt"));
    std::vector<std::string> envStrings;
    std::vector<std::string> argStrings = {ReachableTool(logDir, envStrings)};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings) {
        argv.push_back(&arg[0]);
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : envStrings) {
        envp.push_back(&variable[0]);
    }
    envp.push_back(nullptr);
    const std::string workFolder = Utf8(logDir.Path());

    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to exec. The log files are
        // opened while still root, so that nobody can write to them.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
            _exit(120);
        }
        if (limits.fileSize != 0) {
            // An ignored signal stays ignored across exec: a write past the
            // limit then fails with EFBIG instead of killing the tool.
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit = {limits.fileSize, limits.fileSize};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(121);
            }
        }
        if (limits.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(122);
        }
        if (chdir(workFolder.c_str()) != 0) {
            _exit(124);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(123);
    }
    CutRun run;
    int status = 0;
    if (child == -1 || waitpid(child, &status, 0) != child) {
        ADD_FAILURE() << "cannot run " << argStrings[0];
        return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_LT(run.status, 120) << "the child could not set up the run";
    run.err = ReadText(wxString::FromUTF8(errPath));
    testing_support::ExpectNoSanitizerReport(run.err);
    return run;
}

class CutFailure : public testing::Test {
protected:
    void SetUp() override {
        // A few tens of kilobytes: every limit below falls inside the
        // excerpt's snapshot or its copied records.
        dxSynthOptions options;
        options.seconds = 2;
        options.rawEvery = 10;
        m_showBytes = dxSynthShowBytes(options);
        ASSERT_GT(m_showBytes.size(), 20000u);
        // Searchable by nobody; each case makes its own folders below.
        ASSERT_EQ(chmod(m_dir.Path().fn_str(), 0755), 0);
        ASSERT_EQ(chmod(m_logs.Path().fn_str(), 0755), 0);
    }

    // A folder of its own holding `name` with the show's bytes; `mode` for
    // the folder (0555 locks it). The folder is unlocked again at teardown.
    wxString FolderWithShow(const wxString& folder, const wxString& name, mode_t mode) {
        const wxString path = m_dir.File(folder);
        EXPECT_TRUE(wxFileName::Mkdir(path));
        WriteBytes(path + "/" + name, m_showBytes);
        EXPECT_EQ(chmod((path + "/" + name).fn_str(), 0666), 0);
        EXPECT_EQ(chmod(path.fn_str(), mode), 0);
        m_folders.push_back(path);
        return path;
    }

    void TearDown() override {
        for (const wxString& folder : m_folders) {
            chmod(folder.fn_str(), 0755);
        }
    }

    TempDir m_dir;
    TempDir m_logs;
    std::vector<uint8_t> m_showBytes;
    std::vector<wxString> m_folders;
};

TEST_F(CutFailure, RefusedOutputLeavesEverythingAsItWas) {
    const wxString input = FolderWithShow("in", "input.show", 0755);
    const wxString full = FolderWithShow("full", "taken.show", 0755);
    const wxString fullSelf = FolderWithShow("full-self", "self.show", 0755);
    const wxString locked = FolderWithShow("locked", "taken.show", 0555);
    const wxString lockedSelf = FolderWithShow("locked-self", "self.show", 0555);
    ASSERT_TRUE(wxFileName::Mkdir(m_dir.File("in/folder.show")));
    WriteBytes(m_dir.File("in/folder.show/inside"), {1, 2, 3});
    const std::string in = Utf8(input + "/input.show");

    struct Case {
        const char* what;
        std::string source;  // the show cut
        wxString target;
        wxString folder;  // the folder that must hold no new entry
        Limits limits;
    };
    const Case cases[] = {
        {"disk fills in the snapshot", in, full + "/taken.show", full, {1000, false}},
        {"disk fills in the records", in, full + "/taken.show", full, {6000, false}},
        {"disk fills, over the input",
         Utf8(fullSelf + "/self.show"),
         fullSelf + "/self.show",
         fullSelf,
         {6000, false}},
        {"folder without write permission", in, locked + "/taken.show", locked, {0, true}},
        {"folder without write permission, over the input",
         Utf8(lockedSelf + "/self.show"),
         lockedSelf + "/self.show",
         lockedSelf,
         {0, true}},
        {"target is a folder", in, input + "/folder.show", input, {}},
        {"folder does not exist", in, input + "/missing/out.show", input, {}},
        {"folder is a file", in, input + "/input.show/out.show", input, {}},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& range :
             {std::vector<std::string>{}, std::vector<std::string>{"--start", "300"}}) {
            SCOPED_TRACE(testing::Message() << c.what << (range.empty() ? ", whole" : ", excerpt"));
            const std::vector<uint8_t> before =
                wxFileExists(c.target) ? ReadBytes(c.target) : std::vector<uint8_t>();
            const std::vector<wxString> entries = FolderEntries(c.folder);
            std::vector<std::string> args = {"cut", c.source, Utf8(c.target), "--force"};
            args.insert(args.end(), range.begin(), range.end());

            const CutRun run = RunTool(args, c.limits, m_logs);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find(Utf8(wxFileName(c.target).GetFullName())), std::string::npos)
                << "the error does not name the target: " << run.err;
            if (wxFileExists(c.target)) {
                EXPECT_EQ(ReadBytes(c.target), before);
            }
            EXPECT_EQ(FolderEntries(c.folder), entries) << "a temporary file was left behind";
        }
    }
    EXPECT_EQ(FolderEntries(m_dir.File("in/folder.show")), std::vector<wxString>({"inside"}));
    EXPECT_FALSE(wxDirExists(m_dir.File("in/missing")));
    EXPECT_EQ(ReadBytes(input + "/input.show"), m_showBytes);
}

// The same cuts without the faults succeed, over another file and over the
// input itself, so the refusals above come from the faults alone.
TEST_F(CutFailure, SameCutsSucceedWithoutTheFault) {
    const wxString input = FolderWithShow("in", "input.show", 0755);
    const wxString self = FolderWithShow("self", "self.show", 0755);
    const std::string in = Utf8(input + "/input.show");
    const std::string selfPath = Utf8(self + "/self.show");
    const struct {
        std::string source, target;
        Limits limits;
    } cases[] = {
        {in, Utf8(input + "/limited.show"), {1u << 20, false}},
        {in, Utf8(input + "/nobody.show"), {0, true}},
        {selfPath, selfPath, {0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        if (c.limits.unprivileged) {
            ASSERT_EQ(chmod(input.fn_str(), 0777), 0);
            ASSERT_EQ(chmod(self.fn_str(), 0777), 0);
        }
        const CutRun run =
            RunTool({"cut", c.source, c.target, "--force", "--start", "300"}, c.limits, m_logs);
        EXPECT_EQ(run.status, 0) << run.err;
        dxShowFile excerpt;
        ASSERT_EQ(excerpt.LoadShow(wxString::FromUTF8(c.target)), 0);
        EXPECT_EQ(excerpt.ShowLength(), 2000u - 300u);
    }
    EXPECT_EQ(FolderEntries(input),
              std::vector<wxString>({"input.show", "limited.show", "nobody.show"}));
    EXPECT_EQ(FolderEntries(self), std::vector<wxString>({"self.show"}));
}

}  // namespace
